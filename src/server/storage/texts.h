// Long texts of plans, reports and bulletins: the full text behind an
// item's 255-byte preview, one row per (item kind, item id, Seq).
//
// A client writes the texts of a new item before the item itself, under
// provisional negative ids of its own. They wait here as the author's
// pending texts until the author's next item of that kind is stored; that
// item's handler calls bindPending() in the transaction that stores the
// item and writes the returned ids into it.
#pragma once

#include "database.h"

#include <QByteArray>
#include <QList>

#include <optional>
#include <set>
#include <tuple>

namespace tavik::server {

// The owner kinds of TCBText.TypeID.
enum TextOwner : qint32 {
    TextOfPlan = 1,
    TextOfReport = 2,
    TextOfBulletin = 3,
};

// The most a text holds (TCBText.Content).
inline constexpr int LongTextCapacity = 1800;

struct TextRow
{
    qint32 id = 0;
    qint32 typeId = 0;
    qint32 pid = 0;
    qint32 seq = 0;
    qint32 fromId = 0; // who wrote it last
    QByteArray content;
};

class TextStore
{
public:
    explicit TextStore(Database &db) : db_(db) {}

    // Keeps a text that authorId sent under a provisional (negative) id,
    // replacing one sent earlier under the same id. An author keeps at most
    // MaxPending texts; the oldest go first. A text that cannot be kept is
    // remembered as lost until it is sent again or the author logs in anew:
    // the item that names it is refused rather than stored without it.
    bool putPending(qint32 authorId, qint32 provisionalId, qint32 typeId, const QByteArray &content);
    // Gives the new item (typeId, pid) its own stored texts, one per slot:
    // slot i (Seq i + 1) takes a copy of authorId's pending text of that kind
    // whose provisional id is provisionalIds[i], or an empty text when there
    // is none (a positive id in the list names nothing of this author's and
    // also gets an empty text). Returns the new ids in slot order. Pending
    // texts stay: a plan sent to several people is several items carrying
    // the same provisional ids. Nothing when a named pending text was lost.
    std::optional<QList<qint32>> bindPending(qint32 authorId, qint32 typeId, qint32 pid,
                                             const QList<qint32> &provisionalIds);
    // Forgets an author's pending texts (their client starts counting anew
    // at its next run).
    bool dropPending(qint32 authorId);

    // A bound text; pending ones are never returned.
    std::optional<TextRow> text(qint32 id);
    // The texts of an item, by Seq.
    std::optional<QList<TextRow>> textsOf(qint32 typeId, qint32 pid);
    // Replaces a bound text's content.
    bool replace(qint32 id, qint32 authorId, const QByteArray &content);
    // Removes an item's texts (the item is being deleted).
    bool removeItem(qint32 typeId, qint32 pid);

    static constexpr int MaxPending = 200;

private:
    Database &db_;
    // Pending texts that could not be kept: author, owner kind, provisional id.
    std::set<std::tuple<qint32, qint32, qint32>> lost_;
};

} // namespace tavik::server
