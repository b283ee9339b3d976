// What the spreadsheet export writes: a result list (title, column captions,
// rows) or a window's caption and value pairs. The windows fill these with
// the texts they show; the exporter lays them out.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

namespace tavik {

// CopyDbDataToExcel: the title in B1, the captions in row 2, one row each
// from row 3. A row shorter than the captions leaves its last cells empty;
// cells beyond the captions are not written (the list does not show them).
struct ExportList
{
    QString title;
    QStringList columns;
    QList<QStringList> rows;
};

// A window export: the title in B1, then one row per pair from row 2,
// column A the caption, column B the value (either may be empty).
struct ExportForm
{
    QString title;
    QList<std::pair<QString, QString>> rows;
};

} // namespace tavik
