/*
 * Shows one person's directory details as a fixed-size, read-only form: six captions paired by
 * position with values from the Employee and its department's name. Both lists are kept as
 * members, so valueOf can look up a value by its caption after construction.
 */
#include "tfuserdetail.h"

#include "directory/directory.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tavik::ui {

TFUserDetail::TFUserDetail(const Employee &person, const Directory &dir, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TFUserDetail"));
    setWindowTitle(QStringLiteral("用户资料"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // The first department of the list with that id, as the directory keeps it.
    const Branch *branch = dir.branchByID(person.BranchID);
    m_captions = {QStringLiteral("用户代号:"), QStringLiteral("用户名称:"), QStringLiteral("部门名称:"),
                  QStringLiteral("职务权限:"), QStringLiteral("本地IP:"),   QStringLiteral("外部IP:")};
    // The values follow m_captions index for index; a missing department shows as an empty string.
    m_values = {person.LoginName, person.Name,    branch ? branch->Name : QString(),
                person.ToolTips,  person.LocalIP, person.IP};
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    for (int i = 0; i < m_captions.size(); ++i) {
        auto *value = new QLabel(m_values[i], this);
        value->setTextFormat(Qt::PlainText); // names and addresses from the directory, never markup
        // The values can be selected and copied, but not edited.
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        form->addRow(m_captions[i], value);
    }
    layout->addLayout(form);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
    // SetFixedSize makes the dialog take its layout's size and stops it from being resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

QString TFUserDetail::valueOf(const QString &caption) const
{
    const qsizetype i = m_captions.indexOf(caption);
    // An unknown caption gives an empty string, the same as an empty value; the caption must match
    // exactly, trailing colon included, as in "部门名称:".
    return i < 0 ? QString() : m_values[i];
}

} // namespace tavik::ui
