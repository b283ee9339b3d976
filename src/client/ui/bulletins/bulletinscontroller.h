// Bulletins in the main window: the bulletin strip under the pages with its
// packets, pop-up menu and 60-second reminder, the bulletin windows (with
// the list of open ones that long texts find), the menu items "公告发送" and
// "公告查询", the query and its result windows.
#pragma once

#include "tfboard.h"

#include "workitems/itemservices.h"
#include "workitems/resultwindow.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>

class QMenu;

namespace tavik {
class AlertSink;
class TreeModel;
namespace bulletins {
class BulletinList;
}
} // namespace tavik

namespace tavik::ui {

class ContactTreeView;
struct ShellContext;

class BulletinsController : public QObject
{
    Q_OBJECT
public:
    explicit BulletinsController(const ShellContext &ctx, QObject *parent = nullptr);
    ~BulletinsController() override;

    void setPicker(PickFn pick) { m_s.pick = std::move(pick); }
    // The clock of the reminder (tests give a virtual one).
    void setClock(std::function<QDateTime()> now) { m_now = std::move(now); }

    // "公告发送" / "公告发布": a new bulletin, modal unless modal is false (tests).
    TFBoard *openNew(bool modal = true);
    void openQuery();
    void requestBulletin(qint32 id);
    // One tick of tBoard.
    void tBoardTimer();

    TreeModel *strip() const { return m_model; } // stBoard
    ContactTreeView *stripView() const { return m_view; }
    QTimer &reminderTimer() { return m_timer; }
    QMenu *popupMenu() const { return m_popup; }
    QList<TFBoard *> openWindows() const;

Q_SIGNALS:
    void windowOpened(tavik::ui::TFBoard *w);
    void resultOpened(tavik::ui::ResultWindow *w);

private:
    void registerWindow(TFBoard *w);
    void openExisting(const TCBBoardMSG &r);
    void openResults();
    void routeText(const QString &text, qint32 pid, qint32 seq);

    ItemServices m_s;
    AlertSink &m_alert;
    QWidget *m_owner;
    TreeModel *m_model;
    ContactTreeView *m_view;
    std::unique_ptr<bulletins::BulletinList> m_list;
    QTimer m_timer;
    std::function<QDateTime()> m_now;
    QList<QPointer<TFBoard>> m_windows;
    QList<QPointer<ResultWindow>> m_results;
    QMenu *m_popup = nullptr;
};

} // namespace tavik::ui
