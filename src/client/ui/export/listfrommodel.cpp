/*
 * Flattens the model's top-level rows into an ExportList: the titles from the horizontal header,
 * then each row's cell display texts converted to strings. Child rows of a tree model are not
 * visited, because the index is taken with no parent.
 */
#include "export/listfrommodel.h"

#include <QAbstractItemModel>

namespace tavik::ui {

ExportList exportListFromModel(const QAbstractItemModel &model, const QString &title)
{
    ExportList list;
    list.title = title;
    const int columns = model.columnCount();
    for (int c = 0; c < columns; ++c)
        list.columns << model.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    const int rows = model.rowCount();
    list.rows.reserve(rows);
    for (int r = 0; r < rows; ++r) {
        QStringList row;
        row.reserve(columns);
        for (int c = 0; c < columns; ++c)
            row << model.data(model.index(r, c), Qt::DisplayRole).toString();
        list.rows.append(row);
    }
    return list;
}

} // namespace tavik::ui
