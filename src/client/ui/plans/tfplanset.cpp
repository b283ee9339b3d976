/*
 * Shows one plan in a stay-on-top window that deletes itself when closed, and sends the user's
 * changes back as packets through the Hooks. build lays out and wires the controls, fill loads the
 * plan and asks plans::planSetControls which controls are live, and apply switches them on or off.
 * The five memos share one MemoGroup whose sender is sendText; OKClick flushes the group before
 * sending the plan update, and DelClick sends the delete. Modal steps that touch the window
 * afterwards are guarded by a QPointer, because closing means deletion.
 */
#include "tfplanset.h"

#include "accessibility/clickablelabel.h"
#include "accessibility/keys.h"
#include "attachments/attachments.h"
#include "attachments/uploadguard.h"
#include "directory/directory.h"
#include "export/exporter.h"
#include "planmemo.h"
#include "plans/plantexts.h"
#include "protocol/daynumber.h"
#include "settings/messages.h"
#include "workitems/itemform.h"

#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace tavik::ui {

using itemform::buddyLabel;

namespace {

QPushButton *button(const QString &text, QWidget *parent)
{
    // Each button is announced by its caption, and auto-default is switched off.
    auto *b = new QPushButton(text, parent);
    b->setAccessibleName(text);
    b->setAutoDefault(false);
    return b;
}

QComboBox *dropDown(const QStringList &items, QWidget *parent)
{
    // The current index is left as QComboBox sets it, which is the first entry of a non-empty
    // list; fill later picks the plan's value or -1.
    auto *c = new QComboBox(parent);
    c->addItems(items);
    return c;
}

} // namespace

// The ids are held apart from CBPlan: OKClick and DelClick write PlanID back into CBPlan.id before
// sending. The memo group gets sendText as its sender, so it must exist before build adds the
// memos to it.
TFPlanSet::TFPlanSet(const TCBPlan &plan, const Directory &dir, Attachments &attachments, Exporter &exporter,
                     Hooks hooks, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint), PlanID(plan.id), FromID(plan.FromID),
      ToID(plan.ToID), CBPlan(plan), m_dir(dir), m_attachments(attachments), m_exporter(exporter),
      m_hooks(std::move(hooks)), m_memos(new MemoGroup([this](PlanMemo *m) { sendText(m); }, this))
{
    closeOnEscape(this);
    setObjectName(QStringLiteral("TFPlanSet"));
    // Closing deletes the window. This is why the QPointer checks follow the modal dialogs below.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("工作任务"));
    // build must come first, because fill writes into the controls that build creates.
    build();
    fill();
}

TFPlanSet::~TFPlanSet() = default;

