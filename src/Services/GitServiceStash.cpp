// Stashes and tags of GitService.
#include "Services/GitService.h"

#include <QRegularExpression>
#include <QSet>

#include "Platform/TextTools.h"

namespace corvane {

namespace {

// The selector git uses for the entry at a position in the stash list; index 2 gives "stash@{2}".
QString stashReference(int index)
{
    return QStringLiteral("stash@{") + QString::number(index) + QLatin1Char('}');
}

// git's iso8601 form, "2024-05-01 10:20:30 +0200".
std::optional<QDateTime> parseGitIso8601(const QString &text)
{
    // Anchored at both ends: any text before or after, or a missing seconds field, fails the match
    // and lets the caller try another form.
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2}) (\\d{2}):(\\d{2}):(\\d{2}) ([+-])(\\d{2})(\\d{2})$"));
    const auto match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const auto number = [&](int group) { return match.capturedView(group).toInt(); };
    const QDate date(number(1), number(2), number(3));
    const QTime time(number(4), number(5), number(6));
    // The offset in seconds east of UTC comes from the sign and the hour and minute digits:
    // "+0200" gives 7200, and "-0530" gives -19800.
    const int offset = (number(8) * 3600 + number(9) * 60) * (match.capturedView(7) == u'-' ? -1 : 1);
    // Digits that fit the pattern can still name no real moment, such as month 13 or an offset
    // hour of 24; these are rejected rather than clamped.
    if (!date.isValid() || !time.isValid() || number(8) > 23 || number(9) > 59)
        return std::nullopt;
    return QDateTime(date, time, Qt::OffsetFromUTC, offset);
}

} // namespace

// Each line holds the selector, subject and hash separated by NUL, in the order stashList asks
// for. The number between the braces becomes the index, so "stash@{3}" gives 3.
QList<GitStashEntry> GitService::parseStashList(QStringView output)
{
    QList<GitStashEntry> entries;
    for (QStringView line : output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const auto fields = line.split(QChar(u'\0'));
        if (fields.size() < 2)
            continue;
        const QStringView selector = fields.at(0);
        const qsizetype open = selector.indexOf(QLatin1Char('{'));
        const qsizetype close = selector.indexOf(QLatin1Char('}'));
        // Lines with no braces, or with nothing between them ("stash@{}"), are skipped, as are
        // lines with fewer than two fields.
        if (open < 0 || close < 0 || close <= open + 1)
            continue;
        bool ok = false;
        const int index = selector.mid(open + 1, close - open - 1).toInt(&ok, 10);
        if (!ok)
            continue;
        // The third member is always left empty here; the hash is optional and stays empty when
        // the line has only two fields.
        entries.append(GitStashEntry{index, fields.at(1).toString(), QString(),
                                     fields.size() > 2 ? fields.at(2).toString() : QString()});
    }
    return entries;
}

