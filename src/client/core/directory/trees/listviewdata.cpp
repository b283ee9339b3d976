/*
 * Builds the main window's department and work trees and the recipient picker's views as detached
 * TreeNode trees, then hands each one to a TreeModel with resetTo. Department trees come from
 * buildDepartments, which links departments through an id index and adds people to them. Before
 * that, allowedBranchs and hiddenByIsLevel filter out what the user may not see. The picker works
 * on record copies owned by the model, and its group view rewrites and reads groups kept in the
 * settings store.
 */
#include "listviewdata.h"

#include "directory/directory.h"
#include "directory/presence.h"
#include "directory/varnix.h"
#include "settings/settingsstore.h"

namespace tavik {

namespace {

// Image and text come from the person's State at build time; TreeModel::updatePersonNode
// recomputes both the same way.
std::unique_ptr<TreeNode> personNode(Employee *e)
{
    auto n = std::make_unique<TreeNode>();
    n->kind = nkPerson;
    n->employee = e;
    n->image = presence::nodeImageIndex(e->State);
    n->text = presence::personNodeText(*e);
    return n;
}

std::unique_ptr<TreeNode> headingNode(const QString &text, bool expanded)
{
    auto n = std::make_unique<TreeNode>();
    n->kind = nkHeading;
    n->text = text;
    n->expanded = expanded;
    return n;
}

// Departments nested by ParentID under root, each holding its people (in the
// given order) followed by its sub-departments (in the given order). A
// department goes under the first department with its ParentID unless that
// one is the department itself or already below it; otherwise it stays at
// the top.
void buildDepartments(TreeNode &root, const std::vector<Branch *> &branchs,
                      const std::vector<Employee *> &people)
{
    const int count = int(branchs.size());
    const size_t n = branchs.size();
    std::vector<std::unique_ptr<TreeNode>> nodes;
    nodes.reserve(n);
    QHash<qint32, int> firstByID;
    firstByID.reserve(count);
    // One node per department, kept at the department's own index, so every table below is indexed
    // alike.
    for (int i = 0; i < count; ++i) {
        auto node = std::make_unique<TreeNode>();
        node->kind = nkBranch;
        node->text = branchs[size_t(i)]->Name;
        node->branch = branchs[size_t(i)];
        nodes.push_back(std::move(node));
    }
    // Backwards, so that the first department of an id wins.
    for (int i = count - 1; i >= 0; --i)
        firstByID.insert(branchs[size_t(i)]->ID, i);

    // parentOf stays -1 for a top department. Example of the loop check: A (ID 1, ParentID 2) is
    // at index 0 and B (ID 2, ParentID 1) is at index 1. A is linked under B because B has no
    // parent yet. For B, the walk up from A reaches B itself, so B stays at the top with A below
    // it.
    std::vector<int> parentOf(n, -1);
    std::vector<std::vector<int>> subBranchs(n);
    for (int i = 0; i < count; ++i) {
        const auto it = firstByID.constFind(branchs[size_t(i)]->ParentID);
        if (it == firstByID.constEnd() || *it == i)
            continue;
        bool cycle = false;
        // Links set so far never form a loop, so this walk up from the would-be parent ends at -1
        // unless it meets i.
        for (int p = *it; p != -1; p = parentOf[size_t(p)])
            if (p == i) {
                cycle = true;
                break;
            }
        if (cycle)
            continue;
        parentOf[size_t(i)] = *it;
        subBranchs[size_t(*it)].push_back(i);
    }

    // A person whose BranchID matches no allowed department gets no node in this tree.
    std::vector<std::vector<Employee *>> members(n);
    for (Employee *e : people) {
        const auto it = firstByID.constFind(e->BranchID);
        if (it != firstByID.constEnd())
            members[size_t(*it)].push_back(e);
    }

    // Children before parents: fill each department, then hand it over. An
    // explicit post-order keeps deep chains off the call stack.
    std::vector<int> order;
    order.reserve(n);
    std::vector<std::pair<int, size_t>> stack;
    for (int top = 0; top < count; ++top) {
        if (parentOf[size_t(top)] != -1)
            continue;
        // Each stack entry holds a department and the index of its next sub-department to visit. A
        // department is written to order only once all its sub-departments have been.
        stack.push_back({top, 0});
        while (!stack.empty()) {
            auto &[i, next] = stack.back();
            if (next < subBranchs[size_t(i)].size()) {
                const int child = subBranchs[size_t(i)][next++];
                stack.push_back({child, 0});
            } else {
                order.push_back(i);
                stack.pop_back();
            }
        }
    }
    // A sub-department's node is moved into its parent here, after its own children were added;
    // once moved, its slot in nodes is empty.
    for (int i : order) {
        TreeNode &node = *nodes[size_t(i)];
        node.children.reserve(members[size_t(i)].size() + subBranchs[size_t(i)].size());
        for (Employee *e : members[size_t(i)])
            node.addChild(personNode(e));
        for (int s : subBranchs[size_t(i)])
            node.addChild(std::move(nodes[size_t(s)]));
    }
    // Top departments go under root in the order of branchs; every other node was already moved
    // into its parent above.
    for (int i = 0; i < count; ++i)
        if (parentOf[size_t(i)] == -1)
            root.addChild(std::move(nodes[size_t(i)]));
}

// No set means no limit; an empty set lets nothing through.
bool allows(const std::optional<QSet<qint32>> &allowed, qint32 branchID)
{
    return !allowed || allowed->contains(branchID);
}

} // namespace

std::optional<QSet<qint32>> allowedBranchs(const Directory &dir, int level)
{
    if (level == 3)
        return std::nullopt;
    // This returns an empty set, not nullopt. With no Me every allows() check fails, so the views
    // get no departments and no people.
    if (!dir.Me)
        return QSet<qint32>{};
    if (level == 2)
        return dir.branchAndDescendants(dir.Me->BranchID);
    return QSet<qint32>{dir.Me->BranchID};
}

bool hiddenByIsLevel(const Employee &person, const Employee *me, bool IsLevel)
{
    // Example: with Me at level 2, a level-1 colleague is shown and a level-2 one is not. Me at
    // level 0 or 3 hides nobody, and people of other departments are never hidden by this rule.
    if (!IsLevel || !me || &person == me || person.BranchID != me->BranchID)
        return false;
    return (me->LevelID == 2 && person.LevelID > 1) || (me->LevelID == 1 && person.LevelID > 0);
}

WorkHeadings GetListViewData(TreeModel &tree, int style, const Directory &dir, const Varnix &v)
{
    auto root = std::make_unique<TreeNode>();
    WorkHeadings headings;
    if (style == tsDepartments) {
        // Without Me the level is 0, and allowedBranchs then returns the empty set, so the tree
        // stays empty.
        const auto allowed = allowedBranchs(dir, dir.Me ? dir.Me->LevelID : 0);
        std::vector<Branch *> branchs;
        branchs.reserve(dir.Branchs().size());
        for (const auto &b : dir.Branchs())
            if (allows(allowed, b->ID))
                branchs.push_back(b.get());
        std::vector<Employee *> people;
        people.reserve(dir.Employees().size());
        for (const auto &e : dir.Employees())
            if (allows(allowed, e->BranchID) && !hiddenByIsLevel(*e, dir.Me, v.IsLevel))
                people.push_back(e.get());
        buildDepartments(*root, branchs, people);
    } else if (style == tsMyWork || style == tsMySentWork) {
        // The headings stay owned by the tree after resetTo, so the returned pointers remain valid
        // until those nodes are removed or the tree is reset.
        headings.wait = root->addChild(headingNode(WaitHeading, true));
        headings.over = root->addChild(headingNode(OverHeading, true));
    }
    // Nodes built here point at the directory's own records, not at copies owned by tree.
    tree.clear();
    tree.resetTo(std::move(root));
    return headings;
}

void GetListViewSelData(TreeModel &tree, int style, int Roleid, int typeID, const Directory &dir,
                        const Varnix &v, SettingsStore *store)
{
    // Clearing first detaches every node from the previous call's copies before those copies are
    // freed and new ones are made.
    tree.clear();
    const auto allowed = allowedBranchs(dir, Roleid);
    // Private copies, in directory order; Me's copy stands for Me.
    std::vector<Employee *> people;
    const Employee *meCopy = nullptr;
    // With typeID 3 no people are copied, so every view lists departments alone and meCopy stays
    // null.
    if (typeID != 3) {
        for (const auto &e : dir.Employees()) {
            if (!allows(allowed, e->BranchID))
                continue;
            people.push_back(tree.ownEmployee(*e));
            if (e.get() == dir.Me)
                meCopy = people.back();
        }
    }
    std::vector<Branch *> branchs;
    for (const auto &b : dir.Branchs())
        if (allows(allowed, b->ID))
            branchs.push_back(tree.ownBranch(*b));
    // meCopy is null when there is no Me, when Me's department is not allowed, or for typeID 3. In
    // those cases hiddenByIsLevel hides nobody.
    auto shown = [&](const Employee &e) { return Roleid == 3 || !hiddenByIsLevel(e, meCopy, v.IsLevel); };

    auto root = std::make_unique<TreeNode>();
    TreeNode *online = nullptr;
    TreeNode *offline = nullptr;
    if (style == psTree) {
        std::vector<Employee *> listed;
        for (Employee *e : people)
            if (shown(*e))
                listed.push_back(e);
        buildDepartments(*root, branchs, listed);
    } else if (style == psOnline) {
        // The two heading pointers are kept for setHeadings, so that updatePersonNode can later
        // move people between them.
        online = root->addChild(headingNode(OnlineHeading, true));
        offline = root->addChild(headingNode(OfflineHeading, true));
        for (Employee *e : people)
            if (shown(*e))
                (presence::isOffline(e->State) ? offline : online)->addChild(personNode(e));
    } else if (style == psGroups && store) {
        const QString groupKey = v.AppKey + u'\\' + v.LoginName + QStringLiteral("\\Group");
        const QString ownKey = groupKey + u'\\' + OwnGroup;
        // The whole view is one write of the settings file.
        SettingsBatch batch(*store);
        // Rewritten each time so that it holds the department as it is now.
        store->deleteKey(RegistryRoot::CurrentUser, ownKey);
        // Each person of Me's department becomes a value named by their ID and holding their login
        // name; with no meCopy the group stays empty.
        if (auto own = store->openKey(RegistryRoot::CurrentUser, ownKey)) {
            for (Employee *e : people)
                if (meCopy && e->BranchID == meCopy->BranchID)
                    own->writeString(QString::number(e->ID), e->LoginName);
        }
        QMultiHash<qint32, Employee *> byID;
        // QMultiHash::values() returns the latest insert first, so inserting in reverse gives each
        // ID's copies in directory order.
        for (auto it = people.rbegin(); it != people.rend(); ++it)
            byID.insert((*it)->ID, *it);
        if (auto groups = store->openKey(RegistryRoot::CurrentUser, groupKey)) {
            QStringList names = groups->subKeys();
            // The own department's group comes first; the other groups keep the order subKeys
            // gives.
            if (names.removeOne(OwnGroup))
                names.prepend(OwnGroup);
            for (const QString &name : names) {
                // Each group gets a heading, even when its key cannot be opened or has no readable
                // members.
                TreeNode *group = root->addChild(headingNode(name, true));
                auto members = store->openKey(RegistryRoot::CurrentUser, groupKey + u'\\' + name, false);
                if (!members)
                    continue;
                for (const QString &value : members->valueNames()) {
                    bool ok = false;
                    // Value names that are not whole numbers are skipped. An ID that matches no
                    // copied person adds nothing, and a repeated ID adds each of its copies.
                    const qint32 id = value.toInt(&ok);
                    if (!ok)
                        continue;
                    for (Employee *e : byID.values(id))
                        if (shown(*e))
                            group->addChild(personNode(e));
                }
            }
        }
    }
    // resetTo clears the heading pointers, so setHeadings must come after it; outside style 1 both
    // pointers are null.
    tree.resetTo(std::move(root));
    tree.setHeadings(online, offline);
}

} // namespace tavik
