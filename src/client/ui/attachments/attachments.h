// Attachments as every window with one sees them: upload a chosen file,
// verify it by its size on the server, download it, and the one flag that
// says a transfer is running (sends of items and messages wait for it).
#pragma once

#include <QObject>
#include <QString>

#include <optional>

class QWidget;

namespace tavik::ui {

// The three attachment fields of an item.
struct Attachment
{
    QString TrueFileName; // the sender's file name, at most 30 bytes
    QString FileName;     // the name on the FTP server: prefix + yyyymmddhhnnsszzz
    qint64 FileSize = 0;
    bool isEmpty() const { return FileName.isEmpty() || TrueFileName.isEmpty(); }
};

// "m" for message attachments, "p" for plans, reports, diary entries and bulletins.
enum class AttachmentPrefix : char { Message = 'm', Item = 'p' };

// Whether a window tells the user that the FTP connection failed before its
// upload (reports, bulletins and the assignment dialog do; messages, the
// diary and the plan detail window stay silent).
enum class ConnectFailure { Balloon, Silent };

class Attachments : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // TransferrignData: a transfer is running.
    virtual bool transferring() const = 0;
    // The checks, the connection, the file dialog; then the transfer starts
    // in the background and the item's fields are returned at once (the
    // window stores and shows them). nullopt when stopped or cancelled.
    virtual std::optional<Attachment> upload(QWidget *parent, AttachmentPrefix prefix,
                                             ConnectFailure onFailure) = 0;
    // Compares the size on the server with the item's and says so in a balloon.
    virtual void verify(const Attachment &attachment) = 0;
    // The save dialog (proposing TrueFileName), the overwrite question, then
    // the download in the background. A server copy whose size is not the
    // item's FileSize (when the item has one) fails: nothing is written.
    virtual void download(QWidget *parent, const Attachment &attachment) = 0;

Q_SIGNALS:
    void transferringChanged(bool transferring);
    // An upload started by upload() ended; ok is false when it did not
    // arrive whole.
    void uploadFinished(const QString &fileName, bool ok);
};

} // namespace tavik::ui
