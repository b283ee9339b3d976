// Labels that act on a click or a double click (attachment links, the
// alert's text): a screen reader sees a link it can press, and the keyboard
// reaches them by Tab and presses them with Enter or Space. Either way the
// label gets the same mouse events a real click makes, so the window's own
// handling runs unchanged.
#pragma once

class QLabel;

namespace tavik::ui {

enum class LabelClick { Single, Double };

void makeLabelClickable(QLabel *label, LabelClick kind);

// True when label was made clickable; kind tells how.
bool isClickableLabel(const QLabel *label, LabelClick *kind = nullptr);

// Sends the label the mouse events of its click (press, release and, for a
// double click, the second press and release) at its centre.
void clickLabel(QLabel *label);

} // namespace tavik::ui
