// What screen readers get from our own accessibility interfaces, in-process:
// drop-down lists named by their labels, trees of rows with level, presence
// and expand actions (no header row), open pop-up menus among the
// application's windows, the "文件" button by Alt+F, hidden tabs gone, and
// locked password fields that nothing can fill.
#include "../trees/treefixture.h"

#include "accessibility/accessibility.h"
#include "accessibility/accessiblenames.h"
#include "accessibility/accessibletree.h"
#include "accessibility/clickablelabel.h"
#include "alert/tmsgform.h"
#include "directory/contacttreeview.h"
#include "directory/trees/listviewdata.h"
#include "directory/varnix.h"
#include "maintenance/taboutform.h"
#include "plans/tfresultlist.h"
#include "session/session.h"
#include "settings/messages.h"
#include "settings/settingsstore.h"
#include "settings/tchangenameandpasswordform.h"
#include "settings/tloginform.h"
#include "settings/tsystemsetform.h"
#include "shell/fmain.h"
#include "support/fakeservices.h"
#include "workitems/linklabel.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleEditableTextInterface>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <QToolButton>
#include <functional>

using namespace tavik;
using namespace tavik::ui;

namespace {

QString nameOf(QObject *o)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(o);
    return iface ? iface->text(QAccessible::Name) : QStringLiteral("<none>");
}

// Every named control below w, by its accessible name.
QStringList controlNames(QWidget *w)
{
    QStringList names;
    const auto widgets = w->findChildren<QWidget *>();
    for (QWidget *c : widgets) {
        if (qobject_cast<QLineEdit *>(c) && qobject_cast<QAbstractSpinBox *>(c->parentWidget()))
            continue; // the spin box's own edit: the spin box carries the name
        if (qobject_cast<QLineEdit *>(c) || qobject_cast<QComboBox *>(c) ||
            qobject_cast<QAbstractButton *>(c) || qobject_cast<QAbstractSpinBox *>(c))
            names << nameOf(c);
    }
    return names;
}

// What a screen reader would miss in a window, as the walk of the real
// client checks it: controls without a name, with padding spaces, or with a
// name another control of the window has.
QStringList missing(QWidget *window)
{
    static const QList<QAccessible::Role> controls = {
        QAccessible::PushButton, QAccessible::CheckBox,    QAccessible::RadioButton,
        QAccessible::ComboBox,   QAccessible::SpinBox,     QAccessible::EditableText,
        QAccessible::Link,       QAccessible::ProgressBar, QAccessible::PageTab,
        QAccessible::Tree,       QAccessible::Table,       QAccessible::List};
    QStringList problems;
    QStringList names;
    std::function<void(QAccessibleInterface *)> visit = [&](QAccessibleInterface *iface) {
        if (!iface || iface->state().invisible)
            return;
        const QString name = iface->text(QAccessible::Name);
        if (controls.contains(iface->role())) {
            if (name.trimmed().isEmpty())
                problems << QStringLiteral("unnamed role %1").arg(int(iface->role()));
            else if (name != name.trimmed())
                problems << QStringLiteral("'%1' has spaces").arg(name);
            else if (names.contains(name))
                problems << QStringLiteral("'%1' twice").arg(name);
            names << name;
        }
        if (iface->role() == QAccessible::ComboBox || iface->role() == QAccessible::Tree ||
            iface->role() == QAccessible::Table || iface->role() == QAccessible::List)
            return;
        for (int i = 0; i < iface->childCount(); ++i)
            visit(iface->child(i));
    };
    visit(QAccessible::queryAccessibleInterface(window));
    if (names.isEmpty())
        problems << QStringLiteral("no controls");
    return problems;
}

// The contact tree of the fixture's organisation as user 10 sees it, its
// view not yet shown.
struct ContactTree
{
    Directory dir;
    Varnix v;
    TreeModel model;
    ContactTreeView view;

    ContactTree()
    {
        fixture::fill(dir);
        dir.Me = dir.FindEmployeeByID(10);
        GetListViewData(model, 0, dir, v);
    }
    // Gives the view its model and shows it; false when it never showed.
    bool show()
    {
        view.setTreeModel(&model);
        view.resize(300, 600);
        view.show();
        return QTest::qWaitForWindowExposed(&view);
    }
};

} // namespace

