/*
 * Exposes a QComboBox as a combo box whose name is the cleaned base name and whose value is its
 * current text. It also offers a read-only text interface over that current text. Its children are
 * rebuilt by parts() on each call: the list view first, then the line edit when the box is
 * editable. Both the show-menu and press actions open the pop-up when it is closed and close it
 * when it is open.
 */
#include "accessiblecombobox.h"

#include "accessiblenames.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>

namespace tavik::ui {

AccessibleComboBox::AccessibleComboBox(QComboBox *box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

QComboBox *AccessibleComboBox::box() const
{
    return static_cast<QComboBox *>(widget());
}

// The list view is child 0 whenever the box has one, and the line edit follows only for an
// editable box, so there are at most two children.
QObjectList AccessibleComboBox::parts() const
{
    QObjectList list;
    if (QAbstractItemView *view = box()->view())
        list.append(view);
    if (box()->isEditable() && box()->lineEdit())
        list.append(box()->lineEdit());
    return list;
}

QString AccessibleComboBox::text(QAccessible::Text t) const
{
    switch (t) {
    case QAccessible::Value:
        return box()->currentText();
    case QAccessible::Name:
        // The accessible name or the buddy label's caption, never the value.
        return accessibleCaption(QAccessibleWidget::text(t));
    default:
        return QAccessibleWidget::text(t);
    }
}

QAccessible::State AccessibleComboBox::state() const
{
    QAccessible::State s = QAccessibleWidget::state();
    s.expandable = true;
    // Expanded is read from the list's visibility, so it follows the pop-up however it was opened.
    s.expanded = box()->view() && box()->view()->isVisible();
    s.collapsed = !s.expanded;
    s.editable = box()->isEditable();
    return s;
}

int AccessibleComboBox::childCount() const
{
    return int(parts().size());
}

int AccessibleComboBox::indexOfChild(const QAccessibleInterface *child) const
{
    // A null child, or one whose object is neither part, gives -1.
    return child ? int(parts().indexOf(child->object())) : -1;
}

QAccessibleInterface *AccessibleComboBox::child(int index) const
{
    const QObjectList list = parts();
    return index >= 0 && index < list.size() ? QAccessible::queryAccessibleInterface(list.at(index))
                                             : nullptr;
}

QStringList AccessibleComboBox::actionNames() const
{
    // The two actions lead the list, and base actions are appended only when absent, so no name
    // appears twice.
    QStringList names{showMenuAction(), pressAction()};
    for (const QString &name : QAccessibleWidget::actionNames()) {
        if (!names.contains(name))
            names.append(name);
    }
    return names;
}

void AccessibleComboBox::doAction(const QString &actionName)
{
    // A disabled box ignores every action, including the base class's.
    if (!box()->isEnabled())
        return;
    if (actionName == showMenuAction() || actionName == pressAction()) {
        // One action both opens and closes: an open list is hidden, a closed one shown.
        if (box()->view() && box()->view()->isVisible())
            box()->hidePopup();
        else
            box()->showPopup();
        return;
    }
    QAccessibleWidget::doAction(actionName);
}

void *AccessibleComboBox::interface_cast(QAccessible::InterfaceType t)
{
    // Casting to the text interface yields this object's QAccessibleTextInterface base; other
    // types go to the base class.
    if (t == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    return QAccessibleWidget::interface_cast(t);
}

// There is never a selection: any index reports the empty range 0 to 0.
void AccessibleComboBox::selection(int, int *startOffset, int *endOffset) const
{
    *startOffset = 0;
    *endOffset = 0;
}

QString AccessibleComboBox::text(int startOffset, int endOffset) const
{
    const QString shown = box()->currentText();
    // Offsets are clamped to the text. With the current text "Week", (2, -1) gives "ek", (-3, 10)
    // gives "Week", and (3, 1) moves the end up to the start, giving "".
    startOffset = qBound(0, startOffset, int(shown.size()));
    endOffset = endOffset < 0 ? int(shown.size()) : qBound(startOffset, endOffset, int(shown.size()));
    return shown.mid(startOffset, endOffset - startOffset);
}

int AccessibleComboBox::characterCount() const
{
    return int(box()->currentText().size());
}

// No attributes: the whole text is reported as a single run from 0 to characterCount().
QString AccessibleComboBox::attributes(int, int *startOffset, int *endOffset) const
{
    *startOffset = 0;
    *endOffset = characterCount();
    return {};
}

} // namespace tavik::ui
