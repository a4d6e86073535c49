#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QHash>
#include <QJsonObject>
#include <QMap>
#include <QSet>

#include "support/FakeHttpServer.h"

namespace corvane::test {

// A stand-in for the team backend on 127.0.0.1: the identity service (sign-in with a GitHub
// token, ID-token refresh) and a document store that answers gets, creates, replaces, masked
// updates, deletes and structured queries (collection groups too), and enforces the backend's
// rules: a membership is written by its user, a team is changed by its owner, a skill is
// written by a member of its team as its author (or by the team's owner).
class FakeFirestore
{
public:
    static inline const QString projectId = QStringLiteral("demo-project");
    static inline const QString apiKey = QStringLiteral("test-api-key");

    FakeFirestore();

    FakeHttpServer &server() { return m_server; }
    QUrl baseUrl() const { return m_server.baseUrl(); }
    // Points the app's settings at this server.
    void configureApp() const;

    // A GitHub token the identity service takes, and the user it signs in.
    void addUser(const QString &gitHubToken, const QString &userId);
    int signIns() const { return m_signIns; }
    int refreshes() const { return m_refreshes; }
    // Issued ID tokens stop working (401) until refreshed.
    void expireIdTokens() { m_validIdTokens.clear(); }
    void setIdTokenLifetime(int seconds) { m_lifetime = seconds; }

    // Documents by path below the root ("orgs/T", "orgs/T/members/M", "skills/S"), fields as on
    // the wire.
    QMap<QString, QJsonObject> documents;
    QStringList paths(const QString &collectionPath) const;

    // Answer a request with this status instead (method, document path below the root).
    std::function<int(const QByteArray &method, const QString &path)> refuse;

private:
    FakeHttpServer::Response handle(const FakeHttpServer::Request &request);
    FakeHttpServer::Response identity(const FakeHttpServer::Request &request);
    FakeHttpServer::Response database(const FakeHttpServer::Request &request, const QString &uid);
    FakeHttpServer::Response runQuery(const QString &parent, const QJsonObject &query);
    bool allowedWrite(const QString &uid, const QByteArray &method, const QString &path,
                      const std::optional<QJsonObject> &fields) const;
    QJsonObject wireDocument(const QString &path) const;
    QString issueIdToken(const QString &uid);

    FakeHttpServer m_server;
    QHash<QString, QString> m_usersByGitHubToken;
    QHash<QString, QString> m_validIdTokens; // token → uid
    QHash<QString, QString> m_refreshTokens; // token → uid
    int m_lifetime = 3600;
    int m_signIns = 0;
    int m_refreshes = 0;
    int m_issued = 0;
};

} // namespace corvane::test
