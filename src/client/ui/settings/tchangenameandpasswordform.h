// Changing the own display name and password on the server ("更改密码").
// Waits for the server's notice while keeping the application responsive.
#pragma once

#include "protocol/protocol.h"

#include <QDialog>

#include <functional>

class QLineEdit;
class QPushButton;

namespace tavik {
struct Varnix;
}

namespace tavik::ui {

class TChangeNameAndPasswordForm : public QDialog
{
    Q_OBJECT
public:
    struct Hooks
    {
        std::function<Employee *()> me;                             // the logged-in user, or null
        std::function<bool(const TCBChangeNameAndPassword &)> send; // skChangeNameAndPassword
        int tries = 200;                                            // waits for the notice
        int intervalMs = 30;
    };

    TChangeNameAndPasswordForm(Varnix &v, Hooks hooks, QWidget *parent = nullptr);
    ~TChangeNameAndPasswordForm() override;

    // The open window, or null.
    static TChangeNameAndPasswordForm *current();

    QLineEdit *EDName;
    QLineEdit *EDOldPassword;
    QLineEdit *EDPassword;
    QLineEdit *EDConfirmPassword;
    QPushButton *BTOK;
    QPushButton *BTCancel;

    void BTOKClick();

    // True while the window waits for the server's notice; it cannot be
    // closed then.
    bool isWaiting() const { return m_waiting; }

    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void runChange();

    Varnix &m_v;
    Hooks m_hooks;
    bool m_waiting = false;
    QString m_oldName;   // the name to put back if the wait is cut short
    QString m_shownName; // the name as shown, sent when the name is locked
};

} // namespace tavik::ui
