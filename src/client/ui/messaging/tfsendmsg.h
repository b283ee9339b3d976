// The composition window ("消息发送"): a subject, a text of at most 504
// bytes, an optional attachment, and the recipients: chosen people (within
// SendCount), chosen departments (at most 16) or everybody (SendID 3). Each
// recipient gets one packet per part of the text; the last record sent goes
// to the history of sent messages.
#pragma once

#include "attachments/attachments.h"
#include "directory/tseluserform.h"

#include <QDialog>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace tavik {
class Directory;
class SettingsStore;
struct TCBMsg;
struct Varnix;
} // namespace tavik

namespace tavik::ui {

class TFSendMsg : public QDialog
{
    Q_OBJECT
public:
    struct Hooks
    {
        // Writes one skSendMsg packet; false stops the sending.
        std::function<bool(const TCBMsg &)> send;
        // SaveToMsg: the last record sent and the recipients text.
        std::function<void(const TCBMsg &, const QString &)> saveSent;
        // The recipient picker run modally; nullopt when cancelled. Default: TSelUserForm.
        std::function<std::optional<QList<TSelUserForm::Pick>>(int typeId, int roleId)> pick;
        // A message box ("提示"). Default: QMessageBox.
        std::function<void(const QString &)> warn;
        // The time a message is sent (day number). Default: now.
        std::function<double()> now;
    };

    TFSendMsg(const Directory &dir, const Varnix &v, SettingsStore *store, Attachments &attachments,
              Hooks hooks, QWidget *parent = nullptr);

    // Text the memo takes at most, in GBK bytes.
    static constexpr int MaxTextBytes = 504;

    // One recipient chosen already (the department tree, the reader's reply).
    void presetRecipient(qint32 employeeId, const QString &name);
    void setSubject(const QString &subject);

    int typeId() const { return m_typeId; }                     // typeid
    const QList<qint32> &recipients() const { return m_users; } // RoomInfo
    Attachment attachment() const { return m_attachment; }

    QLineEdit *recipientEdit() const { return m_recipients; }
    QPushButton *chooseButton() const { return m_choose; } // "..."
    QRadioButton *everybodyButton() const { return m_everybody; }
    QRadioButton *departmentsButton() const { return m_departments; }
    QRadioButton *peopleButton() const { return m_people; }
    QLineEdit *subjectEdit() const { return m_subject; }
    QPlainTextEdit *textEdit() const { return m_text; }
    QPushButton *sendButton() const { return m_send; }
    QPushButton *attachButton() const { return m_attach; }
    QPushButton *verifyButton() const { return m_verify; }
    QLabel *attachmentLabel() const { return m_attachmentName; }

    // "..."
    void chooseRecipients();
    // "发送"
    void sendClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void setTypeId(int tag);

    const Directory &m_dir;
    const Varnix &m_v;
    SettingsStore *m_store;
    Attachments &m_attachments;
    Hooks m_hooks;
    int m_typeId = 1;
    QList<qint32> m_users;
    Attachment m_attachment;

    QLineEdit *m_recipients;
    QPushButton *m_choose;
    QRadioButton *m_everybody;
    QRadioButton *m_departments;
    QRadioButton *m_people;
    QLineEdit *m_subject;
    QPlainTextEdit *m_text;
    QPushButton *m_send;
    QPushButton *m_attach;
    QPushButton *m_verify;
    QLabel *m_attachmentName;
};

} // namespace tavik::ui
