/*
 * Serves a tree of TreeNode objects to Qt views as a one-column QAbstractItemModel. Each node owns
 * its children and records its parent and its row in that parent, which index, parent and indexOf
 * read; an index's internal pointer is the node itself. Two multi-hashes find person nodes by
 * employee ID and nodes by itemId. resetTo rebuilds them, while insertNode and removeNode keep
 * them current. The online and offline heading pointers, set after resetTo, let updatePersonNode
 * move people between headings, and tick spreads check marks up and down the tree.
 */
#include "treemodel.h"

#include "directory/presence.h"

#include <QStack>
#include <QVarLengthArray>

#include <algorithm>

namespace tavik {

// Sets parent and row but sends no model signals and touches no index. It therefore serves for
// building a detached tree before resetTo; moveNode calls it inside its own move signals.
TreeNode *TreeNode::addChild(std::unique_ptr<TreeNode> child)
{
    child->parent = this;
    child->row = int(children.size());
    children.push_back(std::move(child));
    return children.back().get();
}

// A node with both an employee and a department reports the employee's ID; a node with neither
// gives 0.
qint32 TreeNode::recordID() const
{
    if (employee)
        return employee->ID;
    if (branch)
        return branch->ID;
    return 0;
}

TreeModel::TreeModel(TreePalette palette, QObject *parent)
    : QAbstractItemModel(parent), m_palette(palette), m_root(std::make_unique<TreeNode>())
{}

TreeModel::~TreeModel() = default;

QModelIndex TreeModel::index(int row, int column, const QModelIndex &parent) const
{
    TreeNode *p = parent.isValid() ? nodeOf(parent) : m_root.get();
    if (!p || column != 0 || row < 0 || row >= int(p->children.size()))
        return {};
    // The index carries the child node itself; nodeOf reads it back.
    return createIndex(row, 0, p->children[size_t(row)].get());
}

QModelIndex TreeModel::parent(const QModelIndex &child) const
{
    TreeNode *n = nodeOf(child);
    if (!n || !n->parent || n->parent == m_root.get())
        return {};
    // The parent's own row field gives its position, so rows must be kept current after every
    // insert, removal or move.
    return createIndex(n->parent->row, 0, n->parent);
}

int TreeModel::rowCount(const QModelIndex &parent) const
{
    if (parent.column() > 0)
        return 0;
    TreeNode *p = parent.isValid() ? nodeOf(parent) : m_root.get();
    return p ? int(p->children.size()) : 0;
}

int TreeModel::columnCount(const QModelIndex &) const
{
    return 1;
}

int TreeModel::imageOf(const TreeNode &node)
{
    // Headings always use 4 when open and 5 when closed. Plain and department nodes use their own
    // image when it is 0 or more, else 1/0 or 3/2 by open state. Other kinds return the image as
    // stored.
    switch (node.kind) {
    case nkHeading:
        return node.expanded ? 4 : 5;
    case nkPlain:
        return node.image >= 0 ? node.image : (node.expanded ? 1 : 0);
    case nkBranch:
        return node.image >= 0 ? node.image : (node.expanded ? 3 : 2);
    default:
        return node.image;
    }
}

QVariant TreeModel::colourOf(const TreeNode &node) const
{
    // Picker: people with image 6 or 10 are red, other people green, and everything else black.
    // Main tree: the same people are orange or green and headings get one fixed colour. Other
    // nodes are coloured by image 9 to 13, with no value for any other image.
    const int image = imageOf(node);
    if (m_palette == TreePalette::Picker) {
        if (node.kind == nkPerson)
            return (image == 6 || image == 10) ? 0xFF0000u : 0x008000u;
        return 0x000000u;
    }
    if (node.kind == nkPerson)
        return (image == 6 || image == 10) ? 0xFF8000u : 0x008000u;
    if (node.kind == nkHeading)
        return 0x464A93u;
    switch (image) {
    case 9:
        return 0x008000u;
    case 10:
        return 0xFFFF00u;
    case 11:
        return 0xFF0000u;
    case 12:
    case 13:
        return 0x808080u;
    default:
        return {};
    }
}

QString TreeModel::accessibleDescription(const TreeNode &node)
{
    // What the icon and the colour tell the eye, as words: a person's
    // presence or what a plan's image stands for, then the depth and whether
    // the node is open.
    QStringList parts;
    if (node.kind == nkPerson && node.employee) {
        const QString &state = node.employee->State;
        // An empty or offline state reads 脱机; any other state is spoken trimmed.
        parts << (state.trimmed().isEmpty() || presence::isOffline(state) ? QStringLiteral("脱机")
                                                                          : state.trimmed());
    }
    if (node.kind == nkPlan) {
        switch (node.image) {
        case 9:
            parts << QStringLiteral("进行中");
            break;
        case 10:
            parts << QStringLiteral("暂停");
            break;
        case 11:
            parts << QStringLiteral("未处理");
            break;
        case 12:
            parts << QStringLiteral("已结束");
            break;
        case 13:
            parts << QStringLiteral("已评定");
            break;
        default:
            break;
        }
    }
    int level = 0;
    // Counting ancestors includes the hidden root, so a top-level node is 第1级 and a person in a
    // top department is 第2级.
    for (const TreeNode *p = node.parent; p; p = p->parent)
        ++level;
    parts << QStringLiteral("第%1级").arg(level);
    if (!node.children.empty())
        parts << (node.expanded ? QStringLiteral("已展开") : QStringLiteral("已折叠"));
    return parts.join(QStringLiteral("，"));
}

QVariant TreeModel::data(const QModelIndex &index, int role) const
{
    TreeNode *n = nodeOf(index);
    if (!n)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return n->text;
    case Qt::CheckStateRole:
        return m_checkable ? QVariant(int(n->check)) : QVariant();
    case Qt::AccessibleDescriptionRole:
        return accessibleDescription(*n);
    case TreeRole::Kind:
        return n->kind;
    case TreeRole::Image:
        return imageOf(*n);
    case TreeRole::RecordID:
        return n->recordID();
    case TreeRole::ItemID:
        return n->itemId;
    case TreeRole::TextColour:
        return colourOf(*n);
    case TreeRole::Bold:
        return m_palette == TreePalette::MainTree && n->kind == nkHeading;
    case TreeRole::Hint:
        if (n->kind == nkPerson && n->employee)
            return QString(n->text + u'\n' + n->employee->ToolTips);
        return {};
    default:
        return {};
    }
}

