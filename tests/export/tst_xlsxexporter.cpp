// The exporter as the windows call it: the proposed path, the save dialog's
// answer, writing on a worker thread under the busy cursor, then the file
// handed to the system (a hook here: tests open nothing), or the error.
#include "export/listfrommodel.h"
#include "export/windowforms.h"
#include "export/xlsxexporter.h"
#include "export/xlsxsheet.h"
#include "readback.h"

#include <QApplication>
#include <QFileDialog>
#include <QPointer>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QWidget>

#include <memory>

using namespace tavik;
using tavik::test::cellAt;
using tavik::test::readBack;
using tavik::ui::XlsxExporter;

namespace {

// An exporter whose dialog answers `answer` and whose opener and error box
// only record what they were given.
struct Rig
{
    std::unique_ptr<XlsxExporter> exporter = std::make_unique<XlsxExporter>();
    QString answer;
    QStringList proposed;
    QStringList opened;
    QStringList errors;

    Rig()
    {
        exporter->setPathPicker([this](QWidget *, const QString &p) {
            proposed << p;
            return answer;
        });
        exporter->setOpener([this](const QString &p) { opened << p; });
        exporter->setErrorReporter([this](QWidget *, const QString &t) { errors << t; });
    }
};

ExportList sampleList(int rows)
{
    ExportList list{QStringLiteral("工作日志报表"),
                    {QStringLiteral("日期"), QStringLiteral("姓名"), QStringLiteral("标题")},
                    {}};
    for (int i = 0; i < rows; ++i)
        list.rows.append({QStringLiteral("2024-05-%1").arg(i % 28 + 1), QStringLiteral("张三"),
                          QStringLiteral("第%1篇日志").arg(i + 1)});
    return list;
}

} // namespace

