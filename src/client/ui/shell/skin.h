// Skins: MySkins/<name>/skin.ini names a Qt style sheet in the same folder
// ([Skin] StyleSheet=skin.qss). A missing or unreadable skin leaves the
// default look.
#pragma once

#include <QString>

class QApplication;

namespace tavik::ui {

// The style sheet text of the skin file, or nothing when it cannot be read.
QString readSkinStyleSheet(const QString &skinIni);

// Loads the skin into the application; false (and no change) when it cannot.
bool applySkin(QApplication &app, const QString &skinIni);

// The CJK font the interface asks for, when installed: texts are Simplified
// Chinese and the default fonts of a bare system may lack the glyphs.
void applyChineseFont(QApplication &app);

// Qt's own texts (standard buttons, the edit fields' context menus) in
// Simplified Chinese; false when Qt's translations are not installed.
bool installQtTranslations(QApplication &app);

} // namespace tavik::ui
