// The assignment dialog "工作分配": the issuer writes a new plan (title, the
// four stages, start date, working days and hours, priority, attachment)
// for one or more assignees. The due date comes from the server for every
// change of the start date or day count; "确定" waits for it. The stage
// texts travel as long texts under provisional ids before the plan, and one
// plan record goes out per recipient.
#pragma once

#include "protocol/protocol.h"

#include <QDialog>
#include <QList>

#include <functional>
#include <optional>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace tavik {
class Directory;
struct Varnix;
} // namespace tavik

namespace tavik::ui {

class Attachments;
class MemoGroup;
class PlanMemo;

class TFPlanSave : public QDialog
{
    Q_OBJECT
public:
    struct Recipient
    {
        qint32 id = 0;
        QString name;
    };
    struct Hooks
    {
        std::function<bool(const QByteArray &packet)> send;
        // The recipient picker with its Roleid: the ticked people in display
        // order, nothing when cancelled.
        std::function<std::optional<QList<Recipient>>(int roleid)> pick;
        // The dialog waits for a due-date answer (FPlanSaveTemp := this).
        std::function<void(TFPlanSave *)> waitForDueDate;
    };

    TFPlanSave(const Directory &dir, Varnix &vars, Attachments &attachments, Hooks hooks,
               QWidget *parent = nullptr);
    ~TFPlanSave() override;

    // The openers' presets, before the dialog is shown.
    void presetRecipient(const Employee &e);
    void presetSubCycle(const TCBPlan &parent, const QString &planText, const QString &doText);
    void presetCopy(const TCBPlan &plan, const QStringList &texts);

    // Runs the preparation of the dialog (also done when it is shown).
    void prepare();
    // The server's answer to the due-date request.
    void setDueDate(double day);
    // "..." and "确定".
    void bselectClick();
    void OKClick();

    TCBPlan CBPlan;
    QList<qint32> RoomInfo; // the recipients' ids
    QString TrueFileName, FileName;
    qint64 FileSize = 0;
    TCBPlan PCBPlan;
    TCBPlan CopyCBPlan;

    QLineEdit *toObj, *Title, *theDay;
    QPushButton *bselect, *btAttach, *btVerify, *OK;
    PlanMemo *PlanText, *DoText, *CheckText, *ActionText;
    QDateEdit *BeginDate, *PlanDate;
    QSpinBox *DayHours;
    QComboBox *priority;
    QLabel *attachmentLabel;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The attachment label: plain "无", or the file's name as a link that
    // downloads it.
    void showAttachment();
    void requestDueDate();
    void sendText(PlanMemo *memo);
    void setDays(double begin, quint32 days);

    const Directory &m_dir;
    Varnix &m_v;
    Attachments &m_attachments;
    Hooks m_hooks;
    MemoGroup *m_memos;
    bool m_prepared = false;
    bool m_preparing = false;
};

} // namespace tavik::ui
