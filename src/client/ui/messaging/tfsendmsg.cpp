/*
 * The modal message composer. The radio buttons set the recipient kind in m_typeId, and "..." runs
 * the pick hook, storing the ids in m_users (up to a limit) and the names in the read-only field.
 * The attachment buttons fill m_attachment through Attachments. sendClick checks its inputs,
 * builds a MessageDraft, sends every record from composeMessages through the send hook, saves the
 * last one with saveSent and accepts. Any missing warn, now or pick hook is given a default in the
 * constructor; send and saveSent are checked when used.
 */
#include "tfsendmsg.h"

#include "attachments/uploadguard.h"
#include "directory/directory.h"
#include "directory/varnix.h"
#include "messaging/compose.h"
#include "protocol/daynumber.h"
#include "protocol/gbk.h"
#include "workitems/bytememo.h"

#include <QButtonGroup>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <utility>

namespace tavik::ui {

namespace {
// When the everybody button is checked, this text is stored in the history as the recipient.
const QString kEverybody = QStringLiteral("所有的人");
}

TFSendMsg::TFSendMsg(const Directory &dir, const Varnix &v, SettingsStore *store, Attachments &attachments,
                     Hooks hooks, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint), m_dir(dir), m_v(v), m_store(store),
      m_attachments(attachments), m_hooks(std::move(hooks))
{
    setObjectName(QStringLiteral("FSendMsg"));
    setWindowTitle(QStringLiteral("消息发送"));
    setModal(true);
    resize(460, 360);
    // Defaults are given only for hooks the caller left empty, so tests can supply their own.
    if (!m_hooks.warn)
        m_hooks.warn = [this](const QString &text) {
            QMessageBox::information(this, QStringLiteral("提示"), text);
        };
    if (!m_hooks.now)
        m_hooks.now = [] { return daynumber::fromDateTime(QDateTime::currentDateTime()); };
    if (!m_hooks.pick)
        m_hooks.pick = [this](int typeId, int roleId) -> std::optional<QList<TSelUserForm::Pick>> {
            TSelUserForm picker(m_dir, m_v, m_store, this);
            picker.typeid_ = typeId;
            picker.Roleid = roleId;
            if (picker.exec() != QDialog::Accepted)
                return std::nullopt;
            return picker.picks();
        };

    m_recipients = new QLineEdit(this);
    m_recipients->setReadOnly(true);
    m_choose = new QPushButton(QStringLiteral("..."), this);
    m_choose->setAccessibleName(QStringLiteral("选择接收者"));
    m_everybody = new QRadioButton(QStringLiteral("所有人"), this);
    m_departments = new QRadioButton(QStringLiteral("部门"), this);
    m_people = new QRadioButton(QStringLiteral("个人"), this);
    m_people->setChecked(true);
    auto *group = new QButtonGroup(this);
    group->addButton(m_everybody, mrEverybody);
    group->addButton(m_departments, mrDepartments);
    group->addButton(m_people, mrPeople);
    m_subject = new QLineEdit(this);
    // ByteMemo bounds the text by MaxTextBytes.
    m_text = new ByteMemo(MaxTextBytes, this);
    m_text->setTabChangesFocus(false); // a tab goes into the message
    m_text->setAccessibleName(QStringLiteral("内容"));
    m_send = new QPushButton(QStringLiteral("发送"), this);
    m_attach = new QPushButton(QStringLiteral("附件"), this);
    m_verify = new QPushButton(QStringLiteral("附件校对"), this);
    m_attachmentName = new QLabel(QStringLiteral("无"), this);

    auto *recipientLabel = new QLabel(QStringLiteral("接收者"), this);
    recipientLabel->setBuddy(m_recipients);
    m_recipients->setAccessibleName(QStringLiteral("接收者"));
    auto *subjectLabel = new QLabel(QStringLiteral("主题"), this);
    subjectLabel->setBuddy(m_subject);
    m_subject->setAccessibleName(QStringLiteral("主题"));
    auto *attachmentCaption = new QLabel(QStringLiteral("附件名"), this);
    attachmentCaption->setBuddy(m_attachmentName);
    m_attachmentName->setAccessibleName(QStringLiteral("附件名"));

    auto *recipientRow = new QHBoxLayout;
    recipientRow->addWidget(m_recipients, 1);
    recipientRow->addWidget(m_choose);
    auto *kindRow = new QHBoxLayout;
    kindRow->addWidget(m_everybody);
    kindRow->addWidget(m_departments);
    kindRow->addWidget(m_people);
    kindRow->addStretch();
    auto *attachmentRow = new QHBoxLayout;
    attachmentRow->addWidget(m_attachmentName, 1);
    attachmentRow->addWidget(m_attach);
    attachmentRow->addWidget(m_verify);
    auto *form = new QFormLayout;
    form->addRow(recipientLabel, recipientRow);
    form->addRow(kindRow);
    form->addRow(subjectLabel, m_subject);
    form->addRow(attachmentCaption, attachmentRow);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_send);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_text, 1);
    layout->addLayout(buttons);

    // Rights: SendID 0 may not send at all, 3 may also send to everybody.
    const qint32 sendId = m_dir.Me ? m_dir.Me->SendID : 0;
    // A SendID of 0, or no logged-in user, hides the send button. Only SendID 3 shows the
    // everybody choice.
    m_send->setVisible(sendId != 0);
    m_everybody->setVisible(sendId == 3);

    connect(group, &QButtonGroup::idClicked, this, &TFSendMsg::setTypeId);
    connect(m_choose, &QPushButton::clicked, this, &TFSendMsg::chooseRecipients);
    connect(m_send, &QPushButton::clicked, this, &TFSendMsg::sendClick);
    connect(m_attach, &QPushButton::clicked, this, [this] {
        if (auto a = m_attachments.upload(this, AttachmentPrefix::Message, ConnectFailure::Silent)) {
            m_attachment = *a;
            m_attachmentName->setText(a->TrueFileName);
        }
    });
    connect(m_verify, &QPushButton::clicked, this, [this] { m_attachments.verify(m_attachment); });
    // The helper reads and replaces the current attachment through these two callbacks. An empty
    // attachment sets the label back to 无.
    keepOnlyWholeUploads(
        m_attachments, this, [this] { return m_attachment; },
        [this](const Attachment &a) {
            m_attachment = a;
            m_attachmentName->setText(a.isEmpty() ? QStringLiteral("无") : a.TrueFileName);
        });
}

