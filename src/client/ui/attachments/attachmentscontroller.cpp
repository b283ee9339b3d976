/*
 * Wires an FtpAttachments object to the session, the main window and the tray in its constructor,
 * and keeps no state beyond the cancel action. Session signals configure and quit the FTP link,
 * the link state flows back to the session, balloons go to the tray, and the passive-mode action
 * switches the transfer mode. The query gauge gets a context-menu cancel item that is enabled only
 * while a transfer runs, and each progress change is copied into the activity gauge.
 */
#include "attachmentscontroller.h"

#include "ftpattachments.h"
#include "session/session.h"
#include "shell/activitygauge.h"
#include "shell/fmain.h"
#include "shell/tray.h"

#include <QAction>
#include <QProgressBar>

namespace tavik::ui {

AttachmentsController::AttachmentsController(FtpAttachments &attachments, Session &session, TFMain &window,
                                             QObject *parent)
    : QObject(parent), m_ftp(attachments), m_w(window),
      m_cancel(new QAction(QStringLiteral("取消传输"), this))
{
    connect(&session, &Session::ftpConfigured, &m_ftp, &FtpAttachments::configure);
    connect(&session, &Session::ftpQuitRequested, &m_ftp, &FtpAttachments::quitLink);
    connect(&m_ftp, &FtpAttachments::linkOpenChanged, &session, &Session::setFtpLinkOpen);
    connect(&m_ftp, &FtpAttachments::balloon, this, [this](const QString &title, const QString &text) {
        // Every FTP balloon goes to the tray with the information icon and 10 as the last
        // argument; title and text pass through unchanged.
        m_w.tray()->showBalloon(title, text, BalloonIcon::Information, 10);
    });
    connect(m_w.commands().MPSV, &QAction::triggered, &m_ftp, &FtpAttachments::setPassive);

    // Gauge1 follows the running transfer; its pop-up menu stops it.
    QProgressBar *gauge = m_w.queryGauge();
    // Starts disabled because transferringChanged fires only on a change, so the action must begin
    // in the idle state.
    m_cancel->setEnabled(false);
    gauge->addAction(m_cancel);
    // ActionsContextMenu makes the gauge's right-click menu list its actions, the cancel item
    // among them.
    gauge->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(m_cancel, &QAction::triggered, &m_ftp, &FtpAttachments::cancel);
    connect(&m_ftp, &FtpAttachments::progressChanged, this, &AttachmentsController::showProgress);
    connect(&m_ftp, &Attachments::transferringChanged, m_cancel, &QAction::setEnabled);
}

void AttachmentsController::showProgress()
{
    // Only the Transfer activity is shown or hidden, using the service's last cached progress
    // values.
    if (m_ftp.progressVisible())
        m_w.activity()->show(ActivityGauge::Activity::Transfer, m_ftp.progressValue(),
                             m_ftp.progressMaximum());
    else
        m_w.activity()->hide(ActivityGauge::Activity::Transfer);
}

} // namespace tavik::ui
