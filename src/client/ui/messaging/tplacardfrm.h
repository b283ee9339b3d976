// The history viewer ("消息管理"): one of the two history files laid out by
// Msg.xsl, with copy, find, print and clear in its "文件(&F)" menu; following
// an attachment link downloads the attachment. A new viewer each time; it is
// freed when closed and does not follow its file.
#pragma once

#include "attachments/attachments.h"

#include <QWidget>

#include <functional>

class QAction;
class QMenu;
class QTextBrowser;
class QTextDocument;
class QToolButton;
class QUrl;

namespace tavik::ui {

class TplacardFrm : public QWidget
{
    Q_OBJECT
public:
    struct Hooks
    {
        std::function<void(const QString &text)> info;    // "提示", information icon
        std::function<bool(const QString &text)> confirm; // "确认删除", OK and Cancel
        std::function<void(const QString &text)> error;   // "错误", error icon
        std::function<QString()> findText;                // the text "查找" looks for
        std::function<void(QTextDocument *)> print;       // the print dialog, then printing
    };

    // folder: the history folder; TypeID 2 shows the sent messages, any other
    // value the received ones.
    TplacardFrm(const QString &folder, const QString &loginName, int TypeID, Attachments &attachments,
                Hooks hooks = {}, QWidget *parent = nullptr);

    // The file shown.
    QString path() const { return m_path; }
    // Shows the file; without one says "没有找到任何消息记录！" and closes
    // (false).
    bool open();

    QTextBrowser *browser() const { return m_browser; }
    QToolButton *fileButton() const { return m_fileButton; }
    QMenu *menu() const { return m_menu; }
    QAction *copyAction() const { return m_copy; }
    QAction *findAction() const { return m_find; }
    QAction *printAction() const { return m_print; }
    QAction *clearAction() const { return m_clear; }

    // "清空"
    void clearClick();
    // A link followed in the browser.
    void linkClicked(const QUrl &url);

private:
    QString m_path;
    int m_typeId;
    Attachments &m_attachments;
    Hooks m_hooks;
    QTextBrowser *m_browser;
    QToolButton *m_fileButton;
    QMenu *m_menu;
    QAction *m_copy;
    QAction *m_find;
    QAction *m_print;
    QAction *m_clear;
};

} // namespace tavik::ui