class TstXlsxExporter : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_dir.isValid());
    }

    // The proposal: documents folder and the title with today's date, then
    // the folder the user chose last.
    void proposal()
    {
        Rig rig;
        const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        QVERIFY(!docs.isEmpty());
        const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        QCOMPARE(rig.exporter->proposedPath(QStringLiteral("工作报表")),
                 QDir(docs).filePath(QStringLiteral("工作报表_") + today + QStringLiteral(".xlsx")));

        rig.answer = m_dir.filePath(QStringLiteral("first.xlsx"));
        QSignalSpy done(rig.exporter.get(), &XlsxExporter::exported);
        rig.exporter->CopyDbDataToExcel(nullptr, sampleList(1));
        QVERIFY(done.wait());
        QCOMPARE(rig.exporter->proposedPath(QStringLiteral("公告查询")),
                 m_dir.filePath(QStringLiteral("公告查询_") + today + QStringLiteral(".xlsx")));
        QCOMPARE(rig.proposed.size(), 1);
        QCOMPARE(QFileInfo(rig.proposed.first()).fileName(),
                 QStringLiteral("工作日志报表_") + today + QStringLiteral(".xlsx"));
    }

    // A long list is written off the UI thread: the call returns with the
    // busy cursor on, the file is opened once it is complete, the cursor goes.
    void listExport()
    {
        QWidget window;
        Rig rig;
        rig.answer = m_dir.filePath(QStringLiteral("日志.xlsx"));
        QSignalSpy done(rig.exporter.get(), &XlsxExporter::exported);
        const ExportList list = sampleList(3000);
        rig.exporter->CopyDbDataToExcel(&window, list);
        QCOMPARE(rig.exporter->pending(), 1);
        QVERIFY(QGuiApplication::overrideCursor());
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::BusyCursor);
        QVERIFY(rig.opened.isEmpty());

        QVERIFY(done.wait());
        QCOMPARE(done.first().first().toString(), rig.answer);
        QCOMPARE(rig.opened, QStringList{rig.answer});
        QVERIFY(rig.errors.isEmpty());
        QCOMPARE(rig.exporter->pending(), 0);
        QVERIFY(!QGuiApplication::overrideCursor());

        const QJsonObject sheet = readBack(rig.answer);
        QCOMPARE(cellAt(sheet, QStringLiteral("B1"))[u"value"].toString(), list.title);
        QCOMPARE(sheet[u"maxRow"].toInt(), 3002);
        QCOMPARE(cellAt(sheet, QStringLiteral("C3002"))[u"value"].toString(), QStringLiteral("第3000篇日志"));
    }

    void formExport()
    {
        Rig rig;
        rig.answer = m_dir.filePath(QStringLiteral("plan.xlsx"));
        QSignalSpy done(rig.exporter.get(), &XlsxExporter::exported);
        PlanFormTexts t;
        t.issuer = QStringLiteral("王五");
        t.endDate = QStringLiteral("2024-05-09");
        rig.exporter->CopyFormExcel(nullptr, planExportForm(t));
        QVERIFY(done.wait());
        QCOMPARE(rig.proposed.size(), 1);
        QVERIFY(QFileInfo(rig.proposed.first()).fileName().startsWith(QStringLiteral("工作任务!_")));
        const QJsonObject sheet = readBack(rig.answer);
        QCOMPARE(cellAt(sheet, QStringLiteral("B2"))[u"value"].toString(), t.issuer);
        QVERIFY(cellAt(sheet, QStringLiteral("B10"))[u"value"].isNull());
    }

    // Cancelling the dialog writes and opens nothing.
    void cancelled()
    {
        Rig rig;
        QSignalSpy done(rig.exporter.get(), &XlsxExporter::exported);
        QSignalSpy failed(rig.exporter.get(), &XlsxExporter::failed);
        rig.exporter->CopyDbDataToExcel(nullptr, sampleList(2));
        QCOMPARE(rig.proposed.size(), 1);
        QCOMPARE(rig.exporter->pending(), 0);
        QVERIFY(!QGuiApplication::overrideCursor());
        QCoreApplication::processEvents();
        QVERIFY(done.isEmpty() && failed.isEmpty() && rig.opened.isEmpty());
    }

    // A file that cannot be written is reported, with its path, and not opened.
    void failure()
    {
        Rig rig;
        rig.answer = m_dir.filePath(QStringLiteral("no/such/folder/x.xlsx"));
        QSignalSpy failed(rig.exporter.get(), &XlsxExporter::failed);
        rig.exporter->CopyDbDataToExcel(nullptr, sampleList(2));
        QVERIFY(failed.wait());
        QCOMPARE(rig.errors.size(), 1);
        QVERIFY(rig.errors.first().contains(QDir::toNativeSeparators(rig.answer)));
        QVERIFY(rig.opened.isEmpty());
        QVERIFY(!QGuiApplication::overrideCursor());
        QVERIFY(!QFile::exists(rig.answer));
    }

    // A result window's list: header captions and the rows as shown, in
    // the view's sort order; a row without a quality cell exports it empty.
    void listFromView()
    {
        QTreeWidget view;
        view.setHeaderLabels({QStringLiteral("日期"), QStringLiteral("标题"), QStringLiteral("质量")});
        view.addTopLevelItem(new QTreeWidgetItem(
            QStringList{QStringLiteral("2024-05-02"), QStringLiteral("乙"), QStringLiteral("标准完成")}));
        view.addTopLevelItem(
            new QTreeWidgetItem(QStringList{QStringLiteral("2024-05-01"), QStringLiteral("甲")}));
        view.sortItems(0, Qt::AscendingOrder);
        const ExportList list = ui::exportListFromModel(*view.model(), QStringLiteral("工作报表"));
        QCOMPARE(list.title, QStringLiteral("工作报表"));
        QCOMPARE(list.columns,
                 (QStringList{QStringLiteral("日期"), QStringLiteral("标题"), QStringLiteral("质量")}));
        QCOMPARE(list.rows.size(), 2);
        QCOMPARE(list.rows.at(0),
                 (QStringList{QStringLiteral("2024-05-01"), QStringLiteral("甲"), QString()}));
        QCOMPARE(list.rows.at(1), (QStringList{QStringLiteral("2024-05-02"), QStringLiteral("乙"),
                                               QStringLiteral("标准完成")}));

        QStandardItemModel empty(0, 2);
        empty.setHorizontalHeaderLabels({QStringLiteral("a"), QStringLiteral("b")});
        const ExportList none = ui::exportListFromModel(empty, QStringLiteral("公告查询"));
        QCOMPARE(none.columns.size(), 2);
        QVERIFY(none.rows.isEmpty());
    }

    // A logout closes the plan window while its save dialog is open: the
    // window goes with the dialog, and nothing is written or opened.
    void windowClosedWhileChoosingPath()
    {
        XlsxExporter exporter;
        QStringList opened, errors;
        exporter.setOpener([&](const QString &p) { opened << p; });
        exporter.setErrorReporter([&](QWidget *, const QString &t) { errors << t; });
        QSignalSpy exported(&exporter, &XlsxExporter::exported);
        auto *window = new QWidget;
        window->setAttribute(Qt::WA_DeleteOnClose);
        const QPointer<QWidget> guard(window);
        window->show();
        struct CloseOnShow : QObject
        {
            QPointer<QWidget> window;
            bool shown = false;
            bool eventFilter(QObject *o, QEvent *e) override
            {
                if (e->type() == QEvent::Show && qobject_cast<QFileDialog *>(o)) {
                    shown = true;
                    // Queued, as the logout arrives: the dialog's own loop runs it.
                    QMetaObject::invokeMethod(
                        this,
                        [this] {
                            if (window)
                                window->close();
                        },
                        Qt::QueuedConnection);
                }
                return false;
            }
        } closer;
        closer.window = window;
        qApp->installEventFilter(&closer);
        exporter.CopyFormExcel(window, ExportForm{QStringLiteral("工作任务!"), {}});
        qApp->removeEventFilter(&closer);
        QVERIFY(closer.shown);
        QVERIFY(guard.isNull());
        QCOMPARE(exporter.pending(), 0);
        QVERIFY(!QGuiApplication::overrideCursor());
        QVERIFY(exported.isEmpty());
        QVERIFY(opened.isEmpty());
        QVERIFY(errors.isEmpty());
    }

    // Quitting while an export is written waits for the complete file.
    void destroyedWhileWriting()
    {
        Rig rig;
        rig.answer = m_dir.filePath(QStringLiteral("quit.xlsx"));
        rig.exporter->CopyDbDataToExcel(nullptr, sampleList(5000));
        rig.exporter.reset();
        QVERIFY(!QGuiApplication::overrideCursor());
        QVERIFY(rig.opened.isEmpty());
        QCOMPARE(readBack(rig.answer)[u"maxRow"].toInt(), 5002);
    }
};

QTEST_MAIN(TstXlsxExporter)
#include "tst_xlsxexporter.moc"
