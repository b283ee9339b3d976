/*
 * Turns plain labels into controls that the keyboard and screen readers can press. It tags each
 * label with a dynamic property, gives it strong focus and installs one shared key filter. The
 * property, holding 1 or 2, is the only record of the click kind: isClickableLabel reads it back,
 * and clickLabel uses it to send synthetic mouse events at the label's centre. The key filter and
 * a reader's press both end in clickLabel, so the label's own mouse handling sees the same press
 * and release either way.
 */
#include "clickablelabel.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>

namespace tavik::ui {

namespace {

// Dynamic property that marks a clickable label: 2 means a double click, 1 a single click, and no
// property means the label is not clickable.
const char *const kClickProperty = "tavikLabelClick";

// Enter and Space on a focused clickable label press it.
class KeyPress : public QObject
{
public:
    using QObject::QObject;

protected:
    // Consumes only the three press keys on an enabled QLabel; other event types, other keys and
    // disabled labels pass on to the label unchanged.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Space)
            return false;
        auto *label = qobject_cast<QLabel *>(watched);
        if (!label || !label->isEnabled())
            return false;
        clickLabel(label);
        return true;
    }
};

// One filter serves every label and is parented to the application object, so it is made on the
// first call and lives until the application ends; that first call must come after the application
// object exists.
KeyPress *keyPress()
{
    static auto *filter = new KeyPress(QCoreApplication::instance());
    return filter;
}

// Builds a left-button mouse event at a label-local point; the buttons held are none for a release
// and the left button otherwise, as a real click reports them.
void send(QLabel *label, QEvent::Type type, const QPointF &at)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, at, label->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    QCoreApplication::sendEvent(label, &e);
}

} // namespace

void makeLabelClickable(QLabel *label, LabelClick kind)
{
    label->setProperty(kClickProperty, kind == LabelClick::Double ? 2 : 1);
    // An interface made before (as plain text) gives way to the link's.
    if (QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(label);
        iface && iface->role() != QAccessible::Link)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
    // Strong focus lets Tab reach the label; the filter then turns Enter or Space into a click.
    label->setFocusPolicy(Qt::StrongFocus);
    label->installEventFilter(keyPress());
}

bool isClickableLabel(const QLabel *label, LabelClick *kind)
{
    // A null label, or one never passed to makeLabelClickable, has no property, so the result is
    // false and kind is left untouched.
    const QVariant v = label ? label->property(kClickProperty) : QVariant();
    if (!v.isValid())
        return false;
    if (kind)
        *kind = v.toInt() == 2 ? LabelClick::Double : LabelClick::Single;
    return true;
}

void clickLabel(QLabel *label)
{
    LabelClick kind = LabelClick::Single;
    if (!isClickableLabel(label, &kind))
        return;
    // For a 100 x 20 label the centre is (50, 10), inside the label's rect, which handlers such as
    // the alert's filter check before acting.
    const QPointF centre = QRectF(label->rect()).center();
    send(label, QEvent::MouseButtonPress, centre);
    send(label, QEvent::MouseButtonRelease, centre);
    // A double click is press, release, double-click event, release, the order a real double click
    // delivers.
    if (kind == LabelClick::Double) {
        send(label, QEvent::MouseButtonDblClick, centre);
        send(label, QEvent::MouseButtonRelease, centre);
    }
}

} // namespace tavik::ui
