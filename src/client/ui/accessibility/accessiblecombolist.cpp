/*
 * Gives a combo box's pop-up list one entry interface per item of the box, made lazily, registered
 * with QAccessible and deleted with the list interface. The list names the box as its parent and
 * uses the box's item count as its child count. Each entry reads its text, selection and enabled
 * flag from the box by row, and its geometry from the view. An entry's press action does what a
 * click in the open list does: it sets the current index, emits the activation signals and closes
 * the pop-up.
 */
#include "accessiblecombolist.h"

#include <QAbstractItemView>
#include <QComboBox>

#include <utility>

namespace tavik::ui {

AccessibleComboList::AccessibleComboList(QAbstractItemView *view, QComboBox *box)
    : QAccessibleWidget(view, QAccessible::List), m_box(box)
{}

AccessibleComboList::~AccessibleComboList()
{
    // Every entry registered by child() is deleted with the list.
    for (QAccessible::Id id : std::as_const(m_ids))
        QAccessible::deleteAccessibleInterface(id);
}

QComboBox *AccessibleComboList::comboOf(QObject *view)
{
    // The list sits in the drop-down's private pop-up frame.
    for (QObject *o = view ? view->parent() : nullptr; o; o = o->parent()) {
        if (auto *box = qobject_cast<QComboBox *>(o))
            return box->view() == view ? box : nullptr;
    }
    return nullptr;
}

QAccessibleInterface *AccessibleComboList::parent() const
{
    // Once the box is gone the list falls back to its widget parent, and it reports no entries.
    return m_box ? QAccessible::queryAccessibleInterface(m_box.data()) : QAccessibleWidget::parent();
}

int AccessibleComboList::childCount() const
{
    return m_box ? m_box->count() : 0;
}

int AccessibleComboList::indexOfChild(const QAccessibleInterface *child) const
{
    // Linear search over the cached entries. An entry whose row is now at or past the box's count
    // gives -1, even though it is still cached.
    for (auto it = m_ids.cbegin(); it != m_ids.cend(); ++it) {
        if (QAccessible::accessibleInterface(it.value()) == child)
            return it.key() < childCount() ? it.key() : -1;
    }
    return -1;
}

QAccessibleInterface *AccessibleComboList::child(int index) const
{
    if (index < 0 || index >= childCount())
        return nullptr;
    // Reuses the entry cached for this row while the registry still knows it; otherwise a new
    // entry is made and registered, replacing any stale id for the row.
    if (const QAccessible::Id id = m_ids.value(index)) {
        if (QAccessibleInterface *iface = QAccessible::accessibleInterface(id))
            return iface;
    }
    // Entries hold a row, not an item, so after items move an entry reports whatever item is now
    // at its row.
    auto *entry = new AccessibleComboEntry(static_cast<QAbstractItemView *>(widget()), m_box, index);
    m_ids.insert(index, QAccessible::registerAccessibleInterface(entry));
    return entry;
}

// ---- entries

AccessibleComboEntry::AccessibleComboEntry(QAbstractItemView *view, QComboBox *box, int row)
    : m_view(view), m_box(box), m_row(row)
{}

bool AccessibleComboEntry::isValid() const
{
    // Valid while both view and box live and the row is below the box's count; removing the last
    // item makes its entry invalid.
    return m_view && m_box && m_row < m_box->count();
}

QWindow *AccessibleComboEntry::window() const
{
    return m_view ? m_view->window()->windowHandle() : nullptr;
}

QAccessibleInterface *AccessibleComboEntry::parent() const
{
    return m_view ? QAccessible::queryAccessibleInterface(m_view.data()) : nullptr;
}

QString AccessibleComboEntry::text(QAccessible::Text t) const
{
    return isValid() && t == QAccessible::Name ? m_box->itemText(m_row) : QString();
}

QRect AccessibleComboEntry::rect() const
{
    if (!isValid() || !m_view->isVisible())
        return {};
    // The row's index is taken in the box's model column under its root index, as the box's list
    // shows it, then mapped from viewport to screen coordinates.
    const QRect r =
        m_view->visualRect(m_box->model()->index(m_row, m_box->modelColumn(), m_box->rootModelIndex()));
    return QRect(m_view->viewport()->mapToGlobal(r.topLeft()), r.size());
}

bool AccessibleComboEntry::enabled() const
{
    // Callers check isValid() first, because m_box is used here without a null test.
    const QModelIndex i = m_box->model()->index(m_row, m_box->modelColumn(), m_box->rootModelIndex());
    // Both the box and the item must be enabled.
    return m_box->isEnabled() && (i.flags() & Qt::ItemIsEnabled);
}

QAccessible::State AccessibleComboEntry::state() const
{
    QAccessible::State s;
    if (!isValid()) {
        s.invalid = true;
        return s;
    }
    s.selectable = true;
    s.selected = m_box->currentIndex() == m_row;
    // The entries show only while the list is open.
    s.invisible = !m_view->isVisible();
    // A closed list makes every entry both invisible and offscreen.
    s.offscreen = s.invisible;
    s.disabled = !enabled();
    return s;
}

void *AccessibleComboEntry::interface_cast(QAccessible::InterfaceType t)
{
    // Only the action interface is offered; every other type gives null.
    return t == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
}

QStringList AccessibleComboEntry::actionNames() const
{
    return isValid() ? QStringList{pressAction()} : QStringList();
}

void AccessibleComboEntry::doAction(const QString &actionName)
{
    // Other action names, invalid entries and disabled entries or boxes do nothing.
    if (actionName != pressAction() || !isValid() || !enabled())
        return;
    // What a click on the entry does: it becomes the one shown, the
    // drop-down says it was chosen, and the list closes.
    QComboBox *box = m_box;
    const int row = m_row;
    // The current index is set before the signals, so their receivers already see the chosen item
    // as current.
    box->setCurrentIndex(row);
    Q_EMIT box->activated(row);
    Q_EMIT box->textActivated(box->itemText(row));
    box->hidePopup();
}

QStringList AccessibleComboEntry::keyBindingsForAction(const QString &actionName) const
{
    // Return is the key that picks an entry in the open list.
    return actionName == pressAction() ? QStringList{QStringLiteral("Return")} : QStringList();
}

} // namespace tavik::ui
