#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

namespace corvane {

// Everything a terminal view needs to start one child process.
struct TerminalLaunch
{
    QString executable;
    QStringList arguments;   // without argv[0]
    QStringList environment; // "NAME=value"
    QString processName;     // argv[0]
    QString workingDirectory; // empty: the application's current folder

    bool operator==(const TerminalLaunch &) const = default;

    // The application's own environment as name → value.
    static QHash<QString, QString> processEnvironment();
    // "NAME=value" strings; the order carries no meaning.
    static QStringList environmentList(const QHash<QString, QString> &environment);
};

} // namespace corvane
