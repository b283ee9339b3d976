/*
 * Renders a history file as HTML with libxslt and reads back the links that rendering produces.
 * renderHistory parses the file as GBK and takes the folder's Msg.xsl, or else the built-in
 * stylesheet. It forbids file and network access during the transform, passes the sent parameter
 * and decodes the output by the stylesheet's declared encoding. ensureStylesheet writes the
 * built-in sheet out once, and followHistoryLink splits the "lid=…fid=…" anchors back into server
 * and display names.
 */
#include "historyview.h"

#include "protocol/gbk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <libxml/parser.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/xslt.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include <memory>

namespace tavik {

namespace {

// The shipped stylesheet. Attachment links end in "lid=" + Filename + "fid="
// + TrueFilename, with nothing after them.
const char kStylesheet[] = R"XSL(<?xml version="1.0" encoding="UTF-8"?>
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="html" encoding="UTF-8"/>
  <xsl:param name="sent" select="'0'"/>
  <xsl:template match="/">
    <html>
      <head>
        <title>消息记录</title>
        <style type="text/css">
          body { font-family: 宋体, sans-serif; font-size: 12pt; }
          p.head { background-color: #dde8f6; color: #1f3f6f; margin-top: 6px; margin-bottom: 0px; }
          p.text { margin-top: 2px; margin-bottom: 2px; margin-left: 12px; white-space: pre-wrap; }
          p.file { margin-top: 0px; margin-bottom: 2px; margin-left: 12px; }
          span.who { font-weight: bold; }
          span.when { color: #555555; }
        </style>
      </head>
      <body>
        <xsl:apply-templates select="Log/Message"/>
      </body>
    </html>
  </xsl:template>
  <xsl:template match="Message">
    <p class="head">
      <span class="when"><xsl:value-of select="@Date"/><xsl:text> </xsl:text><xsl:value-of select="@Time"/></span>
      <xsl:text>  </xsl:text>
      <xsl:choose>
        <xsl:when test="$sent = '1'">发给 </xsl:when>
        <xsl:otherwise>来自 </xsl:otherwise>
      </xsl:choose>
      <span class="who"><xsl:value-of select="From/User/@FriendlyName"/></span>
      <xsl:text>  主题: </xsl:text>
      <xsl:value-of select="To/User/@FriendlyName"/>
    </p>
    <p class="text"><xsl:value-of select="Text"/></p>
    <xsl:if test="string(Filename/User/@FriendlyName) != ''">
      <p class="file">
        <xsl:text>附件: </xsl:text>
        <a href="#lid={Filename/User/@FriendlyName}fid={TrueFilename/User/@FriendlyName}">
          <xsl:value-of select="TrueFilename/User/@FriendlyName"/>
        </a>
      </p>
    </xsl:if>
  </xsl:template>
</xsl:stylesheet>
)XSL";

// Deleters let unique_ptr free each libxml or libxslt object with its own free function on every
// return path.
struct DocFree
{
    void operator()(xmlDocPtr d) const { xmlFreeDoc(d); }
};
struct SheetFree
{
    void operator()(xsltStylesheetPtr s) const { xsltFreeStylesheet(s); }
};
struct PrefsFree
{
    void operator()(xsltSecurityPrefsPtr p) const { xsltFreeSecurityPrefs(p); }
};
struct ContextFree
{
    void operator()(xsltTransformContextPtr c) const { xsltFreeTransformContext(c); }
};

// No entity substitution, no DTD loading, nothing from the network.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

// Swallows libxml and libxslt messages; failures are reported through renderHistory's return value
// instead.
void quiet(void *, const char *, ...) {}

} // namespace

QString shippedStylesheet()
{
    return QString::fromUtf8(kStylesheet);
}

bool ensureStylesheet(const QString &folder)
{
    const QString path = QDir(folder).filePath(QStringLiteral("Msg.xsl"));
    // An existing Msg.xsl is kept as it is, even when it differs from the built-in one.
    if (QFile::exists(path))
        return true;
    QFile f(path);
    // The folder is made first, and the literal is written without its terminating NUL.
    return QDir().mkpath(folder) && f.open(QIODevice::WriteOnly) &&
           f.write(kStylesheet, qsizetype(sizeof kStylesheet - 1)) == qsizetype(sizeof kStylesheet - 1);
}

std::optional<QString> renderHistory(const QString &path, bool sent, QString *error)
{
    auto fail = [error](const QString &why) -> std::optional<QString> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(file.errorString());
    const QByteArray bytes = file.readAll();
    // The built-in sheet is the default; a readable Msg.xsl beside the history file replaces it.
    QByteArray sheetBytes(kStylesheet);
    const QString folderSheet = QFileInfo(path).dir().filePath(QStringLiteral("Msg.xsl"));
    if (QFile own(folderSheet); own.open(QIODevice::ReadOnly))
        sheetBytes = own.readAll();

    xmlSetGenericErrorFunc(nullptr, quiet);
    xsltSetGenericErrorFunc(nullptr, quiet);
    // The files declare gb2312 and hold GBK: read them as GBK.
    std::unique_ptr<xmlDoc, DocFree> doc(
        xmlReadMemory(bytes.constData(), int(bytes.size()), nullptr, "GBK", kParseOptions));
    if (!doc)
        return fail(QStringLiteral("the history does not parse"));
    // The stylesheet is parsed with the encoding it declares itself.
    xmlDocPtr sheetDoc =
        xmlReadMemory(sheetBytes.constData(), int(sheetBytes.size()), nullptr, nullptr, kParseOptions);
    if (!sheetDoc)
        return fail(QStringLiteral("Msg.xsl does not parse"));
    std::unique_ptr<xsltStylesheet, SheetFree> sheet(xsltParseStylesheetDoc(sheetDoc));
    if (!sheet) {
        // Once xsltParseStylesheetDoc succeeds the stylesheet owns sheetDoc and frees it with
        // itself. On failure it is still ours to free.
        xmlFreeDoc(sheetDoc);
        return fail(QStringLiteral("Msg.xsl is no stylesheet"));
    }
    // The stylesheet reads and writes nothing but the history itself.
    std::unique_ptr<xsltSecurityPrefs, PrefsFree> prefs(xsltNewSecurityPrefs());
    // Reading and writing files, creating directories and network reads and writes are all
    // forbidden for this transform.
    for (xsltSecurityOption o :
         {XSLT_SECPREF_READ_FILE, XSLT_SECPREF_WRITE_FILE, XSLT_SECPREF_CREATE_DIRECTORY,
          XSLT_SECPREF_READ_NETWORK, XSLT_SECPREF_WRITE_NETWORK})
        xsltSetSecurityPrefs(prefs.get(), o, xsltSecurityForbid);
    std::unique_ptr<xsltTransformContext, ContextFree> context(
        xsltNewTransformContext(sheet.get(), doc.get()));
    if (!context || xsltSetCtxtSecurityPrefs(prefs.get(), context.get()) != 0)
        return fail(QStringLiteral("no transformation"));
    // Parameter values are XPath expressions, so the quotes are needed: "'1'" gives the string 1
    // that the sheet's test compares against.
    const char *params[] = {"sent", sent ? "'1'" : "'0'", nullptr};
    std::unique_ptr<xmlDoc, DocFree> result(
        xsltApplyStylesheetUser(sheet.get(), doc.get(), params, nullptr, nullptr, context.get()));
    if (!result)
        return fail(QStringLiteral("the stylesheet failed"));
    xmlChar *out = nullptr;
    int size = 0;
    // The serialized output is allocated by libxml and is freed with xmlFree once it has been
    // decoded.
    if (xsltSaveResultToString(&out, &size, result.get(), sheet.get()) != 0 || !out)
        return fail(QStringLiteral("no output"));
    // The output encoding is the stylesheet's; ours says UTF-8.
    const xmlChar *encoding = sheet->encoding;
    QString html;
    // A sheet with no declared encoding is taken as UTF-8; any other declared encoding is decoded
    // as GBK.
    if (!encoding || xmlStrcasecmp(encoding, BAD_CAST "UTF-8") == 0)
        html = QString::fromUtf8(reinterpret_cast<const char *>(out), size);
    else
        html = gbk::decode(reinterpret_cast<const char *>(out), size);
    xmlFree(out);
    return html;
}

HistoryLink followHistoryLink(const QString &url)
{
    static const QString lid = QStringLiteral("lid=");
    static const QString fid = QStringLiteral("fid=");
    HistoryLink link;
    const qsizetype at = url.indexOf(lid);
    // A URL without "lid=" is left alone: not cancelled, no file.
    if (at < 0)
        return link;
    // A link with "lid=" further in is ours: the browser does not follow it.
    link.cancel = at > 0;
    const qsizetype nameFrom = at + lid.size();
    const qsizetype f = url.indexOf(fid, nameFrom);
    if (f < 0)
        return link; // no display name: no server name either
    link.FileName = url.mid(nameFrom, f - nameFrom);
    // Everything after "fid=" is the display name, which is why the stylesheet puts nothing after
    // it.
    link.TrueFileName = url.mid(f + fid.size());
    return link;
}

} // namespace tavik
