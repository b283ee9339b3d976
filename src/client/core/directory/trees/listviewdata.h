// Building the contact and work trees from the directory: the main window's
// trees (GetListViewData) and the recipient picker's views
// (GetListViewSelData). Both are near-linear in the size of the directory:
// departments are found through an id index, never by a scan per person.
#pragma once

#include "treemodel.h"

#include <QSet>

#include <optional>

namespace tavik {

class Directory;
class SettingsStore;
struct Varnix;

// Styles of GetListViewData.
enum TreeStyle : int { tsDepartments = 0, tsMyWork = 3, tsMySentWork = 4 };
// Styles of GetListViewSelData ("树形", "在线/离线", "本部门").
enum PickerStyle : int { psTree = 0, psOnline = 1, psGroups = 2 };

inline const QString WaitHeading = QStringLiteral("待办工作");
inline const QString OverHeading = QStringLiteral("已办工作");
inline const QString OnlineHeading = QStringLiteral("联机");
inline const QString OfflineHeading = QStringLiteral("没有联机");
inline const QString OwnGroup = QStringLiteral("本部门");

// The departments a level may see: nothing (no limit) for level 3; Me's
// department and every one below it for 2; Me's department alone otherwise.
// Empty when there is no Me and the level is not 3.
std::optional<QSet<qint32>> allowedBranchs(const Directory &dir, int level);

// The IsLevel rule: a level-2 user does not see the level 2 and 3 people of
// their own department, a level-1 user none above level 0 there; Me is
// always seen.
bool hiddenByIsLevel(const Employee &person, const Employee *me, bool IsLevel);

struct WorkHeadings
{
    TreeNode *wait = nullptr; // "待办工作"
    TreeNode *over = nullptr; // "已办工作"
};

// Empties tree and builds it: style 0 the departments and people allowed at
// Me's level, nested by ParentID (people first, then the sub-departments);
// styles 3 and 4 the two work headings, returned for the plan lists.
WorkHeadings GetListViewData(TreeModel &tree, int style, const Directory &dir, const Varnix &v);

// The picker's views over private copies of the records (owned by tree).
// Roleid replaces Me's level; typeID (the picker's typeid) 3 lists departments only. Style 2 writes
// the own department's group under AppKey\LoginName\Group\本部门 in store and
// shows every group found there.
void GetListViewSelData(TreeModel &tree, int style, int Roleid, int typeID, const Directory &dir,
                        const Varnix &v, SettingsStore *store);

} // namespace tavik
