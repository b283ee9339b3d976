// The report tree "工作报告": two roots, "提交上去的报告" (the user's own
// reports) and "提交上来的报告" (reports sent up to the user), and one node per
// report under them, found by its Logid.
#pragma once

#include "protocol/protocol.h"

namespace tavik {
class TreeModel;
struct TreeNode;
} // namespace tavik

namespace tavik::reports {

// The node kind of a report (the tree's state index 1) and its image.
inline constexpr int kReportNodeKind = 1;
inline constexpr int kReportImage = 0;

// The roots, when the tree has them (after a login).
TreeNode *myLogNode(const TreeModel &tree);
TreeNode *hisLogNode(const TreeModel &tree);

// skLog: replaces the report's node, or adds one, at the end of the root
// that fits its author. False when the tree has no roots.
bool addLog(TreeModel &tree, const TCBLogSub &r, qint32 meId);
// skDelLog: removes the first node of the report; false when there is none.
bool removeLog(TreeModel &tree, qint32 logid);

} // namespace tavik::reports
