// Writes an export as an .xlsx workbook with one sheet "Sheet1": the title
// in B1 (size 12), the block from row 2 in "宋体" size 9 with thin borders,
// centred, its first row bold and the columns fitted to their texts. Every
// cell is a text cell, never a formula, whatever its first character.
//
// The file is written under a temporary name in the target folder and
// renamed when complete, so a failed export never leaves a broken file under
// the chosen name (nor destroys the one that was there). Rows are streamed
// (constant memory), so a long list costs little beyond the list itself.
// Safe to call from any thread.
#pragma once

#include "export/exportdata.h"

#include <QDate>
#include <QString>

namespace tavik {

// The font of the data block (string 79 of the interface's string table).
inline const QString ExportFont = QStringLiteral("宋体");

// Both return the error text, empty on success.
QString writeXlsx(const QString &path, const ExportList &list);
QString writeXlsx(const QString &path, const ExportForm &form);

// The width a column needs to show this text in the data font, in the
// sheet's width unit (characters of the workbook's default font); the
// longest line counts. 0 for an empty text.
double exportColumnWidth(QStringView text);

// "工作报表_2026-12-13.xlsx": the title made safe as a file name, then the date.
QString exportFileName(const QString &title, QDate date);

} // namespace tavik
