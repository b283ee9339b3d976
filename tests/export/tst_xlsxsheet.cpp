// The export's workbook as another program reads it: cells, title, fonts,
// the bold first row, borders, centring and column widths, for result lists
// and the two window exports.
#include "export/windowforms.h"
#include "export/xlsxsheet.h"
#include "readback.h"

#include <QDir>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace tavik;
using tavik::test::cellAt;
using tavik::test::readBack;

namespace {

// Maps a zero-based column index to its single-letter name, so 0 gives "A" and 3 gives "D"; the
// tests here use at most four columns.
QString col(int c)
{
    return QString(QChar(u'A' + c));
}

} // namespace

// Each test writes a workbook with writeXlsx and reads it back through readBack into a JSON
// object: cells looked up by reference with cellAt, plus "sheets", "widths", "maxRow" and
// "maxColumn". The checks compare against that object.
class TstXlsxSheet : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // All files go into the one temporary directory. Data-driven tests reuse one name, so each
    // data row overwrites the previous row's file; for example, all six formula rows write
    // "formula.xlsx".
    QString path(const QString &name) const { return m_dir.filePath(name); }

    // Every cell of rows 2..lastRow, columns A..lastColumn: 宋体 9, thin borders
    // on all sides, centred; bold on row 2 only.
    void checkBlock(const QJsonObject &sheet, int lastRow, int lastColumn)
    {
        // Rows start at 2 because row 1 holds only the title in B1, which checkTitle checks on its
        // own terms: size 12 and not bold.
        for (int r = 2; r <= lastRow; ++r) {
            // lastColumn is a count, not an index, so a value of 4 checks columns A to D.
            for (int c = 0; c < lastColumn; ++c) {
                const QString ref = col(c) + QString::number(r);
                const QJsonObject cell = cellAt(sheet, ref);
                // An empty object means the read-back holds no entry for that cell. The reference
                // goes into the failure message so the missing cell is named.
                QVERIFY2(!cell.isEmpty(), qPrintable(ref));
                QCOMPARE(cell[u"font"].toString(), QStringLiteral("宋体"));
                QCOMPARE(cell[u"size"].toDouble(), 9.0);
                // Only the caption row is bold. For the window forms, that is the first
                // label/value pair in row 2.
                QCOMPARE(cell[u"bold"].toBool(), r == 2);
                QCOMPARE(cell[u"halign"].toString(), QStringLiteral("center"));
                const QJsonArray borders = cell[u"borders"].toArray();
                // A side without a border would leave fewer than four entries. Each entry that is
                // present must be "thin".
                QCOMPARE(borders.size(), 4);
                for (const auto &b : borders)
                    QCOMPARE(b.toString(), QStringLiteral("thin"));
            }
        }
        // Nothing formatted beyond the block.
        QCOMPARE(sheet[u"maxRow"].toInt(), lastRow);
        // The title sits in B1, so the sheet always reaches column B; a one-column block would
        // still give maxColumn 2.
        QCOMPARE(sheet[u"maxColumn"].toInt(), std::max(lastColumn, 2));
    }

    // Checks the frame shared by every export: exactly one sheet named "Sheet1", and the title as
    // the value of B1 at size 12 without bold.
    void checkTitle(const QJsonObject &sheet, const QString &title)
    {
        // The comparison is against a one-element array, so any extra sheet fails it.
        QCOMPARE(sheet[u"sheets"].toArray(), QJsonArray{QStringLiteral("Sheet1")});
        const QJsonObject b1 = cellAt(sheet, QStringLiteral("B1"));
        QCOMPARE(b1[u"value"].toString(), title);
        QCOMPARE(b1[u"size"].toDouble(), 12.0);
        QVERIFY(!b1[u"bold"].toBool());
        // The title starts in column B, so A1 must have no entry at all, not even formatting.
        QVERIFY(cellAt(sheet, QStringLiteral("A1")).isEmpty());
    }

