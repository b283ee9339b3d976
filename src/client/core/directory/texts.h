// Small text functions shared by every window: display names, byte-limited
// tails, the program's string table and weekday names.
#pragma once

#include <QDate>
#include <QString>

#include <initializer_list>
#include <utility>

namespace tavik {

// The base number of the Chinese string table (Varnix::Language).
inline constexpr int kDefaultLanguage = 10000;

// text cut before its first "(": a tree caption "张三(销售部)" gives "张三".
QString GetUserName(const QString &text);

// text itself when it takes fewer than n GBK bytes; else its last n div 2
// characters, a double-byte character counting as one.
QString SubStr(const QString &text, int n);

// Entry language + n of the string table; empty when there is none.
QString lStr(int n, int language = kDefaultLanguage);

// Adds or replaces entries (numbers relative to language) of the string
// table. Subsystems register their texts at start-up, before the UI runs.
void addLStr(std::initializer_list<std::pair<int, QString>> entries, int language = kDefaultLanguage);

// "星期" followed by the day's name ("日", "一", ... "六"); empty for an
// invalid date.
QString ToCnWeek(QDate date, int language = kDefaultLanguage);

} // namespace tavik
