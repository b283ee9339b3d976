/*
 * Extends the application's accessible children with the visible top-level menus, numbered after
 * the toolkit's own children. With 3 windows and 1 open menu, indices 0 to 2 are the windows and 3
 * is the menu.
 */
#include "accessibleapplication.h"

#include <QApplication>
#include <QMenu>

namespace tavik::ui {

// Recomputed on each call, so popup indices hold only while the same menus stay open.
QObjectList AccessibleApplication::openPopups()
{
    QObjectList popups;
    const QWidgetList tops = QApplication::topLevelWidgets();
    for (QWidget *w : tops) {
        if (qobject_cast<QMenu *>(w) && w->isVisible())
            popups.append(w);
    }
    return popups;
}

int AccessibleApplication::childCount() const
{
    return QAccessibleApplication::childCount() + int(openPopups().size());
}

int AccessibleApplication::indexOfChild(const QAccessibleInterface *child) const
{
    const int index = QAccessibleApplication::indexOfChild(child);
    // A child the toolkit finds, or a null child, keeps the toolkit's answer.
    if (index >= 0 || !child)
        return index;
    const int popup = int(openPopups().indexOf(child->object()));
    return popup < 0 ? -1 : QAccessibleApplication::childCount() + popup;
}

QAccessibleInterface *AccessibleApplication::child(int index) const
{
    const int windows = QAccessibleApplication::childCount();
    if (index < windows)
        return QAccessibleApplication::child(index);
    const QObjectList popups = openPopups();
    index -= windows;
    return index < popups.size() ? QAccessible::queryAccessibleInterface(popups.at(index)) : nullptr;
}

} // namespace tavik::ui