private Q_SLOTS:
    // The directory is created once for the whole class. If it is invalid, initTestCase fails and
    // QtTest runs none of the other tests.
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // A list with no data rows still gets its caption row written and formatted as a one-row
    // block.
    void emptyList()
    {
        ExportList list{QStringLiteral("公告查询"),
                        {QStringLiteral("日期"), QStringLiteral("责任人"), QStringLiteral("发布者"),
                         QStringLiteral("标题")},
                        {}};
        const QString file = path(QStringLiteral("empty.xlsx"));
        // writeXlsx returns an error text, and an empty string means success; fileHandling checks
        // for a non-empty text when the write fails.
        QCOMPARE(writeXlsx(file, list), QString());
        const QJsonObject sheet = readBack(file);
        checkTitle(sheet, list.title);
        // Captions go to row 2 in list order, from A2 to D2.
        for (int c = 0; c < 4; ++c)
            QCOMPARE(cellAt(sheet, col(c) + u'2')[u"value"].toString(), list.columns.at(c));
        // Here the block is only the caption row, so maxRow must be exactly 2.
        checkBlock(sheet, 2, 4);
    }

    // A plan row without a quality grade has one cell less: the sheet's cell
    // stays empty and the block still reaches the last column.
    void listWithMissingCell()
    {
        // Three data rows. The second has only three cells, and the third has an empty string in
        // column B, so two different kinds of empty cell are checked.
        ExportList list{
            QStringLiteral("工作报表"),
            {QStringLiteral("开始时间"), QStringLiteral("对像"), QStringLiteral("状态"),
             QStringLiteral("质量")},
            {{QStringLiteral("2024-05-01"), QStringLiteral("张三"), QStringLiteral("已办理"),
              QStringLiteral("标准完成")},
             {QStringLiteral("2024-05-02"), QStringLiteral("李四"), QStringLiteral("未处理")},
             {QStringLiteral("2024-05-03"), QString(), QStringLiteral("暂停"), QStringLiteral("较好完成")}}};
        const QString file = path(QStringLiteral("missing.xlsx"));
        QCOMPARE(writeXlsx(file, list), QString());
        const QJsonObject sheet = readBack(file);
        checkTitle(sheet, list.title);
        // lastRow 5 is the caption row 2 plus the data rows 3, 4 and 5.
        checkBlock(sheet, 5, 4);
        // Data row r goes to sheet row r + 3, because rows 1 and 2 hold the title and the
        // captions.
        for (int r = 0; r < list.rows.size(); ++r) {
            for (int c = 0; c < 4; ++c) {
                // A cell with no stored value reads back as a null value, not as an empty string.
                const QJsonValue v = cellAt(sheet, col(c) + QString::number(r + 3))[u"value"];
                const QStringList &row = list.rows.at(r);
                // A cell past the end of a short row (row 4, column D) and an empty string (row 5,
                // column B) must both have no value. checkBlock has already shown that these cells
                // still carry the block's formatting.
                if (c < row.size() && !row.at(c).isEmpty())
                    QCOMPARE(v.toString(), row.at(c));
                else
                    QVERIFY2(v.isNull(), qPrintable(col(c) + QString::number(r + 3)));
            }
        }
    }

    // Text that a spreadsheet program would take for a formula stays text,
    // wherever it stands: title, caption or cell.
    void formulaLookingText_data()
    {
        // Each row starts with a character that a spreadsheet program may read as the start of a
        // formula: "=", "+", "-" or "@". The last two rows also call functions.
        QTest::addColumn<QString>("text");
        QTest::newRow("equals") << QStringLiteral("=1+1");
        QTest::newRow("plus") << QStringLiteral("+86 10 6552 1234");
        QTest::newRow("minus") << QStringLiteral("-SUM(A1:A9)");
        QTest::newRow("at") << QStringLiteral("@SUM(A1)");
        QTest::newRow("link") << QStringLiteral("=HYPERLINK(\"http://127.0.0.1/x\",\"点击\")");
        QTest::newRow("dde") << QStringLiteral("=cmd|' /C calc'!A0");
    }
    void formulaLookingText()
    {
        QFETCH(QString, text);
        // The same text is used as the title, as the first caption, as both cells of the first row
        // and as the second cell of the second row.
        ExportList list{text, {text, QStringLiteral("说明")}, {{text, text}, {QStringLiteral("x"), text}}};
        const QString file = path(QStringLiteral("formula.xlsx"));
        QCOMPARE(writeXlsx(file, list), QString());
        const QJsonObject sheet = readBack(file);
        // These are B1 (title), A2 (caption), A3 and B3 (first row) and B4 (second row). Each must
        // be a string cell ("s") holding the text exactly as given, with no characters added or
        // removed.
        for (const char *ref : {"B1", "A2", "A3", "B3", "B4"}) {
            const QJsonObject cell = cellAt(sheet, QString::fromLatin1(ref));
            QVERIFY2(cell[u"type"].toString() == u"s", ref);
            QCOMPARE(cell[u"value"].toString(), text);
        }
    }

    // Text that reads like the file format's character escape "_xHHHH_"
    // is stored with its underscore escaped, so spreadsheet programs show it
    // as written. (openpyxl shows the stored text; they decode "_x005F_".)
    void escapeLookingText_data()
    {
        // "text" is what the caller passes in; "stored" is the raw text the file must hold, which
        // openpyxl reports without decoding the escape.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("stored");
        // A whole "_x0041_" has its first underscore escaped, giving "_x005F_x0041_".
        QTest::newRow("escape") << QStringLiteral("_x0041_") << QStringLiteral("_x005F_x0041_");
        // Only the complete "_x00e9_" is escaped. The trailing "_x12" has no four hex digits and
        // no closing underscore, so it stays as it is.
        QTest::newRow("inside") << QStringLiteral("编号_x00e9_与_x12")
                                << QStringLiteral("编号_x005F_x00e9_与_x12");
        // "_xyz_" is not hex, so nothing changes.
        QTest::newRow("not an escape") << QStringLiteral("a_xyz_b_x") << QStringLiteral("a_xyz_b_x");
    }
    void escapeLookingText()
    {
        QFETCH(QString, text);
        QFETCH(QString, stored);
        const QString file = path(QStringLiteral("escape.xlsx"));
        // One caption and a one-cell row put the text into B1, A2 and A3.
        QCOMPARE(writeXlsx(file, ExportList{text, {text}, {{text}}}), QString());
        const QJsonObject sheet = readBack(file);
        for (const char *ref : {"B1", "A2", "A3"})
            QCOMPARE(cellAt(sheet, QString::fromLatin1(ref))[u"value"].toString(), stored);
    }

    // Each row pairs a narrower text with a wider one. An empty "wider" marks the cap row, which
    // the test handles separately.
    void columnWidth_data()
    {
        QTest::addColumn<QString>("narrower");
        QTest::addColumn<QString>("wider");
        // Both texts have four characters, but the Chinese ones count wider.
        QTest::newRow("Chinese over Latin") << QStringLiteral("abcd") << QStringLiteral("工作报表");
        QTest::newRow("longer") << QStringLiteral("工作") << QStringLiteral("工作报表");
        // An empty text must come out narrower than a single letter.
        QTest::newRow("empty") << QString() << QStringLiteral("a");
        // Multi-line text is measured by its longest line: the six characters of the second line
        // are narrower than eight characters on one line.
        QTest::newRow("longest line")
            << QStringLiteral("工作\n工作报表计划") << QStringLiteral("工作报表计划完成");
        QTest::newRow("cap") << QString(300, u'中') << QString(); // both capped: equal, see below
    }
    void columnWidth()
    {
        QFETCH(QString, narrower);
        QFETCH(QString, wider);
        // In the cap row both sides are capped, so a strict less-than cannot hold. Only the cap
        // value is checked.
        if (wider.isEmpty()) {
            // 300 Chinese characters would need more than 255, so the width stops at 255.
            QCOMPARE(exportColumnWidth(narrower), 255.0);
            return;
        }
        QVERIFY(exportColumnWidth(narrower) < exportColumnWidth(wider));
        // Room for the text: a column of width w shows 7 w + 5 pixels, at
        // 9 points a Chinese character takes 12 of them, a digit 6.
        QVERIFY(7 * exportColumnWidth(QString(10, u'中')) + 5 >= 10 * 12 + 4);
        // Ten digits need 60 + 4 pixels, so 7w >= 59, which gives w of at least about 8.43.
        QVERIFY(7 * exportColumnWidth(QString(10, u'0')) + 5 >= 10 * 6 + 4);
        // U+20000 takes two UTF-16 units in a QString but must count as one character, the same
        // width as "中".
        QCOMPARE(exportColumnWidth(u"\U00020000"), exportColumnWidth(u"中"));
    }

    // Widths follow the block from row 2 (captions included); the title in
    // B1 does not widen its column; a column with no text keeps the default.
    void columnWidthsInFile()
    {
        // The title is long, but column B's width must follow only "姓" and "欧阳"; column C has an
        // empty caption and an empty cell.
        ExportList list{QStringLiteral("一个很长很长很长很长很长很长的标题"),
                        {QStringLiteral("日期"), QStringLiteral("姓"), QString(), QStringLiteral("内容")},
                        {{QStringLiteral("2024-05-01"), QStringLiteral("欧阳"), QString(),
                          QStringLiteral("今天完成了导出功能的全部测试")}}};
        const QString file = path(QStringLiteral("widths.xlsx"));
        QCOMPARE(writeXlsx(file, list), QString());
        // "widths" maps a column letter to its stored width. Columns left at the default have no
        // key.
        const QJsonObject widths = readBack(file)[u"widths"].toObject();
        // The file stores the width with the column's padding (5 pixels) in,
        // in 256ths.
        auto stored = [&widths](const char16_t *column, QStringView text) {
            // The width is rounded to whole pixels (times 7), the 5-pixel padding is added, and
            // the sum is divided by 7 again. For example, a width of 10.0 gives (70 + 5) / 7 ≈
            // 10.714.
            const double expected = (std::round(exportColumnWidth(text) * 7) + 5) / 7;
            // The tolerance is one step of the file's 256ths.
            return std::abs(widths[column].toDouble() - expected) < 1.0 / 256;
        };
        QVERIFY(stored(u"A", u"2024-05-01"));
        QVERIFY(stored(u"B", u"欧阳"));
        // Column C has no text in any row of the block, so it gets no width entry.
        QVERIFY(!widths.contains(u"C"));
        QVERIFY(stored(u"D", u"今天完成了导出功能的全部测试"));
        // The longer text in D must produce a wider column than the date in A.
        QVERIFY(widths[u"D"].toDouble() > widths[u"A"].toDouble());
    }

    // The plan window: A2:B14, the end date's cell empty while it is hidden.
    void planForm_data()
    {
        // The window's end date is written only when it is shown, so both states are covered.
        QTest::addColumn<bool>("endShown");
        QTest::newRow("end date hidden") << false;
        QTest::newRow("end date shown") << true;
    }
    void planForm()
    {
        QFETCH(bool, endShown);
        // Every field is filled. doText begins with "=" so that B6 also shows formula-looking text
        // kept as written.
        PlanFormTexts t;
        t.issuer = QStringLiteral("王五");
        t.assignee = QStringLiteral("张三");
        t.title = QStringLiteral("季度总结");
        t.planText = QStringLiteral("计划正文\n第二行");
        t.doText = QStringLiteral("=执行");
        t.checkText = QStringLiteral("检查");
        t.actionText = QStringLiteral("处理");
        t.reText = QStringLiteral("意见");
        t.startDate = QStringLiteral("2024-05-01");
        t.endDate = QStringLiteral("2024-05-09");
        t.endDateShown = endShown;
        t.dueDate = QStringLiteral("2024-05-10");
        t.dayCount = QStringLiteral("9");
        t.priority = QStringLiteral("紧急");
        t.remaining = QStringLiteral("1");
        t.status = QStringLiteral("已办理");
        t.quality = QStringLiteral("标准完成");
        t.score = QStringLiteral("90");
        const QString file = path(QStringLiteral("plan.xlsx"));
        // The form built by planExportForm goes through the same writeXlsx as result lists, so the
        // same title and block checks apply.
        QCOMPARE(writeXlsx(file, planExportForm(t)), QString());
        const QJsonObject sheet = readBack(file);
        // The title is fixed as "工作任务!", not taken from t.title.
        checkTitle(sheet, QStringLiteral("工作任务!"));
        // Thirteen rows, 2 to 14, in two columns.
        checkBlock(sheet, 14, 2);
        // Rows 2 to 9 are label/value pairs. From row 10 on, each cell holds a label and its value
        // joined by a space.
        const QList<std::pair<const char16_t *, QString>> expected = {
            {u"A2", QStringLiteral("发布者")},
            {u"B2", t.issuer},
            {u"A3", QStringLiteral("任务对像")},
            {u"B3", t.assignee},
            {u"A4", QStringLiteral("标题")},
            {u"B4", t.title},
            {u"A5", QStringLiteral("计划(P)")},
            {u"B5", t.planText},
            {u"A6", QStringLiteral("执行(D)")},
            {u"B6", t.doText},
            {u"A7", QStringLiteral("检查(C)")},
            {u"A8", QStringLiteral("处理(A)")},
            {u"A9", QStringLiteral("领导意见")},
            {u"B9", t.reText},
            {u"A10", QStringLiteral("开始时间 2024-05-01")},
            {u"A11", QStringLiteral("要求完成时间 2024-05-10")},
            {u"B11", QStringLiteral("限办天数 9")},
            {u"A12", QStringLiteral("优先级 紧急")},
            {u"B12", QStringLiteral("剩余天数 1")},
            {u"A13", QStringLiteral("状态 已办理")},
            {u"B13", QStringLiteral("质量 标准完成")},
            {u"A14", QStringLiteral("领导评分 90")},
        };
        for (const auto &[ref, value] : expected)
            QCOMPARE(cellAt(sheet, QString::fromUtf16(ref))[u"value"].toString(), value);
        // B10 holds the end date only when it is shown; otherwise it has no value, though it is
        // still formatted as part of the block.
        const QJsonValue b10 = cellAt(sheet, QStringLiteral("B10"))[u"value"];
        if (endShown)
            QCOMPARE(b10.toString(), QStringLiteral("实际完成时间 2024-05-09"));
        else
            QVERIFY(b10.isNull());
        // The score row has only A14, so B14 stays without a value.
        QVERIFY(cellAt(sheet, QStringLiteral("B14"))[u"value"].isNull());
    }

    void reportForm()
    {
        // The fields are given in order: date, title, content, summary, next step and comment,
        // then the score "95" and the leader "王五".
        ReportFormTexts t{QStringLiteral("2024-05-01"), QStringLiteral("周报"), QStringLiteral("内容"),
                          QStringLiteral("总结"),       QStringLiteral("下周"), QStringLiteral("很好"),
                          QStringLiteral("95"),         QStringLiteral("王五")};
        const QString file = path(QStringLiteral("report.xlsx"));
        QCOMPARE(writeXlsx(file, reportExportForm(t)), QString());
        const QJsonObject sheet = readBack(file);
        // The title is the report's date followed by "工作报告".
        checkTitle(sheet, QStringLiteral("2024-05-01工作报告"));
        // Six rows, 2 to 7, in two columns.
        checkBlock(sheet, 7, 2);
        // In the last row, the score and the leader are each written with a colon, into A7 and B7.
        const QStringList a = {QStringLiteral("标题"),     QStringLiteral("内容"),
                               QStringLiteral("总结"),     QStringLiteral("下一步计划"),
                               QStringLiteral("领导意见"), QStringLiteral("领导评分:95")};
        const QStringList b = {t.title,    t.content, t.summary,
                               t.nextStep, t.comment, QStringLiteral("领导:王五")};
        // Entry i of both lists goes to row i + 2.
        for (int i = 0; i < a.size(); ++i) {
            QCOMPARE(cellAt(sheet, u"A" + QString::number(i + 2))[u"value"].toString(), a.at(i));
            QCOMPARE(cellAt(sheet, u"B" + QString::number(i + 2))[u"value"].toString(), b.at(i));
        }
    }

    // A finished file replaces the one there; nothing temporary stays
    // behind; a folder that does not exist is an error and writes nothing.
    void fileHandling()
    {
        // A directory of its own, so that entryList sees only this test's files.
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("工作报表.xlsx"));
        {
            QFile old(file);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("old contents");
        }
        ExportList list{QStringLiteral("工作报表"), {QStringLiteral("a")}, {{QStringLiteral("b")}}};
        QCOMPARE(writeXlsx(file, list), QString());
        // QDir::Hidden also lists hidden files, so a leftover temporary file starting with a dot
        // would show up here.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("工作报表.xlsx")});
        // Reading the new cell back proves the old bytes were replaced, not kept.
        QCOMPARE(cellAt(readBack(file), QStringLiteral("A3"))[u"value"].toString(), QStringLiteral("b"));

        const QString nowhere = dir.filePath(QStringLiteral("missing/out.xlsx"));
        // The "missing" subfolder does not exist, so the result must be an error text, and no file
        // may appear there.
        QVERIFY(!writeXlsx(nowhere, list).isEmpty());
        QVERIFY(!QFile::exists(nowhere));
    }

    void fileName_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("name");
        // The date is appended after an underscore as yyyy-MM-dd. The "!" of the plan title is
        // kept.
        QTest::newRow("plain") << QStringLiteral("工作报表") << QStringLiteral("工作报表_2026-12-13.xlsx");
        QTest::newRow("plan window") << QStringLiteral("工作任务!")
                                     << QStringLiteral("工作任务!_2026-12-13.xlsx");
        QTest::newRow("report date") << QStringLiteral("2024-05-01工作报告")
                                     << QStringLiteral("2024-05-01工作报告_2026-12-13.xlsx");
        // Slash, backslash and colon each become "_", while the dots stay: "../a/b\\c:d" becomes
        // ".._a_b_c_d".
        QTest::newRow("folder parts")
            << QStringLiteral("../a/b\\c:d") << QStringLiteral(".._a_b_c_d_2026-12-13.xlsx");
        // A title that is only blanks falls back to "导出".
        QTest::newRow("empty") << QStringLiteral("  ") << QStringLiteral("导出_2026-12-13.xlsx");
        // The trailing dot and space are dropped: "报表. " becomes "报表".
        QTest::newRow("trailing dot") << QStringLiteral("报表. ") << QStringLiteral("报表_2026-12-13.xlsx");
    }
    void fileName()
    {
        QFETCH(QString, title);
        QFETCH(QString, name);
        QCOMPARE(exportFileName(title, QDate(2026, 12, 13)), name);
    }
};

QTEST_GUILESS_MAIN(TstXlsxSheet)
#include "tst_xlsxsheet.moc"
