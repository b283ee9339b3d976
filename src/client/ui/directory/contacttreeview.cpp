/*
 * Shows a TreeModel in a tree view whose delegate draws icons, bold text and colours from the
 * model's roles. Expansion is kept in step both ways: the user's expands and collapses write the
 * model's flags, and model resets, moves, inserts and data changes push the flags back to the
 * view. Hovering over a person shows its hint once per row, keys act like clicks, and screen
 * readers receive focus and selection events for the row as AccessibleTree numbers it.
 */
#include "contacttreeview.h"

#include "accessibility/accessibletree.h"
#include "directory/trees/treemodel.h"
#include "shell/icons.h"

#include <QAccessible>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolTip>

namespace tavik::ui {

namespace {

class TreeDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // A negative image means no icon; 0 and up picks one through treeIcon.
        const int image = index.data(TreeRole::Image).toInt();
        if (image >= 0) {
            option->icon = treeIcon(image);
            option->features |= QStyleOptionViewItem::HasDecoration;
        }
        if (index.data(TreeRole::Bold).toBool())
            option->font.setBold(true);
        const QVariant colour = index.data(TreeRole::TextColour);
        // The colour role holds an RGB value; without it the palette's text colour is kept. Both
        // Text and HighlightedText get the colour, so selected rows show white either way.
        QColor c =
            colour.isValid() ? QColor::fromRgb(QRgb(colour.toUInt())) : option->palette.color(QPalette::Text);
        if (option->state & QStyle::State_Selected)
            c = Qt::white;
        option->palette.setColor(QPalette::Text, c);
        option->palette.setColor(QPalette::HighlightedText, c);
    }
};

} // namespace

ContactTreeView::ContactTreeView(QWidget *parent) : QTreeView(parent)
{
    setHeaderHidden(true);
    setItemDelegate(new TreeDelegate(this));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setIndentation(12); // deep rows keep room for the names in a narrow window
    setMouseTracking(true);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // m_model stays null until setTreeModel, and until then these handlers do nothing.
    connect(this, &QTreeView::expanded, this, [this](const QModelIndex &i) {
        if (m_model)
            m_model->setExpanded(i, true);
    });
    connect(this, &QTreeView::collapsed, this, [this](const QModelIndex &i) {
        if (m_model)
            m_model->setExpanded(i, false);
    });
}

void ContactTreeView::setTreeModel(TreeModel *model)
{
    m_model = model;
    setModel(model);
    // After a reset or a move, every node's flag is applied again.
    connect(model, &QAbstractItemModel::modelReset, this, &ContactTreeView::syncExpansion);
    connect(model, &QAbstractItemModel::rowsMoved, this, &ContactTreeView::syncExpansion);
    // A heading marked expanded while it had no rows (the work headings at
    // login) opens with its first row: the view cannot expand an empty node.
    connect(model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex &parent, int, int) {
        const TreeNode *n = m_model->nodeOf(parent);
        if (n && n->expanded && !isExpanded(parent))
            setExpanded(parent, true);
    });
    connect(model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &from, const QModelIndex &) {
                const TreeNode *n = m_model->nodeOf(from);
                // Empty nodes are skipped because the view cannot expand them, and the
                // rowsInserted handler catches them later. Only the first index of the changed
                // range is checked.
                if (n && n->expanded != isExpanded(from) && !n->children.empty())
                    setExpanded(from, n->expanded);
            });
    // Applies the flags once for the model as it stands now.
    syncExpansion();
}

void ContactTreeView::syncExpansion()
{
    if (!m_model)
        return;
    // Clearing m_hinted lets the next hover show a hint again.
    m_hinted = QPersistentModelIndex();
    // Only nodes with children are touched, and each one is compared first, so unchanged rows are
    // left alone.
    for (TreeNode *n : m_model->allNodes())
        if (!n->children.empty() && n->expanded != isExpanded(m_model->indexOf(n)))
            setExpanded(m_model->indexOf(n), n->expanded);
}

