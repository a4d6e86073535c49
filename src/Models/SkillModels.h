#pragma once

#include <optional>

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace corvane {

// The shared documents of the team backend: teams ("orgs"), their memberships
// ("orgs/<team>/members") and the skills shared with a team ("skills"). Plain values;
// `id` is the document's identifier, never stored as a field.

enum class TeamRole
{
    owner,
    admin,
    member
};

QString rawValue(TeamRole role);
// Exact text only: "Owner" is no role.
std::optional<TeamRole> teamRoleFromRawValue(const QString &raw);
QList<TeamRole> allTeamRoles();

struct Team
{
    std::optional<QString> id;
    QString name;
    QString joinKey;
    QString ownerId;
    QDateTime createdAt;

    bool operator==(const Team &) const = default;
};

struct TeamMember
{
    std::optional<QString> id;
    QString userId;
    QString login;
    TeamRole role = TeamRole::member;
    QDateTime joinedAt;

    bool operator==(const TeamMember &) const = default;
};

struct Skill
{
    std::optional<QString> id;
    QString name;
    QString description;
    QString instructions;
    QString authorId;
    QString authorLogin;
    std::optional<QString> orgId;
    bool isPublic = false;
    QStringList tags;
    qint64 version = 1;
    QDateTime createdAt;
    QDateTime updatedAt;
    std::optional<QMap<QString, QString>> files;

    bool operator==(const Skill &) const = default;
};

// The document database's wire form: {"name": ".../<id>", "fields": {...}} with typed values
// ("stringValue", "integerValue" as decimal text, "timestampValue" in RFC 3339 UTC, ...).
namespace SkillDocuments {

// "fields" of a record; absent optionals are left out, `id` never appears.
QJsonObject fields(const Team &team);
QJsonObject fields(const TeamMember &member);
QJsonObject fields(const Skill &skill);

// A document as the backend returns it; none when a required field is missing or mistyped.
std::optional<Team> team(const QJsonObject &document);
std::optional<TeamMember> member(const QJsonObject &document);
std::optional<Skill> skill(const QJsonObject &document);

// The last component of a document's "name"; none when it has none.
std::optional<QString> documentId(const QJsonObject &document);
// The identifier of the document that holds the document's collection ("orgs/T/members/M" → T).
std::optional<QString> parentDocumentId(const QJsonObject &document);

QString timestamp(const QDateTime &time);

} // namespace SkillDocuments

namespace JoinKeys {

// "CVL-" + the name's first 8 characters lower-cased without spaces + "-" + 6 hex digits.
QString forNewTeam(const QString &teamName);
// "CVL-" + 8 hex digits.
QString regenerated();

} // namespace JoinKeys

} // namespace corvane