bool TreeModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    TreeNode *n = nodeOf(index);
    if (!n || role != Qt::CheckStateRole || !m_checkable)
        return false;
    // Goes through tick, so with propagation on, a tick also updates ancestors and descendants.
    tick(n, value.toInt() == Qt::Checked);
    return true;
}

Qt::ItemFlags TreeModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (m_checkable)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

void TreeModel::reindex()
{
    m_persons.clear();
    m_items.clear();
    // Reverse pre-order insertion keeps QMultiHash::values() in tree order.
    const QList<TreeNode *> nodes = allNodes();
    for (auto it = nodes.crbegin(); it != nodes.crend(); ++it) {
        // Only person nodes with an employee and nodes with a nonzero itemId are indexed; itemId 0
        // means no item.
        if ((*it)->kind == nkPerson && (*it)->employee)
            m_persons.insert((*it)->employee->ID, *it);
        if ((*it)->itemId != 0)
            m_items.insert((*it)->itemId, *it);
    }
}

void TreeModel::indexSubtree(TreeNode *node)
{
    // Unlike reindex, this inserts in pre-order, and a later insert comes first in values(). After
    // insertNode, personNodes may therefore no longer list nodes in tree order; itemNodes and
    // firstItemNode compare positions with precedes instead.
    if (node->kind == nkPerson && node->employee)
        m_persons.insert(node->employee->ID, node);
    if (node->itemId != 0)
        m_items.insert(node->itemId, node);
    for (auto &c : node->children)
        indexSubtree(c.get());
}

void TreeModel::unindexSubtree(TreeNode *node)
{
    for (auto &c : node->children)
        unindexSubtree(c.get());
    if (node->kind == nkPerson && node->employee)
        m_persons.remove(node->employee->ID, node);
    if (node->itemId != 0)
        m_items.remove(node->itemId, node);
    // A removed heading is forgotten, so updatePersonNode never moves a person into a destroyed
    // node.
    if (node == m_online)
        m_online = nullptr;
    if (node == m_offline)
        m_offline = nullptr;
}

TreeNode *TreeModel::insertNode(TreeNode *parent, int row, std::unique_ptr<TreeNode> node)
{
    if (!parent || !node)
        return nullptr;
    const int count = int(parent->children.size());
    // A row outside 0..count appends: row -1 with 3 children becomes row 3.
    if (row < 0 || row > count)
        row = count;
    beginInsertRows(indexOf(parent), row, row);
    node->parent = parent;
    TreeNode *n = node.get();
    parent->children.insert(parent->children.begin() + row, std::move(node));
    // Siblings after the new row shift down by one and get their row renumbered.
    for (size_t i = size_t(row); i < parent->children.size(); ++i)
        parent->children[i]->row = int(i);
    // The subtree is indexed before endInsertRows, so anything reacting to the insert already
    // finds the new nodes.
    indexSubtree(n);
    endInsertRows();
    return n;
}

