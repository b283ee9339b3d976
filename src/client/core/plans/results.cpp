/*
 * Turns plan, status and quality query results into column headers and string rows, and holds them
 * in ResultTable, a flat read-only table model. setRows replaces everything at once under a model
 * reset, with an optional id per row in a parallel list that idOf reads. headerClicked reorders
 * rows and ids together by the text of one column, flipping direction on each click, and reports
 * the change as a layout change.
 */
#include "results.h"

#include "plantexts.h"
#include "protocol/daynumber.h"
#include "protocol/gbk.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace tavik::plans {

QStringList planPrintColumns()
{
    return {QStringLiteral("开始时间"), QStringLiteral("部门"),   QStringLiteral("对像"),
            QStringLiteral("标题"),     QStringLiteral("优先级"), QStringLiteral("计划"),
            QStringLiteral("执行"),     QStringLiteral("检查"),   QStringLiteral("处理"),
            QStringLiteral("领导点评"), QStringLiteral("状态"),   QStringLiteral("计划时间"),
            QStringLiteral("限办时间"), QStringLiteral("小时数"), QStringLiteral("完成时间"),
            QStringLiteral("发布者"),   QStringLiteral("进度"),   QStringLiteral("分数"),
            QStringLiteral("质量")};
}

QStringList planPrintRow(const TCBPlan &p, double now)
{
    QString prio = priorityNames().at(0);
    // Priorities other than 1 or 2 print as the first name.
    if (p.priority == 1 || p.priority == 2)
        prio = priorityNames().at(p.priority);
    QString state;
    switch (p.Status) {
    case 2:
        state = QStringLiteral("已办理");
        break;
    case 1:
        state = QStringLiteral("正在处理");
        break;
    case 3:
        state = QStringLiteral("暂停");
        break;
    default:
        state = QStringLiteral("未处理");
    }
    // An EndDate at least 10000 days before now prints as an empty cell, so an unset 0 read
    // against a now of 45000 leaves the cell blank.
    const QString end = p.EndDate <= now - 10000 ? QString() : daynumber::formatDT(p.EndDate);
    const QString grade =
        p.Quality >= 0 && p.Quality <= 6 ? qualityNames().at(p.Quality) : QString(); // null: no cell
    return {daynumber::formatD(p.BeginDate),
            p.DeptName,
            p.ToName,
            p.Title,
            prio,
            p.PlanText,
            p.DoText,
            p.CheckText,
            p.ActionText,
            p.ReText,
            state,
            daynumber::formatDT(p.PlanDate),
            QString::number(p.TheDay),
            QString::number(p.DayHours),
            end,
            p.FromName,
            QString::number(p.Process),
            QString::number(p.Inte),
            grade};
}

QStringList statusColumns()
{
    return {QStringLiteral("部门"),       QStringLiteral("姓名"),         QStringLiteral("未处理件数"),
            QStringLiteral("正处理件数"), QStringLiteral("已办理件数"),   QStringLiteral("暂停件数"),
            QStringLiteral("合计件数"),   QStringLiteral("逾期完成件数"), QStringLiteral("逾期未完成件数")};
}

QStringList statusRow(const TCBStatus &s)
{
    QStringList row{s.DeptName, s.toName};
    // The seven counts follow the two name cells in the same order as statusColumns.
    for (qint32 n : {s.nodo, s.doing, s.done, s.stop, s.allCount, s.OverCount, s.OverWaitCount})
        row << QString::number(n);
    return row;
}

QStringList qualityColumns()
{
    QStringList c{QStringLiteral("部门"), QStringLiteral("姓名")};
    c << qualityNames();
    c << QStringLiteral("总件数") << QStringLiteral("总分数");
    return c;
}

QStringList qualityRow(const TCBQuality &q)
{
    QStringList row{q.DeptName, q.toName};
    // Quality grades 0 to 6 and then the count and score totals, matching qualityColumns after the
    // quality names.
    for (qint32 n : {q.Quality0, q.Quality1, q.Quality2, q.Quality3, q.Quality4, q.Quality5, q.Quality6,
                     q.allCount, q.allInte})
        row << QString::number(n);
    return row;
}

ResultTable::ResultTable(QObject *parent) : QAbstractTableModel(parent) {}

void ResultTable::setRows(const QStringList &columns, QList<QStringList> rows, QList<qint32> ids)
{
    beginResetModel();
    m_columns = columns;
    m_rows = std::move(rows);
    m_ids = std::move(ids);
    endResetModel();
}

int ResultTable::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ResultTable::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant ResultTable::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= m_rows.size())
        return {};
    const QStringList &row = m_rows.at(index.row());
    // A row shorter than the column count leaves its remaining cells empty.
    return index.column() < row.size() ? QVariant(row.at(index.column())) : QVariant();
}

QVariant ResultTable::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 ||
        section >= m_columns.size())
        return {};
    return m_columns.at(section);
}

qint32 ResultTable::idOf(int row) const
{
    // A negative row, or one past the end of the ids list, gives 0.
    return row >= 0 && row < m_ids.size() ? m_ids.at(row) : 0;
}

void ResultTable::headerClicked(int column)
{
    // The direction flips on every click, whichever column is clicked, so a new column sorts
    // opposite to the previous sort.
    isascsort = !isascsort;
    ColumnToSort = column;
    // The keys once per row: GBK bytes, Latin capitals folded to small ones.
    QList<QByteArray> keys;
    keys.reserve(m_rows.size());
    for (const QStringList &row : std::as_const(m_rows)) {
        // A row lacking the column sorts with an empty key, which comes first when ascending.
        QByteArray k = column < row.size() ? gbk::encode(row.at(column)) : QByteArray();
        for (char &c : k)
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
        keys << k;
    }
    QList<int> order(m_rows.size());
    std::iota(order.begin(), order.end(), 0);
    const bool asc = isascsort;
    // memcmp compares the common prefix as unsigned bytes, so GBK's high bytes sort after ASCII,
    // and the shorter key then goes first: "ab" before "abc". stable_sort keeps rows with equal
    // keys in their current order.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const int c = std::memcmp(keys[a].constData(), keys[b].constData(),
                                  size_t(qMin(keys[a].size(), keys[b].size())));
        const bool less = c < 0 || (c == 0 && keys[a].size() < keys[b].size());
        const bool greater = c > 0 || (c == 0 && keys[a].size() > keys[b].size());
        return asc ? less : greater;
    });
    // The views are told before the lists are swapped and again afterwards, so persistent indexes
    // are not left pointing at old rows.
    Q_EMIT layoutAboutToBeChanged();
    QList<QStringList> rows;
    QList<qint32> ids;
    rows.reserve(order.size());
    for (int i : order) {
        rows << m_rows.at(i);
        if (i < m_ids.size())
            ids << m_ids.at(i);
    }
    m_rows = std::move(rows);
    m_ids = std::move(ids);
    Q_EMIT layoutChanged();
}

} // namespace tavik::plans
