// Everything the server keeps, behind one object: the connection and one
// store per subsystem, each in its own file. A store is a thin set of
// statements over the shared connection; transactions that span stores go
// through database().transaction().
#pragma once

#include "accounts.h"
#include "bulletins.h"
#include "database.h"
#include "diary.h"
#include "messages.h"
#include "plans.h"
#include "reports.h"
#include "texts.h"

namespace tavik::server {

class Storage
{
public:
    explicit Storage(const DatabaseConfig &config)
        : db_(config), accounts_(db_), texts_(db_), plans_(db_), reports_(db_), diary_(db_), bulletins_(db_),
          messages_(db_)
    {}

    // Opens and migrates; returns an error text, empty on success.
    QString open() { return db_.open(); }

    Database &database() { return db_; }
    AccountStore &accounts() { return accounts_; }
    TextStore &texts() { return texts_; }
    PlanStore &plans() { return plans_; }
    ReportStore &reports() { return reports_; }
    DiaryStore &diary() { return diary_; }
    BulletinStore &bulletins() { return bulletins_; }
    MessageStore &messages() { return messages_; }

private:
    Database db_;
    AccountStore accounts_;
    TextStore texts_;
    PlanStore plans_;
    ReportStore reports_;
    DiaryStore diary_;
    BulletinStore bulletins_;
    MessageStore messages_;
};

} // namespace tavik::server
