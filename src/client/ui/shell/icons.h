// The image lists of the client, drawn at run time so that no art files are
// needed: the tray's presence icons and the tree icons (ImglstTreeIcons).
#pragma once

#include <QIcon>

namespace tavik::ui {

// Tray: 0 not logged in or disconnected, 1 online, 2 away, 3 busy,
// 4 shown as offline; kTrayMessageIcon is the second image of the cycling
// shown while a message waits.
inline constexpr int kTrayIconCount = 5;
inline constexpr int kTrayMessageIcon = 5;
QIcon trayIcon(int index);

// Trees: 0/1 plain node, 2/3 department collapsed/expanded, 4/5 heading
// expanded/collapsed, 6 offline, 7 online, 8 away, 9 busy, 10 to 13 plans.
inline constexpr int kTreeIconCount = 14;
QIcon treeIcon(int index);

} // namespace tavik::ui
