#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace corvane {

// One version's release notes; the version is its identity.
struct ReleaseNote
{
    QString version;
    QString date; // shown as written
    QStringList features;
    QStringList improvements;
    QStringList fixes;

    QString id() const { return version; }
    bool operator==(const ReleaseNote &) const = default;
};

// The release notes shipped with the application.
namespace ReleaseNotes {
// Loaded once from the embedded "release-notes.json"; empty when it is missing or malformed.
const QList<ReleaseNote> &all();
// A JSON array of notes; any element missing a key or of a wrong type empties the whole list.
QList<ReleaseNote> decode(const QByteArray &json);
} // namespace ReleaseNotes

} // namespace corvane
