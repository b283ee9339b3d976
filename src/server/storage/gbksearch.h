// Searching stored GBK bytes for a text. A byte search finds "形" (D0 CE)
// inside "中文" (D6 D0 CE C4), straddling two characters: here a match
// counts only where a character starts. Both databases get the same
// function, gbk_contains(haystack, needle), for use in queries.
#pragma once

#include <QByteArrayView>
#include <QString>

namespace tavik::server {

class Database;

namespace gbksearch {

// True when needle occurs in haystack starting at a character boundary.
// An empty needle is found everywhere.
bool contains(QByteArrayView haystack, QByteArrayView needle);

// Makes gbk_contains() available on the database's connection; an error
// text, empty on success.
QString install(Database &db);

} // namespace gbksearch
} // namespace tavik::server
