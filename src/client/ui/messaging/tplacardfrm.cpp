/*
 * Shows one history file, sent messages for TypeID 2 and received ones otherwise, in a read-only
 * browser whose "文件" menu offers copy, find, print and clear. Every dialog goes through Hooks; the
 * constructor fills any empty hook with a message box or print dialog, so later code calls them
 * without checks. open() must follow construction: it repairs and renders the file, or closes and
 * frees the window when the file is missing. Links are never followed; linkClicked turns them into
 * attachment downloads.
 */
#include "tplacardfrm.h"

#include "accessibility/keys.h"
#include "messaging/historystore.h"
#include "messaging/historyview.h"
#include "protocol/gbk.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QTextBrowser>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace tavik::ui {

namespace {

// Shows the laid-out history and loads nothing it names: no images, no
// style sheets, no documents.
class HistoryBrowser : public QTextBrowser
{
public:
    using QTextBrowser::QTextBrowser;
    // Returning an empty value for every resource means images, style sheets and documents named
    // in the HTML are never loaded.
    QVariant loadResource(int, const QUrl &) override { return {}; }
};

} // namespace

TplacardFrm::TplacardFrm(const QString &folder, const QString &loginName, int TypeID,
                         Attachments &attachments, Hooks hooks, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint), m_typeId(TypeID), m_attachments(attachments),
      m_hooks(std::move(hooks))
{
    closeOnEscape(this);
    setObjectName(QStringLiteral("placardFrm"));
    // The window frees itself when closed, which happens after a failed open() and after a
    // successful clear.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("消息管理"));
    resize(834, 505);
    // The folder is created if it is absent, before the file path inside it is built.
    QDir().mkpath(folder);
    m_path = QDir(folder).filePath(
        historyFileName(loginName, TypeID == 2 ? HistoryKind::Sent : HistoryKind::Received));

    // Each default is set only when the caller left that hook empty, so a caller can replace any
    // single dialog.
    if (!m_hooks.info)
        m_hooks.info = [this](const QString &t) {
            QMessageBox::information(this, QStringLiteral("提示"), t);
        };
    if (!m_hooks.error)
        m_hooks.error = [this](const QString &t) { QMessageBox::critical(this, QStringLiteral("错误"), t); };
    if (!m_hooks.confirm)
        m_hooks.confirm = [this](const QString &t) {
            return QMessageBox::question(this, QStringLiteral("确认删除"), t,
                                         QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
        };
    if (!m_hooks.findText)
        m_hooks.findText = [this] {
            return QInputDialog::getText(this, QStringLiteral("查找"), QStringLiteral("查找内容"));
        };
    if (!m_hooks.print)
        m_hooks.print = [this](QTextDocument *doc) {
            QPrinter printer;
            QPrintDialog dialog(&printer, this);
            if (dialog.exec() == QDialog::Accepted)
                doc->print(&printer);
        };

    m_fileButton = new QToolButton(this);
    m_fileButton->setText(QStringLiteral("文件(&F)"));
    m_fileButton->setAutoRaise(true);
    m_menu = new QMenu(this);
    m_menu->setWindowTitle(QStringLiteral("文件")); // the menu's name for screen readers
    m_copy = m_menu->addAction(QStringLiteral("复制"));
    m_find = m_menu->addAction(QStringLiteral("查找"));
    m_print = m_menu->addAction(QStringLiteral("打印"));
    m_clear = m_menu->addAction(QStringLiteral("清空"));
    m_browser = new HistoryBrowser(this);
    m_browser->setAccessibleName(QStringLiteral("消息记录"));
    m_browser->setOpenLinks(false);
    m_browser->setOpenExternalLinks(false);

    auto *top = new QHBoxLayout;
    top->addWidget(m_fileButton);
    top->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addLayout(top);
    layout->addWidget(m_browser, 1);

    // The menu at the button's lower left corner, 4 pixels left and 2 down.
    connect(m_fileButton, &QToolButton::clicked, this, [this] {
        m_menu->popup(m_fileButton->mapToGlobal(m_fileButton->rect().bottomLeft() + QPoint(-4, 2)));
    });
    connect(m_copy, &QAction::triggered, m_browser, &QTextBrowser::copy);
    connect(m_find, &QAction::triggered, this, [this] {
        const QString text = m_hooks.findText();
        // find searches forward from the cursor; when no match remains, the cursor goes to the
        // start and the search runs once more, so it wraps around one time. An empty text, as from
        // a cancelled input dialog, does nothing.
        if (!text.isEmpty() && !m_browser->find(text)) {
            m_browser->moveCursor(QTextCursor::Start);
            m_browser->find(text);
        }
    });
    connect(m_print, &QAction::triggered, this, [this] { m_hooks.print(m_browser->document()); });
    connect(m_clear, &QAction::triggered, this, &TplacardFrm::clearClick);
    // With link opening turned off, anchorClicked still fires and the browser stays on the
    // history.
    connect(m_browser, &QTextBrowser::anchorClicked, this, &TplacardFrm::linkClicked);
}

bool TplacardFrm::open()
{
    if (!QFile::exists(m_path)) {
        m_hooks.info(QStringLiteral("没有找到任何消息记录！"));
        // The window is shrunk to zero, moved off screen and closed, and closing frees it.
        resize(0, 0);
        move(-100, -100);
        close();
        return false;
    }
    // A file cut short by a crash is closed again before it is shown.
    HistoryStore::repair(m_path);
    // The style sheet is ensured in the history file's own folder before the file is rendered.
    ensureStylesheet(QFileInfo(m_path).absolutePath());
    // The second argument is true only for the sent history. When rendering yields nullopt, the
    // raw file is shown as GBK plain text; if it cannot be read, the browser stays empty, yet the
    // window is still shown and true is returned.
    if (const auto html = renderHistory(m_path, m_typeId == 2)) {
        m_browser->setHtml(*html);
    } else {
        QFile f(m_path);
        if (f.open(QIODevice::ReadOnly))
            m_browser->setPlainText(gbk::decode(f.readAll()));
    }
    show();
    return true;
}

void TplacardFrm::clearClick()
{
    // Only OK goes on to delete; Cancel leaves the file and the window as they are.
    if (!m_hooks.confirm(QStringLiteral("确定要删除与  的对话公告记录吗？")))
        return;
    QFile::remove(m_path);
    // Success is judged by whether the file still exists afterwards, so a file that is already
    // gone also counts as deleted.
    if (QFile::exists(m_path)) {
        m_hooks.error(QStringLiteral("未能删除公告记录！"));
        return;
    }
    hide();
    m_hooks.info(QStringLiteral("公告记录已被删除！"));
    close();
}

void TplacardFrm::linkClicked(const QUrl &url)
{
    // The URL is fully decoded before parsing; a link that yields no FileName is ignored.
    const HistoryLink link = followHistoryLink(url.toString(QUrl::FullyDecoded));
    if (link.FileName.isEmpty())
        return;
    Attachment a;
    a.FileName = link.FileName;
    a.TrueFileName = link.TrueFileName;
    m_attachments.download(this, a);
}

} // namespace tavik::ui
