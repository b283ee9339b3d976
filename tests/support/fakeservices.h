// Stand-ins for the client services in window and controller tests: they
// record what a subsystem asked of them. Header-only: tests that include it
// link clientui themselves.
#pragma once

#include "alert/alert.h"
#include "attachments/attachments.h"
#include "export/exporter.h"

#include <QList>

#include <functional>

namespace tavik::test {

struct FakeAlert : AlertSink
{
    struct Call
    {
        QString title;
        QString info;
        MsgKind kind;
        qint32 planId;
    };
    QList<Call> calls;
    void ShowAlert(const QString &title, const QString &info, MsgKind kind, qint32 planId) override
    {
        calls.append({title, info, kind, planId});
    }
};

class FakeAttachments : public ui::Attachments
{
public:
    bool busy = false;
    std::optional<ui::Attachment> nextUpload; // what upload() returns
    QList<ui::AttachmentPrefix> uploads;
    QList<ui::Attachment> verified;
    QList<ui::Attachment> downloaded;
    // Runs inside upload() and download(), where the real ones wait for the user.
    std::function<void()> meanwhile;

    bool transferring() const override { return busy; }
    std::optional<ui::Attachment> upload(QWidget *, ui::AttachmentPrefix prefix, ui::ConnectFailure) override
    {
        uploads.append(prefix);
        if (meanwhile)
            meanwhile();
        return nextUpload;
    }
    void verify(const ui::Attachment &a) override { verified.append(a); }
    void download(QWidget *, const ui::Attachment &a) override
    {
        downloaded.append(a);
        if (meanwhile)
            meanwhile();
    }
    void setBusy(bool on)
    {
        busy = on;
        Q_EMIT transferringChanged(on);
    }
};

struct FakeExporter : ui::Exporter
{
    QList<ExportList> lists;
    QList<ExportForm> forms;
    void CopyDbDataToExcel(QWidget *, const ExportList &list) override { lists.append(list); }
    void CopyFormExcel(QWidget *, const ExportForm &form) override { forms.append(form); }
};

} // namespace tavik::test
