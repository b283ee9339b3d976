/*
 * Computes a person node's image and bracketed text from the Employee's State, comparing state
 * names without regard to letter case. The text is limited in GBK bytes by cutToBytes, whose cut
 * never splits a character or a surrogate pair.
 */
#include "personnode.h"

#include "protocol/gbk.h"

namespace tavik::trees {

namespace {

// text cut to at most bytes GBK bytes, on a character boundary.
QString cutToBytes(const QString &text, int bytes)
{
    // Stops at the first character that would pass the limit, so the result may be shorter than
    // bytes. Example: "张三" with bytes 3 gives "张".
    int used = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype len = (text[i].isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        const int w = gbk::byteLength(QStringView(text).mid(i, len));
        if (used + w > bytes)
            break;
        used += w;
        i += len;
    }
    return text.left(i);
}

bool showsToolTips(const QString &state)
{
    return state.compare(QStringLiteral("联机"), Qt::CaseInsensitive) == 0 ||
           state.compare(QStringLiteral("显示为脱机"), Qt::CaseInsensitive) == 0 ||
           state.compare(QStringLiteral("断开"), Qt::CaseInsensitive) == 0;
}

} // namespace

bool personOffline(const Employee &e)
{
    return e.State.compare(QStringLiteral("显示为脱机"), Qt::CaseInsensitive) == 0 ||
           e.State.compare(QStringLiteral("断开"), Qt::CaseInsensitive) == 0;
}

int personImage(const Employee &e)
{
    const QString &s = e.State;
    auto is = [&s](const char16_t *t) { return s.compare(QString::fromUtf16(t), Qt::CaseInsensitive) == 0; };
    // States not named below get image 8.
    if (personOffline(e))
        return 6;
    if (is(u"联机"))
        return 7;
    if (is(u"忙碌") || is(u"接听电话") || is(u"参加会议"))
        return 9;
    return 8;
}

QString personText(const Employee &e)
{
    // Example: Name "张三" and State "忙碌" give "张三(忙碌)", 10 bytes. Each inner cut leaves one byte
    // for the ASCII ")", so the bracket always fits the outer limit.
    const QString head = cutToBytes(e.Name + u'(', 41);
    if (showsToolTips(e.State))
        return cutToBytes(cutToBytes(head + e.ToolTips, 71) + u')', 72);
    return cutToBytes(cutToBytes(head + e.State, 61) + u')', 62);
}

} // namespace tavik::trees
