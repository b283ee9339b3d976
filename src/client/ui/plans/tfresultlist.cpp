/*
 * Shows a plans::ResultTable in a separate window as a read-only list where one whole row can be
 * selected at a time, with one export button above it. The Kind given at construction is used as
 * an index into the name, caption and export-title arrays, so it must be PlanPrint, PlanStatus or
 * PlanQuality. Only PlanPrint gets clickable headers, which are passed to the table, and a double
 * click that emits planRequested with the row's id. PlanStatus only gets a wider default column.
 * The export button hands exportList() to the exporter.
 */
#include "tfresultlist.h"

#include "accessibility/keys.h"
#include "export/exporter.h"
#include "plans/results.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace tavik::ui {

TFResultList::TFResultList(Kind kind, Exporter &exporter, QWidget *parent)
    : QWidget(parent, Qt::Window), m_kind(kind), m_exporter(exporter), m_table(new plans::ResultTable(this))
{
    closeOnEscape(this);
    // The window deletes itself when closed, so a pointer kept by a caller becomes dangling after
    // the close.
    setAttribute(Qt::WA_DeleteOnClose);
    // These arrays are indexed by kind, so their order must follow the enum order PlanPrint,
    // PlanStatus, PlanQuality.
    static const char *names[] = {"TFPlanPrint", "TFPlanStatus", "TFPlanQuality"};
    static const QString captions[] = {QStringLiteral("任务查询"), QStringLiteral("计划状态统计"),
                                       QStringLiteral("工作质量统计")};
    setObjectName(QLatin1String(names[kind]));
    setWindowTitle(captions[kind]);
    auto *layout = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    m_export = new QPushButton(QStringLiteral("导入Excel"), this);
    m_export->setAccessibleName(m_export->text());
    bar->addWidget(m_export);
    bar->addStretch(1);
    layout->addLayout(bar);
    m_list = new QTreeView(this);
    m_list->setAccessibleName(captions[kind]);
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setModel(m_table);
    layout->addWidget(m_list, 1);
    if (kind == PlanStatus)
        m_list->header()->setDefaultSectionSize(100);
    if (kind == PlanPrint) {
        m_list->header()->setSectionsClickable(true);
        connect(m_list->header(), &QHeaderView::sectionClicked, this, [this](int column) {
            // The selection is cleared before the table handles the header click, so no highlight
            // is left on whatever record then sits in that row.
            m_list->clearSelection();
            m_table->headerClicked(column);
        });
        connect(m_list, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &i) {
            // A double click on empty space gives an invalid index and emits nothing; a row number
            // maps to a record id through idOf.
            if (i.isValid())
                Q_EMIT planRequested(m_table->idOf(i.row()));
        });
    }
    connect(m_export, &QPushButton::clicked, this,
            [this] { m_exporter.CopyDbDataToExcel(this, exportList()); });
    resize(900, 500);
}

ExportList TFResultList::exportList() const
{
    static const QString titles[] = {QStringLiteral("工作报表"), QStringLiteral("工作状态统计报表"),
                                     QStringLiteral("工作质量统计报表")};
    // Columns and rows are read from the table when the export runs, so the export holds the list
    // as it is at that moment.
    return {titles[m_kind], m_table->columns(), m_table->rows()};
}

} // namespace tavik::ui
