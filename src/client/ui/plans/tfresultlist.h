// The result windows of plan queries and statistics: "任务查询" (TFPlanPrint,
// sortable by header, double click opens the plan), "计划状态统计"
// (TFPlanStatus) and "工作质量统计" (TFPlanQuality), each with "导入Excel".
#pragma once

#include "export/exportdata.h"

#include <QWidget>

class QPushButton;
class QTreeView;

namespace tavik::plans {
class ResultTable;
}

namespace tavik::ui {

class Exporter;

class TFResultList : public QWidget
{
    Q_OBJECT
public:
    enum Kind { PlanPrint, PlanStatus, PlanQuality };

    TFResultList(Kind kind, Exporter &exporter, QWidget *parent = nullptr);

    plans::ResultTable *table() const { return m_table; }
    QTreeView *list() const { return m_list; }
    QPushButton *exportButton() const { return m_export; }
    ExportList exportList() const;
    Kind kind() const { return m_kind; }

Q_SIGNALS:
    // A row of "任务查询" was double-clicked.
    void planRequested(qint32 id);

private:
    Kind m_kind;
    Exporter &m_exporter;
    plans::ResultTable *m_table;
    QTreeView *m_list;
    QPushButton *m_export;
};

} // namespace tavik::ui
