// The result lists of plan queries and statistics: their columns, the cells
// of each row, and a table model that keeps the rows in arrival order until
// a header is clicked, then sorts them as the result window says.
#pragma once

#include "protocol/protocol.h"

#include <QAbstractTableModel>
#include <QList>
#include <QStringList>

namespace tavik::plans {

// "任务查询": one row per plan; a cell that is null is no cell ("质量" of an
// ungraded plan). now decides the empty "完成时间".
QStringList planPrintColumns();
QStringList planPrintRow(const TCBPlan &p, double now);
// "计划状态统计" and "工作质量统计".
QStringList statusColumns();
QStringList statusRow(const TCBStatus &s);
QStringList qualityColumns();
QStringList qualityRow(const TCBQuality &q);

class ResultTable : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit ResultTable(QObject *parent = nullptr);

    void setRows(const QStringList &columns, QList<QStringList> rows, QList<qint32> ids = {});
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // A click on a header: flips the direction (the first click sorts
    // ascending) and sorts every row by that column's text, Latin letters
    // without regard to case, everything else by its GBK bytes.
    void headerClicked(int column);
    int ColumnToSort = 0;
    bool isascsort = false;

    // The plan id kept with a row (0 when none).
    qint32 idOf(int row) const;
    const QStringList &columns() const { return m_columns; }
    const QList<QStringList> &rows() const { return m_rows; }

private:
    QStringList m_columns;
    QList<QStringList> m_rows;
    QList<qint32> m_ids;
};

} // namespace tavik::plans
