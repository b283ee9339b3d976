// The diary query dialog "工作日志查询": conditions for the server's diary
// search; "查询" sends them and closes the dialog.
#pragma once

#include "diary/diaryrules.h"

#include <QDialog>

class QCheckBox;
class QDateEdit;
class QLineEdit;
class QPushButton;

namespace tavik {
class Session;
}

namespace tavik::ui {

class TFWorkQuery : public QDialog
{
    Q_OBJECT
public:
    explicit TFWorkQuery(Session &session, QWidget *parent = nullptr);

    diary::WorkQuery query() const;
    void QueryClick();

    QDateEdit *beginDate1() const { return m_begin1; }
    QDateEdit *beginDate2() const { return m_begin2; }
    QCheckBox *cbBegin() const { return m_cbBegin; }
    QLineEdit *edit(const QString &caption) const;
    QPushButton *queryButton() const { return m_query; }

private:
    Session &m_session;
    QDateEdit *m_begin1 = nullptr;
    QDateEdit *m_begin2 = nullptr;
    QCheckBox *m_cbBegin = nullptr;
    QList<QLineEdit *> m_edits;
    QPushButton *m_query = nullptr;
};

} // namespace tavik::ui
