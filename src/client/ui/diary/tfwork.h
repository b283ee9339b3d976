// The diary window "工作日志": writes a new entry with its visibility, shows
// an existing one; its author changes or deletes it until it is locked.
#pragma once

#include "workitems/itemservices.h"

#include "protocol/protocol.h"

#include <QDialog>

class QButtonGroup;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace tavik::ui {

class ByteMemo;
class LinkLabel;

class TFWork : public QDialog
{
    Q_OBJECT
public:
    // A window for r; Workid 0 is a new entry.
    TFWork(ItemServices services, const TCBWork &r, QWidget *parent = nullptr);

    const TCBWork &CBWork() const { return m_work; }

    QRadioButton *visibilityButton(qint32 value) const;
    QDateEdit *workDate() const { return m_date; }
    QLineEdit *titleEdit() const { return m_title; }
    ByteMemo *content() const { return m_content; }
    ByteMemo *remark() const { return m_remark; }
    LinkLabel *attachmentLink() const { return m_link; }
    QPushButton *attachButton() const { return m_attach; }
    QPushButton *verifyButton() const { return m_verify; }
    QPushButton *okButton() const { return m_ok; }
    QPushButton *deleteButton() const { return m_delete; }

    void OKClick();
    void DeleteClick();

private:
    void build();
    void FormShow();

    ItemServices m_s;
    TCBWork m_work;
    QButtonGroup *m_visibility;
    QDateEdit *m_date;
    QLineEdit *m_title;
    ByteMemo *m_content;
    ByteMemo *m_remark;
    LinkLabel *m_link;
    QPushButton *m_attach;
    QPushButton *m_verify;
    QPushButton *m_ok;
    QPushButton *m_delete;
};

} // namespace tavik::ui
