// The recipient picker, the details window and the tree view's hover hint, offscreen.
#include "../trees/treefixture.h"

#include "directory/contacttreeview.h"
#include "directory/tfuserdetail.h"
#include "directory/trees/listviewdata.h"
#include "directory/tseluserform.h"
#include "directory/varnix.h"
#include "settings/settingsstore.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtTest/qtestspontaneevent.h>

using namespace tavik;
using namespace tavik::ui;

namespace {

// Returns the first node whose name, as GetUserName extracts it from the node text, matches;
// nullptr when none does.
TreeNode *find(const TreeModel &m, const QString &name)
{
    for (TreeNode *n : m.allNodes())
        if (GetUserName(n->text) == name)
            return n;
    return nullptr;
}

// The ids of the picks, in the order picks() lists them.
QList<qint32> ids(const QList<TSelUserForm::Pick> &picks)
{
    QList<qint32> out;
    for (const auto &p : picks)
        out << p.id;
    return out;
}

} // namespace

// Each test gets a freshly filled directory with employee 22 as Me, a login name of "u22" and an
// empty settings store in a new temporary folder.
class TestPicker : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<Directory>();
        fixture::fill(*m_dir);
        // Me set before any form is built, so the forms see employee 22 as the user.
        m_dir->Me = m_dir->FindEmployeeByID(22);
        m_v.LoginName = QStringLiteral("u22");
        m_tmp = std::make_unique<QTemporaryDir>();
        m_store = std::make_unique<SettingsStore>(m_tmp->path());
    }

    // People mode lists everyone; ticking a department ticks its people, and picks() returns the
    // ticked people by id.
    void peopleModeReturnsTickedPeople()
    {
        TSelUserForm form(*m_dir, m_v, m_store.get());
        QCOMPARE(TSelUserForm::current(), &form);
        form.show();
        QCOMPARE(form.windowTitle(), QStringLiteral("选择用户"));
        QVERIFY(form.onlineButton()->isVisible());
        TreeModel *m = form.model();
        // A tick through the view's check box role propagates downwards.
        m->setData(m->indexOf(find(*m, QStringLiteral("研发部"))), Qt::Checked, Qt::CheckStateRole);
        m->setData(m->indexOf(find(*m, QStringLiteral("销售员"))), Qt::Checked, Qt::CheckStateRole);
        // Ticking 研发部 adds its employee 40 to the directly ticked 23.
        QCOMPARE(ids(form.picks()), (QList<qint32>{23, 40}));
        QCOMPARE(form.picks().first().name, QStringLiteral("销售员"));

        // Another view starts with nothing ticked.
        form.groupButton()->click();
        // Switching to the group view discards the ticks made in the previous view.
        QCOMPARE(form.view(), int(psGroups));
        QVERIFY(form.picks().isEmpty());
    }

    // Restoring the minimised picker keeps the ticks; showing it again
    // starts afresh.
    void restoringKeepsTicks()
    {
        TSelUserForm form(*m_dir, m_v, m_store.get());
        form.show();
        TreeModel *m = form.model();
        m->setData(m->indexOf(find(*m, QStringLiteral("销售员"))), Qt::Checked, Qt::CheckStateRole);
        // A spontaneous show event is what restoring a minimised window produces; sending it
        // straight to the form keeps the ticks, while the hide and show below start afresh.
        QShowEvent restored;
        QSpontaneKeyEvent::setSpontaneous(&restored);
        static_cast<QObject &>(form).event(&restored);
        QCOMPARE(ids(form.picks()), QList<qint32>{23});
        form.hide();
        form.show();
        QVERIFY(form.picks().isEmpty());
    }

    void departmentsOnly()
    {
        TSelUserForm form(*m_dir, m_v, m_store.get());
        // Set before show, so the form builds its departments-only tree and hides the mode
        // buttons.
        form.typeid_ = 3;
        form.show();
        QVERIFY(!form.onlineButton()->isVisible());
        QVERIFY(!form.groupButton()->isVisible());
        TreeModel *m = form.model();
        QCOMPARE(fixture::dump(*m), QStringLiteral("总部[销售部[华东],研发部] 外包"));
        m->setData(m->indexOf(find(*m, QStringLiteral("总部"))), Qt::Checked, Qt::CheckStateRole);
        // In this mode the department itself is picked, by its id 1.
        QCOMPARE(ids(form.picks()), QList<qint32>{1}); // its children stay as they were
    }

    void presenceWhileOpen()
    {
        // Employee 40 starts offline, so the online view files it under the offline node.
        m_dir->FindEmployeeByID(40)->State = QStringLiteral("断开");
        TSelUserForm form(*m_dir, m_v, m_store.get());
        form.show();
        form.onlineButton()->click();
        TreeModel *m = form.model();
        QCOMPARE(find(*m, QStringLiteral("程序员"))->parent, m->offlineNode());
        // State and name changes move and rename the node in the form's tree only.
        form.personStateChanged(40, QStringLiteral("联机"));
        QCOMPARE(find(*m, QStringLiteral("程序员"))->parent, m->onlineNode());
        form.personNameChanged(40, QStringLiteral("架构师"));
        QVERIFY(find(*m, QStringLiteral("架构师")));
        // The directory itself is untouched.
        QCOMPARE(m_dir->FindEmployeeByID(40)->State, QStringLiteral("断开"));
    }

    void personInTwoGroupsCountsOnce()
    {
        // Puts person 23 into a stored group named 常用 under this user's key, so the group view
        // lists 23 under both its department and the group.
        auto g = m_store->openKey(RegistryRoot::CurrentUser,
                                  QStringLiteral("\\Software\\tavik\\u22\\Group\\常用"));
        g->writeString(QStringLiteral("23"), QStringLiteral("u23"));
        TSelUserForm form(*m_dir, m_v, m_store.get());
        form.show();
        form.groupButton()->click();
        TreeModel *m = form.model();
        QCOMPARE(fixture::dump(*m), QStringLiteral("本部门[销售经理,销售主管,组长,销售员] 常用[销售员]"));
        // Both nodes of person 23 ticked, yet picks() lists the id once.
        for (TreeNode *n : m->personNodes(23))
            m->tick(n, true);
        QCOMPARE(ids(form.picks()), QList<qint32>{23});
    }

    void closedPickerIsNotCurrent()
    {
        {
            TSelUserForm form(*m_dir, m_v, m_store.get());
        }
        QCOMPARE(TSelUserForm::current(), nullptr);
    }

    void userDetail()
    {
        // Both addresses are set so that the two IP rows have values to compare.
        Employee *e = m_dir->FindEmployeeByID(20);
        e->LocalIP = QStringLiteral("127.0.0.5");
        e->IP = QStringLiteral("127.0.0.6");
        TFUserDetail d(*e, *m_dir);
        QCOMPARE(d.windowTitle(), QStringLiteral("用户资料"));
        QCOMPARE(d.valueOf(QStringLiteral("用户代号:")), QStringLiteral("u20"));
        QCOMPARE(d.valueOf(QStringLiteral("用户名称:")), QStringLiteral("销售经理"));
        QCOMPARE(d.valueOf(QStringLiteral("部门名称:")), QStringLiteral("销售部"));
        QCOMPARE(d.valueOf(QStringLiteral("职务权限:")), QStringLiteral("L2"));
        QCOMPARE(d.valueOf(QStringLiteral("本地IP:")), QStringLiteral("127.0.0.5"));
        QCOMPARE(d.valueOf(QStringLiteral("外部IP:")), QStringLiteral("127.0.0.6"));
        // Names come from other users: every value is shown as written, never as markup.
        int values = 0;
        for (const QLabel *l : d.findChildren<QLabel *>()) {
            if (l->buddy())
                continue; // a caption of the form
            QCOMPARE(l->textFormat(), Qt::PlainText);
            ++values;
        }
        QCOMPARE(values, 6);
        // The department name is empty for this employee.
        TFUserDetail lost(*m_dir->FindEmployeeByID(60), *m_dir);
        QCOMPARE(lost.valueOf(QStringLiteral("部门名称:")), QString());
    }

    // A hint is sent once per person the mouse enters; moving inside the same row sends none, a
    // department row sends none, and coming back to the person sends it again.
    void hoverHintOncePerPerson()
    {
        // Employee 10 as Me, with the first top-level branch expanded so the row of person 10 is
        // visible.
        m_dir->Me = m_dir->FindEmployeeByID(10);
        TreeModel model;
        GetListViewData(model, tsDepartments, *m_dir, m_v);
        model.setExpanded(model.index(0, 0), true);
        ContactTreeView view;
        view.setTreeModel(&model);
        view.resize(300, 400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QSignalSpy hints(&view, &ContactTreeView::hintShown);
        auto moveTo = [&](const QModelIndex &i, int dx) {
            const QPoint p = view.visualRect(i).center() + QPoint(dx, 0);
            // Sent straight to the viewport, so the hover logic runs synchronously and the spy
            // counts at once.
            QMouseEvent e(QEvent::MouseMove, p, view.viewport()->mapToGlobal(p), Qt::NoButton, Qt::NoButton,
                          Qt::NoModifier);
            QCoreApplication::sendEvent(view.viewport(), &e);
        };
        const QModelIndex boss = model.indexOf(model.personNodes(10).first());
        moveTo(boss, 0);
        // Two pixels to the side is still the same row, so the count stays 1.
        moveTo(boss, 2);
        QCOMPARE(hints.count(), 1);
        // The hint text for person 10 is the node text, a newline and the level.
        QCOMPARE(hints.first().first().toString(), QStringLiteral("总经理(L3)\nL3"));
        moveTo(model.index(0, 0), 0); // a department: no hint
        QCOMPARE(hints.count(), 1);
        moveTo(boss, 0);
        QCOMPARE(hints.count(), 2);
    }

private:
    std::unique_ptr<Directory> m_dir;
    Varnix m_v;
    std::unique_ptr<QTemporaryDir> m_tmp;
    std::unique_ptr<SettingsStore> m_store;
};

QTEST_MAIN(TestPicker)
#include "tst_picker.moc"
