// The schema as a list of numbered steps. A database records the steps it
// has applied; opening it applies the rest in order, each in a transaction.
// New tables and columns are new steps appended to the list: never edit a
// step that has shipped.
#pragma once

#include <QStringList>

#include <vector>

namespace tavik::server {

struct Migration
{
    int version;
    const char *name;
    // SQL shared by SQLite and PostgreSQL. Placeholders: {id} an integer
    // primary key that numbers itself, {blob} a byte column, {real} a double.
    QStringList statements;
};

// In increasing version order.
const std::vector<Migration> &migrations();

} // namespace tavik::server
