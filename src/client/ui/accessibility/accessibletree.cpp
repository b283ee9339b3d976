#include "accessibletree.h"

#include <QAbstractItemModel>
#include <QItemSelectionModel>
#include <QTreeView>

#include <utility>

namespace tavik::ui {

AccessibleTree::Announcer AccessibleTree::s_announce = QAccessible::updateAccessibility;

AccessibleTree::Announcer AccessibleTree::setAnnouncer(Announcer announcer)
{
    return std::exchange(s_announce, announcer ? announcer : QAccessible::updateAccessibility);
}

AccessibleTree::AccessibleTree(QTreeView *view)
    : QAccessibleWidget(view, QAccessible::Tree), m_watch(std::make_unique<QObject>())
{
    // Rows come and go with the model and with expanding: the list of rows
    // shown is made again on the next question after any such change.
    auto stale = [this] { forgetRows(); };
    QObject::connect(view, &QTreeView::expanded, m_watch.get(), stale);
    QObject::connect(view, &QTreeView::collapsed, m_watch.get(), stale);
    watchModel();
}

void AccessibleTree::watchModel() const
{
    // The view may get its model after a reader first asked about it (the
    // views are made before their models are set): the model watched is
    // the one the view has at each question.
    QAbstractItemModel *model = view()->model();
    if (model == m_model && m_modelWatch)
        return;
    m_model = model;
    m_modelWatch = std::make_unique<QObject>();
    m_rowsValid = false;
    m_rows.clear();
    if (!model)
        return;
    QObject *watch = m_modelWatch.get();
    auto stale = [this] { forgetRows(); };
    QObject::connect(model, &QAbstractItemModel::modelReset, watch, stale);
    QObject::connect(model, &QAbstractItemModel::layoutChanged, watch, stale);
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, watch, stale);
    QObject::connect(model, &QAbstractItemModel::rowsMoved, watch, stale);
    // Readers hear of rows that come, go and change while they are shown (a
    // plan arriving, a colleague logging in), as they hear of any other
    // control: the toolkit's own item-view events do not reach them.
    QObject::connect(model, &QAbstractItemModel::rowsInserted, watch,
                     [this](const QModelIndex &parent, int first, int last) {
                         rowsCame(parent, first, last);
                         announce(parent, first, last, QAccessible::ObjectCreated);
                     });
    QObject::connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, watch,
                     [this](const QModelIndex &parent, int first, int last) {
                         announce(parent, first, last, QAccessible::ObjectDestroyed);
                     });
    QObject::connect(model, &QAbstractItemModel::dataChanged, watch,
                     [this](const QModelIndex &from, const QModelIndex &to) {
                         announce(from.parent(), from.row(), to.row(), QAccessible::NameChanged);
                         announce(from.parent(), from.row(), to.row(), QAccessible::DescriptionChanged);
                     });
}

void AccessibleTree::announce(const QModelIndex &parent, int first, int last, QAccessible::Event event) const
{
    QAbstractItemModel *model = view()->model();
    if (!model)
        return;
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        if (!isShown(index))
            continue; // under a closed node: nothing a reader can see changed
        QAccessibleEvent e(rowInterface(index), event);
        s_announce(&e);
    }
}

AccessibleTree::~AccessibleTree()
{
    for (QAccessible::Id id : std::as_const(m_ids))
        QAccessible::deleteAccessibleInterface(id);
}

QTreeView *AccessibleTree::view() const
{
    return static_cast<QTreeView *>(widget());
}

void AccessibleTree::rowsCame(const QModelIndex &parent, int first, int last) const
{
    // Rows added one at a time to a big tree (a list filling up while a
    // reader listens) would each cost a new list; the list is kept instead.
    if (!m_rowsValid)
        return;
    QAbstractItemModel *model = view()->model();
    const QModelIndex root = view()->rootIndex();
    if (!model || (parent != root && !(isShown(parent) && view()->isExpanded(parent))))
        return; // under a closed node: the rows shown are the same
    // They go before the row shown after them: the next sibling, else the
    // next sibling of the nearest parent that has one, else the end.
    qsizetype at = m_rows.size();
    for (QModelIndex i = model->index(last, 0, parent); i.isValid() && i != root; i = i.parent()) {
        const QModelIndex next = i.siblingAtRow(i.row() + 1);
        if (next.isValid()) {
            const int r = m_rowOf.value(QPersistentModelIndex(next), -1);
            if (r < 0) {
                forgetRows(); // hidden or not yet known: made again when asked
                return;
            }
            at = r;
            break;
        }
    }
    QList<QPersistentModelIndex> added;
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        if (view()->isRowHidden(row, parent))
            continue;
        if (model->hasChildren(index) && view()->isExpanded(index)) {
            forgetRows(); // comes with rows of its own shown
            return;
        }
        added.append(QPersistentModelIndex(index));
    }
    m_rows.insert(at, added.size(), QPersistentModelIndex());
    for (qsizetype k = 0; k < added.size(); ++k)
        m_rows[at + k] = added.at(k);
    for (qsizetype r = at; r < m_rows.size(); ++r)
        m_rowOf.insert(m_rows.at(r), int(r));
}

