/*
 * Gives radio buttons and check boxes an accessible interface whose role follows the button's
 * class and whose name falls back to the caption without mnemonic marks. Its state reports
 * checkable, checked, mixed and pressed. Its toggle action goes through click(), so the button's
 * clicked signal fires as it does for the mouse, and the action is listed only while the button is
 * enabled.
 */
#include "accessiblecheckbutton.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QRadioButton>

namespace tavik::ui {

namespace {

// Any button that is not a QRadioButton is reported as a check box.
QAccessible::Role roleOf(QAbstractButton *b)
{
    return qobject_cast<QRadioButton *>(b) ? QAccessible::RadioButton : QAccessible::CheckBox;
}

// The caption without its mnemonic marks: "&&" stays one "&".
QString withoutMnemonic(const QString &caption)
{
    QString out;
    out.reserve(caption.size());
    // For "Save && &Quit" the loop keeps one "&" of the pair and drops the lone "&" before "Q",
    // giving "Save & Quit"; a trailing lone "&" is dropped as well.
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption.at(i) == u'&') {
            if (i + 1 < caption.size() && caption.at(i + 1) == u'&')
                out += caption.at(++i);
            continue;
        }
        out += caption.at(i);
    }
    return out;
}

} // namespace

AccessibleCheckButton::AccessibleCheckButton(QAbstractButton *button)
    : QAccessibleWidget(button, roleOf(button))
{
    // Registers toggled(bool) as a controlling signal of this interface.
    addControllingSignal(QStringLiteral("toggled(bool)"));
}

QAbstractButton *AccessibleCheckButton::button() const
{
    return static_cast<QAbstractButton *>(widget());
}

QString AccessibleCheckButton::text(QAccessible::Text t) const
{
    if (t == QAccessible::Name) {
        const QString name = widget()->accessibleName();
        // An explicit accessible name wins; only an empty one falls back to the caption.
        return name.isEmpty() ? withoutMnemonic(button()->text()) : name;
    }
    return QAccessibleWidget::text(t);
}

QAccessible::State AccessibleCheckButton::state() const
{
    QAccessible::State s = QAccessibleWidget::state();
    QAbstractButton *b = button();
    s.checkable = true;
    // A tri-state check box in its partial state reports mixed and not checked; radio buttons fail
    // the cast and go straight to isChecked().
    if (auto *box = qobject_cast<QCheckBox *>(b); box && box->checkState() == Qt::PartiallyChecked)
        s.checkStateMixed = true;
    else if (b->isChecked())
        s.checked = true;
    if (b->isDown())
        s.pressed = true;
    return s;
}

QStringList AccessibleCheckButton::actionNames() const
{
    QStringList names;
    // A disabled button lists no toggle, only the base class's actions.
    if (widget()->isEnabled())
        names << toggleAction();
    names << QAccessibleWidget::actionNames();
    return names;
}

void AccessibleCheckButton::doAction(const QString &actionName)
{
    // Any other action name goes to the base class unchanged.
    if (actionName != toggleAction()) {
        QAccessibleWidget::doAction(actionName);
        return;
    }
    // As the mouse does it: the state changes and the click is told, so
    // the window takes the choice.
    if (widget()->isEnabled())
        button()->click();
}

QStringList AccessibleCheckButton::keyBindingsForAction(const QString &actionName) const
{
    // Space is the key that toggles a focused button.
    if (actionName == toggleAction())
        return {QStringLiteral("Space")};
    return QAccessibleWidget::keyBindingsForAction(actionName);
}

} // namespace tavik::ui
