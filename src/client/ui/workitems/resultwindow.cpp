/*
 * Shows a query's rows in a read-only table model and window. ResultRows owns the columns, rows
 * and ids passed in when it is built. The window gives the model to its table, sends the model's
 * data to the Exporter when the export button is clicked, and turns a double click into
 * openRequested with the selected row's id. A row shorter than the column list shows empty cells,
 * and a row without an id gives 0, which opens nothing.
 */
#include "resultwindow.h"

#include "accessibility/keys.h"
#include "export/exporter.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace tavik::ui {

ResultRows::ResultRows(QStringList columns, QList<QStringList> rows, QList<qint32> ids, QObject *parent)
    : QAbstractTableModel(parent), m_columns(std::move(columns)), m_rows(std::move(rows)),
      m_ids(std::move(ids))
{}

int ResultRows::rowCount(const QModelIndex &parent) const
{
    // The table is flat: only the invisible root has children, so a valid parent gets 0.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ResultRows::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant ResultRows::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid())
        return {};
    const QStringList &row = m_rows.at(index.row());
    // A short row yields empty strings instead of reading past its end.
    return index.column() < row.size() ? row.at(index.column()) : QString();
}

QVariant ResultRows::headerData(int section, Qt::Orientation o, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (o == Qt::Horizontal)
        return section >= 0 && section < m_columns.size() ? m_columns.at(section) : QVariant();
    // Vertical headers number rows from 1, for example the first row shows 1.
    return section + 1;
}

ResultWindow::ResultWindow(Contents c, Exporter &exporter, QWidget *parent)
    : QWidget(parent, Qt::Window), m_exporter(exporter), m_exportTitle(c.exportTitle),
      m_rows(new ResultRows(c.columns, std::move(c.rows), std::move(c.ids), this)),
      m_table(new QTableView(this)), m_export(new QPushButton(QStringLiteral("导入Excel"), this))
{
    closeOnEscape(this);
    setWindowTitle(c.caption);
    setAccessibleName(c.caption);
    m_export->setAccessibleName(m_export->text());
    m_table->setAccessibleName(c.caption);
    m_table->setModel(m_rows);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // With single whole-row selection, selectedId can take the first selected row as the only one.
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    top->addWidget(m_export);
    top->addStretch();
    layout->addLayout(top);
    layout->addWidget(m_table);
    resize(720, 420);

    connect(m_export, &QPushButton::clicked, this,
            [this] { m_exporter.CopyDbDataToExcel(this, exportList()); });
    // An id of 0, from no selection or from a row past the id list, emits nothing.
    connect(m_table, &QAbstractItemView::doubleClicked, this, [this] {
        if (const qint32 id = selectedId())
            Q_EMIT openRequested(id);
    });
}

ExportList ResultWindow::exportList() const
{
    return {m_exportTitle, m_rows->columns(), m_rows->rows()};
}

qint32 ResultWindow::selectedId() const
{
    const QModelIndexList sel = m_table->selectionModel()->selectedRows();
    // Gives 0 when nothing is selected; idAt also gives 0 for a row outside the id list.
    return sel.isEmpty() ? 0 : m_rows->idAt(sel.first().row());
}

} // namespace tavik::ui
