// The node tree behind every contact and work tree: nodes with a kind (the
// tree's state index), a text, an image index and the record they show, as a
// QAbstractItemModel. Colours, images and fonts are role data that the
// views' delegates map; nothing here draws.
#pragma once

#include "protocol/protocol.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QVariant>

#include <memory>
#include <vector>

namespace tavik {

// Node kinds (the trees' state index).
enum NodeKind : int { nkHeading = -1, nkPlain = 0, nkBranch = 1, nkPerson = 2, nkPlan = 3 };

namespace TreeRole {
enum : int {
    Kind = Qt::UserRole + 1, // NodeKind
    Image,                   // index into the tree icon list, -1 for none
    RecordID,                // ID of the department or person; 0 otherwise
    TextColour,              // 0xRRGGBB as uint; invalid for the view's own colour
    Bold,                    // bool
    Hint,                    // hover hint of a person: node text, a line break, ToolTips
    ItemID, // id of the work item a node shows (plan, report, diary entry, bulletin); 0 otherwise
};
}

// How texts are coloured: the main window's trees or the recipient picker's.
enum class TreePalette { MainTree, Picker };

struct TreeNode
{
    int kind = nkPlain;
    QString text;
    // Kinds 2 and 3 always show it; kinds 0 and 1 show it when it is set
    // (0 or more), else follow their expanded state; headings always follow it.
    int image = -1;
    bool expanded = false;
    Qt::CheckState check = Qt::Unchecked;
    Branch *branch = nullptr;     // kind 1
    Employee *employee = nullptr; // kind 2
    // A work item's node: its id (indexed by the model, see itemNodes) and
    // whatever record its subsystem keeps with it (a plan keeps the whole
    // TCBPlan as it arrived; reports and bulletins little more than the id).
    qint32 itemId = 0;
    QVariant item;
    TreeNode *parent = nullptr;
    int row = 0;
    std::vector<std::unique_ptr<TreeNode>> children;

    TreeNode *addChild(std::unique_ptr<TreeNode> child);
    qint32 recordID() const;
};

class TreeModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    explicit TreeModel(TreePalette palette = TreePalette::MainTree, QObject *parent = nullptr);
    ~TreeModel() override;

    // ---- QAbstractItemModel
    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // ---- building (the builders fill a root, then hand it over at once)
    TreeNode *root() const { return m_root.get(); }
    // Replaces every node. Person nodes are indexed by their record's ID.
    void resetTo(std::unique_ptr<TreeNode> root);
    void clear();
    // Records owned by the tree (the picker's private copies); freed with it.
    Employee *ownEmployee(const Employee &e);
    Branch *ownBranch(const Branch &b);

    // ---- nodes
    TreeNode *nodeOf(const QModelIndex &index) const;
    QModelIndex indexOf(const TreeNode *node) const;
    // Every node showing the person, in tree order.
    QList<TreeNode *> personNodes(qint32 id) const;
    // Pre-order walk.
    QList<TreeNode *> allNodes() const;
    void setExpanded(const QModelIndex &index, bool expanded);
    // Moves node to be the last child of newParent.
    void moveNode(TreeNode *node, TreeNode *newParent);
    // Refreshes the text and image of a person node from its record, moving
    // it between the online and offline headings when those exist.
    void updatePersonNode(TreeNode *node);
    void setHeadings(TreeNode *online, TreeNode *offline);

    // ---- work-item nodes (plans, reports, diary entries, bulletins)
    // Inserts node as child row of parent (row -1 or past the end: last) and
    // indexes it and its children. Returns the inserted node.
    TreeNode *insertNode(TreeNode *parent, int row, std::unique_ptr<TreeNode> node);
    // Removes node and everything under it; every pointer to them dies.
    void removeNode(TreeNode *node);
    // Nodes whose itemId is id (id 0 is never indexed), in tree order.
    QList<TreeNode *> itemNodes(qint32 id) const;
    // The first of them in tree order, or null. Costs O(depth x copies),
    // never a walk of the tree.
    TreeNode *firstItemNode(qint32 id) const;
    // Tells the views that a node's text, image or record changed.
    void nodeChanged(TreeNode *node) { emitChanged(node); }
    // True when a comes before b in a pre-order walk.
    static bool precedes(const TreeNode *a, const TreeNode *b);
    TreeNode *onlineNode() const { return m_online; }
    TreeNode *offlineNode() const { return m_offline; }

    // ---- check boxes (the picker)
    void setCheckable(bool on) { m_checkable = on; }
    bool checkable() const { return m_checkable; }
    // Ticking a node also ticks or unticks its relatives unless switched off
    // (departments-only mode).
    void setPropagateChecks(bool on) { m_propagate = on; }
    bool IsNodeChecked(const TreeNode *node) const { return node && node->check == Qt::Checked; }
    // One node, no propagation.
    void DOYNChecked(TreeNode *node, bool checked);
    // The tick of the user: the node and, when propagating, its relatives.
    void tick(TreeNode *node, bool checked);
    void AllChildYNChecked(TreeNode *node, bool checked);
    void SetParentChecked(TreeNode *node);
    void SetParentNOChecked(TreeNode *node);
    bool isBrotherAllChecked(const TreeNode *node) const;
    void uncheckAll();
    // Ticked nodes in tree order.
    QList<TreeNode *> checkedNodes() const;

    // The image a node shows (kinds -1, 0 and 1 follow their expanded state).
    static int imageOf(const TreeNode &node);
    // What screen readers add to the node's text: a person's presence or
    // what a plan's image stands for (进行中, 暂停, 未处理, 已结束, 已评定 for
    // images 9 to 13), the level (1 at the top) and, for a node with
    // children, expanded or not.
    static QString accessibleDescription(const TreeNode &node);

private:
    void reindex();
    void indexSubtree(TreeNode *node);
    void unindexSubtree(TreeNode *node);
    void emitChanged(TreeNode *node);
    QVariant colourOf(const TreeNode &node) const;

    TreePalette m_palette;
    std::unique_ptr<TreeNode> m_root;
    QMultiHash<qint32, TreeNode *> m_persons;
    QMultiHash<qint32, TreeNode *> m_items;
    TreeNode *m_online = nullptr;
    TreeNode *m_offline = nullptr;
    bool m_checkable = false;
    bool m_propagate = true;
    std::vector<std::unique_ptr<Employee>> m_ownEmployees;
    std::vector<std::unique_ptr<Branch>> m_ownBranchs;
};

} // namespace tavik
