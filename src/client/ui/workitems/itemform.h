// Small builders the report, diary and bulletin windows share.
#pragma once

#include <QString>

class QLabel;
class QPushButton;
class QWidget;

namespace tavik::ui::itemform {

// text cut to at most bytes of GBK, on a character boundary.
QString cut(const QString &text, int bytes);

// A label for buddy, which takes the caption as its accessible name.
QLabel *buddyLabel(const QString &caption, QWidget *buddy, QWidget *parent);

// A push button named by its caption.
QPushButton *button(const QString &caption, QWidget *parent);

} // namespace tavik::ui::itemform
