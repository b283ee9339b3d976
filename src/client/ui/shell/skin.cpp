/*
 * Reads a skin's style sheet through its ini file and applies it to the whole application, picks
 * an installed CJK font, and installs Qt's own Simplified Chinese translations. readSkinStyleSheet
 * returns an empty string for every failure: no file, no StyleSheet key, a path leaving the
 * folder, or a sheet that cannot be opened. applySkin treats that empty string as failure, so an
 * unreadable skin and an empty sheet both leave the application's look unchanged.
 */
#include "skin.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QLocale>
#include <QSettings>
#include <QTranslator>

namespace tavik::ui {

QString readSkinStyleSheet(const QString &skinIni)
{
    const QFileInfo info(skinIni);
    if (!info.isFile())
        return {};
    QSettings ini(skinIni, QSettings::IniFormat);
    const QString sheet = ini.value(QStringLiteral("Skin/StyleSheet")).toString().trimmed();
    if (sheet.isEmpty())
        return {};
    // The sheet must stay inside the skin's folder.
    const QString path = QDir::cleanPath(info.absoluteDir().absoluteFilePath(sheet));
    // Cleaning the joined path folds "..", so a value such as "../x.qss" resolves outside the
    // folder and fails this prefix test; the trailing slash stops a sibling folder whose name only
    // begins with the same text from passing.
    if (!path.startsWith(info.absolutePath() + u'/'))
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(file.readAll());
}

bool applySkin(QApplication &app, const QString &skinIni)
{
    const QString sheet = readSkinStyleSheet(skinIni);
    if (sheet.isEmpty())
        return false;
    app.setStyleSheet(sheet);
    return true;
}

void applyChineseFont(QApplication &app)
{
    const QStringList families = QFontDatabase::families();
    // The first family found in this order wins at 12 pixels; when none is installed the
    // application font stays as it was.
    for (const QString &wanted : {QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC"),
                                  QStringLiteral("SimSun")}) {
        if (families.contains(wanted)) {
            QFont font(wanted);
            font.setPixelSize(12);
            app.setFont(font);
            return;
        }
    }
}

bool installQtTranslations(QApplication &app)
{
    // Parented to the application so it lives as long as it stays installed; load combines the
    // file name, the separator and the zh_CN locale to find the file in Qt's translations folder,
    // and on failure the translator is deleted.
    auto *translator = new QTranslator(&app);
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                          QStringLiteral("_"), dir)) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

} // namespace tavik::ui
