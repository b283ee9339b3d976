/*
 * Builds the message reader window on top of a MessageInbox. The inbox decides which message is
 * shown and emits readerChanged, and refresh copies that message's sender, attachment names,
 * subject, time and text into the widgets. The ">" button moves the inbox on, while reply,
 * history, plan, report and attachment are only turned into signals for other code to act on.
 * Closing the window also closes the inbox's reader when it is shown, and a double-click on the
 * attachment label uses the file names kept by the last refresh.
 */
#include "tfsysinfo.h"

#include "accessibility/clickablelabel.h"
#include "accessibility/keys.h"
#include "messaging/inbox.h"
#include "protocol/daynumber.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace tavik::ui {

TFSysInfo::TFSysInfo(MessageInbox &inbox, std::function<QString(const QString &)> nameOf, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint), m_inbox(inbox), m_nameOf(std::move(nameOf))
{
    closeOnEscape(this);
    setObjectName(QStringLiteral("FSysInfo"));
    setWindowTitle(QStringLiteral("消息"));
    resize(440, 380);

    m_header = new QGroupBox(InboxText::NewHeader, this);
    m_header->setAccessibleName(QStringLiteral("新的公告"));
    auto *form = new QFormLayout(m_header);
    m_account = new QLineEdit(m_header);
    m_account->setReadOnly(true);
    m_name = new QLineEdit(m_header);
    m_name->setReadOnly(true);
    auto *accountLabel = new QLabel(QStringLiteral("帐号"), m_header);
    accountLabel->setBuddy(m_account);
    m_account->setAccessibleName(QStringLiteral("帐号"));
    auto *nameLabel = new QLabel(QStringLiteral("名称"), m_header);
    nameLabel->setBuddy(m_name);
    m_name->setAccessibleName(QStringLiteral("名称"));
    form->addRow(accountLabel, m_account);
    form->addRow(nameLabel, m_name);
    m_attachment = new QLabel(QStringLiteral("附件"), m_header);
    m_attachment->setTextFormat(Qt::PlainText); // the sender's file name is text, never markup
    m_attachment->setStyleSheet(QStringLiteral("color: blue; text-decoration: underline;"));
    m_attachment->setToolTip(QStringLiteral("双击后下载"));
    m_attachment->setAccessibleName(QStringLiteral("附件"));
    m_attachment->setAccessibleDescription(QStringLiteral("双击后下载"));
    makeLabelClickable(m_attachment, LabelClick::Double);
    m_attachment->setCursor(Qt::PointingHandCursor);
    // The filter installed here is what lets eventFilter see the double-click on the label and
    // emit attachmentRequested.
    m_attachment->installEventFilter(this);
    form->addRow(m_attachment);

    m_contentGroup = new QGroupBox(QStringLiteral("主题:"), this);
    m_contentGroup->setAccessibleName(QStringLiteral("主题"));
    auto *contentLayout = new QVBoxLayout(m_contentGroup);
    m_time = new QLabel(m_contentGroup);
    m_time->setAccessibleName(QStringLiteral("时间"));
    m_content = new QTextBrowser(m_contentGroup);
    m_content->setAccessibleName(QStringLiteral("内容"));
    // Nothing in a message is followed or loaded.
    m_content->setOpenLinks(false);
    m_content->setOpenExternalLinks(false);
    contentLayout->addWidget(m_time);
    contentLayout->addWidget(m_content);

    m_back = new QPushButton(QStringLiteral("返回(&D)"), this);
    m_next = new QPushButton(QStringLiteral(">"), this);
    m_next->setAccessibleName(QStringLiteral("下一条"));
    m_all = new QPushButton(QStringLiteral("全部(&A)"), this);
    m_plan = new QPushButton(QStringLiteral("查看任务(&V)"), this);
    m_log = new QPushButton(QStringLiteral("查看报告"), this);
    m_reply = new QPushButton(QStringLiteral("回复(&R)"), this);
    // Both start hidden; refresh shows each one only when the inbox reports an id above 0.
    m_plan->hide();
    m_log->hide();
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {m_plan, m_log, m_reply, m_all, m_next, m_back})
        buttons->addWidget(b);
    // The stretch at index 0 pushes every button to the right edge.
    buttons->insertStretch(0);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_header);
    // Stretch factor 1 gives the content group all the extra height when the window grows.
    layout->addWidget(m_contentGroup, 1);
    layout->addLayout(buttons);

    connect(m_back, &QPushButton::clicked, this, &QWidget::close);
    // ">" only advances the inbox; the widgets change later, through readerChanged and refresh.
    connect(m_next, &QPushButton::clicked, &m_inbox, &MessageInbox::next);
    connect(m_all, &QPushButton::clicked, this, &TFSysInfo::historyRequested);
    connect(m_plan, &QPushButton::clicked, this, [this] {
        // The id is read at click time, so an id of 0 emits nothing.
        if (m_inbox.planId() != 0)
            Q_EMIT planRequested(m_inbox.planId());
    });
    connect(m_log, &QPushButton::clicked, this, [this] {
        if (m_inbox.logId() != 0)
            Q_EMIT logRequested(m_inbox.logId());
    });
    connect(m_reply, &QPushButton::clicked, this,
            [this] { Q_EMIT replyRequested(m_account->text().trimmed(), replySubject()); });
    connect(&m_inbox, &MessageInbox::readerChanged, this, &TFSysInfo::refresh);
}