Employee *ContactTreeView::currentPerson() const
{
    const TreeNode *n = m_model ? m_model->nodeOf(currentIndex()) : nullptr;
    return n && n->kind == nkPerson ? n->employee : nullptr;
}

void ContactTreeView::mouseMoveEvent(QMouseEvent *event)
{
    QTreeView::mouseMoveEvent(event);
    const QModelIndex i = indexAt(event->position().toPoint());
    // Moving off people, or onto empty space, hides the tooltip and forgets the row.
    if (!i.isValid() || i.data(TreeRole::Kind).toInt() != nkPerson) {
        QToolTip::hideText();
        m_hinted = QPersistentModelIndex();
        return;
    }
    if (i == m_hinted)
        return; // shown once while the pointer stays on the person
    m_hinted = i;
    const QString hint = i.data(TreeRole::Hint).toString();
    const QRect r = visualRect(i);
    // The tooltip is placed 5 pixels right of where the text ends: row left + icon width + 8 +
    // text width. Example: left 20, icon 16, text 60 puts it at x 109.
    const int textEnd =
        r.left() + iconSize().width() + 8 + fontMetrics().horizontalAdvance(i.data().toString());
    QToolTip::showText(viewport()->mapToGlobal(QPoint(textEnd + 5, r.top())), hint, this);
    Q_EMIT hintShown(hint);
}

void ContactTreeView::keyPressEvent(QKeyEvent *event)
{
    const QModelIndex before = currentIndex();
    // Only a plain Enter or Return on a current row becomes a double click; with modifiers the key
    // goes to QTreeView.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && before.isValid() &&
        event->modifiers() == Qt::NoModifier) {
        Q_EMIT doubleClicked(before);
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
    const QModelIndex after = currentIndex();
    // A key that moves the current row emits clicked for the new row, after the base class has
    // handled the key.
    if (after.isValid() && after != before)
        Q_EMIT clicked(after);
}

namespace {

void tellScreenReaders(QTreeView *view, const QModelIndex &index, QAccessible::Event type)
{
    if (!QAccessible::isActive() || !index.isValid())
        return;
    // Events go out only when the view's accessible interface is an AccessibleTree that can name
    // the row.
    auto *tree = dynamic_cast<AccessibleTree *>(QAccessible::queryAccessibleInterface(view));
    QAccessibleInterface *row = tree ? tree->rowInterface(index) : nullptr;
    if (!row)
        return;
    QAccessibleEvent event(row, type);
    QAccessible::updateAccessibility(&event);
}

} // namespace

void ContactTreeView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    // QTreeView's own version, less its event with the header-counted row.
    if (previous.isValid())
        viewport()->update(visualRect(previous));
    if (current.isValid())
        viewport()->update(visualRect(current));
    // Focus events go out only while the view itself has focus.
    if (hasFocus())
        tellScreenReaders(this, current, QAccessible::Focus);
    QAbstractItemView::currentChanged(current, previous); // NOLINT(bugprone-parent-virtual-call)
}

void ContactTreeView::selectionChanged(const QItemSelection &selected, const QItemSelection &deselected)
{
    QAbstractItemView::selectionChanged(selected, deselected); // NOLINT(bugprone-parent-virtual-call)
    // Only the first index of each side is announced; in single selection mode that is the one
    // row.
    tellScreenReaders(this, deselected.indexes().value(0), QAccessible::SelectionRemove);
    tellScreenReaders(this, selected.indexes().value(0), QAccessible::SelectionAdd);
}

void ContactTreeView::leaveEvent(QEvent *event)
{
    // Leaving the view forgets the hinted row, so coming back over the same person shows its hint
    // again.
    m_hinted = QPersistentModelIndex();
    QTreeView::leaveEvent(event);
}

} // namespace tavik::ui