void TFPlanSet::build()
{
    auto *top = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    top->addLayout(grid);
    int row = 0;
    // Each call takes the next grid row and spans columns 1 to 3. These edits only display plan
    // data and are never editable.
    auto line = [&](const QString &text, QLineEdit *&edit) {
        edit = new QLineEdit(this);
        edit->setReadOnly(true);
        grid->addWidget(buddyLabel(text, edit, this), row, 0);
        grid->addWidget(edit, row++, 1, 1, 3);
    };
    line(QStringLiteral("发布者"), issuer);
    line(QStringLiteral("任务对像"), assignee);
    line(QStringLiteral("标题"), title);
    // The seq given here is the memo's position in the P, D, C, A, L order used by setLongText and
    // sendText, so 1 to 5 must stay in this order. Every memo starts read-only, and apply unlocks
    // the ones the user may edit.
    auto memo = [&](int seq, const QString &text, PlanMemo *&m) {
        m = new PlanMemo(seq, text, this);
        m->setReadOnly(true);
        m->setMinimumHeight(60);
        grid->addWidget(buddyLabel(text, m, this), row, 0, Qt::AlignTop);
        grid->addWidget(m, row++, 1, 1, 3);
        m_memos->add(m);
    };
    memo(1, QStringLiteral("计划(P)"), PlanText);
    memo(2, QStringLiteral("执行(D)"), doText);
    memo(3, QStringLiteral("检查(C)"), CheckText);
    memo(4, QStringLiteral("处理(A)"), ActionText);
    memo(5, QStringLiteral("领导意见"), ReText);

    auto *attachRow = new QHBoxLayout;
    attachmentLabel = new QLabel(QStringLiteral("无"), this);
    attachmentLabel->setTextFormat(Qt::PlainText); // another user's file name: text, never markup
    attachmentLabel->setStyleSheet(QStringLiteral("color: blue; text-decoration: underline;"));
    // The filter turns a mouse release on the label into a download; see eventFilter.
    attachmentLabel->installEventFilter(this);
    makeLabelClickable(attachmentLabel, LabelClick::Single);
    auto *attachCaption = buddyLabel(QStringLiteral("附件名"), attachmentLabel, this);
    btAttach = button(QStringLiteral("附件"), this);
    btVerify = button(QStringLiteral("附件校验"), this);
    btParent = button(QStringLiteral("父循环"), this);
    btChild = button(QStringLiteral("子循环"), this);
    btParent->setFlat(true);
    btChild->setFlat(true);
    for (QWidget *w : std::initializer_list<QWidget *>{attachCaption, attachmentLabel, btAttach, btVerify,
                                                       btParent, btChild})
        attachRow->addWidget(w);
    attachRow->addStretch(1);
    top->addLayout(attachRow);

    auto *bottom = new QGridLayout;
    top->addLayout(bottom);
    auto date = [&](QDateEdit *&d) {
        d = new QDateEdit(this);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setEnabled(false);
    };
    date(beginDate);
    date(planDate);
    date(endDate);
    bottom->addWidget(buddyLabel(QStringLiteral("开始时间"), beginDate, this), 0, 0);
    bottom->addWidget(beginDate, 0, 1);
    bottom->addWidget(buddyLabel(QStringLiteral("要求完成时间"), planDate, this), 0, 2);
    bottom->addWidget(planDate, 0, 3);
    endDateLabel = buddyLabel(QStringLiteral("实际完成时间"), endDate, this);
    bottom->addWidget(endDateLabel, 0, 4);
    bottom->addWidget(endDate, 0, 5);

    auto spin = [&](QSpinBox *&s, bool typing) {
        s = new QSpinBox(this);
        // All three spin boxes share the range -99999 to 99999, and fill clamps the plan's day and
        // hour counts to that maximum.
        s->setRange(-99999, 99999);
        if (QLineEdit *edit = s->findChild<QLineEdit *>())
            edit->setReadOnly(!typing); // the arrows only
    };
    spin(theDay, false);
    spin(DayHours, false);
    spin(Process, true);
    bottom->addWidget(buddyLabel(QStringLiteral("限办天数"), theDay, this), 1, 0);
    auto *days = new QHBoxLayout;
    days->addWidget(theDay);
    days->addWidget(DayHours);
    DayHours->setAccessibleName(QStringLiteral("小时"));
    days->addWidget(new QLabel(QStringLiteral("小时"), this));
    bottom->addLayout(days, 1, 1);
    priority = dropDown(plans::priorityNames(), this);
    bottom->addWidget(buddyLabel(QStringLiteral("优先级"), priority, this), 1, 2);
    bottom->addWidget(priority, 1, 3);
    bottom->addWidget(buddyLabel(QStringLiteral("剩余天数"), Process, this), 1, 4);
    auto *remaining = new QHBoxLayout;
    remaining->addWidget(Process);
    trackBar = new QSlider(Qt::Horizontal, this);
    trackBar->setRange(0, 0);
    trackBar->setAccessibleName(QStringLiteral("剩余天数滑块")); // the spin box is "剩余天数"
    remaining->addWidget(trackBar);
    bottom->addLayout(remaining, 1, 5);
    status = dropDown(plans::statusNames(), this);
    quality = dropDown(plans::qualityNames(), this);
    score = new QLineEdit(this);
    score->installEventFilter(this);
    bottom->addWidget(buddyLabel(QStringLiteral("状态"), status, this), 2, 0);
    bottom->addWidget(status, 2, 1);
    bottom->addWidget(buddyLabel(QStringLiteral("质量"), quality, this), 2, 2);
    bottom->addWidget(quality, 2, 3);
    bottom->addWidget(buddyLabel(QStringLiteral("领导评分"), score, this), 2, 4);
    bottom->addWidget(score, 2, 5);
    for (QWidget *w : std::initializer_list<QWidget *>{priority, status, quality, score, trackBar})
        w->setEnabled(false);

    auto *buttons = new QHBoxLayout;
    btSubCycle = button(QStringLiteral("发布子循环"), this);
    btCopy = button(QStringLiteral("复制"), this);
    btDelete = button(QStringLiteral("删除"), this);
    btExcel = button(QStringLiteral("Excel"), this);
    OK = button(QStringLiteral("确定"), this);
    OK->setObjectName(QStringLiteral("OK"));
    buttons->addStretch(1);
    for (QPushButton *b : {btSubCycle, btCopy, btDelete, btExcel, OK})
        buttons->addWidget(b);
    top->addLayout(buttons);

    // The remaining days and the bar mirror each other.
    auto toBar = [this] { trackBar->setValue(Process->value()); };
    connect(Process, &QSpinBox::valueChanged, this, toBar);
    connect(theDay, &QSpinBox::valueChanged, this, toBar);
    connect(DayHours, &QSpinBox::valueChanged, this, toBar);
    // The mirror loop stops by itself: when the bar passes Process a value it already holds,
    // QSpinBox::setValue emits no further valueChanged.
    connect(trackBar, &QSlider::valueChanged, Process, &QSpinBox::setValue);
    // Typing into the plan or do memo of an untouched plan starts it.
    for (PlanMemo *m : {PlanText, doText})
        connect(m, &PlanMemo::typed, this, [this] {
            // Moves the status from index 0 to 1 only. At any other index, or while the drop-down
            // is locked, typing changes nothing.
            if (status->currentIndex() == 0 && status->isEnabled())
                status->setCurrentIndex(1);
        });
    connect(OK, &QPushButton::clicked, this, &TFPlanSet::OKClick);
    connect(btDelete, &QPushButton::clicked, this, &TFPlanSet::DelClick);
    // The exporter gets the form as the window shows it at the moment of the click; see
    // exportForm.
    connect(btExcel, &QPushButton::clicked, this, [this] { m_exporter.CopyFormExcel(this, exportForm()); });
    // PID and SID are emitted as they are. Opening the plan with that id is left to whoever is
    // connected to planRequested.
    connect(btParent, &QPushButton::clicked, this, [this] { Q_EMIT planRequested(CBPlan.PID); });
    connect(btChild, &QPushButton::clicked, this, [this] { Q_EMIT planRequested(CBPlan.SID); });
    auto texts = [this] {
        return QStringList{PlanText->text(), doText->text(), CheckText->text(), ActionText->text()};
    };
    // The modal dialogs below run their own event loop, where a logout may
    // close this window and delete it: after them nothing of it is touched
    // unless it is still there. The hook is called from a copy, as the
    // window's own goes with it.
    auto assign = [this, texts](bool copy) {
        // The plan goes out as a temporary built from CBPlan, together with the four stage texts
        // as they stand.
        if (const auto open = m_hooks.openAssignment)
            open(TCBPlan(CBPlan), texts(), copy);
    };
    connect(btSubCycle, &QPushButton::clicked, this, [assign] { assign(false); });
    connect(btCopy, &QPushButton::clicked, this, [assign] { assign(true); });
    connect(btAttach, &QPushButton::clicked, this, [this] {
        // upload runs its own dialogs. If it returns nothing, or the window was deleted meanwhile,
        // nothing is stored.
        const QPointer<TFPlanSet> self(this);
        const auto a = m_attachments.upload(this, AttachmentPrefix::Item, ConnectFailure::Silent);
        if (!a || !self)
            return;
        CBPlan.TrueFileName = a->TrueFileName;
        CBPlan.FileName = a->FileName;
        // CBPlan.FileSize is 32-bit, so the 64-bit size is clamped: a 3 GiB file is stored as
        // 2147483647 and a negative size as 0.
        CBPlan.FileSize = qint32(qBound(qint64(0), a->FileSize, qint64(std::numeric_limits<qint32>::max())));
        attachmentLabel->setText(CBPlan.TrueFileName);
    });
    connect(btVerify, &QPushButton::clicked, this, [this] {
        // Verification is skipped when the plan has no attachment.
        const Attachment a{CBPlan.TrueFileName, CBPlan.FileName, CBPlan.FileSize};
        if (!a.isEmpty())
            m_attachments.verify(a);
    });
    // keepOnlyWholeUploads receives a reader and a writer for the plan's three attachment fields.
    // The writer also refreshes the label and shows 无 when the name is empty.
    keepOnlyWholeUploads(
        m_attachments, this,
        [this] {
            return Attachment{CBPlan.TrueFileName, CBPlan.FileName, CBPlan.FileSize};
        },
        [this](const Attachment &a) {
            CBPlan.TrueFileName = a.TrueFileName;
            CBPlan.FileName = a.FileName;
            CBPlan.FileSize = qint32(a.FileSize); // it came from CBPlan
            attachmentLabel->setText(a.TrueFileName.isEmpty() ? QStringLiteral("无") : a.TrueFileName);
        });
}

