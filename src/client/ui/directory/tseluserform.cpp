/*
 * The recipient picker builds a checkable TreeModel, shows it in a ContactTreeView and rebuilds it
 * through GetListViewSelData whenever a view button is clicked. Each show that the program asks
 * for (not a restore by the window system) reads typeid_ to choose between people and
 * departments-only mode, sets check propagation and the visibility of the view buttons, and then
 * builds the tree view. picks() turns the ticked nodes into ids and names. The presence and name
 * notices edit the employee records behind the nodes and refresh those nodes. A file-scope
 * QPointer records the last constructed picker for current().
 */
#include "tseluserform.h"

#include "contacttreeview.h"
#include "directory/texts.h"
#include "directory/trees/listviewdata.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QShowEvent>
#include <QVBoxLayout>

namespace tavik::ui {

namespace {
// A QPointer resets itself to null when its dialog is destroyed, so current() cannot hand out a
// dangling pointer. It holds the picker that was constructed most recently.
QPointer<TSelUserForm> g_open;
}

TSelUserForm::TSelUserForm(const Directory &dir, const Varnix &v, SettingsStore *store, QWidget *parent)
    : QDialog(parent), m_dir(dir), m_v(v), m_store(store), m_model(new TreeModel(TreePalette::Picker, this))
{
    setObjectName(QStringLiteral("TSelUserForm"));
    setWindowTitle(QStringLiteral("选择用户"));
    m_model->setCheckable(true);
    auto *layout = new QVBoxLayout(this);
    auto *views = new QHBoxLayout;
    m_btTree = new QPushButton(QStringLiteral("树形"), this);
    m_btOnline = new QPushButton(QStringLiteral("在线/离线"), this);
    m_btGroup = new QPushButton(QStringLiteral("本部门"), this);
    for (QPushButton *b : {m_btTree, m_btOnline, m_btGroup}) {
        b->setAutoDefault(false);
        views->addWidget(b);
    }
    layout->addLayout(views);
    m_tree = new ContactTreeView(this);
    m_tree->setAccessibleName(QStringLiteral("用户树"));
    m_tree->setIndentation(19);
    m_tree->setTreeModel(m_model);
    layout->addWidget(m_tree, 1);
    auto *buttons = new QHBoxLayout;
    auto *ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("BtOK"));
    auto *cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("BtCancel"));
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    resize(300, 420);

    connect(m_btTree, &QPushButton::clicked, this, [this] { showView(psTree); });
    connect(m_btOnline, &QPushButton::clicked, this, [this] { showView(psOnline); });
    connect(m_btGroup, &QPushButton::clicked, this, [this] { showView(psGroups); });
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    g_open = this;
}

TSelUserForm::~TSelUserForm()
{
    // The pointer is cleared only when it still refers to this dialog, so a picker constructed
    // later stays registered.
    if (g_open == this)
        g_open = nullptr;
}

TSelUserForm *TSelUserForm::current()
{
    return g_open;
}

void TSelUserForm::showEvent(QShowEvent *event)
{
    // Restoring a minimised window keeps its state.
    if (event->spontaneous()) {
        QDialog::showEvent(event);
        return;
    }
    // typeid_ and Roleid are read only here and in picks(), so the caller must set them before
    // show() or exec(). A change made afterwards takes effect at the next show the program asks
    // for.
    const bool departmentsOnly = typeid_ == 3;
    // In departments-only mode a tick stays on the node that was clicked and is not carried to
    // other nodes.
    m_model->setPropagateChecks(!departmentsOnly);
    m_btOnline->setVisible(!departmentsOnly);
    m_btGroup->setVisible(!departmentsOnly);
    showView(psTree);
    QDialog::showEvent(event);
}

void TSelUserForm::showView(int style)
{
    m_style = style;
    // The model is rebuilt from the directory for the chosen style. uncheckAll then clears every
    // tick, so switching views throws away the choices made so far.
    GetListViewSelData(*m_model, style, Roleid, typeid_, m_dir, m_v, m_store);
    m_model->uncheckAll();
    m_tree->syncExpansion();
}

QList<TSelUserForm::Pick> TSelUserForm::picks() const
{
    QList<Pick> out;
    QSet<qint32> seen;
    for (TreeNode *n : m_model->checkedNodes()) {
        // In departments-only mode only branch nodes that carry a branch record count; person
        // nodes are skipped.
        if (typeid_ == 3) {
            if (n->kind == nkBranch && n->branch)
                out.append({n->branch->ID, n->text});
            continue;
        }
        const int image = TreeModel::imageOf(*n);
        // Images 6 to 13 mark person nodes. Example: someone ticked in two groups gives two
        // checked nodes with the same employee ID 42. The first one in tree order is appended, and
        // the second is skipped because 42 is already in seen.
        if (image >= 6 && image <= 13 && n->employee && !seen.contains(n->employee->ID)) {
            seen.insert(n->employee->ID);
            out.append({n->employee->ID, GetUserName(n->text)});
        }
    }
    return out;
}

void TSelUserForm::personStateChanged(qint32 id, const QString &state)
{
    // Every node of this person is updated, one for each group in which they appear.
    for (TreeNode *n : m_model->personNodes(id)) {
        n->employee->State = state;
        m_model->updatePersonNode(n);
    }
}

void TSelUserForm::personNameChanged(qint32 id, const QString &name)
{
    for (TreeNode *n : m_model->personNodes(id)) {
        n->employee->Name = name;
        m_model->updatePersonNode(n);
    }
}

} // namespace tavik::ui
