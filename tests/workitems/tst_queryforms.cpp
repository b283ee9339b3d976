// The date-range row the report, diary and bulletin query dialogs share:
// the same names for a screen reader, the same defaults, Tab walking it left
// to right before the dialog's other fields, and "至" shown where the
// dialog shows it.
#include "bulletins/tfboardquerycon.h"
#include "diary/tfworkquery.h"
#include "directory/directory.h"
#include "directory/varnix.h"
#include "reports/tfquerylog.h"
#include "session/session.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <functional>
#include <memory>

using namespace tavik;
using namespace tavik::ui;

namespace {

struct Row
{
    QDialog *dialog;
    QCheckBox *check;
    QDateEdit *from;
    QDateEdit *to;
    QLineEdit *firstEdit;
};

using Make = std::function<Row(Session &)>;

// The widgets Tab visits in turn, from w on.
QList<QWidget *> tabOrder(QWidget *w, int count)
{
    QList<QWidget *> out{w};
    for (QWidget *next = w->nextInFocusChain(); next != w && out.size() < count;
         next = next->nextInFocusChain()) {
        if (!(next->focusPolicy() & Qt::TabFocus) || !next->isVisibleTo(w->window()) || !next->isEnabled() ||
            next->focusProxy())
            continue;
        // A date box hands its focus to its own edit: the box is what Tab reaches.
        QWidget *control =
            next->parentWidget() && next->parentWidget()->focusProxy() == next ? next->parentWidget() : next;
        if (!out.contains(control))
            out << control;
    }
    return out;
}

QString buddyCaption(QDialog *d, QWidget *w)
{
    for (QLabel *l : d->findChildren<QLabel *>())
        if (l->buddy() == w)
            return l->text();
    return {};
}

} // namespace

Q_DECLARE_METATYPE(Make)

class TestQueryForms : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void dateRange_data()
    {
        QTest::addColumn<Make>("make");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("toCaption"); // the label shown before the second date
        QTest::newRow("reports") << Make([](Session &s) {
            auto *d = new TFQueryLog(s);
            return Row{d, d->cbBegin(), d->beginDate1(), d->beginDate2(), d->edit(QStringLiteral("标题"))};
        }) << QStringLiteral("工作报告查询")
                                 << QStringLiteral("至");
        QTest::newRow("diary") << Make([](Session &s) {
            auto *d = new TFWorkQuery(s);
            return Row{d, d->cbBegin(), d->beginDate1(), d->beginDate2(), d->edit(QStringLiteral("标题"))};
        }) << QStringLiteral("工作日志查询")
                               << QStringLiteral("至");
        QTest::newRow("bulletins") << Make([](Session &s) {
            auto *d = new TFBoardQueryCon(s);
            return Row{d, d->cbBegin(), d->beginDate1(), d->beginDate2(), d->who()};
        }) << QStringLiteral("公告查询")
                                   << QString();
    }
    void dateRange()
    {
        QFETCH(Make, make);
        Varnix v;
        Directory dir;
        Session session(v, dir);
        const Row r = make(session);
        std::unique_ptr<QDialog> owner(r.dialog);
        QTEST(r.dialog->windowTitle(), "title");

        QVERIFY(!r.check->isChecked());
        QCOMPARE(r.check->text(), QString());
        QCOMPARE(r.check->accessibleName(), QStringLiteral("按日期查询"));
        QCOMPARE(r.from->date(), QDate::currentDate().addDays(-30));
        QCOMPARE(r.to->date(), QDate::currentDate());
        for (QDateEdit *d : {r.from, r.to}) {
            QCOMPARE(d->displayFormat(), QStringLiteral("yyyy-MM-dd"));
            QVERIFY(d->calendarPopup());
        }
        QCOMPARE(r.from->accessibleName(), QStringLiteral("开始日期:"));
        QCOMPARE(buddyCaption(r.dialog, r.from), QStringLiteral("开始日期:"));
        QCOMPARE(r.to->accessibleName(), QStringLiteral("至"));
        QTEST(buddyCaption(r.dialog, r.to), "toCaption");
        QCOMPARE(tabOrder(r.check, 4), (QList<QWidget *>{r.check, r.from, r.to, r.firstEdit}));
    }
};

QTEST_MAIN(TestQueryForms)
#include "tst_queryforms.moc"
