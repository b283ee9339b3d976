// The user is told, once a run, when the settings cannot be saved (a folder
// that cannot be written, a full disk). The client goes on with the values in
// memory; they are lost at exit.
#pragma once

#include <QString>

class QWidget;

namespace tavik {
class SettingsStore;
}

namespace tavik::ui {

QString settingsNotSavedText(const QString &folder);

// Shows settingsNotSavedText in a message box over parent at the first write
// of store that fails. The box comes from the event loop, not from inside the
// write: that may be a packet handler or a closing dialog.
void warnWhenSettingsCannotBeSaved(SettingsStore &store, QWidget *parent);

} // namespace tavik::ui
