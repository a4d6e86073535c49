/*
 * Reads a shell command for the folder that a "worktree add" creates, and decides whether an agent
 * pane moves to another folder, keeps its current one or drops it. A command is split into words,
 * its options are skipped, and the first plain word after "worktree add" is the path. decide
 * prefers the working folder's top, then that added path, and then the live folder.
 */
#include "Services/Presence/WorktreeFollow.h"

namespace corvane::WorktreeFollow {

QStringList shellTokens(const QString &command)
{
    QStringList words;
    QString current;
    bool inWord = false;
    QChar quote;
    for (const QChar c : command) {
        // Inside quotes, blanks and the other quote mark are kept as they are.
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                current += c;
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
            // Marks a word even when it is empty, so '' yields an empty word.
            inWord = true;
        } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') ||
                   c == QLatin1Char('\r')) {
            if (inWord)
                words.append(current);
            current.clear();
            inWord = false;
        } else {
            current += c;
            inWord = true;
        }
    }
    if (inWord)
        words.append(current);
    return words;
}

std::optional<QString> firstPositional(const QStringList &words)
{
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString &word = words[i];
        // The word after "--" is taken even when it starts with "-".
        if (word == QLatin1String("--"))
            return i + 1 < words.size() ? std::optional<QString>(words[i + 1]) : std::nullopt;
        if (!word.startsWith(QLatin1Char('-')))
            return word;
        // Skips the option's value: for -b topic ../wt the answer is ../wt.
        if (word == QLatin1String("-b") || word == QLatin1String("-B") || word == QLatin1String("--reason"))
            ++i;
    }
    return std::nullopt;
}

std::optional<QString> addedWorktreePath(const QString &command)
{
    const QStringList words = shellTokens(command);
    for (qsizetype i = 0; i + 1 < words.size(); ++i) {
        if (words[i] == QLatin1String("worktree") && words[i + 1] == QLatin1String("add"))
            return firstPositional(words.mid(i + 2));
    }
    return std::nullopt;
}

Decision decide(const std::optional<QString> &launchTop, const std::optional<QString> &cwdTop,
                const std::optional<QString> &addedTop, const std::optional<QString> &currentLive,
                bool currentLiveExists)
{
    // An absent launch top differs from any present one, so a known working folder top is then
    // set.
    if (cwdTop && cwdTop != launchTop)
        return Decision::set(*cwdTop);
    if (addedTop && addedTop != launchTop)
        return Decision::set(*addedTop);
    // Keep only when the live folder still exists; otherwise clear.
    if (currentLive && currentLiveExists)
        return Decision::keep();
    return Decision::clear();
}

} // namespace corvane::WorktreeFollow
