/*
 * Builds the date-range row: a tick box, a first date thirty days before today and a second date
 * of today, both shown as year-month-day with a calendar pop-up and laid out in Tab order. The
 * returned layout has no parent, so the caller must add it to a dialog's layout.
 */
#include "daterange.h"

#include "itemform.h"

#include <QCheckBox>
#include <QDate>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>

namespace tavik::ui {

DateRangeRow dateRangeRow(QWidget *parent, ToCaption to)
{
    DateRangeRow r{new QCheckBox(parent), new QDateEdit(parent), new QDateEdit(parent), new QHBoxLayout};
    const QDate today = QDate::currentDate();
    for (QDateEdit *d : {r.from, r.to}) {
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setCalendarPopup(true);
    }
    r.from->setDate(today.addDays(-30));
    r.to->setDate(today);
    r.check->setAccessibleName(QStringLiteral("按日期查询"));
    r.layout->addWidget(r.check);
    r.layout->addWidget(itemform::buddyLabel(QStringLiteral("开始日期:"), r.from, parent));
    r.layout->addWidget(r.from);
    // With NameOnly no label is made, so the second date gets its accessible name directly instead
    // of through buddyLabel.
    if (to == ToCaption::Shown)
        r.layout->addWidget(itemform::buddyLabel(QStringLiteral("至"), r.to, parent));
    else
        r.to->setAccessibleName(QStringLiteral("至"));
    r.layout->addWidget(r.to);
    return r;
}

} // namespace tavik::ui
