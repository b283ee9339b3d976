// A result window's list as the export takes it: the captions of the
// horizontal header and every row's displayed texts in the order the view
// shows them (a sorted QTreeWidget sorts its model; a proxy model is passed
// as it is). A cell with nothing to display is exported empty.
#pragma once

#include "export/exportdata.h"

class QAbstractItemModel;

namespace tavik::ui {

ExportList exportListFromModel(const QAbstractItemModel &model, const QString &title);

} // namespace tavik::ui
