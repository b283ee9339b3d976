// The report window "工作报告": writes a new report with its period title,
// shows an existing one with its long text, lets a leader review it with a
// comment and a score, lets its author change or delete it while it is
// neither scored nor (a daily report) too old.
#pragma once

#include "export/exportdata.h"
#include "reports/reportrules.h"

#include "workitems/itemservices.h"

#include <QDialog>

class QAbstractButton;
class QButtonGroup;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace tavik::ui {

class ByteMemo;
class LinkLabel;

class TFLog : public QDialog
{
    Q_OBJECT
public:
    // A window for r; Logid 0 is a new report.
    TFLog(ItemServices services, const TCBLog &r, QWidget *parent = nullptr);

    const TCBLog &CBLog() const { return m_log; }
    reports::LogMode mode() const { return m_mode; }
    // The long text from the server (Seq 1).
    void setContentText(const QString &text);

    // The controls, for the controller and tests.
    QRadioButton *periodButton(qint32 typeId) const;
    QDateEdit *logDate() const { return m_date; }
    QLineEdit *titleEdit() const { return m_title; }
    ByteMemo *content() const { return m_content; }
    ByteMemo *sumUp() const { return m_sumUp; }
    ByteMemo *nextStep() const { return m_nextStep; }
    QRadioButton *defaultSuperior() const { return m_defaultSuperior; }
    QRadioButton *anyRecipient() const { return m_anyRecipient; }
    QLineEdit *toObj() const { return m_toObj; }
    QPushButton *selectButton() const { return m_select; }
    ByteMemo *reText() const { return m_reText; }
    QLineEdit *inte() const { return m_inte; }
    QLineEdit *sayName() const { return m_sayName; }
    LinkLabel *attachmentLink() const { return m_link; }
    QPushButton *attachButton() const { return m_attach; }
    QPushButton *verifyButton() const { return m_verify; }
    QPushButton *okButton() const { return m_ok; }
    QPushButton *deleteButton() const { return m_delete; }
    QPushButton *excelButton() const { return m_excel; }

    void OKClick();
    void DeleteClick();
    void bselectClick();
    void InteExit();
    void ExcelClick();
    // Sends the content's long text when it was changed.
    void sendContent();
    // The export of the window as it shows now.
    ExportForm exportForm() const;

Q_SIGNALS:
    void sent(quint8 kind);

private:
    void build();
    void FormShow();
    void applyMode();
    void periodClicked(int typeId);
    void dateChanged();

    ItemServices m_s;
    TCBLog m_log;
    reports::LogMode m_mode = reports::LogMode::New;

    QButtonGroup *m_periods;
    QDateEdit *m_date;
    QLineEdit *m_title;
    ByteMemo *m_content;
    ByteMemo *m_sumUp;
    ByteMemo *m_nextStep;
    QRadioButton *m_defaultSuperior;
    QRadioButton *m_anyRecipient;
    QLineEdit *m_toObj;
    QPushButton *m_select;
    ByteMemo *m_reText;
    QLineEdit *m_inte;
    QLineEdit *m_sayName;
    LinkLabel *m_link;
    QPushButton *m_attach;
    QPushButton *m_verify;
    QPushButton *m_ok;
    QPushButton *m_delete;
    QPushButton *m_excel;
};

} // namespace tavik::ui
