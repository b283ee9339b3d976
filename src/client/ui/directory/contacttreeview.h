// A tree view over a TreeModel: icons from the image role, text colours and
// bold headings from their roles (selected nodes in white), the model's
// expanded flags kept in step with the view, and the hover hint of people.
#pragma once

#include <QPersistentModelIndex>
#include <QTreeView>

namespace tavik {
class TreeModel;
struct Employee;
} // namespace tavik

namespace tavik::ui {

class ContactTreeView : public QTreeView
{
    Q_OBJECT
public:
    explicit ContactTreeView(QWidget *parent = nullptr);

    void setTreeModel(TreeModel *model);
    TreeModel *treeModel() const { return m_model; }
    // The person on the highlighted row, nullptr when that row is none. The
    // commands of the pop-up menu and of the keyboard address this person: a
    // right click moves the highlight to the row the menu opens over, while
    // the last left click may have been on someone else.
    Employee *currentPerson() const;

    // Applies the model's expanded flags to the view (after a rebuild).
    void syncExpansion();

Q_SIGNALS:
    // A hover hint was shown for a person node.
    void hintShown(const QString &text);

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    // Keys do what the mouse does: a row reached by the arrows counts as
    // clicked, Enter opens it as a double click does.
    void keyPressEvent(QKeyEvent *event) override;
    // The base class numbers rows for screen readers as if a header row came
    // first; these tell them the row as our tree interface counts it.
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void selectionChanged(const QItemSelection &selected, const QItemSelection &deselected) override;
    void leaveEvent(QEvent *event) override;

private:
    TreeModel *m_model = nullptr;
    QPersistentModelIndex m_hinted;
};

} // namespace tavik::ui
