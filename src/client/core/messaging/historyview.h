// The history viewer's logic without its window: the history file laid out by
// the stylesheet Msg.xsl (libxslt), the stylesheet we ship, and the reading of
// attachment links ("lid=" server name "fid=" display name).
#pragma once

#include <QString>

#include <optional>

namespace tavik {

// The Msg.xsl this program ships: every message with its time, sender (or
// recipients), subject and text, and a link for each attachment.
QString shippedStylesheet();

// Writes the shipped Msg.xsl into folder unless one is there already.
bool ensureStylesheet(const QString &folder);

// The history file as HTML, laid out by the stylesheet (the folder's Msg.xsl,
// else the shipped one); sent says whether it is the file of sent messages.
// The file is read as GBK whatever it declares; nothing outside it and the
// stylesheet is loaded. nullopt when the file cannot be read or parsed.
std::optional<QString> renderHistory(const QString &path, bool sent, QString *error = nullptr);

// What following a link in the viewer does.
struct HistoryLink
{
    bool cancel = false;  // the navigation is stopped
    QString FileName;     // the attachment's name on the server; empty: nothing to download
    QString TrueFileName; // its display name
};
HistoryLink followHistoryLink(const QString &url);

} // namespace tavik