void TFPlanSet::fill()
{
    // An id that is missing from the directory leaves its name field empty.
    if (const Employee *e = m_dir.FindEmployeeByID(FromID))
        issuer->setText(e->Name);
    if (const Employee *e = m_dir.FindEmployeeByID(ToID))
        assignee->setText(e->Name);
    title->setText(CBPlan.Title);
    score->setText(QString::number(CBPlan.Inte));
    Process->setValue(CBPlan.Process);
    beginDate->setDate(daynumber::toDate(CBPlan.BeginDate));
    endDate->setDate(daynumber::toDate(CBPlan.EndDate));
    planDate->setDate(daynumber::toDate(CBPlan.PlanDate));
    // Counts above the spin boxes' maximum are shown as 99999; for example, a TheDay of 150000
    // reads as 99999.
    theDay->setValue(int(qMin<quint32>(CBPlan.TheDay, 99999)));
    DayHours->setValue(int(qMin<quint32>(CBPlan.DayHours, 99999)));
    // A stored value outside the list leaves the drop-down with no selection (-1) instead of a
    // wrong entry. Examples are a negative value, or a value equal to the entry count.
    auto select = [](QComboBox *c, qint32 v) { c->setCurrentIndex(v >= 0 && v < c->count() ? v : -1); };
    select(status, CBPlan.Status);
    select(quality, CBPlan.Quality);
    select(priority, CBPlan.priority);
    attachmentLabel->setText(CBPlan.TrueFileName.isEmpty() ? QStringLiteral("无") : CBPlan.TrueFileName);
    const Employee *me = m_dir.Me;
    // Without a logged-in user the rules get id 0 and level 0. The result is kept because
    // exportForm later reads endDateVisible from it.
    m_controls = plans::planSetControls(CBPlan, {me ? me->ID : 0, me ? me->LevelID : 0});
    apply(m_controls);
}

