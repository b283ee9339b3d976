/*
 * Implements the attachment service over an FtpClient whose jobs run asynchronously. Each call
 * that starts a job stores a continuation keyed by the job's id, and finished removes and runs it
 * when the client reports that id's outcome. Upload and download log in first when needed, waiting
 * in a nested event loop, and after each blocking step they check that the owning window still
 * exists. A count of running transfers drives transferringChanged, and the cached progress fields
 * make progressChanged fire only on real changes. After a successful download, a two-second
 * single-shot timer opens the file or its folder.
 */
#include "ftpattachments.h"

#include "attachments/attachmentnames.h"
#include "directory/varnix.h"
#include "session/session.h"
#include "settings/heapdialog.h"
#include "settings/messages.h"

#include <QDesktopServices>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStandardPaths>

#include <limits>

namespace tavik::ui {

namespace {

// Fills each hook left empty with the interactive default, so a test can replace any subset and
// the rest still works.
FtpAttachments::Hooks withDefaults(FtpAttachments::Hooks h)
{
    // The dialogs are made on the heap: their parent may be a plan window,
    // which a logout closes while they run.
    if (!h.chooseUpload)
        h.chooseUpload = [](QWidget *parent) {
            HeapDialog<QFileDialog> dialog(parent);
            dialog->setFileMode(QFileDialog::ExistingFile);
            if (dialog.exec() != QDialog::Accepted)
                return QString();
            // An empty string means cancelled; value(0) also gives an empty string when nothing
            // was selected.
            return dialog->selectedFiles().value(0);
        };
    if (!h.chooseSave)
        h.chooseSave = [](QWidget *parent, const QString &proposed) {
            const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
            // The save dialog opens in the Documents folder with the proposed name already filled
            // in.
            HeapDialog<QFileDialog> dialog(parent, QString(), QDir(folder).filePath(proposed));
            dialog->setAcceptMode(QFileDialog::AcceptSave);
            // The overwrite question is ours, asked after the dialog.
            dialog->setOption(QFileDialog::DontConfirmOverwrite);
            if (dialog.exec() != QDialog::Accepted)
                return QString();
            return dialog->selectedFiles().value(0);
        };
    if (!h.confirmOverwrite)
        h.confirmOverwrite = [](QWidget *parent) {
            return showMessage(parent, QMessageBox::Question, CaptionHint, FtpText::Overwrite,
                               QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
        };
    if (!h.message)
        h.message = [](QWidget *parent, const QString &text) {
            showMessage(parent, QMessageBox::Information, CaptionHint, text);
        };
    if (!h.error)
        h.error = [](const QString &text) { QMessageBox::critical(nullptr, QStringLiteral("错误"), text); };
    if (!h.open)
        h.open = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    if (!h.now)
        h.now = [] { return QDateTime::currentDateTime(); };
    return h;
}

} // namespace

FtpAttachments::FtpAttachments(Varnix &v, Hooks hooks, QObject *parent)
    : Attachments(parent), m_v(v), m_hooks(withDefaults(std::move(hooks)))
{
    // tFile delays opening a downloaded file by 2000 ms after its transfer ends.
    m_tFile.setInterval(2000);
    m_tFile.setSingleShot(true);
    connect(&m_tFile, &QTimer::timeout, this, &FtpAttachments::tFileTimer);

    connect(&m_client, &FtpClient::linkOpened, this, [this] {
        Q_EMIT balloon(FtpText::Connected, FtpText::Connected);
        Q_EMIT balloon(FtpText::LoggedIn, FtpText::LoggedIn);
        Q_EMIT linkOpenChanged(true);
    });
    connect(&m_client, &FtpClient::linkClosed, this, [this] {
        // m_closing marks a close that this object asked for, so such a close shows no offline
        // balloon; it is cleared on every close, so the next unexpected drop is reported.
        if (!m_closing)
            Q_EMIT balloon(FtpText::Offline, FtpText::Offline);
        m_closing = false;
        Q_EMIT linkOpenChanged(false);
    });
    connect(&m_client, &FtpClient::transferBegun, this, [this](quint64, FtpJob, qint64 total) {
        // When the client gives no total, the size known beforehand is used: the file's size for
        // an upload, 0 for a download.
        setProgress(true, total > 0 ? total : m_bytesToTransfer, 0);
    });
    connect(&m_client, &FtpClient::progressed, this, [this](quint64, qint64 done, qint64 total) {
        // Later reports without a total keep the last known maximum.
        setProgress(true, total > 0 ? total : m_progressMax, done);
    });
    connect(&m_client, &FtpClient::finished, this, &FtpAttachments::finished);
}

FtpAttachments::~FtpAttachments() = default;

void FtpAttachments::configure(const FtpSettings &s)
{
    FtpAccount a;
    a.host = s.host;
    a.port = s.port;
    a.user = s.user;
    a.password = s.password;
    a.passive = s.passive;
    // The folder comes from Varnix rather than the settings, and loginThen refreshes it again
    // before each login.
    a.path = m_v.ftpPath;
    m_client.setAccount(a);
}

void FtpAttachments::quitLink()
{
    // The flag is set only while a link is open; the closed notice that follows then skips the
    // offline balloon.
    if (m_client.connected())
        m_closing = true;
    m_client.abort();
    m_client.disconnectLink();
}

void FtpAttachments::setPassive(bool passive)
{
    // With ClientFtp off the toggle does nothing; otherwise the link is dropped before the mode
    // changes.
    if (!m_v.ClientFtp)
        return;
    if (m_client.connected())
        m_closing = true;
    m_client.disconnectLink();
    m_client.setPassive(passive);
}

void FtpAttachments::cancel()
{
    // A cancel during a transfer on an open link marks any following close as intended, so it
    // raises no offline balloon.
    if (m_client.connected() && transferring())
        m_closing = true;
    m_client.abort();
}

void FtpAttachments::after(quint64 id, Then then)
{
    m_then.insert(id, std::move(then));
}

void FtpAttachments::finished(const FtpOutcome &outcome)
{
    // take removes the continuation before it runs, so each one runs at most once; outcomes whose
    // id has no continuation are ignored.
    if (Then then = m_then.take(outcome.id))
        then(outcome);
}

void FtpAttachments::loginThen(std::function<void()> then)
{
    // LoginFTP changes to the folder the latest login reply named.
    FtpAccount a = m_client.account();
    a.path = m_v.ftpPath;
    m_client.setAccount(a);
    // The continuation ignores the outcome; callers judge the login by connected().
    after(m_client.login(), [then = std::move(then)](const FtpOutcome &) { then(); });
}

bool FtpAttachments::loginAndWait()
{
    // While one login is being waited for, a second caller fails at once instead of nesting
    // another loop.
    if (m_waitingForLogin)
        return false;
    m_waitingForLogin = true;
    QEventLoop loop;
    loginThen([&loop] { loop.quit(); });
    // User input is held back, but timers and network events still run, which is how the owning
    // window can close during the wait.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    m_waitingForLogin = false;
    return m_client.connected();
}

std::optional<Attachment> FtpAttachments::upload(QWidget *parent, AttachmentPrefix prefix,
                                                 ConnectFailure onFailure)
{
    // QPointer follows the parent across the blocking steps below; a parent that was non-null and
    // now reads null has been destroyed.
    QPointer<QWidget> owner(parent);
    if (!m_v.ClientFtp) {
        m_hooks.message(parent, FtpText::NotOpen);
        return std::nullopt;
    }
    // Only one transfer is started from here at a time; the check is repeated after login, since a
    // transfer may have started during the wait.
    if (transferring()) {
        m_hooks.message(parent, FtpText::Uploading);
        return std::nullopt;
    }
    // The name is taken before the user picks a file.
    const QString serverName = attachmentServerName(char(prefix), m_hooks.now());
    if (!m_client.connected()) {
        Q_EMIT balloon(FtpText::Title, FtpText::LoggingIn);
        if (!loginAndWait()) {
            if (onFailure == ConnectFailure::Balloon)
                Q_EMIT balloon(FtpText::Title, FtpText::ConnectFailed);
            return std::nullopt;
        }
    }
    if (parent && !owner)
        return std::nullopt; // the window closed meanwhile
    if (transferring()) {
        m_hooks.message(parent, FtpText::Uploading);
        return std::nullopt;
    }
    const QString path = m_hooks.chooseUpload(parent);
    if (path.isEmpty() || (parent && !owner))
        return std::nullopt;
    const QFileInfo info(path);
    // A directory, a missing file or an unreadable one ends the upload silently.
    if (!info.isFile() || !info.isReadable())
        return std::nullopt;

    Attachment a;
    a.TrueFileName = attachmentDisplayName(path);
    a.FileName = serverName;
    a.FileSize = info.size();
    // The file's size is the progress maximum until the client reports its own total.
    m_bytesToTransfer = a.FileSize;
    beginTransfer();
    after(m_client.upload(path, serverName), [this](const FtpOutcome &o) {
        transferEnded(o);
        Q_EMIT uploadFinished(o.remoteName, o.ok);
    });
    // Returned while the transfer still runs; uploadFinished reports the result later, with the
    // server name.
    return a;
}

void FtpAttachments::verify(const Attachment &attachment)
{
    if (attachment.isEmpty())
        return;
    // check holds its own copy of the attachment, so the copy is still valid when it runs later as
    // a login continuation.
    const auto check = [this, attachment] {
        if (!m_client.connected()) {
            Q_EMIT balloon(FtpText::Title, FtpText::ConnectFailed);
            return;
        }
        // A name that is not plain is reported as a failed check and is never sent to the server.
        if (!isPlainAttachmentName(attachment.FileName)) {
            Q_EMIT balloon(FtpText::Title, FtpText::VerifyFailed);
            return;
        }
        after(m_client.querySize(attachment.FileName), [this, attachment](const FtpOutcome &o) {
            // Equal only when the size query succeeded and the sizes match exactly: 1000 on the
            // server against an item's 1000 shows the success balloon.
            const bool same = o.ok && o.size == attachment.FileSize;
            Q_EMIT balloon(FtpText::Title, same ? FtpText::VerifyOk : FtpText::VerifyFailed);
        });
    };
    if (m_client.connected()) {
        check();
        return;
    }
    Q_EMIT balloon(FtpText::Title, FtpText::LoggingIn);
    // Unlike upload, no nested loop is used: check runs once the login ends, and its own
    // connected() test reports a failed login.
    loginThen(check);
}

void FtpAttachments::download(QWidget *parent, const Attachment &attachment)
{
    if (attachment.isEmpty())
        return;
    // The name on the server comes from another user's item: it may name a
    // file in the attachment folder and nothing else.
    if (!isPlainAttachmentName(attachment.FileName))
        return;
    QPointer<QWidget> owner(parent);
    if (!m_client.connected()) {
        Q_EMIT balloon(FtpText::Title, FtpText::LoggingIn);
        if (!loginAndWait()) {
            Q_EMIT balloon(FtpText::Title, FtpText::CannotLogIn);
            return;
        }
    }
    if (parent && !owner)
        return;
    // The proposed local name is derived from both names; the dialog may still return any path.
    const QString path =
        m_hooks.chooseSave(parent, safeLocalFileName(attachment.TrueFileName, attachment.FileName));
    if (path.isEmpty() || (parent && !owner))
        return;
    // The chosen path is stored in Varnix before the overwrite question, so it stays stored even
    // when the user declines.
    m_v.ftpFileName = path;
    // Each blocking dialog is followed by the owner check, so a window closed during a dialog ends
    // the download.
    if (QFileInfo::exists(path) && (!m_hooks.confirmOverwrite(parent) || (parent && !owner)))
        return;
    // No size is known beforehand; the progress maximum comes from the client, and the outcome's
    // size replaces the count afterwards.
    m_bytesToTransfer = 0;
    beginTransfer();
    // The item's size, when it has one, must match the server copy's in the
    // 32 bits the records hold (a larger file's size wraps, negative past
    // 2 GiB). 0 is "not known" (links from the reader and the history), and
    // the plan windows clamp larger files to the 32-bit maximum: neither is
    // compared.
    const bool sizeKnown =
        attachment.FileSize != 0 && attachment.FileSize != std::numeric_limits<qint32>::max();
    // For example, a FileSize of 1000 gives 1000, and -1294967296 (a 3000000000-byte file wrapped
    // to 32 bits) gives 3000000000 through quint32; 0 or 2147483647 gives -1, meaning no check.
    const qint64 expected = sizeKnown ? qint64(quint32(attachment.FileSize)) : -1;
    after(m_client.download(attachment.FileName, path, expected), [this](const FtpOutcome &o) {
        if (o.size > 0)
            m_bytesToTransfer = o.size;
        transferEnded(o);
        if (o.ok) {
            // Only a successful download arms the open timer, with the path the client actually
            // wrote.
            m_openPath = o.localPath;
            m_tFile.start();
        }
        Q_EMIT downloadFinished(o.localPath, o.ok);
    });
}

void FtpAttachments::beginTransfer()
{
    // Each beginTransfer is paired with one transferEnded, called from that job's continuation.
    setTransfers(m_transfers + 1);
}

void FtpAttachments::transferEnded(const FtpOutcome &o)
{
    // An aborted transfer shows no balloon; only other failures are reported.
    setTransfers(m_transfers - 1);
    setProgress(false, 0, 0);
    if (o.ok)
        Q_EMIT balloon(FtpText::DoneTitle, FtpText::Done);
    else if (!o.aborted)
        Q_EMIT balloon(FtpText::Title, FtpText::Failed);
}

void FtpAttachments::setTransfers(int n)
{
    const bool was = transferring();
    // Clamped at zero, so an extra end cannot make the count negative; the signal fires only when
    // transferring() changes.
    m_transfers = qMax(0, n);
    if (was != transferring())
        Q_EMIT transferringChanged(transferring());
}

void FtpAttachments::setProgress(bool visible, qint64 max, qint64 value)
{
    // Unchanged values emit nothing, so repeated reports with the same numbers do not touch the
    // gauge.
    if (visible == m_progressVisible && max == m_progressMax && value == m_progressValue)
        return;
    m_progressVisible = visible;
    m_progressMax = max;
    m_progressValue = value;
    Q_EMIT progressChanged();
}

void FtpAttachments::tFileTimer()
{
    m_tFile.stop();
    const QString path = m_openPath;
    const QFileInfo info(path);
    // The folder is checked before the file, so a missing folder gets its own message.
    if (!info.dir().exists()) {
        m_hooks.error(FtpText::BadFolder);
        return;
    }
    if (!info.exists()) {
        m_hooks.error(FtpText::FileNotFound);
        return;
    }
    // A file that would run is never started from here: its folder is shown.
    if (wouldRunWhenOpened(path)) {
        // If even the folder cannot be opened, the error names the folder, not the file.
        if (!m_hooks.open(QUrl::fromLocalFile(info.absolutePath())))
            m_hooks.error(QStringLiteral("执行") + info.absolutePath() + QStringLiteral("出错！"));
        return;
    }
    // Any other file is opened by the desktop's handler for its type; a refusal shows the error
    // with the path.
    if (!m_hooks.open(QUrl::fromLocalFile(info.absoluteFilePath())))
        m_hooks.error(QStringLiteral("执行") + path + QStringLiteral("出错！"));
}

} // namespace tavik::ui
