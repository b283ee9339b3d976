// Joins the attachment service to the shell: the FTP account of each login
// reply, the link state the session asks about, tray balloons, Gauge1 with
// its cancel item, and the tray toggle "ftp被动模式".
#pragma once

#include <QObject>

class QAction;
class QProgressBar;

namespace tavik {
class Session;
} // namespace tavik

namespace tavik::ui {

class FtpAttachments;
class TFMain;

class AttachmentsController : public QObject
{
    Q_OBJECT
public:
    AttachmentsController(FtpAttachments &attachments, Session &session, TFMain &window,
                          QObject *parent = nullptr);

    // Gauge1's pop-up item that stops the running transfer.
    QAction *cancelAction() const { return m_cancel; }

private:
    void showProgress();

    FtpAttachments &m_ftp;
    TFMain &m_w;
    QAction *m_cancel;
};

} // namespace tavik::ui
