// Reads an exported workbook back through openpyxl (readback.py) and hands
// the test its JSON: what another spreadsheet program would find in it.
#pragma once

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

namespace tavik::test {

inline QJsonObject readBack(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral(PYTHON), {QStringLiteral(READBACK_PY), path});
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning().noquote() << "readback failed:" << p.errorString() << p.readAllStandardError();
        return {};
    }
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(p.readAllStandardOutput(), &err);
    if (err.error != QJsonParseError::NoError)
        qWarning() << "readback printed no JSON:" << err.errorString();
    return doc.object();
}

inline QJsonObject cellAt(const QJsonObject &sheet, const QString &ref)
{
    return sheet.value(QStringLiteral("cells")).toObject().value(ref).toObject();
}

} // namespace tavik::test
