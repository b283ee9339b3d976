/*
 * Builds the not-saved warning text and hooks it to a SettingsStore's write failures, posting the
 * box to the event loop over a guarded parent.
 */
#include "settingswarning.h"

#include "messages.h"
#include "settings/settingsstore.h"

#include <QDir>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace tavik::ui {

QString settingsNotSavedText(const QString &folder)
{
    return QStringLiteral("无法保存设置，请检查此文件夹是否可以写入：\n") + QDir::toNativeSeparators(folder) +
           QStringLiteral("\n本次运行中的设置在退出程序后不会保留。");
}

void warnWhenSettingsCannotBeSaved(SettingsStore &store, QWidget *parent)
{
    QPointer<QWidget> owner(parent);
    // The parent is checked twice: before posting, and again as the timer's context object, which
    // drops the queued call if the widget is destroyed first.
    store.setWriteFailureHandler([owner](const QString &folder) {
        if (!owner)
            return;
        QTimer::singleShot(0, owner.data(), [owner, folder] {
            showMessage(owner.data(), QMessageBox::Warning, CaptionWarning, settingsNotSavedText(folder));
        });
    });
}

} // namespace tavik::ui
