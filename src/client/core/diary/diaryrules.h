// The rules of the work diary that need no window: the visibility values
// and their texts, the lock of old entries, the node text and the flat tree
// "工作日记", the query record and the rows of the result list.
#pragma once

#include "protocol/protocol.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

namespace tavik {
class TreeModel;
}

namespace tavik::diary {

// Visibility (TypeID) as the radio buttons write it. The server treats 3
// like 4 ("上级"), so a stored 3 shows as "上级" too.
enum Visibility : qint32 { vPublic = 0, vPersonal = 1, vDepartment = 2, vSuperiorOld = 3, vSuperior = 4 };

// The button that shows a stored value: 0 to 2 their own, 3 and 4 "上级",
// anything else "公开".
Visibility visibilityShown(qint32 typeId);
// "公开", "个人", "本部门", "上级" of a stored value (as visibilityShown).
QString visibilityText(qint32 typeId);
// The value a button writes; -1 for a text that is none of the four.
qint32 visibilityOf(const QString &text);

// An own entry is locked when today minus WorkDate is more than 3 days and
// today minus CreateDate more than 1 day.
bool workLocked(const TCBWork &r, QDate today);

// Title-trimmed " " WorkDate " " weekday ("星期五").
QString workNodeText(const TCBWorkSub &r);
// skWork: replaces the entry's node or adds one, at the end.
void addWork(TreeModel &tree, const TCBWorkSub &r);
// skDelWork: removes the entry's first node; false when there is none.
bool removeWork(TreeModel &tree, qint32 workid);

struct WorkQuery
{
    bool dateRange = false;
    QDate from;
    QDate to;
    QString Title, Content, Remark, UserName;
};
TCBWork workQueryRecord(const WorkQuery &q);

QStringList workColumns();
QStringList workRow(const TCBWork &r);
// Rows by date, earlier first; equal dates keep their arrival order.
void sortByDate(QList<TCBWork> &rows);

} // namespace tavik::diary