void TFSendMsg::showEvent(QShowEvent *event)
{
    // Every show starts without an attachment, so a reused dialog never carries over the previous
    // one.
    m_attachment = Attachment{};
    m_attachmentName->setText(QStringLiteral("无"));
    QDialog::showEvent(event);
}

void TFSendMsg::presetRecipient(qint32 employeeId, const QString &name)
{
    // A preset keeps the current kind, which starts as people. Switching the kind clears the
    // preset.
    m_users = {employeeId};
    m_recipients->setText(name);
}

void TFSendMsg::setSubject(const QString &subject)
{
    m_subject->setText(subject);
}

void TFSendMsg::setTypeId(int tag)
{
    // Ids of one kind mean nothing as the other (a person's id read as a
    // department's): a new kind starts with nobody chosen.
    if (tag != m_typeId) {
        m_users.clear();
        m_recipients->clear();
    }
    m_typeId = tag;
    // Sending to everybody needs no picker.
    m_choose->setEnabled(tag != mrEverybody);
}

void TFSendMsg::chooseRecipients()
{
    // The button is disabled while the picker runs, so a second click cannot open a second picker.
    m_choose->setEnabled(false);
    const std::optional<QList<TSelUserForm::Pick>> picks =
        m_hooks.pick(m_typeId, m_dir.Me ? m_dir.Me->SendID : 0);
    m_choose->setEnabled(true);
    // A cancelled picker keeps the previous recipients. An accepted empty pick clears them.
    if (!picks)
        return;
    m_recipients->clear();
    m_users.clear();
    QString names;
    const bool departments = m_typeId == mrDepartments;
    // Example: SendCount 5 with 7 people picked keeps the first 5, warns once and stops. For
    // departments the limit is fixed at 16.
    const int limit = departments ? 16 : m_v.SendCount;
    for (const TSelUserForm::Pick &p : *picks) {
        if (m_users.size() >= limit) {
            m_hooks.warn(departments ? QStringLiteral("部门最多不能超16个")
                                     : QStringLiteral("你的权限下人数最多不能超") + QString::number(limit) +
                                           QStringLiteral("人"));
            break;
        }
        m_users << p.id;
        if (!names.isEmpty())
            names += u',';
        names += p.name;
    }
    m_recipients->setText(names);
}

void TFSendMsg::sendClick()
{
    // The checks run in this order: subject, an upload in progress, recipients. Each stops at its
    // first warning.
    if (m_subject->text().isEmpty()) {
        m_hooks.warn(QStringLiteral("请输入主题!"));
        return;
    }
    if (m_attachments.transferring()) {
        m_hooks.warn(QStringLiteral("正在上传中，请稍后..."));
        return;
    }
    // Apart from everybody, both the shown names and the ids must be non-empty.
    if (m_typeId != mrEverybody && (m_recipients->text().isEmpty() || m_users.isEmpty())) {
        m_hooks.warn(QStringLiteral("接收者不能为空!"));
        return;
    }
    MessageDraft d;
    d.subject = m_subject->text();
    d.text = m_text->toPlainText();
    d.typeId = m_typeId;
    d.recipients = m_users;
    d.fromName = m_dir.Me ? m_dir.Me->Name : QString();
    d.TrueFileName = m_attachment.TrueFileName;
    d.FileName = m_attachment.FileName;
    // The file size is narrowed to qint32 for the message record.
    d.FileSize = qint32(m_attachment.FileSize);
    d.sendDateTime = m_hooks.now();
    // A single draft can give several records; all of them must be sent before the message counts
    // as sent.
    const QList<TCBMsg> records = composeMessages(d);
    // The button stays disabled while sending, so a second click cannot send the records twice.
    m_send->setEnabled(false);
    for (const TCBMsg &m : records) {
        // A failed write ends the sending; nothing goes to the history.
        if (!m_hooks.send || !m_hooks.send(m)) {
            m_send->setEnabled(true);
            return;
        }
    }
    m_send->setEnabled(true);
    // Only the last record goes to the history, with the recipients as shown. When there are no
    // records, nothing is saved, but the dialog still accepts.
    if (m_hooks.saveSent && !records.isEmpty())
        m_hooks.saveSent(records.last(), m_everybody->isChecked() ? kEverybody : m_recipients->text());
    accept();
}

} // namespace tavik::ui
