/*
 * Builds the two query dialogs and turns their controls into request records. TFQuery gathers
 * every field through input, passes it to plans::planQuery, sends the result as skQueryPlan
 * through the Send callback and then closes. TFQueryCon only gathers one date range, a department
 * and a name; the caller asks record for the statistics record afterwards, passing a type id. Both
 * dialogs use addRange for a ticked date range and caption for labelled fields.
 */
#include "tfquery.h"

#include "plans/plantexts.h"
#include "protocol/protocol.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

namespace tavik::ui {

namespace {

QLabel *caption(const QString &text, QWidget *buddy, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    // The label names its field twice: as the buddy for the mnemonic and as the field's accessible
    // name, so the title edit is announced as 标题.
    l->setBuddy(buddy);
    buddy->setAccessibleName(text);
    return l;
}

// "开始日期:" date "至" date tick box, in one row of grid.
RangeEdit addRange(QGridLayout *grid, int row, const QString &text, QDate from, QDate to, QWidget *parent)
{
    RangeEdit r;
    r.from = new QDateEdit(from, parent);
    r.to = new QDateEdit(to, parent);
    for (QDateEdit *d : {r.from, r.to}) {
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setCalendarPopup(true);
    }
    r.tick = new QCheckBox(parent);
    // The tick switches the condition on: "按开始日期查询" and so on.
    QString field = text;
    field.remove(QLatin1Char(':'));
    r.tick->setAccessibleName(QStringLiteral("按") + field + QStringLiteral("查询"));
    grid->addWidget(caption(text, r.from, parent), row, 0);
    auto *line = new QHBoxLayout;
    line->addWidget(r.from);
    line->addWidget(new QLabel(QStringLiteral("至"), parent));
    line->addWidget(r.to);
    // The end date is announced as the caption plus 至, such as 开始日期:至, while the start date takes
    // the bare caption through caption.
    r.to->setAccessibleName(text + QStringLiteral("至"));
    line->addWidget(r.tick);
    grid->addLayout(line, row, 1, 1, 3);
    return r;
}

QComboBox *dropDown(const QStringList &items, QWidget *parent)
{
    auto *c = new QComboBox(parent);
    c->addItems(items);
    // Nothing is selected at first, so an untouched drop-down reports index -1 to input.
    c->setCurrentIndex(-1);
    return c;
}

} // namespace

plans::DateRange RangeEdit::value() const
{
    // The tick says whether the range applies. The dates are read even when the tick is off.
    return {tick->isChecked(), from->date(), to->date()};
}

TFQuery::TFQuery(Send send, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint), m_send(std::move(send))
{
    setObjectName(QStringLiteral("TFQuery"));
    setWindowTitle(QStringLiteral("工作记录查询"));
    setModal(true);
    auto *grid = new QGridLayout(this);
    const QDate today = QDate::currentDate();
    // All three ranges default to the last 30 days up to today, and all start unticked.
    begin = addRange(grid, 0, QStringLiteral("开始日期:"), today.addDays(-30), today, this);
    plan = addRange(grid, 1, QStringLiteral("计划日期:"), today.addDays(-30), today, this);
    end = addRange(grid, 2, QStringLiteral("完成日期:"), today.addDays(-30), today, this);
    int row = 3;
    // pair fills one grid row with up to two labelled fields. A null second widget leaves columns
    // 2 and 3 empty.
    auto pair = [&](const QString &a, QWidget *wa, const QString &b, QWidget *wb) {
        grid->addWidget(caption(a, wa, this), row, 0);
        grid->addWidget(wa, row, 1);
        if (wb) {
            grid->addWidget(caption(b, wb, this), row, 2);
            grid->addWidget(wb, row, 3);
        }
        ++row;
    };
    auto edit = [this] { return new QLineEdit(this); };
    fromName = edit();
    toName = edit();
    title = edit();
    planText = edit();
    doText = edit();
    checkText = edit();
    actionText = edit();
    pair(QStringLiteral("发布者"), fromName, QStringLiteral("对像"), toName);
    pair(QStringLiteral("标题"), title, QStringLiteral("计划(P)"), planText);
    pair(QStringLiteral("执行(D)"), doText, QStringLiteral("检查(C)"), checkText);
    // Priority uses its own three names here rather than plans::priorityNames.
    priority = dropDown({QStringLiteral("普通"), QStringLiteral("较级"), QStringLiteral("紧急")}, this);
    pair(QStringLiteral("处理(A)"), actionText, QStringLiteral("优先级"), priority);
    status = dropDown(plans::statusNames(), this);
    // The status drop-down shows its first entry until one is picked.
    status->setPlaceholderText(plans::statusNames().at(0));
    quality = dropDown(plans::qualityNames(), this);
    pair(QStringLiteral("状态"), status, QStringLiteral("质量"), quality);
    theDay = edit();
    dayHours = new QSpinBox(this);
    // The hour count is limited to 0 to 24, and input reads it as text.
    dayHours->setRange(0, 24);
    auto *days = new QWidget(this);
    auto *daysLine = new QHBoxLayout(days);
    daysLine->setContentsMargins(0, 0, 0, 0);
    daysLine->addWidget(theDay);
    daysLine->addWidget(dayHours);
    dayHours->setAccessibleName(QStringLiteral("小时"));
    daysLine->addWidget(new QLabel(QStringLiteral("小时"), days));
    grid->addWidget(caption(QStringLiteral("限办天数"), theDay, this), row, 0);
    grid->addWidget(days, row++, 1);
    // The overdue bounds are free text and start wide, at -9999 and 9999.
    overBegin = new QLineEdit(QStringLiteral("-9999"), this);
    overEnd = new QLineEdit(QStringLiteral("9999"), this);
    pair(QStringLiteral("逾期天数"), overBegin, QStringLiteral("到"), overEnd);
    fromDept = edit();
    toDept = edit();
    pair(QStringLiteral("发布部门"), fromDept, QStringLiteral("接收部门"), toDept);
    btQuery = new QPushButton(QStringLiteral("查询"), this);
    btQuery->setAccessibleName(btQuery->text());
    grid->addWidget(btQuery, row, 3);
    connect(btQuery, &QPushButton::clicked, this, &TFQuery::queryClick);
}

plans::PlanQueryInput TFQuery::input() const
{
    plans::PlanQueryInput in;
    in.begin = begin.value();
    in.plan = plan.value();
    in.end = end.value();
    in.fromName = fromName->text();
    in.toName = toName->text();
    in.title = title->text();
    in.planText = planText->text();
    in.doText = doText->text();
    in.checkText = checkText->text();
    in.actionText = actionText->text();
    in.priority = priority->currentIndex();
    // An unpicked drop-down passes -1 here, and planQuery decides what that means.
    in.status = status->currentIndex();
    in.quality = quality->currentIndex();
    in.theDay = theDay->text();
    in.dayHours = dayHours->text();
    in.overDayBegin = overBegin->text();
    in.overDayEnd = overEnd->text();
    in.fromDept = fromDept->text();
    in.toDept = toDept->text();
    return in;
}

void TFQuery::queryClick()
{
    // The button is disabled at once, so a second click cannot send a second query. accept closes
    // the dialog even when there is no sender or sending fails.
    btQuery->setEnabled(false);
    if (m_send)
        m_send(packet(skQueryPlan, plans::planQuery(input())));
    accept();
}

TFQueryCon::TFQueryCon(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TFQueryCon"));
    setWindowTitle(QStringLiteral("查询统计"));
    setModal(true);
    auto *grid = new QGridLayout(this);
    const QDate today = QDate::currentDate();
    // Unlike TFQuery, this range ends tomorrow rather than today.
    begin = addRange(grid, 0, QStringLiteral("开始日期:"), today.addDays(-30), today.addDays(1), this);
    dept = new QLineEdit(this);
    user = new QLineEdit(this);
    grid->addWidget(caption(QStringLiteral("部门"), dept, this), 1, 0);
    grid->addWidget(dept, 1, 1, 1, 3);
    grid->addWidget(caption(QStringLiteral("姓名"), user, this), 2, 0);
    grid->addWidget(user, 2, 1, 1, 3);
    btQuery = new QPushButton(QStringLiteral("查询"), this);
    btQuery->setAccessibleName(btQuery->text());
    grid->addWidget(btQuery, 3, 3);
    // 查询 only accepts the dialog; the caller then asks record for the statistics record.
    connect(btQuery, &QPushButton::clicked, this, &QDialog::accept);
}

TCBQueryCon TFQueryCon::record(int typeId) const
{
    // The record is built on each call from the controls' current values.
    return plans::statisticsQuery(typeId, begin.value(), dept->text(), user->text());
}

} // namespace tavik::ui
