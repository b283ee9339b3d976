// The exporter the client uses: asks where to save (the documents folder and
// a name from the title and the date are proposed), writes the .xlsx on a
// worker thread while the windows stay usable, then hands the file to the
// system's spreadsheet program. A failed write is reported in a message box;
// a missing spreadsheet program is silent, as the file is saved anyway.
//
// The dialog, the opening and the message box are hooks, so tests (and any
// caller that knows its path) run the whole export without a screen.
#pragma once

#include "export/exporter.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QThread;

namespace tavik::ui {

class XlsxExporter : public QObject, public Exporter
{
    Q_OBJECT
public:
    // Returns the chosen path, or an empty string when the user cancels.
    using PathPicker = std::function<QString(QWidget *parent, const QString &proposed)>;
    using Opener = std::function<void(const QString &path)>;
    using ErrorReporter = std::function<void(QWidget *parent, const QString &text)>;

    explicit XlsxExporter(QObject *parent = nullptr);
    // Waits for exports still being written.
    ~XlsxExporter() override;

    void CopyDbDataToExcel(QWidget *parent, const ExportList &list) override;
    void CopyFormExcel(QWidget *parent, const ExportForm &form) override;

    void setPathPicker(PathPicker p) { m_pick = std::move(p); }
    void setOpener(Opener o) { m_open = std::move(o); }
    void setErrorReporter(ErrorReporter r) { m_report = std::move(r); }

    // The proposal for a title: the folder of the last export (at first the
    // documents folder) and exportFileName(title, today).
    QString proposedPath(const QString &title) const;
    // Exports being written.
    int pending() const { return int(m_threads.size()); }

Q_SIGNALS:
    // The file is complete and was handed to the opener.
    void exported(const QString &path);
    void failed(const QString &path, const QString &error);

private:
    template <typename Data>
    void start(QWidget *parent, const Data &data);
    void finish(QThread *thread, QPointer<QWidget> parent, const QString &path, const QString &error);

    PathPicker m_pick;
    Opener m_open;
    ErrorReporter m_report;
    QString m_lastFolder;
    QList<QThread *> m_threads;
};

} // namespace tavik::ui
