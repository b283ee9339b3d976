#include "migrations.h"

namespace tavik::server {

const std::vector<Migration> &migrations()
{
    static const std::vector<Migration> list{
        {1,
         "directory",
         {
             QStringLiteral("CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)"),
             QStringLiteral("INSERT INTO meta (key, value) VALUES ('directory_version', '0')"),
             QStringLiteral("CREATE TABLE departments ("
                            " id {id},"
                            " parent_id INTEGER NOT NULL DEFAULT 0,"
                            " name TEXT NOT NULL,"
                            " position INTEGER NOT NULL DEFAULT 0)"),
             QStringLiteral("CREATE TABLE employees ("
                            " id {id},"
                            " branch_id INTEGER NOT NULL,"
                            " login_name TEXT NOT NULL UNIQUE,"
                            " password_hash TEXT NOT NULL,"
                            " name TEXT NOT NULL,"
                            " sex TEXT NOT NULL DEFAULT '',"
                            " tooltips TEXT NOT NULL DEFAULT '',"
                            " mobile TEXT NOT NULL DEFAULT '',"
                            " level_id INTEGER NOT NULL DEFAULT 0,"
                            " send_id INTEGER NOT NULL DEFAULT 0,"
                            " board_id INTEGER NOT NULL DEFAULT 0,"
                            " out_dept INTEGER NOT NULL DEFAULT 0,"
                            " order_seq INTEGER NOT NULL DEFAULT 0,"
                            " position INTEGER NOT NULL DEFAULT 0,"
                            " modify INTEGER NOT NULL DEFAULT 0,"
                            " deleted INTEGER NOT NULL DEFAULT 0)"),
             QStringLiteral("CREATE INDEX employees_branch ON employees (branch_id)"),
         }},
        // Work-item tables follow as steps 2, 3, ...
    };
    return list;
}

} // namespace tavik::server
