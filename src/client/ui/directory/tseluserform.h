// The recipient picker ("选择用户"): the organisation with a check box on
// every node, in three views, over private copies of the directory. The
// caller sets typeid and Roleid, shows it modally and reads the ticks.
#pragma once

#include "directory/trees/treemodel.h"

#include <QDialog>

class QPushButton;

namespace tavik {
class Directory;
class SettingsStore;
struct Varnix;
} // namespace tavik

namespace tavik::ui {

class ContactTreeView;

class TSelUserForm : public QDialog
{
    Q_OBJECT
public:
    TSelUserForm(const Directory &dir, const Varnix &v, SettingsStore *store, QWidget *parent = nullptr);
    ~TSelUserForm() override;

    // 3: departments only. Anything else: people.
    int typeid_ = 0;
    // The visibility role used instead of the user's level (3 everything).
    int Roleid = 3;

    // The open picker, or null.
    static TSelUserForm *current();

    struct Pick
    {
        qint32 id = 0;
        QString name; // GetUserName of the node text
    };
    // Ticked people (image 6 to 13) or, in departments-only mode, ticked
    // departments, in tree order. A person listed in two groups counts once.
    QList<Pick> picks() const;

    // Builds a view: 0 "树形", 1 "在线/离线", 2 "本部门"; unticks everything.
    void showView(int style);
    int view() const { return m_style; }

    // Presence and name notices while open: the copies and nodes follow.
    void personStateChanged(qint32 id, const QString &state);
    void personNameChanged(qint32 id, const QString &name);

    TreeModel *model() const { return m_model; }
    ContactTreeView *tree() const { return m_tree; }
    QPushButton *treeButton() const { return m_btTree; }
    QPushButton *onlineButton() const { return m_btOnline; }
    QPushButton *groupButton() const { return m_btGroup; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    const Directory &m_dir;
    const Varnix &m_v;
    SettingsStore *m_store;
    TreeModel *m_model;
    ContactTreeView *m_tree;
    QPushButton *m_btTree;
    QPushButton *m_btOnline;
    QPushButton *m_btGroup;
    int m_style = -1;
};

} // namespace tavik::ui
