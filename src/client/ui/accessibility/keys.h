// Keys every window answers as users expect.
#pragma once

class QWidget;

namespace tavik::ui {

// Escape closes the window, as it closes a dialog. For the plain windows
// (readers, result lists, plan details) that are no dialogs.
void closeOnEscape(QWidget *window);

} // namespace tavik::ui
