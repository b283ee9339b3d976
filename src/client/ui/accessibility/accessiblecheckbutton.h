// Radio buttons and check boxes as screen readers see them: named by their
// accessible name or their caption, checkable with their checked state, and
// with the toggle action that does what a click does. The toolkit's own
// toggle only flips the state, so a window that follows the user's clicks
// (a report's period, a diary entry's visibility, a bulletin's audience)
// never heard of a choice made by a reader.
#pragma once

#include <QAccessibleWidget>

class QAbstractButton;

namespace tavik::ui {

class AccessibleCheckButton : public QAccessibleWidget
{
public:
    explicit AccessibleCheckButton(QAbstractButton *button);

    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;
    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;
    QStringList keyBindingsForAction(const QString &actionName) const override;

private:
    QAbstractButton *button() const;
};

} // namespace tavik::ui
