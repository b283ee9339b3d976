/*
 * Presents a clickable label as a link. Its name is its accessible name, or else its text, cleaned
 * by accessibleCaption; its value is the raw text, and its description falls back to the tool tip.
 * The press action hands the label to clickLabel while it is enabled; focus and other actions go
 * to the base class.
 */
#include "accessiblelabel.h"

#include "accessiblenames.h"
#include "clickablelabel.h"

#include <QLabel>

namespace tavik::ui {

AccessibleClickableLabel::AccessibleClickableLabel(QLabel *label)
    : QAccessibleWidget(label, QAccessible::Link)
{}

QString AccessibleClickableLabel::text(QAccessible::Text t) const
{
    auto *label = static_cast<QLabel *>(widget());
    switch (t) {
    case QAccessible::Name: {
        const QString name = label->accessibleName();
        // A label with no accessible name and the text "  Show  all " is named "Show all", while
        // its value stays the raw text.
        return accessibleCaption(name.isEmpty() ? label->text() : name);
    }
    case QAccessible::Value:
        return label->text();
    case QAccessible::Description: {
        const QString description = QAccessibleWidget::text(t);
        return description.isEmpty() ? label->toolTip() : description;
    }
    default:
        return QAccessibleWidget::text(t);
    }
}

QAccessible::State AccessibleClickableLabel::state() const
{
    QAccessible::State s = QAccessibleWidget::state();
    s.linked = true;
    return s;
}

QStringList AccessibleClickableLabel::actionNames() const
{
    // The list is fixed: press is listed even for a disabled label, though doAction then does
    // nothing.
    return {pressAction(), setFocusAction()};
}

void AccessibleClickableLabel::doAction(const QString &actionName)
{
    auto *label = static_cast<QLabel *>(widget());
    if (actionName == pressAction()) {
        if (label->isEnabled())
            clickLabel(label);
        return;
    }
    QAccessibleWidget::doAction(actionName);
}

QStringList AccessibleClickableLabel::keyBindingsForAction(const QString &actionName) const
{
    // Return is the key bound to pressing the link.
    if (actionName == pressAction())
        return {QStringLiteral("Return")};
    return QAccessibleWidget::keyBindingsForAction(actionName);
}

} // namespace tavik::ui
