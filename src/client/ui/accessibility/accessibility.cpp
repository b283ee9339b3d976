#include "accessibility.h"

#include "accessibleapplication.h"
#include "accessiblecombobox.h"
#include "accessiblecombolist.h"
#include "accessiblelabel.h"
#include "accessibletree.h"
#include "clickablelabel.h"
#include "directory/contacttreeview.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>

namespace tavik::ui {

namespace {

QAccessibleInterface *factory(const QString &className, QObject *object)
{
    if (object && object == QCoreApplication::instance())
        return new AccessibleApplication;
    if (auto *label = qobject_cast<QLabel *>(object); label && isClickableLabel(label))
        return new AccessibleClickableLabel(label);
    if (className == QLatin1String("QComboBox")) {
        if (auto *box = qobject_cast<QComboBox *>(object))
            return new AccessibleComboBox(box);
    }
    if (className == QLatin1String("QComboBoxListView")) {
        auto *view = qobject_cast<QAbstractItemView *>(object);
        if (QComboBox *box = AccessibleComboList::comboOf(view))
            return new AccessibleComboList(view, box);
    }
    // The main window is a plain widget to the toolkit: tell readers it is
    // the application's frame.
    if (className == QLatin1String("tavik::ui::TFMain")) {
        if (auto *w = qobject_cast<QWidget *>(object))
            return new QAccessibleWidget(w, QAccessible::Window);
    }
    // The same for the other windows made of a plain widget (plan detail,
    // result lists, message reader): to the toolkit they are mere panes.
    if (auto *w = qobject_cast<QWidget *>(object);
        w && w->windowType() == Qt::Window && className == QLatin1String(w->metaObject()->className()) &&
        w->metaObject()->superClass() == &QWidget::staticMetaObject)
        return new QAccessibleWidget(w, QAccessible::Window);
    if (className == QLatin1String("tavik::ui::ContactTreeView")) {
        if (auto *view = qobject_cast<ContactTreeView *>(object))
            return new AccessibleTree(view);
    }
    return nullptr;
}

} // namespace

void installAccessibility()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(factory);
}

} // namespace tavik::ui
