#include "export/xlsxsheet.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <system_error>

namespace tavik {

namespace {

// Pixel advances of "宋体" at 9 points on a 96 dpi screen: CJK and other
// full-width characters take a whole em, everything else half of it.
constexpr int FullWidthPx = 12;
constexpr int HalfWidthPx = 6;
// A column of width w shows 7 * w + 5 pixels (the default font's digit is
// 7 pixels wide, and 5 pixels of padding); the text needs a little room on
// either side besides.
constexpr int DigitPx = 7;
constexpr int ColumnPaddingPx = 5;
constexpr int TextMarginPx = 8;
constexpr double MaxColumnWidth = 255;

bool isFullWidth(char32_t c)
{
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) || (c >= 0x3041 && c <= 0x33FF) ||
           (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
           (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

// The sheet as rows of cells from row 2 on; the first of them is bold.
// cell() returns a null string where the row has no cell.
struct Block
{
    QString title;
    int columns = 0;
    int rows = 0;
    std::function<QString(int row, int column)> cell;
};

struct WorkbookCloser
{
    void operator()(lxw_workbook *wb) const
    {
        if (wb)
            workbook_close(wb);
    }
};

// Spreadsheet programs read "_xHHHH_" in a cell's text as the escape of a
// character; a text that holds such a sequence itself keeps it by escaping
// its underscore ("_x005F_").
QString keepEscapes(const QString &text)
{
    if (!text.contains(u"_x"))
        return text;
    static const QRegularExpression escape(QStringLiteral("_(x[0-9A-Fa-f]{4}_)"));
    QString out = text;
    return out.replace(escape, QStringLiteral("_x005F_\\1"));
}

QString lxwError(lxw_error e)
{
    return QString::fromUtf8(lxw_strerror(e));
}

// Writes the workbook to a file that already exists (the temporary one).
QString writeBlock(const QByteArray &fileName, const Block &b)
{
    // Widths first: in constant-memory mode the rows leave memory as soon as
    // the next one starts, so the measuring is a pass of its own.
    QList<double> widths(b.columns, 0.0);
    for (int r = 0; r < b.rows; ++r) {
        for (int c = 0; c < b.columns; ++c)
            widths[c] = std::max(widths[c], exportColumnWidth(b.cell(r, c)));
    }

    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    std::unique_ptr<lxw_workbook, WorkbookCloser> wb(workbook_new_opt(fileName.constData(), &options));
    if (!wb)
        return QStringLiteral("cannot start the workbook");
    lxw_worksheet *ws = workbook_add_worksheet(wb.get(), "Sheet1");
    if (!ws)
        return QStringLiteral("cannot add the sheet");

    lxw_format *titleFormat = workbook_add_format(wb.get());
    format_set_font_size(titleFormat, 12);

    const QByteArray font = ExportFont.toUtf8();
    auto blockFormat = [&](bool bold) {
        lxw_format *f = workbook_add_format(wb.get());
        format_set_font_name(f, font.constData());
        format_set_font_size(f, 9);
        format_set_border(f, LXW_BORDER_THIN);
        format_set_align(f, LXW_ALIGN_CENTER);
        if (bold)
            format_set_bold(f);
        return f;
    };
    lxw_format *headFormat = blockFormat(true);
    lxw_format *dataFormat = blockFormat(false);

    for (int c = 0; c < b.columns; ++c) {
        if (widths[c] > 0)
            worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), widths[c], nullptr);
    }

    if (lxw_error e =
            worksheet_write_string(ws, 0, 1, keepEscapes(b.title).toUtf8().constData(), titleFormat))
        return lxwError(e);
    for (int r = 0; r < b.rows; ++r) {
        lxw_format *f = r == 0 ? headFormat : dataFormat;
        const auto row = lxw_row_t(r + 1);
        for (int c = 0; c < b.columns; ++c) {
            const QString text = keepEscapes(b.cell(r, c));
            // A cell that cannot be written (too long for a cell) is left
            // empty; its borders still close the block.
            if (text.isEmpty() ||
                worksheet_write_string(ws, row, lxw_col_t(c), text.toUtf8().constData(), f) != LXW_NO_ERROR)
                worksheet_write_blank(ws, row, lxw_col_t(c), f);
        }
    }
    if (lxw_error e = workbook_close(wb.release()))
        return lxwError(e);
    return {};
}

// Writes beside the target, then puts the finished file in its place.
QString writeFile(const QString &path, const Block &b)
{
    const QFileInfo target(path);
    QTemporaryFile tmp(target.absolutePath() + QStringLiteral("/.tavik-export-XXXXXX.xlsx"));
    if (!tmp.open())
        return tmp.errorString();
    tmp.setAutoRemove(false);
    const QString tmpName = tmp.fileName();
    tmp.close();
    const QByteArray encodedTmp = QFile::encodeName(tmpName);

    QString error = writeBlock(encodedTmp, b);
    if (error.isEmpty()) {
        std::error_code ec;
        std::filesystem::rename(
            std::filesystem::path(encodedTmp.toStdString()),
            std::filesystem::path(QFile::encodeName(target.absoluteFilePath()).toStdString()), ec);
        if (ec)
            error = QString::fromLocal8Bit(ec.message());
    }
    if (!error.isEmpty())
        QFile::remove(tmpName);
    return error;
}

} // namespace

double exportColumnWidth(QStringView text)
{
    int widest = 0;
    int px = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            c = QChar::surrogateToUcs4(text[i], text[i + 1]), ++i;
        if (c == u'\n') {
            px = 0;
            continue;
        }
        if (c == u'\r')
            continue;
        px += isFullWidth(c) ? FullWidthPx : HalfWidthPx;
        widest = std::max(widest, px);
    }
    if (widest == 0)
        return 0;
    const double w = double(widest + TextMarginPx - ColumnPaddingPx) / DigitPx;
    // Quarter characters are fine enough and keep the file's numbers short.
    return std::min(MaxColumnWidth, std::ceil(w * 4) / 4);
}

QString writeXlsx(const QString &path, const ExportList &list)
{
    Block b;
    b.title = list.title;
    b.columns = int(list.columns.size());
    b.rows = 1 + int(list.rows.size());
    b.cell = [&list](int r, int c) -> QString {
        const QStringList &row = r == 0 ? list.columns : list.rows.at(r - 1);
        return c < row.size() ? row.at(c) : QString();
    };
    return writeFile(path, b);
}

QString writeXlsx(const QString &path, const ExportForm &form)
{
    Block b;
    b.title = form.title;
    b.columns = 2;
    b.rows = int(form.rows.size());
    b.cell = [&form](int r, int c) { return c == 0 ? form.rows.at(r).first : form.rows.at(r).second; };
    return writeFile(path, b);
}

QString exportFileName(const QString &title, QDate date)
{
    QString name;
    for (QChar ch : title.trimmed()) {
        // Characters no file system of ours takes, and control characters.
        if (ch.unicode() < 0x20 || QStringView(u"\\/:*?\"<>|").contains(ch))
            name += u'_';
        else
            name += ch;
    }
    while (name.endsWith(u'.') || name.endsWith(u' '))
        name.chop(1);
    if (name.isEmpty())
        name = QStringLiteral("导出");
    return name + u'_' + date.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".xlsx");
}

} // namespace tavik