bool AccessibleTree::isShown(const QModelIndex &index) const
{
    const QTreeView *v = view();
    const QModelIndex root = v->rootIndex();
    for (QModelIndex i = index; i.isValid() && i != root; i = i.parent()) {
        const QModelIndex parent = i.parent();
        if (v->isRowHidden(i.row(), parent))
            return false;
        if (parent != root && parent.isValid() && !v->isExpanded(parent))
            return false;
        if (!parent.isValid() && root.isValid())
            return false; // not under the root shown
    }
    return index.isValid();
}

void AccessibleTree::forgetRows() const
{
    m_rowsValid = false;
    m_rows.clear();
    m_rowOf.clear();
    // Interfaces of rows that are gone go with them.
    for (auto it = m_ids.begin(); it != m_ids.end();) {
        if (!it.key().isValid()) {
            QAccessible::deleteAccessibleInterface(it.value());
            it = m_ids.erase(it);
        } else {
            ++it;
        }
    }
}

const QList<QPersistentModelIndex> &AccessibleTree::rows() const
{
    watchModel();
    if (m_rowsValid)
        return m_rows;
    m_rows.clear();
    QAbstractItemModel *model = view()->model();
    if (model) {
        // indexBelow follows what is expanded, as the eye does.
        for (QModelIndex i = model->index(0, 0, view()->rootIndex()); i.isValid(); i = view()->indexBelow(i))
            m_rows.append(QPersistentModelIndex(i));
        m_rowOf.reserve(m_rows.size());
        for (qsizetype r = 0; r < m_rows.size(); ++r)
            m_rowOf.insert(m_rows.at(r), int(r));
    }
    m_rowsValid = true;
    return m_rows;
}

int AccessibleTree::childCount() const
{
    return int(rows().size());
}

int AccessibleTree::rowOf(const QModelIndex &index) const
{
    if (!index.isValid())
        return -1;
    rows();
    return m_rowOf.value(QPersistentModelIndex(index.siblingAtColumn(0)), -1);
}

QAccessibleInterface *AccessibleTree::rowInterface(const QModelIndex &index) const
{
    if (!index.isValid())
        return nullptr;
    const QPersistentModelIndex key(index.siblingAtColumn(0));
    if (const QAccessible::Id id = m_ids.value(key)) {
        if (QAccessibleInterface *iface = QAccessible::accessibleInterface(id); iface && iface->isValid())
            return iface;
        QAccessible::deleteAccessibleInterface(id);
        m_ids.remove(key);
    }
    auto *iface = new AccessibleTreeRow(view(), key);
    m_ids.insert(key, QAccessible::registerAccessibleInterface(iface));
    return iface;
}

int AccessibleTree::indexOfChild(const QAccessibleInterface *child) const
{
    // One of the rows this tree made, found by its index rather than among
    // them all.
    const auto *row = dynamic_cast<const AccessibleTreeRow *>(child);
    if (!row)
        return -1;
    const QAccessible::Id id = m_ids.value(row->index());
    if (!id || QAccessible::accessibleInterface(id) != child)
        return -1;
    return rowOf(row->index());
}

QAccessibleInterface *AccessibleTree::child(int index) const
{
    const QList<QPersistentModelIndex> &list = rows();
    return index >= 0 && index < list.size() ? rowInterface(list.at(index)) : nullptr;
}

QAccessibleInterface *AccessibleTree::childAt(int x, int y) const
{
    const QPoint p = view()->viewport()->mapFromGlobal(QPoint(x, y));
    return rowInterface(view()->indexAt(p));
}

QAccessibleInterface *AccessibleTree::focusChild() const
{
    if (!view()->hasFocus())
        return nullptr;
    return rowInterface(view()->currentIndex());
}

// ---- rows

AccessibleTreeRow::AccessibleTreeRow(QTreeView *view, const QModelIndex &index) : m_view(view), m_index(index)
{}

QString AccessibleTreeRow::expandAction()
{
    return QStringLiteral("Expand");
}

QString AccessibleTreeRow::collapseAction()
{
    return QStringLiteral("Collapse");
}

bool AccessibleTreeRow::isValid() const
{
    return m_view && m_index.isValid();
}

QWindow *AccessibleTreeRow::window() const
{
    return m_view ? m_view->window()->windowHandle() : nullptr;
}

QAccessibleInterface *AccessibleTreeRow::parent() const
{
    return m_view ? QAccessible::queryAccessibleInterface(m_view.data()) : nullptr;
}

