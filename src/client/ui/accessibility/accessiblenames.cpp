/*
 * Helpers that name fields for screen readers after their label captions, passing every name
 * through accessibleCaption so that padding spaces never reach a reader.
 */
#include "accessiblenames.h"

#include <QFormLayout>
#include <QLabel>
#include <QLayout>
#include <QWidget>

namespace tavik::ui {

QString accessibleCaption(const QString &caption)
{
    return caption.simplified();
}

void nameByLabel(QLabel *label, QWidget *field)
{
    label->setBuddy(field);
    const QString name = accessibleCaption(label->text());
    // The label gets an explicit name only when cleaning changed its caption (" Name: " becomes
    // "Name:"); the field is always named.
    if (name != label->text())
        label->setAccessibleName(name);
    field->setAccessibleName(name);
}

void nameField(QWidget *field, const QString &name)
{
    field->setAccessibleName(accessibleCaption(name));
}

QLabel *addLabelledRow(QFormLayout *form, const QString &caption, QLayout *row, QWidget *field)
{
    // The label is parented to the form's widget and tied to field before the row is added.
    auto *label = new QLabel(caption, form->parentWidget());
    nameByLabel(label, field);
    form->addRow(label, row);
    return label;
}

} // namespace tavik::ui
