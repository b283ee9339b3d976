// The record layouts transcribed from the protocol's published tables
// (tests/protocol/wire_layout.inc), for tests that give every field of a
// record a value and find it again at its offset.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <vector>

namespace tavik::test::wire {

struct WireField
{
    const char *path; // dotted for nested records
    int offset;
    int width;
    char type; // see wire_layout.inc
};

struct Layout
{
    const char *record;
    int size;
    std::vector<WireField> fields;
};

inline const std::vector<Layout> &layouts()
{
    static const std::vector<Layout> all = {
#include "protocol/wire_layout.inc"
    };
    return all;
}

// The layout of a record by name; nullptr when none was transcribed.
inline const Layout *layoutOf(const char *record)
{
    for (const Layout &l : layouts()) {
        if (qstrcmp(l.record, record) == 0)
            return &l;
    }
    return nullptr;
}

// The record part of a field's path: "Data." of "Data.Length".
inline QByteArray prefixOf(const char *path)
{
    const QByteArray p(path);
    return p.left(p.lastIndexOf('.') + 1);
}

// The byte area a "Length" field counts the used bytes of; nullptr when the
// field is no such length.
inline const WireField *areaOfLength(const WireField &length, const Layout &layout)
{
    if (length.type != 'I' || !QByteArray(length.path).endsWith("Length"))
        return nullptr;
    for (const WireField &o : layout.fields) {
        if (o.type == 'X' && prefixOf(o.path) == prefixOf(length.path))
            return &o;
    }
    return nullptr;
}

// Sets a dotted path in a JSON object, creating the inner objects.
inline void setPath(QJsonObject &o, const QString &path, const QJsonValue &v)
{
    const qsizetype dot = path.indexOf(QLatin1Char('.'));
    if (dot < 0) {
        o.insert(path, v);
        return;
    }
    const QString head = path.left(dot);
    QJsonObject inner = o.value(head).toObject();
    setPath(inner, path.mid(dot + 1), v);
    o.insert(head, inner);
}

} // namespace tavik::test::wire
