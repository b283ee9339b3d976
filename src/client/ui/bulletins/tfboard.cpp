/*
 * The bulletin dialog is built in code, filled from a TCBBoardMSG, and writes its controls back
 * into that same record. m_board is the one record that the buttons edit and that gets sent.
 * OKClick sends it with skSendBoardMsg, DeleteClick sends it with skDelBoard, and sendContent
 * sends the long content on its own with skUpdateText, keyed by IDC. For an existing bulletin,
 * FormShow asks for the text with skTextInfo; the reply arrives through setContentText.
 * Attachments go through the shared Attachments service, and keepOnlyWholeUploads puts the earlier
 * fields back when an upload fails.
 */
#include "tfboard.h"

#include "attachments/attachments.h"
#include "attachments/uploadguard.h"
#include "bulletins/bulletinrules.h"
#include "directory/directory.h"
#include "directory/varnix.h"
#include "protocol/daynumber.h"
#include "protocol/gbk.h"
#include "reports/reportrules.h"
#include "session/session.h"
#include "settings/messages.h"
#include "workitems/bytememo.h"
#include "workitems/itemform.h"
#include "workitems/linklabel.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

namespace tavik::ui {

using namespace itemform;

TFBoard::TFBoard(ItemServices services, const TCBBoardMSG &r, QWidget *parent)
    : QDialog(parent), m_s(std::move(services)), m_board(r)
{
    setWindowTitle(QStringLiteral("公告板发送"));
    setAccessibleName(windowTitle());
    // build() must come first, because FormShow fills the widgets that it creates.
    build();
    FormShow();
}

void TFBoard::build()
{
    auto *grid = new QGridLayout(this);
    int row = 0;
    auto *audience = new QHBoxLayout;
    m_audience = new QButtonGroup(this);
    // Each button's id is its audience value. audienceButton looks a button up by that value, and
    // idClicked passes the value to audienceClicked.
    const std::pair<QString, int> buttons[] = {{QStringLiteral("所有人"), bulletins::aEverybody},
                                               {QStringLiteral("部门"), bulletins::aDepartments},
                                               {QStringLiteral("个人"), bulletins::aPersons}};
    for (const auto &[caption, value] : buttons) {
        auto *b = new QRadioButton(caption, this);
        b->setAccessibleName(caption);
        m_audience->addButton(b, value);
        audience->addWidget(b);
    }
    audience->addStretch();
    grid->addLayout(audience, row++, 0, 1, 3);

    m_receivers = new QLineEdit(this);
    // The field stays disabled; only receiversClick fills it, from the picker.
    m_receivers->setEnabled(false);
    m_receiversLabel = buddyLabel(QStringLiteral("接收者"), m_receivers, this);
    m_receiversButton = button(QStringLiteral("..."), this);
    m_receiversButton->setAccessibleName(QStringLiteral("选择接收者"));
    grid->addWidget(m_receiversLabel, row, 0);
    grid->addWidget(m_receivers, row, 1);
    grid->addWidget(m_receiversButton, row++, 2);
    m_toObj = new QLineEdit(this);
    m_toObj->setReadOnly(true);
    m_select = button(QStringLiteral("..."), this);
    m_select->setAccessibleName(QStringLiteral("选择责任人"));
    grid->addWidget(buddyLabel(QStringLiteral("责任人"), m_toObj, this), row, 0);
    grid->addWidget(m_toObj, row, 1);
    grid->addWidget(m_select, row++, 2);
    m_title = new QLineEdit(this);
    grid->addWidget(buddyLabel(QStringLiteral("标题"), m_title, this), row, 0);
    grid->addWidget(m_title, row++, 1, 1, 2);
    m_content = new ByteMemo(1800, this);
    grid->addWidget(buddyLabel(QStringLiteral("内容"), m_content, this), row, 0, Qt::AlignTop);
    grid->addWidget(m_content, row++, 1, 1, 2);

    auto *when = new QHBoxLayout;
    m_hintDate = new QDateEdit(this);
    m_hintDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_hintDate->setCalendarPopup(true);
    m_stTime = new QLineEdit(this);
    // The mask accepts only digits, and the default is midnight.
    m_stTime->setInputMask(QStringLiteral("99:99:99"));
    m_stTime->setText(QStringLiteral("00:00:00"));
    m_stTime->setAccessibleName(QStringLiteral("提示时间"));
    m_week = new QComboBox(this);
    // Index 0 is an empty entry and the weekdays follow it, so the index is stored as theWeek.
    // With index -1 the placeholder shows and OKClick stores -1.
    m_week->addItems({QString(), QStringLiteral("日"), QStringLiteral("一"), QStringLiteral("二"),
                      QStringLiteral("三"), QStringLiteral("四"), QStringLiteral("五"),
                      QStringLiteral("六")});
    m_week->setPlaceholderText(QStringLiteral("无"));
    m_week->setCurrentIndex(-1);
    m_day = new QSpinBox(this);
    // Days of validity run from 1 to 100000, with 7 as the default.
    m_day->setRange(1, 100000);
    m_day->setValue(7);
    when->addWidget(buddyLabel(QStringLiteral("提示日期"), m_hintDate, this));
    when->addWidget(m_hintDate);
    when->addWidget(m_stTime);
    when->addWidget(buddyLabel(QStringLiteral("周"), m_week, this));
    when->addWidget(m_week);
    when->addWidget(buddyLabel(QStringLiteral("有效天数"), m_day, this));
    when->addWidget(m_day);
    grid->addLayout(when, row++, 0, 1, 3);

    auto *actions = new QHBoxLayout;
    m_link = new LinkLabel(this);
    m_attach = button(QStringLiteral("附件"), this);
    m_verify = button(QStringLiteral("附件校验"), this);
    m_ok = button(QStringLiteral("确定"), this);
    m_delete = button(QStringLiteral("删除"), this);
    actions->addWidget(m_link, 1);
    for (QPushButton *b : {m_attach, m_verify, m_ok, m_delete})
        actions->addWidget(b);
    grid->addLayout(actions, row++, 0, 1, 3);
    m_ok->setDefault(true);
    resize(520, 460);

    connect(m_audience, &QButtonGroup::idClicked, this, &TFBoard::audienceClicked);
    connect(m_receiversButton, &QPushButton::clicked, this, &TFBoard::receiversClick);
    connect(m_select, &QPushButton::clicked, this, &TFBoard::bselectClick);
    // Each time leftChanged fires, the current content is sent as a long text.
    connect(m_content, &ByteMemo::leftChanged, this, &TFBoard::sendContent);
    connect(m_ok, &QPushButton::clicked, this, &TFBoard::OKClick);
    connect(m_delete, &QPushButton::clicked, this, &TFBoard::DeleteClick);
    // What the window holds, and what an upload (or a failed one) puts there.
    auto held = [this] { return Attachment{m_board.TrueFileName, m_board.FileName, m_board.FileSize}; };
    // put narrows FileSize to qint32 and refreshes the link label. It serves both a new upload and
    // the restore done by keepOnlyWholeUploads.
    auto put = [this](const Attachment &a) {
        m_board.TrueFileName = a.TrueFileName;
        m_board.FileName = a.FileName;
        m_board.FileSize = qint32(a.FileSize);
        m_link->setFileName(a.TrueFileName);
    };
    // upload returns nothing when cancelled or refused, and then the held fields stay as they
    // were.
    connect(m_attach, &QPushButton::clicked, this, [this, put] {
        if (const auto a = m_s.attachments.upload(this, AttachmentPrefix::Item, ConnectFailure::Balloon))
            put(*a);
    });
    // The window is the connection context, so held and put stop being called once the window is
    // destroyed.
    keepOnlyWholeUploads(m_s.attachments, this, held, put);
    // Verification runs on whatever the record holds, even when no file is held.
    connect(m_verify, &QPushButton::clicked, this, [this, held] { m_s.attachments.verify(held()); });
    connect(m_link, &LinkLabel::clicked, this, [this, held] {
        const Attachment a = held();
        // A download starts only when an attachment is held.
        if (!a.isEmpty())
            m_s.attachments.download(this, a);
    });
}

QRadioButton *TFBoard::audienceButton(qint32 value) const
{
    // Returns null for a value that has no button; FormShow relies on this for an unknown stored
    // TypeID.
    return qobject_cast<QRadioButton *>(m_audience->button(value));
}

void TFBoard::audienceClicked(int value)
{
    // The chosen receivers stay: only the button follows the audience.
    m_typeid = value;
    m_board.TypeID = value;
    // Receivers can be picked only for departments or persons. The text already chosen is not
    // cleared.
    m_receiversButton->setEnabled(value != bulletins::aEverybody);
}

void TFBoard::FormShow()
{
    // The stored audience is saved first, because audienceClicked overwrites m_board.TypeID.
    const qint32 stored = m_board.TypeID;
    audienceButton(bulletins::aEverybody)->setChecked(true);
    audienceClicked(bulletins::aEverybody);
    // A nonzero id means an existing bulletin.
    if (m_board.id != 0) {
        TCBTextList ask;
        // The request is keyed by IDC. The answer reaches setContentText through the controller's
        // routeText.
        ask.IDList = QString::number(m_board.IDC);
        m_s.session.send(skTextInfo, ask);
        m_toObj->setText(m_board.WhoName);
        m_title->setText(m_board.Title);
        // HintDate holds date and time in one day number, split here into the date edit and the
        // time text.
        const QDateTime hint = daynumber::toDateTime(m_board.HintDate);
        m_hintDate->setDate(hint.date());
        m_stTime->setText(hint.time().toString(QStringLiteral("hh:mm:ss")));
        m_link->setFileName(m_board.TrueFileName);
        // For a TypeID that has no button, "everybody" stays checked with its button state, but
        // the stored value is kept in m_typeid and m_board.
        if (QRadioButton *b = audienceButton(stored)) {
            b->setChecked(true);
            audienceClicked(stored);
        } else {
            m_typeid = stored;
            m_board.TypeID = stored;
        }
        // A theWeek outside the combo's range shows the placeholder.
        m_week->setCurrentIndex(m_board.theWeek >= 0 && m_board.theWeek < m_week->count() ? m_board.theWeek
                                                                                          : -1);
        m_day->setValue(m_board.theDay);
        const Employee *me = m_s.dir.Me;
        // Anyone but the publisher, or anyone when there is no own user, gets no OK, delete,
        // attachment or receiver controls, so the window cannot send changes.
        if (!me || m_board.FromID != me->ID) {
            for (QWidget *w : std::initializer_list<QWidget *>{
                     m_ok, m_delete, m_attach, m_verify, m_receiversLabel, m_receivers, m_receiversButton})
                w->hide();
        }
        return;
    }
    // A new bulletin starts with no attachment. Each new window takes a distinct negative IDC from
    // the shared counter: for example, myCount 4 becomes 5 and IDC is -5.
    m_board.TrueFileName.clear();
    m_board.FileName.clear();
    m_board.FileSize = 0;
    m_board.IDC = -++m_s.vars.myCount;
    // A HintDate of 0 means today.
    m_hintDate->setDate(m_board.HintDate != 0 ? daynumber::toDate(m_board.HintDate) : QDate::currentDate());
}

void TFBoard::setContentText(const QString &text)
{
    m_content->setText(text);
}

void TFBoard::sendContent()
{
    const Employee *me = m_s.dir.Me;
    if (!me)
        return;
    const TCBText t =
        reports::longText(m_board.IDC, me->ID, 3, m_board.id, m_content->text(), m_content->maxBytes());
    m_s.session.send(skUpdateText, t);
    // Clearing the changed flag keeps OKClick from sending the same content again.
    m_content->setChanged(false);
}

int TFBoard::pickerRole() const
{
    const Employee *me = m_s.dir.Me;
    if (!me)
        return 0;
    // With OutDept 1 the role is 3; otherwise it is the user's SendID.
    return me->OutDept == 1 ? 3 : me->SendID;
}

void TFBoard::receiversClick()
{
    // The button is disabled while the picker runs. If no picker is set, the result is nullopt and
    // nothing changes.
    m_receiversButton->setEnabled(false);
    const auto picks = m_s.pick ? m_s.pick(this, pickerRole(), m_typeid) : std::nullopt;
    if (picks) {
        QList<bulletins::Receiver> taken;
        for (const TSelUserForm::Pick &p : *picks)
            taken.append({p.id, p.name});
        const bulletins::Receivers r = bulletins::buildToList(taken);
        // Even on overflow, after the message, the names, ToList and count from r are still
        // applied.
        if (r.overflow)
            showMessage(this, QMessageBox::Information, CaptionHint, QStringLiteral("不能起过16个"));
        m_receivers->setText(r.names);
        m_board.ToList = r.ToList;
        m_count = r.count;
    }
    m_receiversButton->setEnabled(true);
}

void TFBoard::bselectClick()
{
    m_select->setEnabled(false);
    const auto picks = m_s.pick ? m_s.pick(this, pickerRole(), bulletins::aPersons) : std::nullopt;
    // Only the first pick becomes the person responsible; an empty or cancelled pick leaves the
    // field as it was.
    if (picks && !picks->isEmpty())
        m_toObj->setText(picks->first().name);
    m_select->setEnabled(true);
}

void TFBoard::OKClick()
{
    const Employee *me = m_s.dir.Me;
    // The checks run in order: an empty title, then a running transfer, each with a message; a
    // missing own user returns silently.
    if (m_title->text().trimmed().isEmpty()) {
        showMessage(this, QMessageBox::Information, CaptionHint, QStringLiteral("标题不能为空!!"));
        return;
    }
    if (m_s.attachments.transferring()) {
        showMessage(this, QMessageBox::Information, CaptionHint, QStringLiteral("正在上传中，请稍后..."));
        return;
    }
    if (!me)
        return;
    m_ok->setEnabled(false);
    // Unsent edits to the content go out before the record.
    if (m_content->changed())
        sendContent();
    const QDateTime now = QDateTime::currentDateTime();
    m_board.FromID = me->ID;
    // Text fields are cut to their limits: 40 for names, 100 for the title, 255 for the inline
    // content.
    m_board.FromName = cut(me->LoginName, 40);
    m_board.WhoName = cut(m_toObj->text(), 40);
    m_board.CreateDate = daynumber::fromDateTime(now);
    m_board.theWeek = m_week->currentIndex();
    m_board.theDay = m_day->value();
    m_board.TypeID = m_typeid;
    // hintDateOf combines the chosen date, the time text and now into one day number.
    m_board.HintDate = bulletins::hintDateOf(m_hintDate->date(), m_stTime->text(), now);
    m_board.Title = cut(m_title->text(), 100);
    const QString content = m_content->text();
    m_board.Content = cut(content, 255);
    // Length is the GBK byte length of the whole content, not of the 255-character cut stored in
    // Content.
    m_board.Length = gbk::byteLength(content);
    m_s.session.send(skSendBoardMsg, m_board);
    m_ok->setEnabled(true);
    accept();
}

void TFBoard::DeleteClick()
{
    m_delete->setEnabled(false);
    // A delete sends the record with TypeID 0.
    m_board.TypeID = 0;
    m_s.session.send(skDelBoard, m_board);
    m_delete->setEnabled(true);
    accept();
}

} // namespace tavik::ui
