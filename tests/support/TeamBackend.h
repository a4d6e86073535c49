/*
 * Wires a FakeFirestore into FirebaseService through static hooks for the lifetime of one
 * TeamBackend, with two users already added. Blocking helpers sign in, create teams and publish
 * skills. The hooks capture this, so the object must outlive every call the service makes through
 * them, and the destructor clears both hooks and the session. The token sits behind a mutex
 * because the service may read it on a worker while the test thread changes it.
 */
#pragma once

#include <memory>

#include <QFuture>
#include <QMutex>

#include "Services/FirebaseService.h"
#include "support/Await.h"
#include "support/FakeFirestore.h"

namespace corvane::test {

// The stand-in backend wired into the app's client, with two users and helpers to act as one.
struct TeamBackend
{
    std::unique_ptr<FakeFirestore> fake = std::make_unique<FakeFirestore>();
    // The login source reads this on each call, so signInAs can change it between sign-ins.
    std::optional<QString> login;

    // The stored GitHub token the app's sign-in reads, on a worker while a test may change it.
    void setGitHubToken(std::optional<QString> token)
    {
        QMutexLocker lock(&m_tokenMutex);
        m_gitHubToken = std::move(token);
    }
    std::optional<QString> gitHubToken() const
    {
        QMutexLocker lock(&m_tokenMutex);
        return m_gitHubToken;
    }

    TeamBackend()
    {
        fake->configureApp();
        fake->addUser(QStringLiteral("gh-alice"), QStringLiteral("alice"));
        fake->addUser(QStringLiteral("gh-bob"), QStringLiteral("bob"));
        // Clears any session left from an earlier test before the sources are installed.
        FirebaseService::resetSession();
        FirebaseService::setGitHubTokenSource([this] { return gitHubToken(); });
        FirebaseService::setLoginSource([this] { return QtFuture::makeReadyFuture(login); });
    }
    ~TeamBackend()
    {
        FirebaseService::resetSession();
        FirebaseService::setGitHubTokenSource({});
        FirebaseService::setLoginSource({});
    }

    // Signs in as "alice" or "bob" (GitHub login "<name>-gh").
    bool signInAs(const QString &name)
    {
        // Starts each sign-in from a reset session and then sets the new token and login, e.g.
        // "bob" gives token "gh-bob" and login "bob-gh".
        FirebaseService::resetSession();
        setGitHubToken(QStringLiteral("gh-") + name);
        login = name + QStringLiteral("-gh");
        auto signedIn = FirebaseService::signInWithGitHub();
        // True only when the future finishes and its optional result holds a value.
        return awaitFuture(signedIn) && signedIn.result().has_value();
    }

    template <typename T> T get(const QFuture<T> &future)
    {
        if (!awaitFuture(future))
            qFatal("a backend call did not finish");
        return future.result();
    }

    Team createTeam(const QString &owner, const QString &name)
    {
        // The optional result is dereferenced directly, so the caller relies on creation
        // succeeding. The owner's login follows the same "-gh" rule as signInAs.
        return *get(FirebaseService::createTeam(name, owner, owner + QStringLiteral("-gh")));
    }

    Skill share(const QString &author, const QString &teamId, const QString &name)
    {
        Skill skill;
        skill.name = name;
        skill.description = name + QStringLiteral(" does things");
        skill.instructions = QStringLiteral("Do ") + name;
        skill.authorId = author;
        skill.authorLogin = author + QStringLiteral("-gh");
        skill.orgId = teamId;
        skill.createdAt = skill.updatedAt = QDateTime::currentDateTimeUtc();
        (void)get(FirebaseService::publishSkill(skill));
        return skill;
    }

private:
    mutable QMutex m_tokenMutex;
    std::optional<QString> m_gitHubToken;
};

} // namespace corvane::test
