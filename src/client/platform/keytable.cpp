/*
 * Maps a stored hot-key index to a Qt key and to its name in the list, and parses the stored index
 * text.
 */
#include "keytable.h"

#include <Qt>

namespace tavik::platform {

int qtKeyForIndex(int index)
{
    if (index >= 1 && index <= 10)
        return Qt::Key_0 + (index - 1);
    if (index >= 11 && index <= 36)
        return Qt::Key_A + (index - 11);
    if (index >= 37 && index <= 60)
        return Qt::Key_F1 + (index - 37);
    return 0;
}

QString keyNameForIndex(int index)
{
    if (index == 0)
        return QStringLiteral("vkNone");
    if (index >= 1 && index <= 10)
        return QStringLiteral("vk") + QString::number(index - 1);
    if (index >= 11 && index <= 36)
        return QStringLiteral("vk") + QChar(u'A' + (index - 11));
    // Index 37 is F1: 37 - 36 gives 1, so the text is vkF1; likewise index 1 gives vk0.
    if (index >= 37 && index <= 60)
        return QStringLiteral("vkF") + QString::number(index - 36);
    return {};
}

int keyIndexFromStored(const QString &stored)
{
    bool ok = false;
    // Stored " 12" becomes "012", which is 12; empty becomes "0"; and "-3" becomes "0-3", which is
    // not a number, so it gives 0.
    const QString text = QStringLiteral("0") + stored.trimmed();
    const int value = text.toInt(&ok);
    return ok ? value : 0;
}

} // namespace tavik::platform
