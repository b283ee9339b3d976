// The list of a drop-down as screen readers see it: one entry per item,
// named by its text, selected when it is the one shown, and picked by its
// press action as by a click in the open list (the toolkit's own entries can
// only be selected in the list, which the drop-down ignores).
#pragma once

#include <QAccessibleActionInterface>
#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>

class QAbstractItemView;
class QComboBox;

namespace tavik::ui {

class AccessibleComboList : public QAccessibleWidget
{
public:
    AccessibleComboList(QAbstractItemView *view, QComboBox *box);
    ~AccessibleComboList() override;

    // The drop-down whose list view is, or null.
    static QComboBox *comboOf(QObject *view);

    QAccessibleInterface *parent() const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *child(int index) const override;

private:
    QPointer<QComboBox> m_box;
    mutable QHash<int, QAccessible::Id> m_ids; // entry row -> interface
};

class AccessibleComboEntry : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    AccessibleComboEntry(QAbstractItemView *view, QComboBox *box, int row);

    bool isValid() const override;
    QObject *object() const override { return nullptr; }
    QWindow *window() const override;
    QAccessibleInterface *parent() const override;
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override;
    void *interface_cast(QAccessible::InterfaceType t) override;

    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;
    QStringList keyBindingsForAction(const QString &actionName) const override;

private:
    bool enabled() const;

    QPointer<QAbstractItemView> m_view;
    QPointer<QComboBox> m_box;
    int m_row;
};

} // namespace tavik::ui
