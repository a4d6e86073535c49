#pragma once

#include <optional>

#include <QHash>
#include <QString>
#include <QStringList>

namespace corvane {

// An application's .desktop file, read as the desktop-entry format has it: the values of its
// "Desktop Entry" group and its Exec line split into a program and its arguments.
struct DesktopEntry
{
    QString file;
    QHash<QString, QString> values;

    // Reads the file; none when it cannot be read.
    static std::optional<DesktopEntry> read(const QString &file);

    // The Exec value split by the format's quoting rules (spaces separate arguments, double
    // quotes group them, \" \` \$ \\ escaped inside quotes). Field codes inside quotes are not
    // codes: their "%" comes back doubled. None when a quote is left open or nothing is left.
    static std::optional<QStringList> splitExec(const QString &exec);

    // The arguments with their field codes expanded: %f %F %u %U become `path` (left out when
    // `path` is empty), %i the icon option, %c the name, %k the file, %% a "%"; deprecated codes
    // go. An argument that was only a field code and expands to nothing is dropped.
    QStringList expandArguments(const QStringList &arguments, const QString &path) const;

    // True when the arguments take a file or folder (%f %F %u %U outside quotes).
    static bool takesPath(const QStringList &arguments);

    QString value(const QString &key) const { return values.value(key); }
};

} // namespace corvane
