// Names for screen readers: a field is named by its label (set as buddy),
// without the padding spaces some captions carry.
#pragma once

#include <QString>

class QFormLayout;
class QLabel;
class QLayout;
class QWidget;

namespace tavik::ui {

// The caption as a name: surrounding spaces dropped, inner runs made one.
QString accessibleCaption(const QString &caption);

// Makes label the buddy of field and names both by the label's caption.
void nameByLabel(QLabel *label, QWidget *field);

// Names a field that has no label of its own.
void nameField(QWidget *field, const QString &name);

// A form row whose field sits in a layout with other widgets (a unit, a
// button): the row's label becomes the buddy of field. Returns the label.
QLabel *addLabelledRow(QFormLayout *form, const QString &caption, QLayout *row, QWidget *field);

} // namespace tavik::ui
