#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace corvane {

// One release of the application, as the release-notes resource describes it.
struct ReleaseNote
{
    QString version; // also its identity
    QString date;    // shown as written
    QStringList features;
    QStringList improvements;
    QStringList fixes;

    QString id() const { return version; }
    bool operator==(const ReleaseNote &) const = default;
};

// The application's own release notes, shipped as the resource ":/release-notes.json".
namespace ReleaseNotes {

// Loaded once, on first use, from the resource; empty when it is missing or does not decode.
const QList<ReleaseNote> &all();
// A JSON array of notes, each with the five members; anything else (one element missing a
// member or holding another type) gives an empty list: there is no partial result.
QList<ReleaseNote> parse(const QByteArray &json);

} // namespace ReleaseNotes

} // namespace corvane
