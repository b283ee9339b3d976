// The key list of the hot-key settings: a stored index names a key.
#pragma once

#include <QString>

namespace tavik::platform {

// 0 none; 1 to 10 the digits 0 to 9; 11 to 36 the letters A to Z; 37 to 60 F1 to F24.
inline constexpr int kHotKeyCount = 61;

// The Qt::Key of a stored index; 0 for index 0 and every index outside the table.
int qtKeyForIndex(int index);

// The entry's text in the settings dialog's list: "vkNone", "vk0".."vk9",
// "vkA".."vkZ", "vkF1".."vkF24"; empty outside the table.
QString keyNameForIndex(int index);

// A stored value ("0" prefixed before conversion, so empty gives 0); values
// that are not decimal numbers count as empty.
int keyIndexFromStored(const QString &stored);

} // namespace tavik::platform
