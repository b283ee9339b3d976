// The work diary in the main window: the tree "工作日记" and its packets, the
// diary windows, the menu items "工作日记录入" and "工作日记查询", the query
// and its result windows.
#pragma once

#include "tfwork.h"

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

class DiaryController : public QObject
{
    Q_OBJECT
public:
    explicit DiaryController(const ShellContext &ctx, QObject *parent = nullptr);
    ~DiaryController() override;

    // "工作日记录入": a new entry, modal unless modal is false (tests).
    TFWork *openNew(bool modal = true);
    void openQuery();
    void requestEntry(qint32 workid);
    QMenu *popupMenu() const { return m_popup; }

Q_SIGNALS:
    void windowOpened(tavik::ui::TFWork *w);
    void resultOpened(tavik::ui::ResultWindow *w);

private:
    void openExisting(const TCBWork &r);
    void openResults();

    ItemServices m_s;
    TreeModel &m_tree;
    ContactTreeView &m_view;
    QWidget *m_owner;
    QList<QPointer<QWidget>> m_windows;
    QMenu *m_popup = nullptr;
};

} // namespace tavik::ui