class TestAccessibility : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        installAccessibility();
        QVERIFY(m_tmp.isValid());
    }

    // Combo and spin boxes are named by their labels, never by their value;
    // the rows of hot keys name each box with its row; no padding spaces;
    // every name in the dialog is unique.
    void settingsNames()
    {
        SettingsStore store(m_tmp.path());
        Varnix v;
        v.HostName = QStringLiteral("127.0.0.1");
        v.ServerPort = 3627;
        v.SetVisible = true;
        TSystemSetForm f(v, store, {});
        QCOMPARE(nameOf(f.cbPosition), QStringLiteral("窗口位置"));
        QCOMPARE(f.cbPosition->currentText(), QStringLiteral("左边"));
        QCOMPARE(QAccessible::queryAccessibleInterface(f.cbPosition)->text(QAccessible::Value),
                 QStringLiteral("左边"));
        QCOMPARE(nameOf(f.CBProxyCategory), QStringLiteral("代理类型"));
        QCOMPARE(nameOf(f.EMsgTime), QStringLiteral("提示框 时长"));
        QCOMPARE(nameOf(f.EDMsgSound), QStringLiteral("短信提示声音"));
        QCOMPARE(nameOf(f.EDAutoConnectInterval), QStringLiteral("自动连接时间"));
        QCOMPARE(nameOf(f.EDHostName), QStringLiteral("服务器"));
        QCOMPARE(nameOf(f.EDServerPort), QStringLiteral("端口"));
        QCOMPARE(nameOf(f.hkKey[0]), QStringLiteral("快捷弹出"));
        QCOMPARE(nameOf(f.hkCtrl[1]), QStringLiteral("激活 ctrl"));

        const QStringList names = controlNames(&f);
        QVERIFY(names.size() > 20);
        for (const QString &n : names) {
            QVERIFY2(!n.trimmed().isEmpty(), qPrintable(names.join(u'|')));
            QCOMPARE(n, n.trimmed());
            QVERIFY2(names.count(n) == 1, qPrintable(n));
        }
    }

    // The drop-down opens by the screen reader's action, and only while
    // enabled.
    void comboOpensByAction()
    {
        QWidget w;
        auto *box = new QComboBox(&w);
        box->addItems({QStringLiteral("甲"), QStringLiteral("乙")});
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QAccessibleActionInterface *a = QAccessible::queryAccessibleInterface(box)->actionInterface();
        QVERIFY(a);
        QVERIFY(a->actionNames().contains(QAccessibleActionInterface::showMenuAction()));
        box->setEnabled(false);
        a->doAction(QAccessibleActionInterface::showMenuAction());
        QVERIFY(!box->view()->isVisible());
        box->setEnabled(true);
        a->doAction(QAccessibleActionInterface::showMenuAction());
        QTRY_VERIFY(box->view()->isVisible());
        QVERIFY(QAccessible::queryAccessibleInterface(box)->state().expanded);
        box->hidePopup();
    }

    // The entries of the list are named by their text, the one shown is
    // selected, and pressing one picks it as a click in the open list does;
    // a disabled box or entry is not picked.
    void comboEntriesByAction()
    {
        QWidget w;
        auto *box = new QComboBox(&w);
        box->addItems({QStringLiteral("未处理"), QStringLiteral("进行中"), QStringLiteral("已办理")});
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QAccessibleInterface *combo = QAccessible::queryAccessibleInterface(box);
        QAccessibleInterface *list = combo->child(0);
        QVERIFY(list);
        QCOMPARE(list->role(), QAccessible::List);
        QCOMPARE(list->parent(), combo);
        QCOMPARE(list->childCount(), 3);
        QAccessibleInterface *done = list->child(2);
        QCOMPARE(done->role(), QAccessible::ListItem);
        QCOMPARE(done->text(QAccessible::Name), QStringLiteral("已办理"));
        QCOMPARE(list->indexOfChild(done), 2);
        QCOMPARE(done->parent(), list);
        QVERIFY(list->child(0)->state().selected);
        QVERIFY(!done->state().selected);
        QVERIFY(done->state().invisible); // the list is closed

        QSignalSpy chosen(box, &QComboBox::activated);
        box->showPopup();
        QTRY_VERIFY(box->view()->isVisible());
        QVERIFY(!done->state().invisible);
        QVERIFY(done->rect().isValid());
        QVERIFY(done->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        done->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(box->currentIndex(), 2);
        QCOMPARE(chosen.count(), 1);
        QCOMPARE(chosen.first().first().toInt(), 2);
        QTRY_VERIFY(!box->view()->isVisible());
        QVERIFY(done->state().selected);

        box->setEnabled(false);
        list->child(1)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(box->currentIndex(), 2);
        box->setEnabled(true);
        auto *model = qobject_cast<QStandardItemModel *>(box->model());
        model->item(1)->setEnabled(false);
        QVERIFY(list->child(1)->state().disabled);
        list->child(1)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(box->currentIndex(), 2);
        QCOMPARE(chosen.count(), 1);
        // Entries that went away are no longer entries.
        box->removeItem(2);
        QVERIFY(!done->isValid());
        QCOMPARE(list->childCount(), 2);
    }

    // The entry shown is the box's text (its name stays the label's); no
    // entry, no text.
    void comboTellsItsEntry()
    {
        QWidget w;
        auto *label = new QLabel(QStringLiteral("状态"), &w);
        auto *box = new QComboBox(&w);
        label->setBuddy(box);
        box->addItems({QStringLiteral("未处理"), QStringLiteral("进行中")});
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(box);
        QAccessibleTextInterface *text = iface->textInterface();
        QVERIFY(text);
        QCOMPARE(text->text(0, -1), QStringLiteral("未处理"));
        box->setCurrentIndex(1);
        QCOMPARE(text->characterCount(), 3);
        QCOMPARE(text->text(0, text->characterCount()), QStringLiteral("进行中"));
        QCOMPARE(text->text(1, 2), QStringLiteral("行"));
        QCOMPARE(text->text(2, 99), QStringLiteral("中"));
        QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("状态"));
        box->setCurrentIndex(-1);
        QCOMPARE(text->characterCount(), 0);
        QCOMPARE(text->text(0, -1), QString());
    }

    void loginDialogNamesAndKeys()
    {
        SettingsStore store(m_tmp.path());
        Varnix v;
        v.HostName = QStringLiteral("127.0.0.1");
        v.ServerPort = 3627;
        TLoginForm f(v, store, {});
        QCOMPARE(nameOf(f.EDUserName), QStringLiteral("用户名:"));
        QCOMPARE(nameOf(f.EDPassword), QStringLiteral("密码:"));
        QCOMPARE(nameOf(f.BtLogin), QStringLiteral("登录"));

        // Keys: Tab from the name to the password, Enter logs in from either
        // field.
        QStringList shown;
        setMessageHandler([&shown](QWidget *, QMessageBox::Icon, const QString &, const QString &text,
                                   QMessageBox::StandardButtons) {
            shown << text;
            return QMessageBox::Ok;
        });
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        QCOMPARE(f.EDUserName->nextInFocusChain(), f.EDPassword);
        f.EDUserName->setFocus();
        QTest::keyClicks(f.EDUserName, QStringLiteral("zhangwei"));
        QTest::keyClick(f.EDUserName, Qt::Key_Return);
        QCOMPARE(shown, QStringList{QStringLiteral("请输入密码！")});
        QSignalSpy accepted(&f, &QDialog::accepted);
        QTest::keyClicks(f.EDPassword, QStringLiteral("secret"));
        QTest::keyClick(f.EDPassword, Qt::Key_Return);
        QCOMPARE(accepted.count(), 1);
        setMessageHandler(nullptr);
    }

    // Rows only (the hidden header is not one), each named by its text and
    // described by presence, level and expanded state; expand and collapse
    // by action; press opens as a double click does.
    void treeRows()
    {
        Directory dir;
        fixture::fill(dir);
        dir.Me = dir.FindEmployeeByID(10);
        dir.FindEmployeeByID(23)->State = QStringLiteral("显示为脱机");
        dir.FindEmployeeByID(22)->State = QStringLiteral("忙碌");
        Varnix v;
        TreeModel model;
        GetListViewData(model, 0, dir, v);
        ContactTreeView view;
        view.setTreeModel(&model);
        view.setAccessibleName(QStringLiteral("部门工作树"));
        view.resize(300, 600);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        QAccessibleInterface *tree = QAccessible::queryAccessibleInterface(&view);
        QCOMPARE(tree->role(), QAccessible::Tree);
        QCOMPARE(tree->text(QAccessible::Name), QStringLiteral("部门工作树"));
        // Collapsed departments: the top-level rows only.
        QCOMPARE(tree->childCount(), model.rowCount());
        auto rowNamed = [tree](const QString &prefix) -> QAccessibleInterface * {
            for (int i = 0; i < tree->childCount(); ++i)
                if (tree->child(i)->text(QAccessible::Name).startsWith(prefix))
                    return tree->child(i);
            return nullptr;
        };
        for (int i = 0; i < tree->childCount(); ++i) {
            QAccessibleInterface *row = tree->child(i);
            QCOMPARE(row->role(), QAccessible::TreeItem);
            QVERIFY(row->text(QAccessible::Name) != QStringLiteral("1"));
            QCOMPARE(tree->indexOfChild(row), i);
            QCOMPARE(row->parent(), tree);
        }
        QAccessibleInterface *top = rowNamed(QStringLiteral("总部"));
        QVERIFY(top);
        QCOMPARE(top->text(QAccessible::Description), QStringLiteral("第1级，已折叠"));
        QVERIFY(top->state().expandable);
        QVERIFY(top->state().collapsed);
        QAccessibleActionInterface *actions = top->actionInterface();
        QVERIFY(actions->actionNames().contains(QStringLiteral("Expand")));
        const int before = tree->childCount();
        actions->doAction(QStringLiteral("Expand"));
        QVERIFY(view.isExpanded(model.index(0, 0)));
        QVERIFY(top->state().expanded);
        QCOMPARE(top->text(QAccessible::Description), QStringLiteral("第1级，已展开"));
        QVERIFY(tree->childCount() > before);
        QVERIFY(actions->actionNames().contains(QStringLiteral("Collapse")));

        // The people of 总部, then 销售部 with its people one level down.
        QAccessibleInterface *boss = rowNamed(QStringLiteral("总经理"));
        QVERIFY(boss);
        QCOMPARE(boss->text(QAccessible::Description), QStringLiteral("联机，第2级"));
        QAccessibleInterface *sales = rowNamed(QStringLiteral("销售部"));
        sales->actionInterface()->doAction(QStringLiteral("Expand"));
        QCOMPARE(rowNamed(QStringLiteral("销售员"))->text(QAccessible::Description),
                 QStringLiteral("脱机，第3级"));
        QCOMPARE(rowNamed(QStringLiteral("组长"))->text(QAccessible::Description),
                 QStringLiteral("忙碌，第3级"));

        // Press: selected and opened, as by a click and a double click.
        QSignalSpy clicked(&view, &QAbstractItemView::clicked);
        QSignalSpy opened(&view, &QAbstractItemView::doubleClicked);
        boss->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(opened.count(), 1);
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(model.nodeOf(opened.first().first().toModelIndex())->employee->ID, 10);
        QVERIFY(boss->state().selected);

        top->actionInterface()->doAction(QStringLiteral("Collapse"));
        QCOMPARE(tree->childCount(), before);
        QVERIFY(!boss->isValid() || tree->indexOfChild(boss) == -1);

        // Keys do what the mouse does: arrows click, Enter opens.
        view.setFocus();
        view.setCurrentIndex(model.index(0, 0));
        clicked.clear();
        opened.clear();
        QTest::keyClick(&view, Qt::Key_Down);
        QCOMPARE(clicked.count(), 1);
        QTest::keyClick(&view, Qt::Key_Return);
        QCOMPARE(opened.count(), 1);
        QCOMPARE(opened.first().first().toModelIndex(), view.currentIndex());
    }

    // Rows that come, go or change while shown are announced, each as its
    // own row; rows under a closed node are not.
    void treeRowsAnnounced()
    {
        ContactTree t;
        TreeModel &model = t.model;
        ContactTreeView &view = t.view;
        // Asked about before it has its model, as the main window's views are.
        QAccessibleInterface *tree = QAccessible::queryAccessibleInterface(&view);
        QCOMPARE(tree->childCount(), 0);
        QVERIFY(t.show());
        QCOMPARE(tree->childCount(), model.rowCount());
        view.expand(model.index(0, 0));
        QCOMPARE(tree->child(0)->text(QAccessible::Name), model.index(0, 0).data().toString());

        static QStringList heard;
        heard.clear();
        const auto previous = AccessibleTree::setAnnouncer([](QAccessibleEvent *e) {
            QAccessibleInterface *iface = e->accessibleInterface();
            if (!iface || iface->role() != QAccessible::TreeItem)
                return;
            QAccessibleInterface *parent = iface->parent();
            heard << QStringLiteral("%1 %2 @%3")
                         .arg(int(e->type()))
                         .arg(iface->text(QAccessible::Name))
                         .arg(parent ? parent->indexOfChild(iface) : -2);
        });
        auto expect = [](QAccessible::Event type, const QString &name, int at) {
            return QStringLiteral("%1 %2 @%3").arg(int(type)).arg(name).arg(at);
        };
        TreeNode *top = model.nodeOf(model.index(0, 0));
        auto plan = [](const QString &text) {
            auto n = std::make_unique<TreeNode>();
            n->kind = nkPlan;
            n->text = text;
            return n;
        };

        // Added under the open top node: heard at its place among the rows.
        TreeNode *added = model.insertNode(top, 0, plan(QStringLiteral("新工作")));
        // Changed: its name and its description.
        added->text = QStringLiteral("改过的工作");
        model.nodeChanged(added);
        // Removed: heard while it is still there to be named.
        model.removeNode(added);
        // Under a closed department nothing shows, so nothing is heard.
        TreeNode *closed = nullptr;
        for (const auto &c : top->children)
            if (!c->children.empty() && !view.isExpanded(model.indexOf(c.get())))
                closed = c.get();
        QVERIFY(closed);
        model.insertNode(closed, -1, plan(QStringLiteral("看不见的工作")));
        // Nor does a row the view hides.
        const QModelIndex topIndex = model.index(0, 0);
        view.setRowHidden(0, topIndex, true);
        TreeNode *first = model.nodeOf(model.index(0, 0, topIndex));
        first->text += QStringLiteral("（改）");
        model.nodeChanged(first);
        view.setRowHidden(0, topIndex, false);
        AccessibleTree::setAnnouncer(previous);

        QCOMPARE(heard, QStringList({expect(QAccessible::ObjectCreated, QStringLiteral("新工作"), 1),
                                     expect(QAccessible::NameChanged, QStringLiteral("改过的工作"), 1),
                                     expect(QAccessible::DescriptionChanged, QStringLiteral("改过的工作"), 1),
                                     expect(QAccessible::ObjectDestroyed, QStringLiteral("改过的工作"), 1)}));
        // The tree reads the same as the view shows it afterwards.
        QCOMPARE(tree->child(1)->text(QAccessible::Name),
                 model.index(0, 0, model.index(0, 0)).data().toString());
    }

    // Rows that arrive one at a time (a list filling up while a reader
    // listens) join the tree's list of rows where the view shows them,
    // without the list being made again for each: at the top, in the middle
    // and at the end of an open node, at the top level, and under a closed
    // node (where nothing shows).
    void treeRowsKeptInOrderAsRowsArrive()
    {
        ContactTree t;
        TreeModel &model = t.model;
        ContactTreeView &view = t.view;
        QVERIFY(t.show());
        auto *tree = static_cast<AccessibleTree *>(QAccessible::queryAccessibleInterface(&view));
        view.expand(model.index(0, 0));
        TreeNode *top = model.nodeOf(model.index(0, 0));
        TreeNode *closed = nullptr;
        for (const auto &c : top->children)
            if (!c->children.empty() && !view.isExpanded(model.indexOf(c.get())))
                closed = c.get();
        QVERIFY(closed);
        const auto sameAsShown = [&] {
            QList<QModelIndex> shown;
            for (QModelIndex i = model.index(0, 0); i.isValid(); i = view.indexBelow(i))
                shown << i;
            if (tree->childCount() != shown.size())
                return false;
            for (int r = 0; r < shown.size(); ++r) {
                if (tree->child(r) != tree->rowInterface(shown[r]) ||
                    tree->indexOfChild(tree->child(r)) != r || tree->rowOf(shown[r]) != r)
                    return false;
            }
            return true;
        };
        QVERIFY(sameAsShown());
        auto plan = [](const QString &text) {
            auto n = std::make_unique<TreeNode>();
            n->kind = nkPlan;
            n->text = text;
            return n;
        };
        const int topRows = int(top->children.size());
        const struct
        {
            TreeNode *parent;
            int row;
        } arrivals[] = {{top, 0},    {top, topRows / 2}, {top, -1},
                        {closed, 0}, {model.root(), 0},  {model.root(), -1}};
        int n = 0;
        for (const auto &a : arrivals) {
            model.insertNode(a.parent, a.row, plan(QStringLiteral("新工作%1").arg(++n)));
            QVERIFY2(sameAsShown(), qPrintable(QStringLiteral("after arrival %1").arg(n)));
        }
    }

    // "文件" is a button: Alt+F and the press action open the file menu,
    // which is then among the application's children.
    void fileMenuByKeyAndOnTheBus()
    {
        TFMain w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto *file = w.findChild<QToolButton *>(QStringLiteral("LblFile"));
        QVERIFY(file);
        QCOMPARE(nameOf(file), QStringLiteral("文件"));
        QAccessibleInterface *app = QAccessible::queryAccessibleInterface(qApp);
        const int windows = app->childCount();
        QTest::keyClick(&w, Qt::Key_F, Qt::AltModifier);
        QTRY_VERIFY(w.fileMenu()->isVisible());
        QCOMPARE(app->childCount(), windows + 1);
        QAccessibleInterface *menu = app->child(windows);
        QVERIFY(menu);
        QCOMPARE(menu->object(), w.fileMenu());
        QCOMPARE(app->indexOfChild(menu), windows);
        w.fileMenu()->hide();
        QCOMPARE(app->childCount(), windows);

        QAccessible::queryAccessibleInterface(file)->actionInterface()->doAction(
            QAccessibleActionInterface::pressAction());
        QTRY_VERIFY(w.fileMenu()->isVisible());
        w.fileMenu()->hide();

        QCOMPARE(nameOf(w.loginGauge()), QStringLiteral("登录进度"));
        QCOMPARE(nameOf(w.queryGauge()), QStringLiteral("查询进度"));
        QCOMPARE(nameOf(w.cancelLoginButton()), QStringLiteral("取消登录"));
    }

    // A label that acts on a click (the attachment link) is a link with a
    // press action, and Enter on it does the same; a double-click label gets
    // its double click.
    void clickableLabels()
    {
        QWidget w;
        auto *link = new LinkLabel(&w);
        auto *twice = new QLabel(QStringLiteral("附件"), &w);
        makeLabelClickable(twice, LabelClick::Double);
        int doubles = 0;
        struct Counter : QObject
        {
            int *n;
            explicit Counter(int *count) : n(count) {}
            bool eventFilter(QObject *, QEvent *e) override
            {
                if (e->type() == QEvent::MouseButtonDblClick)
                    ++*n;
                return false;
            }
        } counter(&doubles);
        twice->installEventFilter(&counter);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));

        QSignalSpy clicked(link, &LinkLabel::clicked);
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(link);
        QCOMPARE(iface->role(), QAccessible::Link);
        QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("附件名"));
        QCOMPARE(iface->text(QAccessible::Description), QStringLiteral("双击下载"));
        iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(clicked.count(), 1);
        link->setFocus();
        QTest::keyClick(link, Qt::Key_Return);
        QCOMPARE(clicked.count(), 2);
        link->setEnabled(false);
        iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(clicked.count(), 2);

        QAccessible::queryAccessibleInterface(twice)->actionInterface()->doAction(
            QAccessibleActionInterface::pressAction());
        QCOMPARE(doubles, 1);
    }

    // A hidden page is no tab at all; shown again it takes its place.
    void hiddenTabsLeaveThePageControl()
    {
        TFMain w;
        auto titles = [&w] {
            QStringList t;
            for (int i = 0; i < w.pages()->count(); ++i)
                t << w.pages()->tabText(i);
            return t;
        };
        QVERIFY(!titles().contains(QStringLiteral("网签")));
        w.setPageVisible(TFMain::PageDept, false);
        QCOMPARE(titles(), (QStringList{QStringLiteral("我的工作"), QStringLiteral("我发布的工作"),
                                        QStringLiteral("工作报告"), QStringLiteral("工作日记")}));
        w.setPageVisible(TFMain::PageWeb, true);
        w.setPageVisible(TFMain::PageDept, true);
        w.setPageVisible(TFMain::PageDept, true);
        QCOMPARE(titles(), (QStringList{QStringLiteral("我的工作"), QStringLiteral("我发布的工作"),
                                        QStringLiteral("部门工作"), QStringLiteral("工作报告"),
                                        QStringLiteral("工作日记"), QStringLiteral("网签")}));
        QCOMPARE(w.pages()->widget(2), w.page(TFMain::PageDept));
    }

    // Locked fields take no text from a screen reader's edit calls, and what
    // they hold is never sent.
    void lockedFieldsRefuseInput_data()
    {
        QTest::addColumn<int>("modify");
        QTest::addColumn<bool>("nameLocked");
        QTest::addColumn<bool>("passwordsLocked");
        QTest::newRow("name locked") << 1 << true << false;
        QTest::newRow("passwords locked") << 2 << false << true;
    }
    void lockedFieldsRefuseInput()
    {
        QFETCH(int, modify);
        QFETCH(bool, nameLocked);
        QFETCH(bool, passwordsLocked);
        Varnix v;
        v.Modify = modify;
        v.Password = QStringLiteral("secret");
        Employee me;
        me.ID = 7;
        me.Name = QStringLiteral("张三");
        QList<TCBChangeNameAndPassword> sent;
        TChangeNameAndPasswordForm::Hooks h;
        h.me = [&me] { return &me; };
        h.send = [&sent, &me](const TCBChangeNameAndPassword &r) {
            sent.append(r);
            me.Name = r.Name; // the server's notice, at once
            return true;
        };
        h.tries = 2;
        h.intervalMs = 1;
        setMessageHandler([](QWidget *, QMessageBox::Icon, const QString &, const QString &,
                             QMessageBox::StandardButtons) { return QMessageBox::Ok; });
        TChangeNameAndPasswordForm f(v, h);
        f.setAttribute(Qt::WA_DeleteOnClose, false);
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        // Everything a screen reader can do to a field's text.
        auto fill = [](QLineEdit *e, const QString &text) {
            QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(e);
            if (QAccessibleEditableTextInterface *edit = iface->editableTextInterface())
                edit->insertText(0, text);
            iface->setText(QAccessible::Value, text);
        };
        fill(f.EDName, QStringLiteral("李四"));
        for (QLineEdit *e : {f.EDOldPassword, f.EDPassword, f.EDConfirmPassword})
            fill(e, e == f.EDOldPassword ? QStringLiteral("secret") : QStringLiteral("new-pass"));
        QCOMPARE(f.EDName->isReadOnly(), nameLocked);
        QCOMPARE(f.EDPassword->isReadOnly(), passwordsLocked);
        f.BTOK->setEnabled(true);
        f.BTOKClick();
        setMessageHandler(nullptr);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().Name, nameLocked ? QStringLiteral("张三") : f.EDName->text().trimmed());
        QCOMPARE(sent.first().Password, passwordsLocked ? QString() : QStringLiteral("new-pass"));
    }

    // Windows no command of the running client reaches for the walk: the
    // about box (its menu items are hidden) and the alert pop-up (it never
    // takes the focus), with the text a user clicks as a link.
    // Windows made of a plain widget are windows to readers, not panes; the
    // same widgets inside a window, and the alert pop-up, keep their roles.
    void plainWindowsAreWindows()
    {
        test::FakeExporter exporter;
        TFResultList list(TFResultList::PlanStatus, exporter);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QCOMPARE(QAccessible::queryAccessibleInterface(&list)->role(), QAccessible::Window);
        QWidget holder;
        TFResultList inside(TFResultList::PlanStatus, exporter, &holder);
        inside.setWindowFlags(Qt::Widget);
        QCOMPARE(QAccessible::queryAccessibleInterface(&inside)->role(), QAccessible::Client);
        Varnix v;
        Directory dir;
        Session session(v, dir);
        TMsgForm alert(v, session);
        QVERIFY(QAccessible::queryAccessibleInterface(&alert)->role() != QAccessible::Window);
    }

    void windowsOutsideTheWalk()
    {
        TAboutForm about;
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        QCOMPARE(missing(&about), QStringList());

        Varnix v;
        Directory dir;
        Session session(v, dir);
        TMsgForm alert(v, session);
        alert.ShowAlert(QStringLiteral("工作提醒"), QStringLiteral("您有一项新工作"), mkInfo, 7);
        QTRY_VERIFY(alert.isVisible());
        QCOMPARE(missing(&alert), QStringList());
        auto *text = alert.findChild<QLabel *>(QStringLiteral("lblMsg"));
        QCOMPARE(QAccessible::queryAccessibleInterface(text)->role(), QAccessible::Link);
        QSignalSpy opened(&alert, &TMsgForm::planRequested);
        QAccessible::queryAccessibleInterface(text)->actionInterface()->doAction(
            QAccessibleActionInterface::pressAction());
        QCOMPARE(opened.count(), 1);
        QCOMPARE(opened.first().first().toInt(), 7);
    }

private:
    QTemporaryDir m_tmp;
};

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
