#include "texts.h"

#include "protocol/gbk.h"

#include <QHash>

namespace tavik {

namespace {

// The program's string table; numbers are relative to kDefaultLanguage.
QHash<int, QString> &stringTable()
{
    static QHash<int, QString> table = [] {
        QHash<int, QString> t;
        const std::pair<int, const char16_t *> entries[] = {
            {0, u"未登录"}, {79, u"宋体"}, {201, u"日"}, {202, u"一"}, {203, u"二"},
            {204, u"三"},   {205, u"四"},  {206, u"五"}, {207, u"六"}, {208, u"星期"},
        };
        for (const auto &[n, text] : entries)
            t.insert(kDefaultLanguage + n, QString::fromUtf16(text));
        return t;
    }();
    return table;
}

} // namespace

QString GetUserName(const QString &text)
{
    const qsizetype bracket = text.indexOf(u'(');
    return bracket < 0 ? text : text.left(bracket);
}

QString SubStr(const QString &text, int n)
{
    if (gbk::byteLength(text) < n)
        return text;
    const int keep = n / 2;
    if (keep <= 0)
        return QString();
    // Count whole characters from the end: a surrogate pair is one character.
    qsizetype start = text.size();
    for (int taken = 0; taken < keep && start > 0; ++taken) {
        --start;
        if (start > 0 && text.at(start).isLowSurrogate() && text.at(start - 1).isHighSurrogate())
            --start;
    }
    return text.mid(start);
}

QString lStr(int n, int language)
{
    return stringTable().value(language + n);
}

void addLStr(std::initializer_list<std::pair<int, QString>> entries, int language)
{
    auto &table = stringTable();
    for (const auto &[n, text] : entries)
        table.insert(language + n, text);
}

QString ToCnWeek(QDate date, int language)
{
    if (!date.isValid())
        return QString();
    // dayOfWeek is 1 (Monday) to 7 (Sunday); the table starts at Sunday.
    return lStr(208, language) + lStr(201 + date.dayOfWeek() % 7, language);
}

} // namespace tavik
