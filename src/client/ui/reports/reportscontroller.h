// Work reports in the main window: the report tree "工作报告" and its
// packets, the report windows (with the list of open ones that long texts
// find), the menu items "工作报告录入" and "工作报告查询", the query and its
// result windows.
#pragma once

#include "tflog.h"

#include "workitems/itemservices.h"
#include "workitems/resultwindow.h"

#include <QList>
#include <QObject>
#include <QPointer>

class QAction;
class QMenu;

namespace tavik {
class TreeModel;
}

namespace tavik::ui {

class ContactTreeView;
struct ShellContext;

class ReportsController : public QObject
{
    Q_OBJECT
public:
    explicit ReportsController(const ShellContext &ctx, QObject *parent = nullptr);
    ~ReportsController() override;

    // Tests replace the real picker.
    void setPicker(PickFn pick) { m_s.pick = std::move(pick); }

    // "工作报告录入": a new report, modal unless modal is false (tests).
    TFLog *openNew(bool modal = true);
    // "工作报告查询": the query dialog, modal.
    void openQuery();
    // A double click on the tree or a result row: ask the server for the report.
    void requestReport(qint32 logid);

    // FormLogList: the open report windows in the order they opened.
    QList<TFLog *> openWindows() const;
    QList<ResultWindow *> resultWindows() const;
    QMenu *popupMenu() const { return m_popup; }

Q_SIGNALS:
    void windowOpened(tavik::ui::TFLog *w);
    void resultOpened(tavik::ui::ResultWindow *w);

private:
    void registerWindow(TFLog *w);
    void openExisting(const TCBLog &r);
    void openResults();
    void routeText(const QString &text, qint32 pid, qint32 seq);
    void treeDoubleClicked();

    ItemServices m_s;
    TreeModel &m_tree;
    ContactTreeView &m_view;
    QList<QPointer<TFLog>> m_windows;
    QList<QPointer<ResultWindow>> m_results;
    QMenu *m_popup = nullptr;
    QAction *m_popupEntry = nullptr;
    QAction *m_popupQuery = nullptr;
    QAction *m_popupMessage = nullptr;
};

} // namespace tavik::ui
