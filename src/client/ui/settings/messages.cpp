/*
 * Routes every message box of the windows through showMessage: a handler set with
 * setMessageHandler answers in place of a real box, and without one a QMessageBox held by
 * HeapDialog runs modally on top.
 */
#include "messages.h"

#include "settings/heapdialog.h"

namespace tavik::ui {

namespace {
MessageFn &handler()
{
    static MessageFn fn;
    return fn;
}
} // namespace

void setMessageHandler(MessageFn fn)
{
    handler() = std::move(fn);
}

QMessageBox::StandardButton showMessage(QWidget *parent, QMessageBox::Icon icon, const QString &caption,
                                        const QString &text, QMessageBox::StandardButtons buttons)
{
    // An empty std::function tests false, so a handler cleared with null falls through to the real
    // box.
    if (handler())
        return handler()(parent, icon, caption, text, buttons);
    HeapDialog<QMessageBox> box(icon, caption, text, buttons, parent);
    box->setWindowFlag(Qt::WindowStaysOnTopHint);
    const std::optional<int> result = box.exec();
    return result ? QMessageBox::StandardButton(*result) : QMessageBox::NoButton;
}

} // namespace tavik::ui
