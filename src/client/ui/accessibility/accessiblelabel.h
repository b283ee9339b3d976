// A clickable label as screen readers see it: a link named by its
// accessible name or its text, with the press action.
#pragma once

#include <QAccessibleWidget>

class QLabel;

namespace tavik::ui {

class AccessibleClickableLabel : public QAccessibleWidget
{
public:
    explicit AccessibleClickableLabel(QLabel *label);

    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;
    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;
    QStringList keyBindingsForAction(const QString &actionName) const override;
};

} // namespace tavik::ui
