// Message boxes of the windows ("提示", "警告", "错误"), through one function
// that tests replace to read what the user would have been told.
#pragma once

#include <QMessageBox>

#include <functional>

namespace tavik::ui {

using MessageFn =
    std::function<QMessageBox::StandardButton(QWidget *parent, QMessageBox::Icon icon, const QString &caption,
                                              const QString &text, QMessageBox::StandardButtons buttons)>;

// Null restores the real message boxes.
void setMessageHandler(MessageFn fn);

// NoButton when the parent window went while the box was up (a logout closes
// the plan windows): the caller's window may be gone too.
QMessageBox::StandardButton showMessage(QWidget *parent, QMessageBox::Icon icon, const QString &caption,
                                        const QString &text,
                                        QMessageBox::StandardButtons buttons = QMessageBox::Ok);

inline const QString CaptionHint = QStringLiteral("提示");
inline const QString CaptionWarning = QStringLiteral("警告");
inline const QString CaptionError = QStringLiteral("错误");

} // namespace tavik::ui
