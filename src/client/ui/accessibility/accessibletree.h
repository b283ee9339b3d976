// The contact and work trees as screen readers see them: one child per row
// that is shown (the hidden header is left out), each row with its text as
// name, the model's description (presence, level, expanded state), and the
// actions a mouse has: select, open (the double click), expand and collapse,
// and tick where the tree has check boxes. Rows shown that come, go or change
// are announced.
#pragma once

#include <QAccessibleWidget>
#include <QHash>
#include <QList>
#include <QPersistentModelIndex>
#include <QPointer>

#include <memory>

class QAbstractItemModel;
class QTreeView;

namespace tavik::ui {

class AccessibleTreeRow;

class AccessibleTree : public QAccessibleWidget
{
public:
    explicit AccessibleTree(QTreeView *view);
    ~AccessibleTree() override;

    int childCount() const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *child(int index) const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    QAccessibleInterface *focusChild() const override;

    // The position of index among the rows shown, or -1.
    int rowOf(const QModelIndex &index) const;
    // The row's interface (made on first use, kept while the row lives).
    QAccessibleInterface *rowInterface(const QModelIndex &index) const;

    // Where the rows' announcements go: the toolkit, which hands them to the
    // readers while one listens; a test may listen instead. Returns the
    // previous one; null restores the toolkit.
    using Announcer = void (*)(QAccessibleEvent *event);
    static Announcer setAnnouncer(Announcer announcer);

private:
    QTreeView *view() const;
    const QList<QPersistentModelIndex> &rows() const;
    // Whether index is a row shown: under the view's root, every parent
    // expanded and none of them hidden. Asks nothing of the list of rows.
    bool isShown(const QModelIndex &index) const;
    // Sends event for each of the rows first to last under parent that are
    // shown.
    void announce(const QModelIndex &parent, int first, int last, QAccessible::Event event) const;
    void forgetRows() const;
    // Puts rows just added into the list of rows shown, when it is made.
    void rowsCame(const QModelIndex &parent, int first, int last) const;
    // Follows the view's model (connections to it, rows made again).
    void watchModel() const;

    static Announcer s_announce;
    mutable QList<QPersistentModelIndex> m_rows;
    mutable QHash<QPersistentModelIndex, int> m_rowOf; // the position of each in m_rows
    mutable bool m_rowsValid = false;
    mutable QHash<QPersistentModelIndex, QAccessible::Id> m_ids;
    std::unique_ptr<QObject> m_watch; // connections to the view that mark the rows stale
    mutable QPointer<QAbstractItemModel> m_model;
    mutable std::unique_ptr<QObject> m_modelWatch; // connections to m_model
};

class AccessibleTreeRow : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    AccessibleTreeRow(QTreeView *view, const QModelIndex &index);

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
    QAccessible::Role role() const override { return QAccessible::TreeItem; }
    QAccessible::State state() const override;
    void *interface_cast(QAccessible::InterfaceType t) override;

    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;
    QStringList keyBindingsForAction(const QString &actionName) const override;
    QString localizedActionName(const QString &actionName) const override;
    QString localizedActionDescription(const QString &actionName) const override;

    static QString expandAction();
    static QString collapseAction();

    const QPersistentModelIndex &index() const { return m_index; }

private:
    QPointer<QTreeView> m_view;
    QPersistentModelIndex m_index;
};

} // namespace tavik::ui
