// The date-range row of the report, diary and bulletin query dialogs: a tick
// box without caption that turns the range on, "开始日期:" with the first
// date (today minus 30 days) and the second date (today), with "至" between
// them. The bulletin dialog shows no "至"; its second date still carries it
// as its name.
#pragma once

class QCheckBox;
class QDateEdit;
class QHBoxLayout;
class QWidget;

namespace tavik::ui {

struct DateRangeRow
{
    QCheckBox *check;
    QDateEdit *from;
    QDateEdit *to;
    QHBoxLayout *layout; // for the dialog's own layout to take
};

enum class ToCaption { Shown, NameOnly };

// The controls are made in the order Tab walks them: tick box, first date,
// second date.
DateRangeRow dateRangeRow(QWidget *parent, ToCaption to = ToCaption::Shown);

} // namespace tavik::ui
