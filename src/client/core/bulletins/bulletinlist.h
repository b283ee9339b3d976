// The bulletins the server sent to the user, as the flat list behind the
// bulletin strip: one node per skBoardMSG in arrival order (a bulletin sent
// twice is listed twice), removed by skDelBoard, and the reminder that pops
// up each bulletin once its time of day has come.
#pragma once

#include "protocol/protocol.h"

#include <QTime>

#include <functional>

namespace tavik {
class TreeModel;
struct TreeNode;
} // namespace tavik

namespace tavik::bulletins {

// What a bulletin's node keeps besides its id: the reminder of the bulletin
// itself (never read back from the node text) and the alerted mark.
struct BoardNode
{
    double HintDate = 0;
    bool alerted = false;
};

class BulletinList
{
public:
    explicit BulletinList(TreeModel &tree) : m_tree(tree) {}

    void add(const TCBBoardSub &r);
    // The first node of the bulletin; false when there is none.
    bool remove(qint32 id);
    // One tick of the reminder at the time of day now: every node not yet
    // alerted whose reminder is due is announced (its node text) and marked.
    // Returns the number announced.
    int tick(QTime now, const std::function<void(const QString &text)> &announce);
    static bool alerted(const TreeNode &n);

private:
    TreeModel &m_tree;
};

} // namespace tavik::bulletins