void TreeModel::removeNode(TreeNode *node)
{
    if (!node || !node->parent || node == m_root.get())
        return;
    TreeNode *parent = node->parent;
    const int row = node->row;
    // Gives up when the node's stored row does not point back to it, as with a node no longer in
    // its parent's list.
    if (row < 0 || row >= int(parent->children.size()) || parent->children[size_t(row)].get() != node)
        return;
    beginRemoveRows(indexOf(parent), row, row);
    // Unindexed before the erase, because erasing destroys the whole subtree.
    unindexSubtree(node);
    parent->children.erase(parent->children.begin() + row);
    for (size_t i = size_t(row); i < parent->children.size(); ++i)
        parent->children[i]->row = int(i);
    endRemoveRows();
}

QList<TreeNode *> TreeModel::itemNodes(qint32 id) const
{
    // values() order depends on insert history, so the list is sorted into tree order.
    QList<TreeNode *> nodes = m_items.values(id);
    std::sort(nodes.begin(), nodes.end(), &TreeModel::precedes);
    return nodes;
}

TreeNode *TreeModel::firstItemNode(qint32 id) const
{
    if (id == 0)
        return nullptr;
    TreeNode *first = nullptr;
    // Scans every node with this id and keeps the one earliest in tree order, without sorting the
    // whole list.
    for (auto it = m_items.constFind(id); it != m_items.cend() && it.key() == id; ++it)
        if (!first || precedes(it.value(), first))
            first = it.value();
    return first;
}

bool TreeModel::precedes(const TreeNode *a, const TreeNode *b)
{
    if (a == b)
        return false;
    // Paths of rows from the root; the first difference decides, and an
    // ancestor comes before its descendants.
    auto path = [](const TreeNode *n) {
        QVarLengthArray<int, 16> rows;
        // The root has no row and is left out of the path.
        for (; n && n->parent; n = n->parent)
            rows.append(n->row);
        std::reverse(rows.begin(), rows.end());
        return rows;
    };
    // Example: for paths [0,2] and [0,2,1] the shorter one, the ancestor, comes first; for [0,3]
    // and [1,0], 0 < 1 decides at once.
    const auto pa = path(a);
    const auto pb = path(b);
    const qsizetype n = qMin(pa.size(), pb.size());
    for (qsizetype i = 0; i < n; ++i)
        if (pa[i] != pb[i])
            return pa[i] < pb[i];
    return pa.size() < pb.size();
}

void TreeModel::resetTo(std::unique_ptr<TreeNode> root)
{
    beginResetModel();
    m_root = std::move(root);
    // The heading pointers go with the old tree; setHeadings must follow resetTo to set them
    // again.
    m_root->parent = nullptr;
    m_online = m_offline = nullptr;
    reindex();
    endResetModel();
}

void TreeModel::clear()
{
    // The empty tree replaces the old one before the copies are freed, so no node ever points at a
    // freed copy.
    resetTo(std::make_unique<TreeNode>());
    m_ownEmployees.clear();
    m_ownBranchs.clear();
}

Employee *TreeModel::ownEmployee(const Employee &e)
{
    // Each copy lives in its own allocation until clear, so its pointer survives later copies.
    m_ownEmployees.push_back(std::make_unique<Employee>(e));
    return m_ownEmployees.back().get();
}

Branch *TreeModel::ownBranch(const Branch &b)
{
    m_ownBranchs.push_back(std::make_unique<Branch>(b));
    return m_ownBranchs.back().get();
}

TreeNode *TreeModel::nodeOf(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != this)
        return nullptr;
    // Rejects indexes of other models before trusting the internal pointer.
    return static_cast<TreeNode *>(index.internalPointer());
}

QModelIndex TreeModel::indexOf(const TreeNode *node) const
{
    // The root and nodes not attached to a parent get the invalid index, which Qt uses for the top
    // level.
    if (!node || node == m_root.get() || !node->parent)
        return {};
    return createIndex(node->row, 0, const_cast<TreeNode *>(node));
}

QList<TreeNode *> TreeModel::personNodes(qint32 id) const
{
    return m_persons.values(id);
}

QList<TreeNode *> TreeModel::allNodes() const
{
    QList<TreeNode *> out;
    QStack<TreeNode *> stack;
    // Children are pushed in reverse so the first child pops first, giving pre-order, which
    // reindex and checkedNodes rely on. The root itself is not listed.
    for (auto it = m_root->children.rbegin(); it != m_root->children.rend(); ++it)
        stack.push(it->get());
    while (!stack.isEmpty()) {
        TreeNode *n = stack.pop();
        out.append(n);
        for (auto it = n->children.rbegin(); it != n->children.rend(); ++it)
            stack.push(it->get());
    }
    return out;
}

void TreeModel::emitChanged(TreeNode *node)
{
    const QModelIndex i = indexOf(node);
    if (i.isValid())
        Q_EMIT dataChanged(i, i);
}