QString TFSysInfo::replySubject() const
{
    // For the caption "主题:Re:Budget", the colon is at index 2, so the result is "Re:Budget"; later
    // colons stay in the subject. A caption with no colon gives an empty subject, and anything
    // past 255 characters is cut off.
    const QString caption = m_contentGroup->title();
    const qsizetype colon = caption.indexOf(u':');
    return colon < 0 ? QString() : caption.mid(colon + 1).left(255);
}

void TFSysInfo::refresh()
{
    // The header, tooltip and button visibility are updated before the check, so they change even
    // when nothing is shown; on nullopt the other fields keep the previous message.
    m_header->setTitle(m_inbox.header());
    m_next->setToolTip(m_inbox.header());
    m_plan->setVisible(m_inbox.planId() > 0);
    m_log->setVisible(m_inbox.logId() > 0);
    const std::optional<TCBMsg> &m = m_inbox.shown();
    if (!m)
        return;
    m_account->setText(m->FromObj);
    // Without a nameOf function, the account text is shown as the name.
    m_name->setText(m_nameOf ? m_nameOf(m->FromObj) : m->FromObj);
    // Both names are kept for eventFilter, while the label shows only TrueFileName.
    m_trueFileName = m->TrueFileName;
    m_fileName = m->FileName;
    m_attachment->setText(m->TrueFileName);
    m_contentGroup->setTitle(QStringLiteral("主题:") + m->Title);
    // SendDateTime is a day number, converted through daynumber before formatting.
    const QDateTime when = daynumber::toDateTime(m->SendDateTime);
    m_time->setText(when.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    // Plain text, so the content is never read as markup.
    m_content->setPlainText(m->Content);
}

void TFSysInfo::closeEvent(QCloseEvent *event)
{
    // The inbox's reader is closed only when it is shown, so closing a window that shows nothing
    // leaves the inbox alone.
    if (m_inbox.readerShown())
        m_inbox.close();
    QWidget::closeEvent(event);
}

bool TFSysInfo::eventFilter(QObject *watched, QEvent *event)
{
    // With an empty FileName a double-click does nothing; the event is never consumed, since the
    // base filter's answer is returned.
    if (watched == m_attachment && event->type() == QEvent::MouseButtonDblClick && !m_fileName.isEmpty())
        Q_EMIT attachmentRequested(m_trueFileName, m_fileName);
    return QWidget::eventFilter(watched, event);
}

} // namespace tavik::ui
