/*
 * Converts teams, team members and skills to and from documents in which each field is wrapped in
 * an object naming its value's type, such as stringValue or timestampValue. fields() writes those
 * wrappers, and team(), member() and skill() read them back through the read helpers. The helpers
 * return nothing on a missing key or a wrong type, so one bad required field rejects the whole
 * document. The file also maps team roles to their raw strings and makes join keys from random
 * UUIDs.
 */
#include "Models/SkillModels.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <QUuid>

namespace corvane {

QString rawValue(TeamRole role)
{
    // Any value other than owner or admin, member included, falls through to "member".
    switch (role) {
    case TeamRole::owner:
        return QStringLiteral("owner");
    case TeamRole::admin:
        return QStringLiteral("admin");
    case TeamRole::member:
        break;
    }
    return QStringLiteral("member");
}

std::optional<TeamRole> teamRoleFromRawValue(const QString &raw)
{
    // Exact match against the three raw strings, so "Owner" gives nothing.
    for (TeamRole role : allTeamRoles()) {
        if (rawValue(role) == raw)
            return role;
    }
    return std::nullopt;
}

QList<TeamRole> allTeamRoles()
{
    return {TeamRole::owner, TeamRole::admin, TeamRole::member};
}

namespace SkillDocuments {

namespace {

QJsonObject text(const QString &value)
{
    return {{QStringLiteral("stringValue"), value}};
}

QJsonObject time(const QDateTime &value)
{
    return {{QStringLiteral("timestampValue"), timestamp(value)}};
}

std::optional<QString> readText(const QJsonObject &fields, const QString &key)
{
    // A missing key, a missing wrapper or a non-string value yields nothing.
    const QJsonValue value = fields.value(key).toObject().value(QStringLiteral("stringValue"));
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

std::optional<QDateTime> readTime(const QJsonObject &fields, const QString &key)
{
    const QJsonValue value = fields.value(key).toObject().value(QStringLiteral("timestampValue"));
    if (!value.isString())
        return std::nullopt;
    // The backend writes up to nine fraction digits; Qt reads three.
    static const QRegularExpression fraction(QStringLiteral("\\.(\\d{1,3})\\d*"));
    QString text = value.toString();
    text.replace(fraction, QStringLiteral(".\\1"));
    QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    // Any offset in the text is converted, so the result is always UTC.
    return parsed.toUTC();
}

std::optional<bool> readBool(const QJsonObject &fields, const QString &key)
{
    const QJsonValue value = fields.value(key).toObject().value(QStringLiteral("booleanValue"));
    if (!value.isBool())
        return std::nullopt;
    return value.toBool();
}

std::optional<qint64> readInteger(const QJsonObject &fields, const QString &key)
{
    // Accepts the decimal string that fields() writes, or a whole JSON number: "42" and 42 give
    // 42, while 42.5 and "4x" give nothing.
    const QJsonValue value = fields.value(key).toObject().value(QStringLiteral("integerValue"));
    bool ok = false;
    qint64 number = 0;
    if (value.isString())
        number = value.toString().toLongLong(&ok);
    else if (value.isDouble() && value.toDouble() == double(value.toInteger()))
        number = value.toInteger(), ok = true;
    if (!ok)
        return std::nullopt;
    return number;
}

std::optional<QStringList> readTextArray(const QJsonObject &fields, const QString &key)
{
    const QJsonValue wrapper = fields.value(key).toObject().value(QStringLiteral("arrayValue"));
    if (!wrapper.isObject())
        return std::nullopt;
    QStringList list;
    // A wrapper without "values" reads as an empty list, matching how fields() writes empty tags.
    for (const QJsonValue &element : wrapper.toObject().value(QStringLiteral("values")).toArray()) {
        const QJsonValue value = element.toObject().value(QStringLiteral("stringValue"));
        if (!value.isString())
            return std::nullopt;
        list << value.toString();
    }
    return list;
}

QJsonObject fieldsOf(const QJsonObject &document)
{
    // A document without fields gives an empty object, so every required read then fails.
    return document.value(QStringLiteral("fields")).toObject();
}

} // namespace

QString timestamp(const QDateTime &value)
{
    // Always in UTC with milliseconds, the form readTime parses back.
    return value.toUTC().toString(Qt::ISODateWithMs);
}

QJsonObject fields(const Team &team)
{
    return {{QStringLiteral("name"), text(team.name)},
            {QStringLiteral("joinKey"), text(team.joinKey)},
            {QStringLiteral("ownerId"), text(team.ownerId)},
            {QStringLiteral("createdAt"), time(team.createdAt)}};
}

QJsonObject fields(const TeamMember &member)
{
    return {{QStringLiteral("userId"), text(member.userId)},
            {QStringLiteral("login"), text(member.login)},
            {QStringLiteral("role"), text(rawValue(member.role))},
            {QStringLiteral("joinedAt"), time(member.joinedAt)}};
}

QJsonObject fields(const Skill &skill)
{
    QJsonArray tags;
    for (const QString &tag : skill.tags)
        tags.append(text(tag));
    // An empty array is {} on the wire, never {"values": []}.
    QJsonObject array;
    if (!tags.isEmpty())
        array.insert(QStringLiteral("values"), tags);
    // The version goes out as a decimal string inside integerValue, which readInteger reads back.
    QJsonObject result{{QStringLiteral("name"), text(skill.name)},
                       {QStringLiteral("description"), text(skill.description)},
                       {QStringLiteral("instructions"), text(skill.instructions)},
                       {QStringLiteral("authorId"), text(skill.authorId)},
                       {QStringLiteral("authorLogin"), text(skill.authorLogin)},
                       {QStringLiteral("isPublic"), QJsonObject{{QStringLiteral("booleanValue"), skill.isPublic}}},
                       {QStringLiteral("tags"), QJsonObject{{QStringLiteral("arrayValue"), array}}},
                       {QStringLiteral("version"),
                        QJsonObject{{QStringLiteral("integerValue"), QString::number(skill.version)}}},
                       {QStringLiteral("createdAt"), time(skill.createdAt)},
                       {QStringLiteral("updatedAt"), time(skill.updatedAt)}};
    // orgId is written only when set, and skill() reads it only when the key is present.
    if (skill.orgId)
        result.insert(QStringLiteral("orgId"), text(*skill.orgId));
    if (skill.files) {
        QJsonObject map;
        for (auto it = skill.files->cbegin(); it != skill.files->cend(); ++it)
            map.insert(it.key(), text(it.value()));
        QJsonObject mapValue;
        // An empty map writes a mapValue without fields; reading that back gives an empty map, not
        // an absent one.
        if (!map.isEmpty())
            mapValue.insert(QStringLiteral("fields"), map);
        result.insert(QStringLiteral("files"), QJsonObject{{QStringLiteral("mapValue"), mapValue}});
    }
    return result;
}

std::optional<QString> documentId(const QJsonObject &document)
{
    // The id is the last segment of the name: a name without a slash is the id itself, and an
    // empty name, or one ending in a slash, gives nothing.
    const QString name = document.value(QStringLiteral("name")).toString();
    const qsizetype slash = name.lastIndexOf(u'/');
    const QString id = name.mid(slash + 1);
    if (id.isEmpty())
        return std::nullopt;
    return id;
}

std::optional<QString> parentDocumentId(const QJsonObject &document)
{
    const QStringList parts = document.value(QStringLiteral("name")).toString().split(u'/');
    const qsizetype documents = parts.indexOf(QStringLiteral("documents"));
    // documents/<collection>/<doc>/<sub-collection>/<id>: the holder is two steps up.
    if (documents < 0 || parts.size() - documents < 5)
        return std::nullopt;
    // For documents/teams/T/members/M, four segments follow "documents" and the parent is T, the
    // third from the end; a top-level document such as documents/teams/T has too few segments.
    const QString parent = parts.at(parts.size() - 3);
    if (parent.isEmpty())
        return std::nullopt;
    return parent;
}

std::optional<Team> team(const QJsonObject &document)
{
    const QJsonObject f = fieldsOf(document);
    const auto name = readText(f, QStringLiteral("name"));
    const auto joinKey = readText(f, QStringLiteral("joinKey"));
    const auto ownerId = readText(f, QStringLiteral("ownerId"));
    const auto createdAt = readTime(f, QStringLiteral("createdAt"));
    if (!name || !joinKey || !ownerId || !createdAt)
        return std::nullopt;
    // The id comes from the name and may be absent; the four fields are all required.
    return Team{documentId(document), *name, *joinKey, *ownerId, *createdAt};
}

std::optional<TeamMember> member(const QJsonObject &document)
{
    const QJsonObject f = fieldsOf(document);
    const auto userId = readText(f, QStringLiteral("userId"));
    const auto login = readText(f, QStringLiteral("login"));
    const auto roleText = readText(f, QStringLiteral("role"));
    const auto joinedAt = readTime(f, QStringLiteral("joinedAt"));
    if (!userId || !login || !roleText || !joinedAt)
        return std::nullopt;
    // A role string outside the three raw values rejects the member.
    const auto role = teamRoleFromRawValue(*roleText);
    if (!role)
        return std::nullopt;
    return TeamMember{documentId(document), *userId, *login, *role, *joinedAt};
}

std::optional<Skill> skill(const QJsonObject &document)
{
    const QJsonObject f = fieldsOf(document);
    Skill s;
    s.id = documentId(document);
    const auto name = readText(f, QStringLiteral("name"));
    const auto description = readText(f, QStringLiteral("description"));
    const auto instructions = readText(f, QStringLiteral("instructions"));
    const auto authorId = readText(f, QStringLiteral("authorId"));
    const auto authorLogin = readText(f, QStringLiteral("authorLogin"));
    const auto isPublic = readBool(f, QStringLiteral("isPublic"));
    const auto tags = readTextArray(f, QStringLiteral("tags"));
    const auto version = readInteger(f, QStringLiteral("version"));
    const auto createdAt = readTime(f, QStringLiteral("createdAt"));
    const auto updatedAt = readTime(f, QStringLiteral("updatedAt"));
    // All ten fields are required; orgId and files below are optional, but once present they must
    // decode or the whole skill is rejected.
    if (!name || !description || !instructions || !authorId || !authorLogin || !isPublic || !tags || !version ||
        !createdAt || !updatedAt)
        return std::nullopt;
    s.name = *name;
    s.description = *description;
    s.instructions = *instructions;
    s.authorId = *authorId;
    s.authorLogin = *authorLogin;
    s.isPublic = *isPublic;
    s.tags = *tags;
    s.version = *version;
    s.createdAt = *createdAt;
    s.updatedAt = *updatedAt;
    if (f.contains(QStringLiteral("orgId"))) {
        const auto orgId = readText(f, QStringLiteral("orgId"));
        if (!orgId)
            return std::nullopt;
        s.orgId = orgId;
    }
    if (f.contains(QStringLiteral("files"))) {
        const QJsonValue mapValue = f.value(QStringLiteral("files")).toObject().value(QStringLiteral("mapValue"));
        if (!mapValue.isObject())
            return std::nullopt;
        const QJsonObject entries = mapValue.toObject().value(QStringLiteral("fields")).toObject();
        QMap<QString, QString> files;
        for (auto it = entries.constBegin(); it != entries.constEnd(); ++it) {
            // Each entry must be a stringValue; any other type rejects the whole skill.
            const auto value = readText(entries, it.key());
            if (!value)
                return std::nullopt;
            files.insert(it.key(), *value);
        }
        s.files = files;
    }
    return s;
}

} // namespace SkillDocuments

namespace JoinKeys {

namespace {

QString uuidHex()
{
    // A random UUID as lowercase text without braces; its first eight characters are hex digits.
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
}

} // namespace

QString forNewTeam(const QString &teamName)
{
    QString head;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, teamName);
    qsizetype start = 0;
    int count = 0;
    // Takes at most eight grapheme clusters, so a character built from several code points is
    // never split; toNextBoundary returns -1 at the end of the name.
    while (count < 8 && finder.toNextBoundary() > 0) {
        head += teamName.mid(start, finder.position() - start);
        start = finder.position();
        ++count;
    }
    // Spaces are removed after counting, so "My Great Team" keeps "My Great" and becomes
    // "CVL-mygreat-" plus six hex digits; an empty name gives "CVL--" plus six.
    head = head.toLower().remove(u' ');
    return QStringLiteral("CVL-") + head + u'-' + uuidHex().left(6);
}

QString regenerated()
{
    // Carries no name part, only eight hex digits.
    return QStringLiteral("CVL-") + uuidHex().left(8);
}

} // namespace JoinKeys

} // namespace corvane
