/*
 * Rules for the work diary, with no state of their own. They map stored visibility values to the
 * four radio texts and back, decide whether an own entry is locked, and keep the flat diary tree
 * with at most one node added per Workid. They also turn query forms and results into records and
 * rows. kTexts is indexed by button position 0 to 3, while the stored values are 0, 1, 2 and 4, so
 * visibilityText and visibilityOf translate between the two.
 */
#include "diaryrules.h"

#include "directory/texts.h"
#include "directory/trees/treemodel.h"
#include "protocol/daynumber.h"
#include "protocol/gbk.h"

#include <algorithm>

namespace tavik::diary {

namespace {

// Button order; index 3 holds the text of vSuperior, whose value is 4.
const QString kTexts[] = {QStringLiteral("公开"), QStringLiteral("个人"), QStringLiteral("本部门"),
                          QStringLiteral("上级")};

} // namespace

Visibility visibilityShown(qint32 typeId)
{
    switch (typeId) {
    case vPersonal:
        return vPersonal;
    case vDepartment:
        return vDepartment;
    case vSuperiorOld:
    case vSuperior:
        return vSuperior;
    default:
        return vPublic;
    }
}

QString visibilityText(qint32 typeId)
{
    const Visibility v = visibilityShown(typeId);
    // vSuperior is 4, past the end of kTexts, so it maps to index 3; the other shown values equal
    // their index.
    return kTexts[v == vSuperior ? 3 : int(v)];
}

qint32 visibilityOf(const QString &text)
{
    const qint32 values[] = {vPublic, vPersonal, vDepartment, vSuperior};
    for (int i = 0; i < 4; ++i)
        if (kTexts[i] == text)
            return values[i];
    // Reaching here means the text matched no button; values[] makes "上级" write 4, never the old
    // 3.
    return -1;
}

bool workLocked(const TCBWork &r, QDate today)
{
    const double day = daynumber::fromDate(today);
    // Day numbers differ by whole days. An entry dated day 100 and created on day 101 is still
    // open on day 103 (3 is not more than 3) and locked on day 104 (4 > 3 and 3 > 1).
    return day - r.WorkDate > 3 && day - r.CreateDate > 1;
}

QString workNodeText(const TCBWorkSub &r)
{
    const QDate d = daynumber::toDate(r.WorkDate);
    return r.Title.trimmed() + QLatin1Char(' ') + daynumber::formatD(r.WorkDate) + QLatin1Char(' ') +
           ToCnWeek(d);
}

void addWork(TreeModel &tree, const TCBWorkSub &r)
{
    // Workid 0 is ignored. An existing node for the id is removed first, so a resent entry
    // replaces it and moves to the end.
    if (r.Workid == 0 || !tree.root())
        return;
    if (TreeNode *old = tree.firstItemNode(r.Workid))
        tree.removeNode(old);
    auto n = std::make_unique<TreeNode>();
    n->kind = nkPlain;
    n->image = 0;
    n->text = workNodeText(r);
    n->itemId = r.Workid;
    n->item = QVariant::fromValue(r);
    tree.insertNode(tree.root(), -1, std::move(n));
}

bool removeWork(TreeModel &tree, qint32 workid)
{
    TreeNode *n = workid ? tree.firstItemNode(workid) : nullptr;
    if (!n)
        return false;
    tree.removeNode(n);
    return true;
}

TCBWork workQueryRecord(const WorkQuery &q)
{
    TCBWork r;
    r.WorkDate = -1;
    if (q.dateRange) {
        r.WorkDate = daynumber::fromDate(q.from);
        // In a query the end of the range travels in CreateDate, as the last second of the to day.
        r.CreateDate = daynumber::fromDateTime(QDateTime(q.to, QTime(23, 59, 59)));
    }
    r.Title = q.Title;
    const QByteArray content = gbk::encode(q.Content);
    // Content is cut to at most 1000 GBK bytes, while Length keeps the full encoded size, so
    // Length can be larger than the bytes in Content.
    r.Content = gbk::encode(q.Content, 1000);
    r.Length = int(content.size());
    r.Remark = q.Remark;
    r.UserName = q.UserName;
    return r;
}

QStringList workColumns()
{
    return {QStringLiteral("日期"), QStringLiteral("姓名"), QStringLiteral("标题"), QStringLiteral("内容"),
            QStringLiteral("说明")};
}

QStringList workRow(const TCBWork &r)
{
    // Length is clamped to 0 through the size of Content before cutting, so a negative or
    // oversized Length never reads past the bytes held.
    const QString content = gbk::decode(r.Content.left(qBound(0, r.Length, int(r.Content.size()))));
    return {daynumber::formatD(r.WorkDate), r.UserName, r.Title, content, r.Remark};
}

void sortByDate(QList<TCBWork> &rows)
{
    std::stable_sort(rows.begin(), rows.end(),
                     [](const TCBWork &a, const TCBWork &b) { return a.WorkDate < b.WorkDate; });
}

} // namespace tavik::diary
