// The message reader ("消息"): pages through the unread messages of the
// inbox, oldest first, and offers reply, view plan, view report, the whole
// history and the attachment. Created at start, hidden; the tray action shows
// it. The text is shown as plain text: a message cannot change what the
// reader shows or make it load anything.
#pragma once

#include <QWidget>

#include <functional>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTextBrowser;

namespace tavik {
class MessageInbox;
}

namespace tavik::ui {

class TFSysInfo : public QWidget
{
    Q_OBJECT
public:
    // nameOf: the directory name of a sender as sent ("名称").
    TFSysInfo(MessageInbox &inbox, std::function<QString(const QString &)> nameOf, QWidget *parent = nullptr);

    QGroupBox *header() const { return m_header; }
    QLineEdit *account() const { return m_account; } // "帐号"
    QLineEdit *name() const { return m_name; }       // "名称"
    QLabel *attachment() const { return m_attachment; }
    QGroupBox *contentGroup() const { return m_contentGroup; }
    QLabel *timeLabel() const { return m_time; }
    QTextBrowser *content() const { return m_content; }
    QPushButton *backButton() const { return m_back; }   // "返回(&D)"
    QPushButton *nextButton() const { return m_next; }   // ">"
    QPushButton *allButton() const { return m_all; }     // "全部(&A)"
    QPushButton *planButton() const { return m_plan; }   // "查看任务(&V)"
    QPushButton *logButton() const { return m_log; }     // "查看报告"
    QPushButton *replyButton() const { return m_reply; } // "回复(&R)"

    // The subject a reply takes: the content group's caption after its first ':'.
    QString replySubject() const;

Q_SIGNALS:
    void replyRequested(const QString &account, const QString &subject);
    void historyRequested();
    void planRequested(qint32 planId);
    void logRequested(qint32 logId);
    void attachmentRequested(const QString &trueFileName, const QString &fileName);

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();

    MessageInbox &m_inbox;
    std::function<QString(const QString &)> m_nameOf;
    QGroupBox *m_header;
    QLineEdit *m_account;
    QLineEdit *m_name;
    QLabel *m_attachment;
    QGroupBox *m_contentGroup;
    QLabel *m_time;
    QTextBrowser *m_content;
    QPushButton *m_back;
    QPushButton *m_next;
    QPushButton *m_all;
    QPushButton *m_plan;
    QPushButton *m_log;
    QPushButton *m_reply;
    QString m_trueFileName;
    QString m_fileName;
};

} // namespace tavik::ui
