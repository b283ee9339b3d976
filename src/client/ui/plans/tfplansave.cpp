/*
 * Runs the assignment dialog that creates a new plan: blank, as a sub-cycle of a parent plan, or
 * as a copy of one. Presets fill it before it is shown. The first show calls prepare, which takes
 * fields from the parent or copy and asks the server for the due date. Every change of start date
 * or day count sends skHoDay and disables OK until setDueDate brings the answer. The memos send
 * their long texts under provisional negative ids, and OKClick flushes the rest and sends one
 * skSendPlan per recipient.
 */
#include "tfplansave.h"

#include "accessibility/clickablelabel.h"
#include "attachments/attachments.h"
#include "attachments/uploadguard.h"
#include "directory/directory.h"
#include "directory/varnix.h"
#include "planmemo.h"
#include "plans/planrules.h"
#include "plans/plantexts.h"
#include "protocol/daynumber.h"
#include "settings/messages.h"
#include "workitems/itemform.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>

#include <algorithm>
#include <iterator>

namespace tavik::ui {

using itemform::buddyLabel;

namespace {

QPushButton *button(const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setAccessibleName(text);
    b->setAutoDefault(false);
    return b;
}

} // namespace

TFPlanSave::TFPlanSave(const Directory &dir, Varnix &vars, Attachments &attachments, Hooks hooks,
                       QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint), m_dir(dir), m_v(vars),
      m_attachments(attachments), m_hooks(std::move(hooks)),
      m_memos(new MemoGroup([this](PlanMemo *m) { sendText(m); }, this))
{
    setObjectName(QStringLiteral("TFPlanSave"));
    setWindowTitle(QStringLiteral("工作分配"));
    setModal(true);
    // Five provisional long-text ids: plan, do, check, action, comment.
    for (qint32 *id : {&CBPlan.IDP, &CBPlan.IDD, &CBPlan.IDC, &CBPlan.IDA, &CBPlan.IDL})
        *id = -(++m_v.myCount);

    auto *grid = new QGridLayout(this);
    int row = 0;
    toObj = new QLineEdit(this);
    toObj->setReadOnly(true);
    toObj->setEnabled(false);
    bselect = button(QStringLiteral("..."), this);
    bselect->setAccessibleName(QStringLiteral("选择任务对像"));
    grid->addWidget(buddyLabel(QStringLiteral("任务对像"), toObj, this), row, 0);
    grid->addWidget(toObj, row, 1, 1, 3);
    grid->addWidget(bselect, row++, 4);
    Title = new QLineEdit(this);
    Title->setMaxLength(50);
    grid->addWidget(buddyLabel(QStringLiteral("标题"), Title, this), row, 0);
    grid->addWidget(Title, row++, 1, 1, 4);
    // The seq given here, 1 to 4, chooses the memo's id in sendText, so the order plan, do, check,
    // action must match IDP, IDD, IDC, IDA.
    auto memo = [&](int seq, const QString &text, PlanMemo *&m) {
        m = new PlanMemo(seq, text, this);
        m->setMinimumHeight(60);
        grid->addWidget(buddyLabel(text, m, this), row, 0, Qt::AlignTop);
        grid->addWidget(m, row++, 1, 1, 4);
        m_memos->add(m);
    };
    memo(1, QStringLiteral("计划(P)"), PlanText);
    memo(2, QStringLiteral("执行(D)"), DoText);
    memo(3, QStringLiteral("检查(C)"), CheckText);
    memo(4, QStringLiteral("处理(A)"), ActionText);

    const QDate today = QDate::currentDate();
    BeginDate = new QDateEdit(today, this);
    BeginDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    BeginDate->setCalendarPopup(true);
    grid->addWidget(buddyLabel(QStringLiteral("开始时间"), BeginDate, this), row, 0);
    grid->addWidget(BeginDate, row, 1);
    // The day count is free text, checked by plans::dayCount only when the due date is requested.
    theDay = new QLineEdit(QStringLiteral("1"), this);
    // Hours per day run from 0 to 24.
    DayHours = new QSpinBox(this);
    DayHours->setRange(0, 24);
    DayHours->setValue(5);
    DayHours->setAccessibleName(QStringLiteral("小时"));
    grid->addWidget(buddyLabel(QStringLiteral("限办天数"), theDay, this), row, 2);
    auto *days = new QHBoxLayout;
    days->addWidget(theDay);
    days->addWidget(DayHours);
    days->addWidget(new QLabel(QStringLiteral("小时"), this));
    grid->addLayout(days, row++, 3, 1, 2);
    // The due date cannot be edited. It starts at tomorrow and is then set only by setDays or by
    // the server's answer in setDueDate.
    PlanDate = new QDateEdit(today.addDays(1), this);
    PlanDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    PlanDate->setEnabled(false);
    grid->addWidget(buddyLabel(QStringLiteral("要求完成时间"), PlanDate, this), row, 0);
    grid->addWidget(PlanDate, row, 1);
    priority = new QComboBox(this);
    priority->addItems(plans::priorityNames());
    grid->addWidget(buddyLabel(QStringLiteral("优先级"), priority, this), row, 2);
    grid->addWidget(priority, row++, 3, 1, 2);

    // Plain text until there is an attachment to open (showAttachment).
    attachmentLabel = new QLabel(QStringLiteral("无"), this);
    attachmentLabel->setTextFormat(Qt::PlainText); // a copied plan's file name: text, never markup
    grid->addWidget(buddyLabel(QStringLiteral("附件名"), attachmentLabel, this), row, 0);
    grid->addWidget(attachmentLabel, row++, 1, 1, 4);
    auto *buttons = new QHBoxLayout;
    btAttach = button(QStringLiteral("附件"), this);
    btVerify = button(QStringLiteral("附件校验"), this);
    OK = button(QStringLiteral("确定"), this);
    OK->setObjectName(QStringLiteral("OK"));
    buttons->addStretch(1);
    for (QPushButton *b : {btAttach, btVerify, OK})
        buttons->addWidget(b);
    grid->addLayout(buttons, row, 0, 1, 5);

    Title->installEventFilter(this);
    attachmentLabel->installEventFilter(this);
    connect(bselect, &QPushButton::clicked, this, &TFPlanSave::bselectClick);
    connect(OK, &QPushButton::clicked, this, &TFPlanSave::OKClick);
    // Both changes ask the server again. Before prepare has run, or while it fills the fields,
    // requestDueDate returns at once.
    connect(BeginDate, &QDateEdit::dateChanged, this, &TFPlanSave::requestDueDate);
    connect(theDay, &QLineEdit::textChanged, this, &TFPlanSave::requestDueDate);
    connect(btAttach, &QPushButton::clicked, this, [this] {
        const auto a = m_attachments.upload(this, AttachmentPrefix::Item, ConnectFailure::Balloon);
        if (!a)
            return;
        TrueFileName = a->TrueFileName;
        FileName = a->FileName;
        FileSize = a->FileSize;
        showAttachment();
    });
    connect(btVerify, &QPushButton::clicked, this, [this] {
        if (!FileName.isEmpty() && !TrueFileName.isEmpty())
            m_attachments.verify({TrueFileName, FileName, FileSize});
    });
    // The getter gives the current attachment. The setter takes the one that remains; an empty one
    // puts the label text back to "无" but keeps any link look it already had, and clicks on it
    // then download nothing.
    keepOnlyWholeUploads(
        m_attachments, this,
        [this] {
            return Attachment{TrueFileName, FileName, FileSize};
        },
        [this](const Attachment &a) {
            TrueFileName = a.TrueFileName;
            FileName = a.FileName;
            FileSize = a.FileSize;
            if (a.isEmpty())
                attachmentLabel->setText(QStringLiteral("无"));
            showAttachment();
        });
}

TFPlanSave::~TFPlanSave() = default;

void TFPlanSave::presetRecipient(const Employee &e)
{
    // A single recipient replaces any list. prepare can still override it for a level-0 user under
    // isOnlyUp, or with the parent's recipient for a sub-cycle.
    RoomInfo = {e.ID};
    toObj->setText(e.Name);
}

void TFPlanSave::presetSubCycle(const TCBPlan &parent, const QString &planText, const QString &doText)
{
    // setText counts as a change, so these memos are marked and OKClick sends their texts even if
    // the user never enters them.
    PCBPlan = parent;
    PlanText->setText(planText);
    DoText->setText(doText);
}

void TFPlanSave::presetCopy(const TCBPlan &plan, const QStringList &texts)
{
    CopyCBPlan = plan;
    PlanMemo *memos[] = {PlanText, DoText, CheckText, ActionText};
    // Only the first four texts are used, in memo order. With fewer texts, the remaining memos
    // keep what they had.
    for (int i = 0; i < 4 && i < texts.size(); ++i)
        memos[i]->setText(texts.at(i));
    TrueFileName = plan.TrueFileName;
    FileName = plan.FileName;
    FileSize = plan.FileSize;
    showAttachment();
}

void TFPlanSave::showAttachment()
{
    const Attachment a{TrueFileName, FileName, FileSize};
    if (a.isEmpty())
        return; // "无" stays plain text: there is nothing to open
    attachmentLabel->setText(TrueFileName);
    // The link styling and the click handler are applied only once; later calls just change the
    // shown name.
    if (isClickableLabel(attachmentLabel))
        return;
    // From now on a link as in the other item windows: a click, Enter or a
    // screen reader's press downloads the file.
    attachmentLabel->setStyleSheet(QStringLiteral("color: blue; text-decoration: underline;"));
    attachmentLabel->setToolTip(QStringLiteral("双击下载"));
    attachmentLabel->setCursor(Qt::PointingHandCursor);
    makeLabelClickable(attachmentLabel, LabelClick::Single);
}

// Only the day count is used: the due date becomes today plus that many days, as a first value
// until the server answers.
void TFPlanSave::setDays(double, quint32 days)
{
    PlanDate->setDate(QDate::currentDate().addDays(days));
}

void TFPlanSave::prepare()
{
    // Runs once, on the first show and after any presets. m_preparing stops the field changes
    // below from each sending a request.
    if (m_prepared)
        return;
    m_prepared = true;
    m_preparing = true;
    const Employee *me = m_dir.Me;
    if (me && me->LevelID == 0 && m_v.isOnlyUp) {
        // Staff held to their own work may only give work to themselves.
        bselect->setEnabled(false);
        RoomInfo = {me->ID};
        toObj->setText(me->Name);
    }
    if (me && me->OutDept == 1)
        bselect->setEnabled(true);
    // The parent is applied first and the copy second, so when both are set the copy's title,
    // days, hours and priority win. Only the parent sets the recipient. An id of 0 or less means
    // that source is unused.
    for (const TCBPlan *from : {&PCBPlan, &CopyCBPlan}) {
        if (from->id <= 0)
            continue;
        if (from == &PCBPlan) {
            RoomInfo = {PCBPlan.ToID};
            toObj->setText(PCBPlan.ToName);
        }
        Title->setText(from->Title);
        setDays(0, from->TheDay);
        theDay->setText(QString::number(from->TheDay));
        // Hours above 24 are cut to 24, and a priority outside 0 to 2 falls back to 0, keeping
        // both within their widgets' ranges.
        DayHours->setValue(int(qMin<quint32>(from->DayHours, 24)));
        priority->setCurrentIndex(from->priority >= 0 && from->priority < 3 ? from->priority : 0);
    }
    m_preparing = false;
    // The first due date is the server's too, not a guess of the client.
    requestDueDate();
}

void TFPlanSave::showEvent(QShowEvent *event)
{
    prepare();
    QDialog::showEvent(event);
}

void TFPlanSave::requestDueDate()
{
    if (!m_prepared || m_preparing)
        return; // the preparation asks once when it is done
    // The hook is given this dialog as the one awaiting the server's answer.
    if (m_hooks.waitForDueDate)
        m_hooks.waitForDueDate(this);
    // OK stays disabled until setDueDate. If the day count is not a valid number, no request goes
    // out and OK stays disabled until a valid value is entered.
    OK->setEnabled(false);
    const auto days = plans::dayCount(theDay->text());
    if (!days) {
        showMessage(this, QMessageBox::Critical, CaptionError,
                    QStringLiteral("'%1' 不是有效的整数值").arg(theDay->text()));
        return;
    }
    TCBHo ho;
    ho.TheDay = *days;
    ho.DayHours = DayHours->value();
    ho.BeginDate = daynumber::fromDate(BeginDate->date());
    if (m_hooks.send)
        m_hooks.send(packet(skHoDay, ho));
}

void TFPlanSave::setDueDate(double day)
{
    PlanDate->setDate(daynumber::toDate(day));
    OK->setEnabled(true);
}

void TFPlanSave::sendText(PlanMemo *memo)
{
    // A memo's seq, 1 to 4, selects its provisional id; these ids are the negated counter values
    // from the constructor. With myCount at 7 beforehand, IDP is -8 and the check memo (seq 3)
    // sends under IDC, -10. The sender is the logged-in user or 0, and the plan id is 0.
    const qint32 ids[] = {CBPlan.IDP, CBPlan.IDD, CBPlan.IDC, CBPlan.IDA};
    const Employee *me = m_dir.Me;
    if (m_hooks.send)
        m_hooks.send(packet(skUpdateText,
                            longText(ids[memo->seq() - 1], me ? me->ID : 0, 0, memo->seq(), memo->text())));
}

void TFPlanSave::bselectClick()
{
    bselect->setEnabled(false);
    const Employee *me = m_dir.Me;
    int role = me ? me->LevelID : 0;
    // With OutDept 1, or when isOnlyUp is off, the picker gets role 3. Otherwise it gets the
    // user's own level, or 0 with nobody logged in.
    if ((me && me->OutDept == 1) || !m_v.isOnlyUp)
        role = 3;
    const auto picked = m_hooks.pick ? m_hooks.pick(role) : std::nullopt;
    // A cancelled pick keeps the previous recipients. A completed one replaces them and keeps at
    // most SendCount: with SendCount 2 and three people picked, the first two stay and the hint is
    // shown once.
    if (picked) {
        RoomInfo.clear();
        QString names;
        for (const Recipient &r : *picked) {
            if (RoomInfo.size() >= m_v.SendCount) {
                showMessage(this, QMessageBox::Information, CaptionHint,
                            QStringLiteral("你的权限下人数最多不能超") + QString::number(m_v.SendCount) +
                                QStringLiteral("人"));
                break;
            }
            RoomInfo.append(r.id);
            if (!names.trimmed().isEmpty())
                names += u',';
            names += r.name;
        }
        toObj->setText(names);
    }
    bselect->setEnabled(true);
}

void TFPlanSave::OKClick()
{
    // The checks run in this order, and each one keeps the dialog open: upload in progress, no
    // recipient, empty title, then no logged-in user.
    if (m_attachments.transferring()) {
        showMessage(this, QMessageBox::Information, CaptionHint, QStringLiteral("正在上传中，请稍后..."));
        return;
    }
    if (toObj->text().trimmed().isEmpty()) {
        showMessage(this, QMessageBox::Information, CaptionHint, QStringLiteral("任务对像不能为空!!"));
        return;
    }
    if (Title->text().trimmed().isEmpty()) {
        showMessage(this, QMessageBox::Information, CaptionHint, QStringLiteral("请输入主题!!"));
        return;
    }
    const Employee *me = m_dir.Me;
    // Logged out (the connection dropped): nothing can go, and the dialog
    // stays open with everything the user wrote.
    if (!me)
        return;
    OK->setEnabled(false);
    PlanMemo *const memos[] = {PlanText, DoText, CheckText, ActionText};
    // The marks as they stood before sendAllMarked clears them.
    int tags[std::size(memos)];
    for (std::size_t i = 0; i < std::size(memos); ++i)
        tags[i] = memos[i]->tag;
    // Every marked memo is sent now, whatever cFlag is, so preset texts and unsent edits reach the
    // server before the plan that refers to their ids.
    m_memos->sendAllMarked();
    plans::NewPlan in;
    in.parentId = PCBPlan.id;
    in.meId = me ? me->ID : 0;
    in.now = daynumber::fromDateTime(QDateTime::currentDateTime());
    in.beginDate = daynumber::fromDate(BeginDate->date());
    in.planDate = daynumber::fromDate(PlanDate->date());
    in.dayText = theDay->text();
    in.hours = DayHours->value();
    in.title = Title->text();
    in.planText = PlanText->text();
    in.doText = DoText->text();
    in.checkText = CheckText->text();
    in.actionText = ActionText->text();
    in.trueFileName = TrueFileName;
    in.fileName = FileName;
    in.fileSize = FileSize;
    in.priority = priority->currentIndex();
    const qint32 ids[] = {CBPlan.IDP, CBPlan.IDD, CBPlan.IDC, CBPlan.IDA, CBPlan.IDL};
    std::copy(std::begin(ids), std::end(ids), in.ids);
    // plans::newPlan builds the record from these inputs and the five provisional ids. The
    // recipient fields are filled per send below.
    CBPlan = plans::newPlan(in);
    // One skSendPlan is sent per recipient, each with its own ToID and the trimmed directory name,
    // which is empty when the id is not found. Only a failure for the first recipient keeps the
    // dialog open. A later failure does not stop the loop, and without a send hook the dialog
    // simply accepts.
    for (qsizetype i = 0; i < RoomInfo.size(); ++i) {
        CBPlan.ToID = RoomInfo.at(i);
        const Employee *e = m_dir.FindEmployeeByID(CBPlan.ToID);
        CBPlan.ToName = e ? e->Name.trimmed() : QString();
        if (m_hooks.send && !m_hooks.send(packet(skSendPlan, CBPlan)) && i == 0) {
            // Not sent: the texts go again with the next try.
            for (std::size_t m = 0; m < std::size(memos); ++m)
                memos[m]->tag = tags[m];
            OK->setEnabled(true);
            return;
        }
    }
    OK->setEnabled(true);
    accept();
}

bool TFPlanSave::eventFilter(QObject *watched, QEvent *event)
{
    // Leaving the title with more than 100 characters shows a hint and cuts the title to 100.
    if (watched == Title && event->type() == QEvent::FocusOut && Title->text().size() > 100) {
        showMessage(this, QMessageBox::Information, CaptionHint, QStringLiteral("不能超过100个字符"));
        Title->setText(Title->text().left(100));
    }
    // A download starts only on a left-button release over a label that showAttachment made
    // clickable, and only with a non-empty attachment. The event is passed on either way.
    if (watched == attachmentLabel && event->type() == QEvent::MouseButtonRelease &&
        isClickableLabel(attachmentLabel) && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        const Attachment a{TrueFileName, FileName, FileSize};
        if (!a.isEmpty())
            m_attachments.download(this, a);
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace tavik::ui
