// The history files byte for byte (other programs read them), escaping,
// well-formedness after every append, files cut short by a crash, and the
// folder the login name may not leave.
#include "messaging/historystore.h"
#include "protocol/daynumber.h"
#include "protocol/gbk.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

using namespace tavik;

namespace {

// Builds a message dated 2026-12-13 at the given time (14:03:05 unless told otherwise) with no
// attachment names; the store writes the title into To and the sender into From.
TCBMsg message(qint32 id, const QString &from, const QString &title, const QString &content,
               QTime time = QTime(14, 3, 5))
{
    TCBMsg m;
    m.id = id;
    m.FromObj = from;
    m.Title = title;
    m.Content = content;
    // SendDateTime holds a day number, so the date and time go through daynumber::fromDateTime;
    // the expected file shows them back as Date="2026-12-13" and Time="14:03:05".
    m.SendDateTime = daynumber::fromDateTime(QDateTime(QDate(2026, 12, 13), time));
    return m;
}

// A missing or unreadable file gives an empty array, so a later comparison fails instead of the
// test stopping here.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces a file's whole contents, used to plant damaged or foreign files; a failed QVERIFY here
// leaves only this helper, and the test goes on already marked failed.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// What parse collects from one history file; ok is false whenever the XML reader reported an
// error, including a file that ends before its elements close.
struct Parsed
{
    bool ok = false;
    QString error;
    QStringList texts; // Text of every Message, in order
    QStringList from;  // From/User/@FriendlyName
    // FriendlyName of the User inside To, which is where the store puts the message title.
    QStringList titles;
};

// Parses a history file with an XML parser, as a reader of these files would.
Parsed parse(const QString &path)
{
    Parsed p;
    // The bytes are decoded from GBK before parsing, so the reader gets text and the gb2312
    // declaration in the header does not choose the encoding.
    QXmlStreamReader r(gbk::decode(readAll(path)));
    // Name of the From or To element currently open, so that a User element can be sorted into
    // sender or title.
    QString inside;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            const auto name = r.name();
            if (name == QStringLiteral("From") || name == QStringLiteral("To"))
                inside = name.toString();
            else if (name == QStringLiteral("Text"))
                p.texts << r.readElementText();
            else if (name == QStringLiteral("User") && inside == QStringLiteral("From"))
                p.from << r.attributes().value(QStringLiteral("FriendlyName")).toString();
            else if (name == QStringLiteral("User") && inside == QStringLiteral("To"))
                p.titles << r.attributes().value(QStringLiteral("FriendlyName")).toString();
        } else if (r.isEndElement() &&
                   (r.name() == QStringLiteral("From") || r.name() == QStringLiteral("To"))) {
            inside.clear();
        }
    }
    // Reaching the end with elements still open counts as an error here, which is how a truncated
    // file shows up as not ok.
    p.ok = !r.hasError();
    p.error = r.errorString();
    return p;
}

// The two lines every history file begins with: the gb2312 declaration and the Msg.xsl stylesheet
// link, each ending in CRLF.
const QByteArray kHeader = QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"gb2312\"?>\r\n"
                                             "<?xml-stylesheet type='text/xsl' href='Msg.xsl'?>\r\n");

// One line of an expected file: the text in GBK followed by CRLF, the line ending the store
// writes.
QByteArray line(const QString &text)
{
    return gbk::encode(text) + "\r\n";
}

} // namespace

