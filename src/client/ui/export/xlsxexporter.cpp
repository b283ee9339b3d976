/*
 * Implements the spreadsheet export through three replaceable hooks (path picker, opener, error
 * reporter), with file-local defaults given in the constructor. start() asks for a path, launches
 * a QThread that runs writeXlsx and sets a busy cursor for each export. finish() runs back on the
 * exporter's thread, where it removes the thread, restores the cursor and then either reports the
 * error or opens the file. The destructor waits for any threads still writing.
 */
#include "export/xlsxexporter.h"

#include "export/xlsxsheet.h"
#include "settings/heapdialog.h"
#include "settings/messages.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>

#include <memory>

namespace tavik::ui {

namespace {

QString askPath(QWidget *parent, const QString &proposed)
{
    HeapDialog<QFileDialog> dialog(parent, QStringLiteral("导出到Excel"), proposed,
                                   QStringLiteral("Excel 工作簿 (*.xlsx)"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setDefaultSuffix(QStringLiteral("xlsx"));
    dialog->selectFile(proposed);
    // An empty string means the user cancelled or the dialog returned no file.
    if (dialog.exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return {};
    return dialog->selectedFiles().constFirst();
}

void openWithSystem(const QString &path)
{
    // No program for spreadsheets: the file is saved, nothing else to say.
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void showError(QWidget *parent, const QString &text)
{
    showMessage(parent, QMessageBox::Critical, CaptionError, text);
}

} // namespace

XlsxExporter::XlsxExporter(QObject *parent)
    : QObject(parent), m_pick(askPath), m_open(openWithSystem), m_report(showError)
{}

XlsxExporter::~XlsxExporter()
{
    // Each pending thread pushed one override cursor in start(), so one restore per thread keeps
    // the cursor stack balanced. wait() comes before delete because a QThread must not be
    // destroyed while it is running.
    for (QThread *t : std::as_const(m_threads)) {
        t->wait();
        delete t;
        QGuiApplication::restoreOverrideCursor();
    }
}

void XlsxExporter::CopyDbDataToExcel(QWidget *parent, const ExportList &list)
{
    start(parent, list);
}

void XlsxExporter::CopyFormExcel(QWidget *parent, const ExportForm &form)
{
    start(parent, form);
}

QString XlsxExporter::proposedPath(const QString &title) const
{
    // The fallback order is the last export folder, then the documents folder, then the home
    // directory.
    QString folder = m_lastFolder;
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty())
        folder = QDir::homePath();
    return QDir(folder).filePath(exportFileName(title, QDate::currentDate()));
}

template <typename Data>
void XlsxExporter::start(QWidget *parent, const Data &data)
{
    const QPointer<QWidget> owner(parent);
    QString path = m_pick(parent, proposedPath(data.title));
    // The picker may be modal, so the owning window can be destroyed while it runs, and the
    // QPointer reveals this. A null parent is allowed and is not taken as a closed window.
    if (path.isEmpty() || (parent && !owner))
        return; // nothing chosen, or the window closed meanwhile
    path = QFileInfo(path).absoluteFilePath();
    // This folder becomes the one proposed for the next export.
    m_lastFolder = QFileInfo(path).absolutePath();

    // The data is shared, not copied: the window may change or close its
    // list meanwhile without touching what is being written.
    auto error = std::make_shared<QString>();
    // The worker writes the error string, and the finished handler reads it only after the thread
    // has ended, so the two never touch it at once.
    QThread *thread = QThread::create([path, data, error] { *error = writeXlsx(path, data); });
    m_threads.append(thread);
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    // Because this object is the context, the handler runs on the exporter's own thread and not on
    // the worker.
    connect(thread, &QThread::finished, this,
            [this, thread, owner, path, error] { finish(thread, owner, path, *error); });
    thread->start();
}

void XlsxExporter::finish(QThread *thread, QPointer<QWidget> parent, const QString &path,
                          const QString &error)
{
    m_threads.removeOne(thread);
    // deleteLater is used because finish runs inside the thread's own finished notification.
    thread->deleteLater();
    QGuiApplication::restoreOverrideCursor();
    // An empty error string means the file was written.
    if (!error.isEmpty()) {
        m_report(parent,
                 QStringLiteral("无法保存表格文件 %1：\n%2").arg(QDir::toNativeSeparators(path), error));
        Q_EMIT failed(path, error);
        return;
    }
    m_open(path);
    Q_EMIT exported(path);
}

} // namespace tavik::ui
