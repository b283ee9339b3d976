/*
 * Gives a window an Escape shortcut, owned by that window, that closes it while the window is
 * active.
 */
#include "keys.h"

#include <QShortcut>
#include <QWidget>

namespace tavik::ui {

void closeOnEscape(QWidget *window)
{
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    escape->setContext(Qt::WindowShortcut);
    QObject::connect(escape, &QShortcut::activated, window, &QWidget::close);
}

} // namespace tavik::ui
