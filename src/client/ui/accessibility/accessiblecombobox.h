// A drop-down list as screen readers see it: named by its label (its own
// value is the value, not the name), with its list and the press action
// that opens it.
#pragma once

#include <QAccessibleWidget>

class QComboBox;

namespace tavik::ui {

class AccessibleComboBox : public QAccessibleWidget
{
public:
    explicit AccessibleComboBox(QComboBox *box);

    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *child(int index) const override;
    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;

private:
    QComboBox *box() const;
    QObjectList parts() const;
};

} // namespace tavik::ui
