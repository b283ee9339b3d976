// Attachments over the one FTP client: the checks and balloons around
// upload, verify and download, the transfer flag, the progress that Gauge1
// shows, and opening a finished download two seconds later. Transfers run on
// the client's worker thread; only the login before a file dialog is waited
// for, with the event loop running.
#pragma once

#include "attachments.h"
#include "attachments/ftpclient.h"

#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <functional>

namespace tavik {
struct FtpSettings;
struct Varnix;
} // namespace tavik

namespace tavik::ui {

namespace FtpText {
inline const QString Title = QStringLiteral("ftp");
inline const QString NotOpen = QStringLiteral("ftp没有打开，请跟管理员联系!");
inline const QString Uploading = QStringLiteral("正在上传中，请稍后...");
inline const QString LoggingIn = QStringLiteral("正在登录ftp请稍候...");
inline const QString ConnectFailed = QStringLiteral("ftp连接失败");
inline const QString CannotLogIn = QStringLiteral("ftp没办法登陆");
inline const QString VerifyOk = QStringLiteral("校验成功");
inline const QString VerifyFailed = QStringLiteral("校验失败");
inline const QString Overwrite = QStringLiteral("已经存在了，是否覆盖?");
inline const QString Connected = QStringLiteral("ftp连接成功");
inline const QString LoggedIn = QStringLiteral("ftp登陆完成");
inline const QString Offline = QStringLiteral("ftp没有联机");
inline const QString DoneTitle = QStringLiteral("完成");
inline const QString Done = QStringLiteral("附件处理完成");
// A transfer that did not arrive whole.
inline const QString Failed = QStringLiteral("附件传输失败");
inline const QString NoMemory = QStringLiteral("错误: 内存不足！");
inline const QString FileNotFound = QStringLiteral("错误:没有找到文件");
inline const QString BadFolder = QStringLiteral("错误: 目录错误");
inline const QString BadFormat = QStringLiteral("错误: 错误的文件格式");
} // namespace FtpText

class FtpAttachments : public Attachments
{
    Q_OBJECT
public:
    // The dialogs and the shell, replaced by tests.
    struct Hooks
    {
        // The file-open dialog; empty when cancelled.
        std::function<QString(QWidget *parent)> chooseUpload;
        // The file-save dialog proposing a name; empty when cancelled.
        std::function<QString(QWidget *parent, const QString &proposed)> chooseSave;
        // "已经存在了，是否覆盖?": true for Yes.
        std::function<bool(QWidget *parent)> confirmOverwrite;
        // A message box (caption "提示").
        std::function<void(QWidget *parent, const QString &text)> message;
        // A message box (caption "错误") about opening a finished download.
        std::function<void(const QString &text)> error;
        // Opens a file or folder with the program the desktop associates with it.
        std::function<bool(const QUrl &url)> open;
        std::function<QDateTime()> now;
    };

    explicit FtpAttachments(Varnix &v, Hooks hooks = {}, QObject *parent = nullptr);
    ~FtpAttachments() override;

    FtpClient &client() { return m_client; }

    // The login reply's FTP account (the session's ftpConfigured).
    void configure(const FtpSettings &s);
    // A second login reply while the link is open: abort and QUIT.
    void quitLink();
    // "ftp被动模式": the next connection uses the new mode.
    void setPassive(bool passive);
    // Stops the running transfer and the queued ones.
    void cancel();

    bool transferring() const override { return m_transfers > 0; }
    std::optional<Attachment> upload(QWidget *parent, AttachmentPrefix prefix,
                                     ConnectFailure onFailure) override;
    void verify(const Attachment &attachment) override;
    void download(QWidget *parent, const Attachment &attachment) override;

    // What Gauge1 shows.
    bool progressVisible() const { return m_progressVisible; }
    qint64 progressMaximum() const { return m_progressMax; }
    qint64 progressValue() const { return m_progressValue; }

    // tFile: opens a finished download after its interval (2 s).
    QTimer &openTimer() { return m_tFile; }
    void tFileTimer();

Q_SIGNALS:
    // A tray balloon: information icon, 10 seconds.
    void balloon(const QString &title, const QString &text);
    void progressChanged();
    // For the session: whether the FTP link is open.
    void linkOpenChanged(bool open);
    // A download started by download() ended; ok when the file is complete
    // under its name.
    void downloadFinished(const QString &path, bool ok);

private:
    using Then = std::function<void(const FtpOutcome &)>;
    void after(quint64 id, Then then);
    bool loginAndWait();
    void loginThen(std::function<void()> then);
    void finished(const FtpOutcome &outcome);
    void transferEnded(const FtpOutcome &outcome);
    void beginTransfer();
    void setProgress(bool visible, qint64 max, qint64 value);
    void setTransfers(int n);

    Varnix &m_v;
    Hooks m_hooks;
    FtpClient m_client;
    QHash<quint64, Then> m_then;
    int m_transfers = 0;
    bool m_waitingForLogin = false;
    bool m_closing = false; // the next close of the link is our own doing
    bool m_progressVisible = false;
    qint64 m_progressMax = 0;
    qint64 m_progressValue = 0;
    qint64 m_bytesToTransfer = 0; // BytesToTransfer
    QString m_openPath;
    QTimer m_tFile;
};

} // namespace tavik::ui