QString AccessibleTreeRow::text(QAccessible::Text t) const
{
    if (!isValid())
        return {};
    switch (t) {
    case QAccessible::Name: {
        const QVariant name = m_index.data(Qt::AccessibleTextRole);
        return name.isValid() ? name.toString() : m_index.data(Qt::DisplayRole).toString();
    }
    case QAccessible::Description:
        return m_index.data(Qt::AccessibleDescriptionRole).toString();
    default:
        return {};
    }
}

QRect AccessibleTreeRow::rect() const
{
    if (!isValid())
        return {};
    const QRect r = m_view->visualRect(m_index);
    return QRect(m_view->viewport()->mapToGlobal(r.topLeft()), r.size());
}

QAccessible::State AccessibleTreeRow::state() const
{
    QAccessible::State s;
    if (!isValid()) {
        s.invalid = true;
        return s;
    }
    s.selectable = true;
    s.focusable = true;
    s.selected = m_view->selectionModel() && m_view->selectionModel()->isSelected(m_index);
    s.focused = m_view->hasFocus() && m_view->currentIndex() == m_index;
    if (m_index.model()->hasChildren(m_index)) {
        s.expandable = true;
        s.expanded = m_view->isExpanded(m_index);
        s.collapsed = !s.expanded;
    }
    if (m_index.flags() & Qt::ItemIsUserCheckable) {
        s.checkable = true;
        s.checked = m_index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    }
    if (!m_view->isVisible())
        s.invisible = true;
    if (!m_view->viewport()->rect().intersects(m_view->visualRect(m_index)))
        s.offscreen = true;
    if (!m_view->isEnabled())
        s.disabled = true;
    return s;
}

void *AccessibleTreeRow::interface_cast(QAccessible::InterfaceType t)
{
    return t == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
}

QStringList AccessibleTreeRow::actionNames() const
{
    if (!isValid())
        return {};
    QStringList names{setFocusAction(), pressAction()};
    if (m_index.model()->hasChildren(m_index))
        names << (m_view->isExpanded(m_index) ? collapseAction() : expandAction());
    if (m_index.flags() & Qt::ItemIsUserCheckable)
        names << toggleAction();
    if (m_view->contextMenuPolicy() == Qt::CustomContextMenu)
        names << showMenuAction();
    return names;
}

void AccessibleTreeRow::doAction(const QString &actionName)
{
    if (!isValid() || !m_view->isEnabled())
        return;
    // The mouse's ways, in the same order: a click selects, a double click
    // opens, the tree's buttons expand and collapse, the box ticks.
    const QModelIndex index = m_index;
    if (actionName == setFocusAction() || actionName == pressAction()) {
        m_view->setFocus(Qt::OtherFocusReason);
        m_view->setCurrentIndex(index);
        Q_EMIT m_view->clicked(index);
        if (actionName == pressAction())
            Q_EMIT m_view->doubleClicked(index);
    } else if (actionName == expandAction()) {
        m_view->expand(index);
    } else if (actionName == collapseAction()) {
        m_view->collapse(index);
    } else if (actionName == showMenuAction() && m_view->contextMenuPolicy() == Qt::CustomContextMenu) {
        // The right click: the row is selected, then the tree's menu opens
        // at it.
        m_view->setFocus(Qt::OtherFocusReason);
        m_view->setCurrentIndex(index);
        Q_EMIT m_view->clicked(index);
        Q_EMIT m_view->customContextMenuRequested(m_view->visualRect(index).center());
    } else if (actionName == toggleAction() && (index.flags() & Qt::ItemIsUserCheckable)) {
        const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        m_view->model()->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    }
}

QStringList AccessibleTreeRow::keyBindingsForAction(const QString &actionName) const
{
    if (actionName == pressAction())
        return {QStringLiteral("Return")};
    if (actionName == expandAction())
        return {QStringLiteral("Right")};
    if (actionName == collapseAction())
        return {QStringLiteral("Left")};
    if (actionName == toggleAction())
        return {QStringLiteral("Space")};
    if (actionName == showMenuAction())
        return {QStringLiteral("Menu")};
    return {};
}

QString AccessibleTreeRow::localizedActionName(const QString &actionName) const
{
    if (actionName == setFocusAction())
        return QStringLiteral("选中");
    if (actionName == pressAction())
        return QStringLiteral("打开");
    if (actionName == expandAction())
        return QStringLiteral("展开");
    if (actionName == collapseAction())
        return QStringLiteral("折叠");
    if (actionName == toggleAction())
        return QStringLiteral("勾选");
    if (actionName == showMenuAction())
        return QStringLiteral("菜单");
    return QAccessibleActionInterface::localizedActionName(actionName);
}

QString AccessibleTreeRow::localizedActionDescription(const QString &actionName) const
{
    return localizedActionName(actionName);
}

} // namespace tavik::ui
