#include "messages.h"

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
    if (handler())
        return handler()(parent, icon, caption, text, buttons);
    QMessageBox box(icon, caption, text, buttons, parent);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    return QMessageBox::StandardButton(box.exec());
}

} // namespace tavik::ui
