// The plan query dialog "工作记录查询" and the statistics condition dialog
// "查询统计": their conditions become one TCBQueryPlan or TCBQueryCon
// (plans::planQuery, plans::statisticsQuery).
#pragma once

#include "plans/planrules.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace tavik::ui {

// A date range with its tick box.
struct RangeEdit
{
    QDateEdit *from = nullptr;
    QDateEdit *to = nullptr;
    QCheckBox *tick = nullptr;
    plans::DateRange value() const;
};

class TFQuery : public QDialog
{
    Q_OBJECT
public:
    using Send = std::function<bool(const QByteArray &packet)>;
    TFQuery(Send send, QWidget *parent = nullptr);

    plans::PlanQueryInput input() const;
    // "查询": sends skQueryPlan and closes.
    void queryClick();

    RangeEdit begin, plan, end;
    QLineEdit *fromName, *toName, *title, *planText, *doText, *checkText, *actionText;
    QComboBox *priority, *status, *quality;
    QLineEdit *theDay, *overBegin, *overEnd, *fromDept, *toDept;
    QSpinBox *dayHours;
    QPushButton *btQuery;

private:
    Send m_send;
};

class TFQueryCon : public QDialog
{
    Q_OBJECT
public:
    explicit TFQueryCon(QWidget *parent = nullptr);
    // The record for typeId 0 ("工作状态统计") or 1 ("工作质量统计").
    TCBQueryCon record(int typeId) const;

    RangeEdit begin;
    QLineEdit *dept, *user;
    QPushButton *btQuery;
};

} // namespace tavik::ui