class TestHistoryStore : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // init and cleanup run around every test function and every data row, so each one starts with
    // m_dir existing and empty.
    void init() { QVERIFY(m_dir.isValid()); }
    void cleanup()
    {
        // Removing the folder and making it again empties it, while QTemporaryDir keeps owning the
        // same path.
        QDir(m_dir.path()).removeRecursively();
        QDir().mkpath(m_dir.path());
    }

    void theFileByteForByte()
    {
        // The Msg folder does not exist yet, so the store has to make it on the first save.
        const QString folder = m_dir.path() + QStringLiteral("/Msg");
        // 7 shows up as FirstSessionID in the Log start tag.
        HistoryStore store(folder, QStringLiteral("zhangwei"), 7);
        TCBMsg first =
            message(41, QStringLiteral("liuyang"), QStringLiteral("周报"), QStringLiteral("请查收"));
        first.TrueFileName = QStringLiteral("报告.doc");
        first.FileName = QStringLiteral("m20261213140305123");
        // The first save creates the file, so the Log tag takes LastSessionID from this message:
        // 41.
        QVERIFY(store.SaveMsg(first));
        QVERIFY(store.SaveMsg(message(42, QStringLiteral("chenjing"), QStringLiteral("午饭"),
                                      QStringLiteral("十二点"), QTime(9, 0, 0))));
        const QString style =
            QStringLiteral("font-family:宋体;color:#000000;font-size:12pt;text-decoration:");
        // The second message has id 42, yet the Log line still reads LastSessionID="41" because
        // later appends never rewrite it. Each Message is one CRLF-terminated line, the title sits
        // in To, and missing attachment names are written as empty FriendlyName attributes.
        const QByteArray expected =
            kHeader + line(QStringLiteral("<Log FirstSessionID=\"7\" LastSessionID=\"41\">")) +
            line(QStringLiteral(
                     "<Message Date=\"2026-12-13\" Time=\"14:03:05\" DateTime=\"2026-12-13T14:03:053Z\" "
                     "SessionID=\"41\"><From><User FriendlyName=\"liuyang\"/></From><To><User "
                     "FriendlyName=\"周报\"/></To><Text Style=\"") +
                 style +
                 QStringLiteral(
                     "\">请查收</Text><TrueFilename><User FriendlyName=\"报告.doc\"/></TrueFilename>"
                     "<Filename><User FriendlyName=\"m20261213140305123\"/></Filename></Message>")) +
            line(QStringLiteral(
                     "<Message Date=\"2026-12-13\" Time=\"09:00:00\" DateTime=\"2026-12-13T09:00:003Z\" "
                     "SessionID=\"42\"><From><User FriendlyName=\"chenjing\"/></From><To><User "
                     "FriendlyName=\"午饭\"/></To><Text Style=\"") +
                 style +
                 QStringLiteral("\">十二点</Text><TrueFilename><User FriendlyName=\"\"/></TrueFilename>"
                                "<Filename><User FriendlyName=\"\"/></Filename></Message>")) +
            "</Log>\r\n";
        // Received messages go to <folder>/<login>.xml.
        QCOMPARE(store.path(HistoryKind::Received), folder + QStringLiteral("/zhangwei.xml"));
        QCOMPARE(readAll(store.path(HistoryKind::Received)), expected);
        // GBK, not UTF-8: 周 is D6 DC.
        QVERIFY(expected.contains("\xD6\xDC"));
        // SaveMsg writes only the received file; it does not create the sent file.
        QVERIFY(!QFile::exists(store.path(HistoryKind::Sent)));
    }

    void theSentFile()
    {
        HistoryStore store(m_dir.path(), QStringLiteral("zhangwei"), 7);
        TCBMsg everybody =
            message(0, QStringLiteral("张伟"), QStringLiteral("通知(2)"), QStringLiteral("下半"));
        // SaveToMsg writes to the sent file and puts its second argument, the recipient text, in
        // From/User, while the title still goes to To.
        QVERIFY(store.SaveToMsg(everybody, QStringLiteral("所有的人")));
        QVERIFY(store.SaveToMsg(everybody, QStringLiteral("刘洋,陈静")));
        // The sent file name is the login name with My in front.
        QCOMPARE(store.path(HistoryKind::Sent), m_dir.path() + QStringLiteral("/Myzhangwei.xml"));
        QVERIFY(!QFile::exists(store.path(HistoryKind::Received)));
        const QByteArray bytes = readAll(store.path(HistoryKind::Sent));
        // LastSessionID comes from the id of the message in the first save, 0 here.
        QVERIFY(bytes.startsWith(
            QByteArray(kHeader + "<Log FirstSessionID=\"7\" LastSessionID=\"0\">\r\n<Message ")));
        const Parsed p = parse(store.path(HistoryKind::Sent));
        QVERIFY2(p.ok, qPrintable(p.error));
        // Commas and Chinese text in the recipient pass through unchanged, one entry per save.
        QCOMPARE(p.from, QStringList({QStringLiteral("所有的人"), QStringLiteral("刘洋,陈静")}));
        QCOMPARE(p.titles, QStringList({QStringLiteral("通知(2)"), QStringLiteral("通知(2)")}));
    }

    // Each row gives a content, the escaped form expected between the Text tags in the file, and
    // what an XML parser returns from that form.
    void escaping_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("written");  // inside <Text ...>...</Text>
        QTest::addColumn<QString>("readBack"); // what a parser gives back
        QTest::newRow("angle brackets")
            << QStringLiteral("a<b>c") << QStringLiteral("a&lt;b&gt;c") << QStringLiteral("a<b>c");
        // Double quotes are escaped as well as angle brackets, so the same text also fits inside
        // an attribute.
        QTest::newRow("markup") << QStringLiteral("<img src=\"file:///etc/passwd\">")
                                << QStringLiteral("&lt;img src=&quot;file:///etc/passwd&quot;&gt;")
                                << QStringLiteral("<img src=\"file:///etc/passwd\">");
        // An existing entity such as &amp; is escaped again, so a reader gets the original
        // characters back rather than a lone &.
        QTest::newRow("ampersand") << QStringLiteral("R&D &amp;") << QStringLiteral("R&amp;D &amp;amp;")
                                   << QStringLiteral("R&D &amp;");
        // CR, LF and tab become character references, which keeps every Message on one physical
        // line.
        QTest::newRow("line breaks stay on one line")
            << QStringLiteral("一\r\n二\n三\t四") << QStringLiteral("一&#13;&#10;二&#10;三&#9;四")
            << QStringLiteral("一\r\n二\n三\t四");
        // Other control characters become a question mark, so a reader also sees the question
        // mark.
        QTest::newRow("control characters") << QStringLiteral("a\x01"
                                                              "b\x1b"
                                                              "c")
                                            << QStringLiteral("a?b?c") << QStringLiteral("a?b?c");
        // A character GBK cannot encode is written as a decimal character reference: U+1F600 is
        // 128512.
        QTest::newRow("no GBK form") << QStringLiteral("ok \U0001F600 x") << QStringLiteral("ok &#128512; x")
                                     << QStringLiteral("ok \U0001F600 x");
        // A lone surrogate has no character to refer to and becomes a question mark.
        QTest::newRow("half a surrogate pair") << QString(QString(QChar(0xD800)) + QStringLiteral("x"))
                                               << QStringLiteral("?x") << QStringLiteral("?x");
    }
    void escaping()
    {
        QFETCH(QString, content);
        QFETCH(QString, written);
        QFETCH(QString, readBack);
        HistoryStore store(m_dir.path(), QStringLiteral("u"), 1);
        // Names and titles go through the same escaping.
        QVERIFY(store.SaveMsg(message(5, content, content, content)));
        const QByteArray bytes = readAll(store.path(HistoryKind::Received));
        // The escaped form is searched for in GBK, as the store writes it; on failure the file's
        // bytes are printed.
        QVERIFY2(
            bytes.contains(gbk::encode(QString(QStringLiteral("\">") + written + QStringLiteral("</Text>")))),
            bytes.constData());
        // 5 line ends: the two header lines, the Log line, the single Message line and the closing
        // Log line.
        QCOMPARE(bytes.count("\r\n"), 5); // the element is one line
        const Parsed p = parse(store.path(HistoryKind::Received));
        QVERIFY2(p.ok, qPrintable(p.error));
        QCOMPARE(p.texts, QStringList{readBack});
        QCOMPARE(p.from, QStringList{readBack});
        QCOMPARE(p.titles, QStringList{readBack});
    }

    void parsesAfterEveryAppend()
    {
        HistoryStore store(m_dir.path(), QStringLiteral("u"), 1);
        // Contents chosen to break a naive writer: a lone < or &, quotes, the CDATA end and
        // comment start sequences, a line break, Chinese mixed with markup, an empty text, and an
        // entity that must come back literally rather than as A.
        const QStringList contents = {QStringLiteral("<"),         QStringLiteral("&"),
                                      QStringLiteral("\"'"),       QStringLiteral("]]>"),
                                      QStringLiteral("<!--"),      QStringLiteral("\r\n"),
                                      QStringLiteral("中文&<>\n"), QString(),
                                      QStringLiteral("&#x41;")};
        for (int i = 0; i < contents.size(); ++i) {
            // The sender holds & and a double quote, so attribute escaping is checked on every
            // append as well.
            QVERIFY(store.SaveMsg(message(i + 1, QStringLiteral("a&b\""), contents[i], contents[i])));
            const Parsed p = parse(store.path(HistoryKind::Received));
            QVERIFY2(p.ok, qPrintable(QStringLiteral("after %1: %2").arg(i).arg(p.error)));
            // The texts read back must equal, in order, every content saved so far.
            QCOMPARE(p.texts, contents.mid(0, i + 1));
        }
    }

    // An append writes over the closing tag only: the earlier bytes are
    // never read back, checked or rewritten, even when one is damaged.
    void anAppendTouchesOnlyTheEnd()
    {
        HistoryStore store(m_dir.path(), QStringLiteral("u"), 1);
        QVERIFY(store.SaveMsg(message(1, QStringLiteral("a"), QStringLiteral("t"), QStringLiteral("first"))));
        QByteArray bytes = readAll(store.path(HistoryKind::Received));
        // The replacement has the same length, so offsets stay put; the < makes the first message
        // ill-formed.
        bytes.replace("first", "fi<st"); // not XML any more
        writeAll(store.path(HistoryKind::Received), bytes);
        QVERIFY(
            store.SaveMsg(message(2, QStringLiteral("a"), QStringLiteral("t"), QStringLiteral("second"))));
        const QByteArray after = readAll(store.path(HistoryKind::Received));
        // All but the last 8 bytes, the "</Log>\r\n" the append writes over, must be untouched,
        // damaged text included.
        QCOMPARE(after.left(bytes.size() - 8), bytes.left(bytes.size() - 8));
        // The new message follows on its own line, and the closing tag is written again after it.
        QVERIFY(after.endsWith(
            "second</Text><TrueFilename><User FriendlyName=\"\"/></TrueFilename><Filename><User "
            "FriendlyName=\"\"/></Filename></Message>\r\n</Log>\r\n"));
    }

    // A file of the one-line layout (every element on the Log line) gets
    // its next element on a line of its own.
    void aFileWithElementsOnOneLine()
    {
        const QString path = m_dir.path() + QStringLiteral("/u.xml");
        // The old messages sit on one line and end directly before </Log>, with no line break
        // between them.
        const QByteArray old = kHeader +
                               "<Log FirstSessionID=\"1\" LastSessionID=\"3\">\r\n<Message Date=\"x\">"
                               "<Text>old</Text></Message><Message Date=\"y\"><Text>older</Text>"
                               "</Message></Log>\r\n";
        writeAll(path, old);
        HistoryStore store(m_dir.path(), QStringLiteral("u"), 1);
        QVERIFY(store.SaveMsg(message(4, QStringLiteral("a"), QStringLiteral("t"), QStringLiteral("new"))));
        const QByteArray after = readAll(path);
        // old without its last 8 bytes ends in </Message>; the store adds CRLF before the new
        // element instead of joining it to that line.
        QVERIFY(after.startsWith(QByteArray(old.left(old.size() - 8) + "\r\n<Message Date=\"2026-12-13\"")));
        const Parsed p = parse(path);
        QVERIFY2(p.ok, qPrintable(p.error));
        QCOMPARE(p.texts,
                 QStringList({QStringLiteral("old"), QStringLiteral("older"), QStringLiteral("new")}));
    }

    // Cut at several points, as a crash in the middle of an append leaves
    // it: the whole messages stay, the garbage goes, the next append (or a
    // repair, as the viewer does) closes the file again.
    void aFileCutShortIsRepaired_data()
    {
        // Non-negative values are bytes chopped off the end; the negative ones pick the fixed cuts
        // in the switch below.
        QTest::addColumn<int>("cutFromEnd"); // bytes of the three-message file taken away
        QTest::addColumn<QByteArray>("garbage");
        QTest::addColumn<int>("kept"); // whole messages that survive
        QTest::newRow("whole") << 0 << QByteArray() << 3;
        // Chopping 3 from "</Log>\r\n" leaves "</Log", a broken closing tag with all three
        // messages still whole.
        QTest::newRow("inside the closing tag") << 3 << QByteArray() << 3;
        QTest::newRow("closing tag gone") << 8 << QByteArray() << 3;
        // 10 also takes the CRLF after the last </Message>, which still ends complete.
        QTest::newRow("line break of the last element gone") << 10 << QByteArray() << 3;
        // 60 bytes reach back into the last Message line, so only two messages stay whole.
        QTest::newRow("inside the last element") << 60 << QByteArray() << 2;
        // Garbage is added after the cut, as a crash can leave zeros or a lead byte without its
        // second byte.
        QTest::newRow("zeros after a power loss") << 60 << QByteArray(300, '\0') << 2;
        QTest::newRow("half a double-byte character") << 60 << QByteArray("\xC3") << 2;
        // 3 * 0 - 1 is simply -1.
        QTest::newRow("only the header and the Log tag") << 3 * 0 - 1 << QByteArray() << 0;
        QTest::newRow("inside the Log start tag") << -2 << QByteArray() << 0;
        QTest::newRow("inside the first line") << -3 << QByteArray() << 0;
        QTest::newRow("empty") << -4 << QByteArray() << 0;
    }
    void aFileCutShortIsRepaired()
    {
        QFETCH(int, cutFromEnd);
        QFETCH(QByteArray, garbage);
        QFETCH(int, kept);
        // 9 is the FirstSessionID the later checks expect at the start of the rebuilt file.
        HistoryStore store(m_dir.path(), QStringLiteral("u"), 9);
        const QString path = store.path(HistoryKind::Received);
        for (int i = 1; i <= 3; ++i)
            QVERIFY(store.SaveMsg(
                message(i, QStringLiteral("a"), QStringLiteral("t"), QStringLiteral("第%1条").arg(i))));
        QByteArray bytes = readAll(path);
        // The offset just past the CRLF that ends the Log start line, so the header lines and the
        // Log line are kept with no message.
        const qsizetype headerEnd = bytes.indexOf("\r\n<Message") + 2;
        switch (cutFromEnd) {
        case -1: // header lines only, the Log start tag whole
            bytes.truncate(headerEnd);
            break;
        case -2:
            // kHeader.size() + 10 stops partway into "<Log FirstSessionID".
            bytes.truncate(kHeader.size() + 10);
            break;
        case -3:
            // 12 bytes leave only part of the XML declaration.
            bytes.truncate(12);
            break;
        case -4:
            bytes.clear();
            break;
        default:
            bytes.chop(cutFromEnd);
        }
        writeAll(path, bytes + garbage);

        // The viewer's repair: whole messages kept, closed again.
        QVERIFY(HistoryStore::repair(path, 9, 4));
        Parsed p = parse(path);
        QVERIFY2(p.ok, qPrintable(p.error));
        QCOMPARE(p.texts.size(), kept);
        // When nothing is kept the file may end differently, so the ending is checked only when
        // messages survive.
        QVERIFY(readAll(path).endsWith("</Message>\r\n</Log>\r\n") || kept == 0);

        // And the next append goes after them.
        writeAll(path, bytes + garbage);
        QVERIFY(store.SaveMsg(message(4, QStringLiteral("a"), QStringLiteral("t"), QStringLiteral("第4条"))));
        p = parse(path);
        QVERIFY2(p.ok, qPrintable(p.error));
        QStringList expected;
        for (int i = 1; i <= kept; ++i)
            expected << QStringLiteral("第%1条").arg(i);
        expected << QStringLiteral("第4条");
        QCOMPARE(p.texts, expected);
        const QByteArray after = readAll(path);
        // Even from an empty or headerless file, the append rebuilds the header with the store's
        // session id 9.
        QVERIFY(after.startsWith(QByteArray(kHeader + "<Log FirstSessionID=\"9\" LastSessionID=\"")));
        QVERIFY(after.endsWith("</Message>\r\n</Log>\r\n"));
        // NUL padding must be dropped, not kept in front of the new message.
        QVERIFY(!after.contains('\0'));
        // For kept 2: the 3 header and Log lines, 2 old messages, the new one and </Log> give 7
        // line ends.
        QCOMPARE(after.count("\r\n"), 3 + kept + 1 + 1);
    }

    void theLoginNameStaysInTheFolder_data()
    {
        QTest::addColumn<QString>("login");
        // The expected received file name; the sent file is the same name with My in front.
        QTest::addColumn<QString>("received");
        QTest::newRow("plain") << QStringLiteral("zhangwei") << QStringLiteral("zhangwei.xml");
        QTest::newRow("Chinese") << QStringLiteral("张伟") << QStringLiteral("张伟.xml");
        // Slashes and backslashes become underscores, so no part of the name can point into
        // another folder.
        QTest::newRow("parent folder") << QStringLiteral("../../etc/x") << QStringLiteral(".._.._etc_x.xml");
        QTest::newRow("backslashes") << QStringLiteral("..\\..\\x") << QStringLiteral(".._.._x.xml");
        QTest::newRow("absolute") << QStringLiteral("/tmp/x") << QStringLiteral("_tmp_x.xml");
        // Dots are kept, so ".." gives "...xml", which as a single file name stays inside the
        // folder.
        QTest::newRow("dot dot alone") << QStringLiteral("..") << QStringLiteral("...xml");
        // Control characters become underscores too.
        QTest::newRow("control") << QStringLiteral("a\nb") << QStringLiteral("a_b.xml");
    }
    void theLoginNameStaysInTheFolder()
    {
        QFETCH(QString, login);
        QFETCH(QString, received);
        const QString folder = m_dir.path() + QStringLiteral("/Msg");
        HistoryStore store(folder, login, 1);
        QVERIFY(store.SaveMsg(message(1, QStringLiteral("a"), QStringLiteral("t"), QStringLiteral("x"))));
        QVERIFY(store.SaveToMsg(message(1, QStringLiteral("a"), QStringLiteral("t"), QStringLiteral("x")),
                                QStringLiteral("b")));
        // QDir::Hidden is needed because a name such as "...xml" starts with a dot and would
        // otherwise not be listed.
        QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        files.sort();
        QStringList expected{QStringLiteral("My") + received, received};
        expected.sort();
        QCOMPARE(files, expected);
        // Nothing may appear next to Msg, which shows that no login name wrote outside it.
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{QStringLiteral("Msg")});
    }

    void failuresAreQuiet()
    {
        // No login name, or a folder that cannot be made: false, nothing written.
        HistoryStore nobody(m_dir.path(), QString(), 1);
        QVERIFY(!nobody.SaveMsg(message(1, QStringLiteral("a"), QStringLiteral("t"), QStringLiteral("x"))));
        // A plain file where a folder should go makes the store's folder impossible to create.
        writeAll(m_dir.path() + QStringLiteral("/file"), "x");
        HistoryStore blocked(m_dir.path() + QStringLiteral("/file/Msg"), QStringLiteral("u"), 1);
        QVERIFY(!blocked.SaveMsg(message(1, QStringLiteral("a"), QStringLiteral("t"), QStringLiteral("x"))));
        // repair with only a path reports false when the file does not exist.
        QVERIFY(!HistoryStore::repair(m_dir.path() + QStringLiteral("/missing.xml")));
    }

private:
    // One temporary folder for the whole test object, emptied between tests by cleanup and removed
    // when the object is destroyed.
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(TestHistoryStore)
#include "tst_historystore.moc"
