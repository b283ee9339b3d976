// Everything the server keeps, behind one object: the connection and one
// store per subsystem, each in its own file. A store is a thin set of
// statements over the shared connection; transactions that span stores go
// through database().transaction().
#pragma once

#include "accounts.h"
#include "database.h"
#include "plans.h"
#include "texts.h"

namespace tavik::server {

class Storage
{
public:
    explicit Storage(const DatabaseConfig &config) : db_(config), accounts_(db_), texts_(db_), plans_(db_) {}

    // Opens and migrates; returns an error text, empty on success.
    QString open() { return db_.open(); }

    Database &database() { return db_; }
    AccountStore &accounts() { return accounts_; }
    TextStore &texts() { return texts_; }
    PlanStore &plans() { return plans_; }

private:
    Database db_;
    AccountStore accounts_;
    TextStore texts_;
    PlanStore plans_;
};

} // namespace tavik::server