void TFPlanSet::apply(const plans::PlanSetControls &c)
{
    // apply only enables, shows or unlocks controls and never changes their values, so calling it
    // after fill keeps the loaded data.
    status->setEnabled(c.statusEnabled);
    quality->setEnabled(c.qualityEnabled);
    score->setEnabled(c.scoreEnabled);
    OK->setVisible(c.okVisible);
    OK->setText(c.okCaption);
    OK->setAccessibleName(c.okCaption);
    // The P, D and A memos share stagesEditable, while the check and the leaders' comment each
    // have a flag of their own.
    for (PlanMemo *m : {PlanText, doText, ActionText})
        m->setReadOnly(!c.stagesEditable);
    CheckText->setReadOnly(!c.checkEditable);
    ReText->setReadOnly(!c.commentEditable);
    Process->setEnabled(c.processEnabled);
    trackBar->setEnabled(c.trackEnabled);
    theDay->setEnabled(c.dayEnabled);
    DayHours->setEnabled(c.hoursEnabled);
    btAttach->setEnabled(c.attachEnabled);
    btVerify->setEnabled(c.attachEnabled);
    btDelete->setVisible(c.deleteVisible);
    btSubCycle->setVisible(c.subCycleVisible);
    btParent->setVisible(c.parentVisible);
    btChild->setVisible(c.childVisible);
    endDate->setVisible(c.endDateVisible);
    endDateLabel->setVisible(c.endDateVisible);
}

