// Radio buttons and check boxes chosen through the accessibility interface
// act as clicked: the window hears the click (a button group's idClicked,
// the box's clicked), not only a changed state.
#include "accessibility/accessibility.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

using namespace tavik::ui;

namespace {

QAccessibleInterface *iface(QObject *o)
{
    return QAccessible::queryAccessibleInterface(o);
}

void toggle(QObject *o)
{
    QAccessibleActionInterface *a = iface(o)->actionInterface();
    QVERIFY(a);
    a->doAction(QAccessibleActionInterface::toggleAction());
}

} // namespace

class TestCheckButtons : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { installAccessibility(); }

    // A group of radio buttons as the report, diary and bulletin windows
    // have them: the choice reaches the group as a click.
    void radioChosenByAction()
    {
        QWidget w;
        auto *layout = new QHBoxLayout(&w);
        QButtonGroup group;
        const QStringList captions{QStringLiteral("日工作"), QStringLiteral("周&工作"),
                                   QStringLiteral("月工作")};
        for (int i = 0; i < captions.size(); ++i) {
            auto *b = new QRadioButton(captions[i], &w);
            layout->addWidget(b);
            group.addButton(b, i);
        }
        group.button(0)->setChecked(true);
        w.show();
        QSignalSpy clicked(&group, &QButtonGroup::idClicked);

        QAbstractButton *week = group.button(1);
        QCOMPARE(iface(week)->role(), QAccessible::RadioButton);
        QCOMPARE(iface(week)->text(QAccessible::Name), QStringLiteral("周工作"));
        QVERIFY(iface(week)->state().checkable);
        QVERIFY(!iface(week)->state().checked);
        QVERIFY(iface(week)->actionInterface()->actionNames().contains(
            QAccessibleActionInterface::toggleAction()));

        toggle(week);
        QCOMPARE(clicked.size(), 1);
        QCOMPARE(clicked.first().first().toInt(), 1);
        QVERIFY(week->isChecked());
        QVERIFY(!group.button(0)->isChecked());
        QVERIFY(iface(week)->state().checked);

        // A disabled button is not chosen, and offers no toggle.
        QAbstractButton *month = group.button(2);
        month->setEnabled(false);
        QVERIFY(!iface(month)->actionInterface()->actionNames().contains(
            QAccessibleActionInterface::toggleAction()));
        toggle(month);
        QCOMPARE(clicked.size(), 1);
        QVERIFY(!month->isChecked());
        QVERIFY(week->isChecked());
    }

    // A check box turns on and off as by the mouse, told by clicked.
    void checkBoxToggledByAction()
    {
        QCheckBox box(QStringLiteral("记住密码"));
        box.setAccessibleName(QStringLiteral("保存密码"));
        box.show();
        QSignalSpy clicked(&box, &QCheckBox::clicked);
        QCOMPARE(iface(&box)->role(), QAccessible::CheckBox);
        QCOMPARE(iface(&box)->text(QAccessible::Name), QStringLiteral("保存密码"));
        toggle(&box);
        QVERIFY(box.isChecked());
        toggle(&box);
        QVERIFY(!box.isChecked());
        QCOMPARE(clicked.size(), 2);
        QCOMPARE(clicked.at(0).first().toBool(), true);
        QCOMPARE(clicked.at(1).first().toBool(), false);
        box.setTristate(true);
        box.setCheckState(Qt::PartiallyChecked);
        QVERIFY(iface(&box)->state().checkStateMixed);
        QVERIFY(!iface(&box)->state().checked);
    }
};

QTEST_MAIN(TestCheckButtons)
#include "tst_checkbuttons.moc"
