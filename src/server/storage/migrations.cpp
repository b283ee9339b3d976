/*
 * Defines the schema as three numbered steps: the directory (meta, departments, employees), then
 * plans with their long texts, then reports, diary, bulletins, messages and the message inbox.
 * Each statement is written once with {id}, {blob} and {real} placeholders, so the same list
 * serves SQLite and PostgreSQL after the placeholders are replaced. Dates are {real} columns,
 * which plans.cpp treats as day numbers whose whole part is the day. long_texts.content and
 * diary.content are byte columns holding stored bytes, and plans.cpp searches long_texts.content
 * with gbk_contains().
 */
#include "migrations.h"

namespace tavik::server {

// Returns a function-local static. It is built on the first call, the language runs that
// initialization once even when first calls race, and it lives until the program exits, so the
// returned reference never dangles.
const std::vector<Migration> &migrations()
{
    // Versions run 1, 2, 3 in increasing order, as the header requires. Within a step the order
    // matters wherever a statement needs an earlier one: each CREATE INDEX follows its table, and
    // message_inbox follows messages because its message_id references messages (id). meta starts
    // directory_version at '0'. employees.login_name is UNIQUE, so a second employee with the same
    // login is refused. Defaults such as plans.is_new 1, bulletins.the_week -1 and
    // bulletins.the_day 1 fill in whenever an insert leaves those columns out.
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
        {2,
         "plans and long texts",
         {
             // Names and departments are those at creation; answers show
             // the directory's current ones.
             QStringLiteral("CREATE TABLE plans ("
                            " id {id},"
                            " from_id INTEGER NOT NULL,"
                            " to_id INTEGER NOT NULL,"
                            " from_dept_id INTEGER NOT NULL DEFAULT 0,"
                            " to_dept_id INTEGER NOT NULL DEFAULT 0,"
                            " from_name TEXT NOT NULL DEFAULT '',"
                            " to_name TEXT NOT NULL DEFAULT '',"
                            " create_date {real} NOT NULL DEFAULT 0,"
                            " begin_date {real} NOT NULL DEFAULT 0,"
                            " plan_date {real} NOT NULL DEFAULT 0,"
                            " end_date {real} NOT NULL DEFAULT 0,"
                            " title TEXT NOT NULL DEFAULT '',"
                            " plan_text TEXT NOT NULL DEFAULT '',"
                            " do_text TEXT NOT NULL DEFAULT '',"
                            " check_text TEXT NOT NULL DEFAULT '',"
                            " action_text TEXT NOT NULL DEFAULT '',"
                            " re_text TEXT NOT NULL DEFAULT '',"
                            " inte INTEGER NOT NULL DEFAULT 0,"
                            " the_day INTEGER NOT NULL DEFAULT 0,"
                            " day_hours INTEGER NOT NULL DEFAULT 0,"
                            " quality INTEGER NOT NULL DEFAULT 0,"
                            " status INTEGER NOT NULL DEFAULT 0,"
                            " process INTEGER NOT NULL DEFAULT 0,"
                            " priority INTEGER NOT NULL DEFAULT 0,"
                            " is_new INTEGER NOT NULL DEFAULT 1,"
                            " touched INTEGER NOT NULL DEFAULT 0,"
                            " true_file_name TEXT NOT NULL DEFAULT '',"
                            " file_name TEXT NOT NULL DEFAULT '',"
                            " file_size INTEGER NOT NULL DEFAULT 0,"
                            " parent_id INTEGER NOT NULL DEFAULT 0,"
                            " sub_id INTEGER NOT NULL DEFAULT 0,"
                            " idp INTEGER NOT NULL DEFAULT 0,"
                            " idd INTEGER NOT NULL DEFAULT 0,"
                            " idc INTEGER NOT NULL DEFAULT 0,"
                            " ida INTEGER NOT NULL DEFAULT 0,"
                            " idl INTEGER NOT NULL DEFAULT 0)"),
             QStringLiteral("CREATE INDEX plans_to ON plans (to_id)"),
             QStringLiteral("CREATE INDEX plans_from ON plans (from_id)"),
             QStringLiteral("CREATE INDEX plans_begin ON plans (begin_date)"),
             // Long texts of plans (type 1), reports (2) and bulletins (3).
             // A text sent before its item exists waits under its author
             // and provisional (negative) id, with pid 0.
             QStringLiteral("CREATE TABLE long_texts ("
                            " id {id},"
                            " type_id INTEGER NOT NULL,"
                            " pid INTEGER NOT NULL DEFAULT 0,"
                            " seq INTEGER NOT NULL DEFAULT 1,"
                            " from_id INTEGER NOT NULL,"
                            " provisional_id INTEGER NOT NULL DEFAULT 0,"
                            " content {blob} NOT NULL)"),
             QStringLiteral("CREATE INDEX long_texts_item ON long_texts (type_id, pid)"),
             QStringLiteral("CREATE INDEX long_texts_pending ON long_texts (from_id, provisional_id)"),
         }},
        // Reports, diary entries, bulletins and messages.
        {3,
         "reports, diary, bulletins, messages",
         {
             QStringLiteral("CREATE TABLE reports ("
                            " id {id},"
                            " user_id INTEGER NOT NULL,"
                            " dept_id INTEGER NOT NULL,"
                            " to_id INTEGER NOT NULL DEFAULT 0,"
                            " seltype INTEGER NOT NULL DEFAULT 0,"
                            " title TEXT NOT NULL,"
                            " content TEXT NOT NULL,"
                            " idc INTEGER NOT NULL DEFAULT 0,"
                            " length INTEGER NOT NULL DEFAULT 0,"
                            " sum_up TEXT NOT NULL,"
                            " next_step TEXT NOT NULL,"
                            " create_date {real} NOT NULL,"
                            " log_date {real} NOT NULL,"
                            " week_seq INTEGER NOT NULL DEFAULT 0,"
                            " type_id INTEGER NOT NULL DEFAULT 0,"
                            " re_text TEXT NOT NULL,"
                            " inte INTEGER NOT NULL DEFAULT 0,"
                            " say_id INTEGER NOT NULL DEFAULT 0,"
                            " say_name TEXT NOT NULL,"
                            " true_file_name TEXT NOT NULL,"
                            " file_name TEXT NOT NULL,"
                            " file_size INTEGER NOT NULL DEFAULT 0)"),
             QStringLiteral("CREATE INDEX reports_user ON reports (user_id)"),
             QStringLiteral("CREATE INDEX reports_to ON reports (to_id)"),
             QStringLiteral("CREATE INDEX reports_log_date ON reports (log_date)"),
             QStringLiteral("CREATE TABLE diary ("
                            " id {id},"
                            " user_id INTEGER NOT NULL,"
                            " dept_id INTEGER NOT NULL,"
                            " title TEXT NOT NULL,"
                            " content {blob} NOT NULL,"
                            " create_date {real} NOT NULL,"
                            " work_date {real} NOT NULL,"
                            " type_id INTEGER NOT NULL DEFAULT 0,"
                            " remark TEXT NOT NULL,"
                            " true_file_name TEXT NOT NULL,"
                            " file_name TEXT NOT NULL,"
                            " file_size INTEGER NOT NULL DEFAULT 0)"),
             QStringLiteral("CREATE INDEX diary_user ON diary (user_id)"),
             QStringLiteral("CREATE INDEX diary_work_date ON diary (work_date)"),
             QStringLiteral("CREATE TABLE bulletins ("
                            " id {id},"
                            " from_id INTEGER NOT NULL,"
                            " dept_id INTEGER NOT NULL,"
                            " who_name TEXT NOT NULL,"
                            " create_date {real} NOT NULL,"
                            " hint_date {real} NOT NULL,"
                            " title TEXT NOT NULL,"
                            " content TEXT NOT NULL,"
                            " idc INTEGER NOT NULL DEFAULT 0,"
                            " type_id INTEGER NOT NULL DEFAULT 0,"
                            " length INTEGER NOT NULL DEFAULT 0,"
                            " the_week INTEGER NOT NULL DEFAULT -1,"
                            " the_day INTEGER NOT NULL DEFAULT 1,"
                            " to_list TEXT NOT NULL,"
                            " true_file_name TEXT NOT NULL,"
                            " file_name TEXT NOT NULL,"
                            " file_size INTEGER NOT NULL DEFAULT 0)"),
             QStringLiteral("CREATE INDEX bulletins_expiry ON bulletins (create_date)"),
             QStringLiteral("CREATE TABLE messages ("
                            " id {id},"
                            " from_id INTEGER NOT NULL,"
                            " from_obj TEXT NOT NULL,"
                            " type_id INTEGER NOT NULL,"
                            " to_obj INTEGER NOT NULL,"
                            " send_date {real} NOT NULL,"
                            " title TEXT NOT NULL,"
                            " content TEXT NOT NULL,"
                            " plan_id INTEGER NOT NULL DEFAULT 0,"
                            " log_id INTEGER NOT NULL DEFAULT 0,"
                            " true_file_name TEXT NOT NULL,"
                            " file_name TEXT NOT NULL,"
                            " file_size INTEGER NOT NULL DEFAULT 0)"),
             // Deliveries still owed to recipients who were offline.
             QStringLiteral("CREATE TABLE message_inbox ("
                            " user_id INTEGER NOT NULL,"
                            " message_id INTEGER NOT NULL REFERENCES messages (id) ON DELETE CASCADE,"
                            " PRIMARY KEY (user_id, message_id))"),
         }},
    };
    // ON DELETE CASCADE on message_inbox removes a message's owed deliveries along with the
    // message. PostgreSQL always enforces this, but SQLite does so only while foreign key
    // enforcement is on for the connection.
    return list;
}

} // namespace tavik::server