void TFPlanSet::requestTexts()
{
    TCBTextList list;
    QStringList ids;
    // The five ids are joined in P, D, C, A, L order; ids 12 to 16 give "12,13,14,15,16", and an
    // unset id of 0 is sent as "0".
    for (qint32 id : {CBPlan.IDP, CBPlan.IDD, CBPlan.IDC, CBPlan.IDA, CBPlan.IDL})
        ids << QString::number(id);
    list.IDList = ids.join(u','); // the codec cuts it to 100 bytes
    if (m_hooks.send)
        m_hooks.send(packet(skTextInfo, list));
}

void TFPlanSet::setLongText(int seq, const QString &text)
{
    PlanMemo *memos[] = {PlanText, doText, CheckText, ActionText, ReText};
    // The check comes before indexing, because a seq of 0 or 6 would read outside the five-entry
    // array.
    if (seq < 1 || seq > 5)
        return;
    memos[seq - 1]->setText(text);
}

void TFPlanSet::sendText(PlanMemo *memo)
{
    // This uses the same P, D, C, A, L order as the memos' seq, so seq 3 picks IDC. seq must be 1
    // to 5, as build assigns it. The author is the current user's id, or 0 when there is none.
    const qint32 ids[] = {CBPlan.IDP, CBPlan.IDD, CBPlan.IDC, CBPlan.IDA, CBPlan.IDL};
    const Employee *me = m_dir.Me;
    if (m_hooks.send)
        m_hooks.send(packet(skUpdateText, longText(ids[memo->seq() - 1], me ? me->ID : 0, PlanID, memo->seq(),
                                                   memo->text())));
}

void TFPlanSet::OKClick()
{
    // Saving waits for a running upload, which would otherwise leave the attachment fields
    // incomplete.
    if (m_attachments.transferring()) {
        showMessage(this, QMessageBox::Information, CaptionHint, QStringLiteral("正在上传中，请稍后..."));
        return;
    }
    if (title->text().isEmpty()) {
        showMessage(this, QMessageBox::Information, CaptionHint, QStringLiteral("请输入主题!!"));
        return;
    }
    // OK stays disabled while this runs. The memo group's pending texts go out before the plan
    // update is built and sent.
    OK->setEnabled(false);
    m_memos->sendMarked();
    CBPlan.id = PlanID;
    const Employee *me = m_dir.Me;
    // Only one local tree change is reported. It is the assignee's status change when status is
    // editable; otherwise it is the grade, and only from the issuer tree with quality editable.
    if (status->isEnabled()) {
        if (m_hooks.assigneeChanged)
            m_hooks.assigneeChanged(CBPlan, status->currentIndex());
    } else if (m_hooks.issuerTree && quality->isEnabled()) {
        if (m_hooks.graded)
            m_hooks.graded(CBPlan, quality->currentIndex());
    }
    plans::PlanSetInput in;
    in.statusEnabled = status->isEnabled();
    in.qualityEnabled = quality->isEnabled();
    in.statusIndex = status->currentIndex();
    in.qualityIndex = quality->currentIndex();
    in.priorityIndex = priority->currentIndex();
    in.score = score->text();
    in.process = Process->value();
    in.hours = DayHours->value();
    in.planText = PlanText->text();
    in.doText = doText->text();
    in.checkText = CheckText->text();
    in.actionText = ActionText->text();
    in.comment = ReText->text();
    // planUpdate builds the outgoing record from CBPlan, PlanID, the collected control values and
    // the user's id (0 when there is none).
    const TCBPlan update = plans::planUpdate(CBPlan, PlanID, in, me ? me->ID : 0);
    if (m_hooks.send)
        m_hooks.send(packet(skUpdatePlan, update));
    OK->setEnabled(true);
    // close deletes the window (WA_DeleteOnClose), so nothing may touch it after this line.
    close();
}