void TreeModel::setExpanded(const QModelIndex &index, bool expanded)
{
    TreeNode *n = nodeOf(index);
    if (!n || n->expanded == expanded)
        return;
    n->expanded = expanded;
    emitChanged(n);
}

void TreeModel::moveNode(TreeNode *node, TreeNode *newParent)
{
    // Also refuses the root, which has no parent, and any move under the node's own descendants.
    if (!node || !newParent || !node->parent || node == newParent)
        return;
    for (TreeNode *p = newParent; p; p = p->parent)
        if (p == node)
            return; // never under itself
    TreeNode *oldParent = node->parent;
    const int from = node->row;
    const int to = int(newParent->children.size());
    // When the node is already newParent's last child, Qt rejects a move to the row just past the
    // source within one parent, so this returns early.
    if (oldParent == newParent && from == to - 1)
        return;
    // The node is appended at the end of newParent; its subtree keeps its index entries, since
    // only its position changes.
    beginMoveRows(indexOf(oldParent), from, from, indexOf(newParent), to);
    std::unique_ptr<TreeNode> owned = std::move(oldParent->children[size_t(from)]);
    oldParent->children.erase(oldParent->children.begin() + from);
    // Siblings after the old row move up one.
    for (size_t i = size_t(from); i < oldParent->children.size(); ++i)
        oldParent->children[i]->row = int(i);
    newParent->addChild(std::move(owned));
    endMoveRows();
}

void TreeModel::setHeadings(TreeNode *online, TreeNode *offline)
{
    m_online = online;
    m_offline = offline;
}

void TreeModel::updatePersonNode(TreeNode *node)
{
    if (!node || node->kind != nkPerson || !node->employee)
        return;
    const Employee &e = *node->employee;
    node->image = presence::nodeImageIndex(e.State);
    node->text = presence::personNodeText(e);
    emitChanged(node);
    // A person moves only when it sits directly under a heading and both headings are set; in
    // other views only its text and image change. Example: State 断开 on a node under 联机 moves it to
    // the end of 没有联机, which is then marked expanded.
    if (presence::isOffline(e.State)) {
        if (m_online && node->parent == m_online && m_offline) {
            moveNode(node, m_offline);
            m_offline->expanded = true;
            emitChanged(m_offline);
        }
    } else if (m_offline && node->parent == m_offline && m_online) {
        moveNode(node, m_online);
    }
}

void TreeModel::DOYNChecked(TreeNode *node, bool checked)
{
    const Qt::CheckState s = checked ? Qt::Checked : Qt::Unchecked;
    // No signal is sent when the state is already the one asked for.
    if (!node || node->check == s)
        return;
    node->check = s;
    emitChanged(node);
}

void TreeModel::AllChildYNChecked(TreeNode *node, bool checked)
{
    for (auto &c : node->children) {
        DOYNChecked(c.get(), checked);
        AllChildYNChecked(c.get(), checked);
    }
}

bool TreeModel::isBrotherAllChecked(const TreeNode *node) const
{
    // The node counts among its own siblings.
    if (!node || !node->parent)
        return false;
    for (const auto &c : node->parent->children)
        if (c->check != Qt::Checked)
            return false;
    return true;
}

void TreeModel::SetParentChecked(TreeNode *node)
{
    // Walks up, stopping below the root, and checks each ancestor whose children are all checked.
    // For example, ticking the last person of a department checks the department.
    for (TreeNode *n = node; n && n->parent && n->parent != m_root.get(); n = n->parent)
        if (isBrotherAllChecked(n))
            DOYNChecked(n->parent, true);
}

void TreeModel::SetParentNOChecked(TreeNode *node)
{
    // Every ancestor below the root is unchecked, since none of them can still have all its
    // children checked.
    for (TreeNode *p = node ? node->parent : nullptr; p && p != m_root.get(); p = p->parent)
        DOYNChecked(p, false);
}

void TreeModel::tick(TreeNode *node, bool checked)
{
    if (!node)
        return;
    // With propagation off only this node changes; otherwise the ancestors are settled first, then
    // the node's whole subtree takes the same state.
    DOYNChecked(node, checked);
    if (!m_propagate)
        return;
    if (checked)
        SetParentChecked(node);
    else
        SetParentNOChecked(node);
    AllChildYNChecked(node, checked);
}

void TreeModel::uncheckAll()
{
    // The hidden root is not visited; it has no index.
    for (TreeNode *n : allNodes())
        DOYNChecked(n, false);
}

QList<TreeNode *> TreeModel::checkedNodes() const
{
    QList<TreeNode *> out;
    // Pre-order, so the checked nodes come in tree order.
    for (TreeNode *n : allNodes())
        if (n->check == Qt::Checked)
            out.append(n);
    return out;
}

} // namespace tavik
