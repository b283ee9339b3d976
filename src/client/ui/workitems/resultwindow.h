// The result window of a query (reports, diary entries, bulletins): a
// read-only table with whole-row selection under a button "导入Excel". The
// window keeps its own copy of the rows, so a later query does not change
// it. A double click on a row asks for that row's item.
#pragma once

#include "export/exportdata.h"

#include <QAbstractTableModel>
#include <QWidget>

class QPushButton;
class QTableView;

namespace tavik::ui {

class Exporter;

class ResultRows : public QAbstractTableModel
{
    Q_OBJECT
public:
    ResultRows(QStringList columns, QList<QStringList> rows, QList<qint32> ids, QObject *parent = nullptr);
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;

    const QStringList &columns() const { return m_columns; }
    const QList<QStringList> &rows() const { return m_rows; }
    qint32 idAt(int row) const { return row >= 0 && row < m_ids.size() ? m_ids[row] : 0; }

private:
    QStringList m_columns;
    QList<QStringList> m_rows;
    QList<qint32> m_ids;
};

class ResultWindow : public QWidget
{
    Q_OBJECT
public:
    struct Contents
    {
        QString caption;
        QString exportTitle;
        QStringList columns;
        QList<QStringList> rows;
        QList<qint32> ids; // one per row
    };
    ResultWindow(Contents contents, Exporter &exporter, QWidget *parent = nullptr);

    QTableView *table() const { return m_table; }
    ResultRows *rows() const { return m_rows; }
    QPushButton *exportButton() const { return m_export; }
    // The list as the export receives it.
    ExportList exportList() const;
    // What a double click does: the selected row's id (0 for none).
    qint32 selectedId() const;

Q_SIGNALS:
    void openRequested(qint32 id);

private:
    Exporter &m_exporter;
    QString m_exportTitle;
    ResultRows *m_rows;
    QTableView *m_table;
    QPushButton *m_export;
};

} // namespace tavik::ui
