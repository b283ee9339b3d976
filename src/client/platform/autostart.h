// Starting with the desktop session: an XDG autostart entry
// ($XDG_CONFIG_HOME/autostart/tavik.desktop; under TAVIK_CONFIG_DIR/autostart
// when that is set, so tests never touch the user's session).
#pragma once

#include <QString>

namespace tavik::platform {

QString autoStartFile();

// True exactly when the entry exists and starts this very program.
bool isAutoStart(const QString &program);

// Writes the entry for program, or removes it (no folder is created then).
bool setAutoStart(bool on, const QString &program);

} // namespace tavik::platform
