/*
 * Derives the texts for opening a pull request: a title from the branch name, the base branch
 * choices and a default among them, and the prompt for a text generator together with the parsing
 * of its reply. The functions share no state; the reply format that generationPrompt asks for is
 * the one parseGenerated reads back, and createdText reports the outcome.
 */
#include "Models/PRCreationText.h"

#include <algorithm>

#include "Platform/TextTools.h"

namespace corvane::PRCreationText {

QString defaultTitle(const QString &branch)
{
    QString text = branch;
    // remove drops every occurrence, not only a leading one, so "hotfix/x" becomes "hotx".
    text.remove(QStringLiteral("feature/"));
    text.remove(QStringLiteral("fix/"));
    text.replace(u'-', u' ').replace(u'_', u' ');
    // Runs of separators leave empty words, which are kept so the join restores the spaces: "a--b"
    // gives "A  B".
    QStringList words = text.split(u' ');
    for (QString &word : words) {
        if (!word.isEmpty())
            word = word.left(1).toUpper() + word.mid(1).toLower();
    }
    return words.join(u' ');
}

QStringList baseBranches(const QList<GitBranch> &branches, const QString &currentBranch)
{
    QStringList names;
    for (const GitBranch &branch : branches) {
        if (!branch.isRemote)
            continue;
        QString name = branch.name;
        // Only "origin/" is stripped, wherever it appears in the name, so branches of other
        // remotes keep their remote prefix.
        name.remove(QStringLiteral("origin/"));
        if (name.contains(QStringLiteral("HEAD")) || name == currentBranch || names.contains(name))
            continue;
        names.append(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

QString chooseBase(const QStringList &choices, const QString &current)
{
    if (choices.contains(QStringLiteral("main")))
        return QStringLiteral("main");
    if (choices.contains(QStringLiteral("master")))
        return QStringLiteral("master");
    return current;
}

QString generationPrompt(const QString &summary)
{
    return QStringLiteral("Generate a concise PR title (one line, no prefix) and a markdown description (2-4 bullet "
                          "points) for these changes. Output format:\nTITLE: <title>\nDESCRIPTION:\n<description>\n\n"
                          "Changes:\n") +
           summary;
}

Generated parseGenerated(const QString &output)
{
    Generated result;
    for (const QString &line : output.split(u'\n')) {
        if (line.startsWith(QLatin1String("TITLE:"))) {
            QString title = line;
            title.remove(QStringLiteral("TITLE:"));
            result.title = TextTools::trimSpacesAndTabs(title);
            break;
        }
    }
    const qsizetype marker = output.indexOf(QLatin1String("DESCRIPTION:"));
    // 12 is the length of "DESCRIPTION:"; the first marker anywhere in the output is used, even
    // one inside the title line.
    if (marker >= 0)
        result.description = output.mid(marker + 12).trimmed();
    if (!result.title)
        result.error = QStringLiteral("Couldn't parse a title from the response: ") + output.left(150);
    return result;
}

QString createdText(const QString &title, const std::optional<QString> &warnings)
{
    if (!warnings)
        return title;
    return title + QStringLiteral(" (\u26A0\uFE0F ") + *warnings + u')';
}

} // namespace corvane::PRCreationText
