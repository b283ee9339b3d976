/*
 * Builds the handover dialog and sends its single request. The giver starts as the logged-in user,
 * and both pickers share pickInto, which writes the picked id and name into the given id and
 * field. OKClick checks both sides and asks for a yes. It then sends one skMove packet through the
 * send hook and closes the dialog.
 */
#include "tfmove.h"

#include "directory/directory.h"
#include "protocol/protocol.h"
#include "settings/messages.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace tavik::ui {

TFMove::TFMove(const Directory &dir, Hooks hooks, QWidget *parent)
    : QDialog(parent), m_dir(dir), m_hooks(std::move(hooks))
{
    setObjectName(QStringLiteral("TFMove"));
    setWindowTitle(QStringLiteral("工作移交"));
    setModal(true);
    auto *grid = new QGridLayout(this);
    // Each row is a read-only field labelled by its caption, with a "..." button that is never
    // auto-default, so Enter in the dialog does not open a picker.
    auto row = [&](int r, const QString &text, QLineEdit *&edit, QPushButton *&button) {
        edit = new QLineEdit(this);
        edit->setReadOnly(true);
        edit->setAccessibleName(text);
        auto *label = new QLabel(text, this);
        label->setBuddy(edit);
        button = new QPushButton(QStringLiteral("..."), this);
        button->setAccessibleName(QStringLiteral("选择") + text);
        button->setAutoDefault(false);
        grid->addWidget(label, r, 0);
        grid->addWidget(edit, r, 1);
        grid->addWidget(button, r, 2);
    };
    row(0, QStringLiteral("称交人"), toFrom, bselect);
    row(1, QStringLiteral("目标人"), ToObj, bselectTo);
    all = new QRadioButton(QStringLiteral("所有工作"), this);
    unfinished = new QRadioButton(QStringLiteral("未完成工作"), this);
    all->setAccessibleName(all->text());
    unfinished->setAccessibleName(unfinished->text());
    unfinished->setChecked(true);
    auto *kinds = new QHBoxLayout;
    kinds->addWidget(all);
    kinds->addWidget(unfinished);
    grid->addLayout(kinds, 2, 0, 1, 3);
    OK = new QPushButton(QStringLiteral("确定"), this);
    OK->setAccessibleName(OK->text());
    grid->addWidget(OK, 3, 2);

    // Only a level-3 user may change the giver. With nobody logged in, the giver field stays empty
    // and OKClick refuses.
    if (const Employee *me = m_dir.Me) {
        FromID = me->ID;
        toFrom->setText(me->Name);
        bselect->setEnabled(me->LevelID == 3);
    } else {
        bselect->setEnabled(false);
    }
    connect(bselect, &QPushButton::clicked, this, &TFMove::pickFrom);
    connect(bselectTo, &QPushButton::clicked, this, &TFMove::pickTo);
    connect(OK, &QPushButton::clicked, this, &TFMove::OKClick);
}

void TFMove::pickInto(QPushButton *button, qint32 *id, QLineEdit *edit)
{
    // The button is disabled while the picker runs, so it cannot be pressed twice. A cancelled
    // pick, or a missing pick hook, leaves the id and the field unchanged.
    button->setEnabled(false);
    // The picker gets role 0 when nobody is logged in.
    const int role = m_dir.Me ? m_dir.Me->LevelID : 0;
    if (m_hooks.pick) {
        if (const auto p = m_hooks.pick(role)) {
            *id = p->id;
            edit->setText(p->name);
        }
    }
    button->setEnabled(true);
}

void TFMove::pickFrom()
{
    pickInto(bselect, &FromID, toFrom);
}

void TFMove::pickTo()
{
    pickInto(bselectTo, &ObjID, ToObj);
}

void TFMove::OKClick()
{
    // The giver is checked by its shown name and the receiver by its id, because ObjID stays 0
    // until pickTo succeeds.
    if (toFrom->text().isEmpty() || ObjID == 0) {
        showMessage(this, QMessageBox::Information, CaptionHint, QStringLiteral("请选择！！"));
        return;
    }
    if (showMessage(this, QMessageBox::Warning, CaptionWarning,
                    QStringLiteral("你真的要把") + toFrom->text() + QStringLiteral("的工作移交给") +
                        ToObj->text() + QStringLiteral("吗?"),
                    QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    TCBMove move;
    move.FromID = FromID;
    move.ToID = ObjID;
    // TypeID 0 moves all plans; 1 moves only the unfinished ones, which is the preselected choice.
    move.TypeID = all->isChecked() ? 0 : 1;
    if (m_hooks.send)
        m_hooks.send(packet(skMove, move));
    accept();
}

} // namespace tavik::ui
