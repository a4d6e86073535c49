/*
 * Shared helpers for the GitViewModel tests. RepoWithRemote builds a working repository that
 * tracks a bare remote, and it can push commits to that remote from a separate clone so the
 * working repository falls behind. The free functions read and empty ToastManager::shared()'s
 * active queue, drain GitService's thread pool and turn file-status lists into paths.
 * CORVANE_EXPECT_TOAST waits up to 30 s for a toast with the given title; if none appears, it
 * prints every current title, and otherwise it compares the toast's style and subtitle.
 */
#pragma once

#include <memory>
#include <optional>

#include <QDir>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include "Services/GitService.h"
#include "ViewModels/GitViewModel.h"
#include "ViewModels/ToastManager.h"
#include "support/FakeHttpServer.h"
#include "support/Settle.h"
#include "support/TempGitRepo.h"

namespace corvane::test {

// A working repository with a bare remote named origin; "main" holds one pushed commit.
class RepoWithRemote
{
public:
    RepoWithRemote()
    {
        // -u on the push makes origin/main the upstream of main, which ahead/behind counts and
        // pull depend on.
        work.git({QStringLiteral("remote"), QStringLiteral("add"), QStringLiteral("origin"), remote.path()});
        work.commitFiles({{QStringLiteral("README.md"), "hello\n"}}, QStringLiteral("initial"));
        work.git({QStringLiteral("push"), QStringLiteral("-q"), QStringLiteral("-u"),
                  QStringLiteral("origin"), QStringLiteral("main")});
    }

    // A second clone of the remote, for commits the work repository does not have yet.
    std::unique_ptr<QTemporaryDir> cloneRemote(QString *clonePath) const
    {
        // The returned QTemporaryDir owns the clone, which is removed when the caller drops it.
        auto dir = std::make_unique<QTemporaryDir>();
        *clonePath = dir->path() + QStringLiteral("/clone");
        TempGitRepo::runGit(dir->path(),
                            {QStringLiteral("clone"), QStringLiteral("-q"), remote.path(), *clonePath});
        // The clone gets its own author identity, so its commits have an author and can be told
        // apart from the work repository's.
        for (const auto &[key, value] :
             {std::pair{"user.name", "Other Author"}, {"user.email", "other@example.com"}})
            TempGitRepo::runGit(
                *clonePath, {QStringLiteral("config"), QString::fromLatin1(key), QString::fromLatin1(value)});
        return dir;
    }

    // Pushes a commit "theirs" to origin from another clone: an empty one, or one that writes README.md.
    void pushTheirs(const std::optional<QByteArray> &readme = std::nullopt) const
    {
        QString clonePath;
        // dir is held until the function returns, so the clone exists through the commit and the
        // push.
        const auto dir = cloneRemote(&clonePath);
        QStringList commit{QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("--allow-empty"),
                           QStringLiteral("-m"), QStringLiteral("theirs")};
        // With content, README.md is overwritten and -a stages that tracked change; without it, an
        // empty commit is made.
        if (readme) {
            QFile file(clonePath + QStringLiteral("/README.md"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(*readme);
            file.close();
            commit = {QStringLiteral("commit"), QStringLiteral("-qam"), QStringLiteral("theirs")};
        }
        TempGitRepo::runGit(clonePath, commit);
        TempGitRepo::runGit(clonePath, {QStringLiteral("push"), QStringLiteral("-q")});
    }

    TempGitRepo remote{true};
    TempGitRepo work;
};

inline void clearToasts()
{
    auto &toasts = ToastManager::shared();
    // Dismisses the front toast until none remain, reading activeToasts() afresh each time because
    // dismiss changes it.
    while (!toasts.activeToasts().isEmpty())
        toasts.dismiss(toasts.activeToasts().first().id);
}

inline std::optional<ToastManager::Toast> findToast(const QString &title)
{
    // Returns the first active toast with that title, as a copy, or nullopt.
    for (const auto &toast : ToastManager::shared().activeToasts()) {
        if (toast.title == title)
            return toast;
    }
    return std::nullopt;
}

inline QStringList toastTitles()
{
    QStringList titles;
    for (const auto &toast : ToastManager::shared().activeToasts())
        titles.append(toast.title);
    return titles;
}

// Lets every queued Git run and every continuation it starts finish.
inline void settle()
{
    // QVERIFY in a helper only returns from settle, not from the calling test, though the failure
    // is still recorded.
    QVERIFY(corvane::test::drainPool(GitService::threadPool()));
}

inline QStringList paths(const QList<GitFileStatus> &files)
{
    QStringList result;
    for (const auto &file : files)
        result.append(file.path);
    return result;
}

inline GitFileStatus fileStatus(const QString &path)
{
    // Only the path is set; the other fields keep their defaults.
    GitFileStatus status;
    status.path = path;
    return status;
}

} // namespace corvane::test

// Waits for a toast with the title and checks its style and subtitle.
#define CORVANE_EXPECT_TOAST(expectedTitle, expectedStyle, expectedSubtitle)                                 \
    do {                                                                                                     \
        QTRY_VERIFY2_WITH_TIMEOUT(corvane::test::findToast(expectedTitle).has_value(),                       \
                                  qPrintable(QStringLiteral("toasts: ") +                                    \
                                             corvane::test::toastTitles().join(QStringLiteral(" | "))),      \
                                  30000);                                                                    \
        const auto corvaneToast = *corvane::test::findToast(expectedTitle);                                  \
        QCOMPARE(corvaneToast.style, expectedStyle);                                                         \
        QCOMPARE(corvaneToast.subtitle, std::optional<QString>(expectedSubtitle));                           \
    } while (false)
