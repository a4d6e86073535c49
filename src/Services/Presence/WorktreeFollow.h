#pragma once

#include <optional>

#include <QMetaType>
#include <QString>
#include <QStringList>

namespace corvane {

// Whether an agent pane follows the agent into another work tree. Pure.
namespace WorktreeFollow {

struct Decision
{
    enum class Kind
    {
        set,
        clear,
        keep
    };
    Kind kind = Kind::keep;
    QString folder; // for set

    static Decision set(const QString &folder) { return {Kind::set, folder}; }
    static Decision clear() { return {Kind::clear, {}}; }
    static Decision keep() { return {Kind::keep, {}}; }
    bool operator==(const Decision &) const = default;
};

// Words split at blanks outside quotes; quote marks dropped, no escapes.
QStringList shellTokens(const QString &command);
// The first positional word: "--" ends the options; "-b", "-B" and "--reason" take a value.
std::optional<QString> firstPositional(const QStringList &words);
// The path after the first "worktree add" in a command, or none.
std::optional<QString> addedWorktreePath(const QString &command);

Decision decide(const std::optional<QString> &launchTop, const std::optional<QString> &cwdTop,
                const std::optional<QString> &addedTop, const std::optional<QString> &currentLive,
                bool currentLiveExists);

} // namespace WorktreeFollow

} // namespace corvane

Q_DECLARE_METATYPE(corvane::WorktreeFollow::Decision)
