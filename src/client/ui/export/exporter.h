// The spreadsheet export of result lists and item windows, as the windows
// call it (the buttons "导入Excel" and "Excel").
#pragma once

#include "export/exportdata.h"

class QWidget;

namespace tavik::ui {

class Exporter
{
public:
    virtual ~Exporter() = default;
    // A result list with its column captions.
    virtual void CopyDbDataToExcel(QWidget *parent, const ExportList &list) = 0;
    // A window's caption and value pairs (the plan detail and report windows).
    virtual void CopyFormExcel(QWidget *parent, const ExportForm &form) = 0;
};

} // namespace tavik::ui