GitResult<QList<GitStashEntry>> GitService::stashList(const QString &repo)
{
    // The subjects ("On main: …") are read by callers, so git must not translate them.
    GitRunOptions options;
    options.environment = {{QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8")}};
    const auto output =
        run({QStringLiteral("stash"), QStringLiteral("list"), QStringLiteral("--format=%gd%x00%s%x00%H")},
            repo, options);
    if (!output)
        return std::unexpected(output.error());
    return parseStashList(*output);
}

// Without a message git chooses its own; a message that is present but empty is still passed with
// -m.
GitResult<void> GitService::stash(const std::optional<QString> &message, const QString &repo)
{
    QStringList arguments{QStringLiteral("stash"), QStringLiteral("push")};
    if (message)
        arguments << QStringLiteral("-m") << *message;
    return runAction(arguments, repo);
}

GitResult<void> GitService::stashFiles(const QStringList &paths, const std::optional<QString> &message,
                                       const QString &repo)
{
    QStringList arguments{QStringLiteral("stash"), QStringLiteral("push")};
    if (message)
        arguments << QStringLiteral("-m") << *message;
    // The paths follow "--", so one that begins with a dash is never taken as an option.
    arguments << QStringLiteral("--") << paths;
    return runAction(arguments, repo, GitRunOptions::withLiteralPaths());
}

GitResult<void> GitService::stashPop(int index, const QString &repo)
{
    return runAction({QStringLiteral("stash"), QStringLiteral("pop"), stashReference(index)}, repo);
}

// Tries to restore the staged state along with the working tree; the result tells the caller which
// way the stash came back.
GitResult<GitService::StashRestore> GitService::stashPopRestoringIndex(int index, const QString &repo)
{
    // git's refusal is recognised by its text: keep it untranslated.
    GitRunOptions options;
    options.environment = {{QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8")}};
    const auto withIndex =
        execute({QStringLiteral("stash"), QStringLiteral("pop"), QStringLiteral("--index"), stashReference(index)},
                repo, options);
    if (withIndex)
        return StashRestore::withIndex;
    // Only this refusal leaves the tree untouched; any other failure is passed on as it is.
    if (!withIndex.error().message().contains(QStringLiteral("try without --index"), Qt::CaseInsensitive))
        return std::unexpected(withIndex.error());
    // The fallback pop runs without the C locale, and its error is returned as it is.
    if (auto plain = stashPop(index, repo); !plain)
        return std::unexpected(plain.error());
    return StashRestore::withoutIndex;
}

// Unlike pop, apply leaves the entry in the stash list.
GitResult<void> GitService::stashApply(int index, const QString &repo)
{
    return runAction({QStringLiteral("stash"), QStringLiteral("apply"), stashReference(index)}, repo);
}

GitResult<void> GitService::stashDrop(int index, const QString &repo)
{
    return runAction({QStringLiteral("stash"), QStringLiteral("drop"), stashReference(index)}, repo);
}

// Any failure, such as an index that does not exist, yields an empty list rather than an error.
QList<GitService::ChangedFile> GitService::stashShowFiles(int index, const QString &repo)
{
    // -z: paths with spaces or non-ASCII letters arrive as they are, not quoted.
    const auto output =
        execute({QStringLiteral("stash"), QStringLiteral("show"), QStringLiteral("--name-status"),
                 QStringLiteral("-z"), stashReference(index)},
                repo);
    return output ? parseNameStatusZ(output->standardOutput) : QList<ChangedFile>();
}

// Compares the stash commit with its first parent, the commit the stash was made on, for one file.
// A failed run gives an empty optional, which is distinct from an empty diff.
std::optional<QString> GitService::stashShowFileDiff(int index, const QString &filePath, const QString &repo)
{
    const QString reference = stashReference(index);
    const auto output =
        run({QStringLiteral("diff"), reference + QLatin1Char('^'), reference, QStringLiteral("--"), filePath},
            repo, GitRunOptions::withLiteralPaths());
    return output ? std::optional<QString>(*output) : std::nullopt;
}

// ls-remote prints "<hash>\trefs/tags/<name>" and, for an annotated tag, a second line ending in
// "^{}". Both reduce to the bare name, and the set keeps it once.
QSet<QString> GitService::parseRemoteTagNames(QStringView output)
{
    QSet<QString> names;
    for (QStringView line : output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const auto pieces = line.split(QLatin1Char('\t'), Qt::SkipEmptyParts);
        if (pieces.isEmpty())
            continue;
        QString name = pieces.last().toString();
        name.remove(QStringLiteral("refs/tags/"));
        name.remove(QStringLiteral("^{}"));
        names.insert(name);
    }
    return names;
}

// The fields are name, commit short hash, subject and creator date, as listTagsRich formats them;
// a tag counts as pushed when its name is in the remote set.
QList<GitTag> GitService::parseTagList(QStringView output, const QSet<QString> &pushed)
{
    QList<GitTag> tags;
    for (QStringView line : output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const auto fields = line.split(QChar(u'\0'));
        if (fields.size() < 4)
            continue;
        const QString dateText = TextTools::trimSpacesAndTabs(fields.at(3).toString());
        // The date tries git's iso8601 form first, then parseIsoDate, and falls back to the
        // current time when neither can read it.
        const QDateTime date = parseGitIso8601(dateText)
                                   .or_else([&] { return parseIsoDate(dateText); })
                                   .value_or(QDateTime::currentDateTime());
        const QString name = fields.at(0).toString();
        tags.append(
            GitTag{name, fields.at(1).toString(), fields.at(2).toString(), date, pushed.contains(name)});
    }
    return tags;
}

QList<GitTag> GitService::listTagsRich(const QString &repo)
{
    // Sorted with the newest creator date first.
    const auto output =
        run({QStringLiteral("tag"), QStringLiteral("-l"), QStringLiteral("--sort=-creatordate"),
             // An annotated tag lists the commit it names, not the tag object.
             QStringLiteral("--format=%(refname:short)%00%(if)%(*objectname)%(then)%(*objectname:short)"
                            "%(else)%(objectname:short)%(end)%00%(subject)%00%(creatordate:iso8601)")},
            repo);
    // A failed listing yields no tags rather than an error.
    if (!output)
        return {};
    QSet<QString> pushed;
    // ls-remote contacts origin; when it fails (no such remote, no network), the set stays empty
    // and every tag is shown as not pushed.
    if (const auto remote =
            run({QStringLiteral("ls-remote"), QStringLiteral("--tags"), QStringLiteral("origin")}, repo))
        pushed = parseRemoteTagNames(*remote);
    return parseTagList(*output, pushed);
}

GitResult<void> GitService::createTag(const QString &name, const std::optional<QString> &message,
                                      const std::optional<QString> &commit, const QString &repo)
{
    // Options first, then "--": a name typed as "-d" must never become an option.
    QStringList arguments{QStringLiteral("tag")};
    // Only a non-empty message makes an annotated tag; otherwise the tag is lightweight.
    if (message && !message->isEmpty())
        arguments << QStringLiteral("-a") << QStringLiteral("-m") << *message;
    arguments << QStringLiteral("--") << name;
    // Without a commit, git tags HEAD.
    if (commit)
        arguments << *commit;
    return runAction(arguments, repo);
}

GitResult<void> GitService::deleteTag(const QString &name, const QString &repo)
{
    return runAction({QStringLiteral("tag"), QStringLiteral("-d"), QStringLiteral("--"), name}, repo);
}

// Pushes only this one tag to the named remote.
GitResult<void> GitService::pushTag(const QString &name, const QString &remote, const QString &repo)
{
    return runAction({QStringLiteral("push"), remote, name}, repo);
}

GitResult<void> GitService::deleteRemoteTag(const QString &name, const QString &remote, const QString &repo)
{
    // Removes the tag on the remote only; the local tag stays.
    return runAction({QStringLiteral("push"), remote, QStringLiteral("--delete"), name}, repo);
}

// The "tags/" prefix picks the tag over a branch of the same name; checking out a tag leaves HEAD
// detached at its commit.
GitResult<void> GitService::checkoutTag(const QString &name, const QString &repo)
{
    // "--" with no paths: the argument is always the tag, even when a file has the same name.
    return runAction({QStringLiteral("checkout"), QStringLiteral("tags/") + name, QStringLiteral("--")},
                     repo);
}

} // namespace corvane