void TFPlanSet::DelClick()
{
    const QPointer<TFPlanSet> self(this);
    // The confirmation runs its own event loop. A No, or the window being deleted meanwhile, means
    // nothing is sent.
    if (showMessage(this, QMessageBox::Warning, CaptionWarning, QStringLiteral("真的要删除吗"),
                    QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes ||
        !self)
        return;
    // The whole plan record is sent, with its id restored from PlanID.
    CBPlan.id = PlanID;
    if (m_hooks.send)
        m_hooks.send(packet(skDelPlan, CBPlan));
    close();
}

ExportForm TFPlanSet::exportForm() const
{
    // Paired cells join a caption and its value with one space; for example, 5 days becomes "限办天数
    // 5".
    auto pair = [](const QString &a, const QString &b) -> QString { return a + u' ' + b; };
    ExportForm f;
    f.title = QStringLiteral("工作任务!");
    // The rows follow the window's layout. The actual end date cell stays blank when m_controls
    // hides that field, and the score row has an empty second cell.
    f.rows = {
        {QStringLiteral("发布者"), issuer->text()},
        {QStringLiteral("任务对像"), assignee->text()},
        {QStringLiteral("标题"), title->text()},
        {QStringLiteral("计划(P)"), PlanText->text()},
        {QStringLiteral("执行(D)"), doText->text()},
        {QStringLiteral("检查(C)"), CheckText->text()},
        {QStringLiteral("处理(A)"), ActionText->text()},
        {QStringLiteral("领导意见"), ReText->text()},
        {pair(QStringLiteral("开始时间"), beginDate->text()),
         m_controls.endDateVisible ? pair(QStringLiteral("实际完成时间"), endDate->text()) : QString()},
        {pair(QStringLiteral("要求完成时间"), planDate->text()),
         pair(QStringLiteral("限办天数"), theDay->text())},
        {pair(QStringLiteral("优先级"), priority->currentText()),
         pair(QStringLiteral("剩余天数"), Process->text())},
        {pair(QStringLiteral("状态"), status->currentText()),
         pair(QStringLiteral("质量"), quality->currentText())},
        {pair(QStringLiteral("领导评分"), score->text()), QString()},
    };
    return f;
}

bool TFPlanSet::scoreLeft()
{
    bool ok = false;
    (void)score->text().trimmed().toInt(&ok);
    if (ok)
        return true;
    // A bad score is reset to 0 before the message appears, so the field never keeps the bad text.
    score->setText(QStringLiteral("0"));
    const QPointer<TFPlanSet> self(this);
    showMessage(this, QMessageBox::Information, CaptionHint, QStringLiteral("请输入数字"));
    // The message's event loop may delete the window. In that case false tells eventFilter to
    // swallow the focus event.
    if (!self)
        return false;
    // Focus goes back to the score so the user can correct it.
    score->setFocus();
    return true;
}

bool TFPlanSet::eventFilter(QObject *watched, QEvent *event)
{
    // A window gone during a dialog took the watched control with it: the
    // event is then taken here, so that nothing delivers it any further.
    if (watched == score && event->type() == QEvent::FocusOut && score->isEnabled() && !scoreLeft())
        return true;
    // Releasing a mouse button on the label downloads the attachment, but only if the plan has
    // one.
    if (watched == attachmentLabel && event->type() == QEvent::MouseButtonRelease) {
        const Attachment a{CBPlan.TrueFileName, CBPlan.FileName, CBPlan.FileSize};
        if (!a.isEmpty()) {
            const QPointer<TFPlanSet> self(this);
            m_attachments.download(this, a);
            // download may run dialogs. If the window is gone afterwards, the event is swallowed,
            // as with the score.
            if (!self)
                return true;
        }
    }
    // All other events go to the base filter unhandled.
    return QWidget::eventFilter(watched, event);
}

} // namespace tavik::ui
