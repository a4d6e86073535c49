/*
 * Checks how SkillDocuments converts Skill, Team and TeamMember to and from backend documents. In
 * these documents each field value is wrapped in a typed object such as stringValue, integerValue,
 * timestampValue, booleanValue or arrayValue, and the document id is the last segment of the
 * "name" path. The tests cover round trips, the exact JSON written, documents rejected for a
 * missing or mistyped field, role strings, id and parent-id extraction, and the formats of join
 * keys.
 */
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTest>

#include "Models/SkillModels.h"
#include "support/TestEnvironment.h"

using namespace corvane;

// The documents of the team backend as other clients read and write them.
class SkillModelsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void skillRoundTripsAndOmitsAbsentOptionals();
    void wireFormIsExact();
    void unreadableDocuments_data();
    void unreadableDocuments();
    void roles_data();
    void roles();
    void documentIds();
    void joinKeys_data();
    void joinKeys();
};

namespace {

// Parses an ISO date and time with optional milliseconds; QDateTime::fromString returns an invalid
// QDateTime for text it cannot read.
QDateTime at(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs);
}

// Wraps the fields in a document whose "name" is the full path under the default database, so the
// last segment of path becomes the id that is read back.
QJsonObject doc(const QString &path, const QJsonObject &fields)
{
    QJsonObject document;
    document.insert(QStringLiteral("name"), QString(QStringLiteral("projects/p/databases/(default)/documents/") + path));
    document.insert(QStringLiteral("fields"), fields);
    return document;
}

// A skill with only the required fields set; id, orgId, files and tags stay empty, and createdAt
// carries 250 ms so that milliseconds are tested.
Skill sample()
{
    Skill s;
    s.name = QStringLiteral("review");
    s.description = QStringLiteral("Reviews a diff");
    s.instructions = QStringLiteral("---\nname: review\n---\n\nLook closely.");
    s.authorId = QStringLiteral("u1");
    s.authorLogin = QStringLiteral("octo");
    s.version = 1;
    s.createdAt = at("2026-03-01T10:00:00.250Z");
    s.updatedAt = at("2026-03-02T11:30:00Z");
    return s;
}

} // namespace

void SkillModelsTest::skillRoundTripsAndOmitsAbsentOptionals()
{
    Skill bare = sample();
    const QJsonObject bareFields = SkillDocuments::fields(bare);
    // Absent optionals are left out of the fields rather than written empty, and the id never
    // appears among the fields because it comes from the name.
    QVERIFY(!bareFields.contains(QStringLiteral("orgId")));
    QVERIFY(!bareFields.contains(QStringLiteral("files")));
    QVERIFY(!bareFields.contains(QStringLiteral("id")));
    auto read = SkillDocuments::skill(doc(QStringLiteral("skills/S1"), bareFields));
    QVERIFY(read);
    // The id is taken from the "skills/S1" path.
    QCOMPARE(read->id, std::optional<QString>(QStringLiteral("S1")));
    QVERIFY(!read->orgId);
    QVERIFY(!read->files);
    // With the id filled in, every other field must survive the round trip unchanged.
    bare.id = QStringLiteral("S1");
    QCOMPARE(*read, bare);

    Skill full = sample();
    full.id = QStringLiteral("S2");
    full.orgId = QStringLiteral("T1");
    full.tags = {QStringLiteral("a"), QStringLiteral("b")};
    // 2^53 + 1 cannot be held exactly in a double, so the version must travel as the integerValue
    // text and not as a JSON number.
    full.version = 9007199254740993; // beyond a double's exact range
    // A file with empty content must still be kept as an entry.
    full.files = QMap<QString, QString>{{QStringLiteral("run.sh"), QStringLiteral("echo hi")},
                                        {QStringLiteral(".env.example"), QString()}};
    QJsonObject fields = SkillDocuments::fields(full);
    // An unknown field is ignored on reading, since the result must still equal full.
    fields.insert(QStringLiteral("extra"), QJsonObject{{QStringLiteral("stringValue"), QStringLiteral("kept?")}});
    read = SkillDocuments::skill(doc(QStringLiteral("skills/S2"), fields));
    QVERIFY(read);
    QCOMPARE(*read, full);
}

void SkillModelsTest::wireFormIsExact()
{
    Skill s = sample();
    const QJsonObject f = SkillDocuments::fields(s);
    // integerValue is written as text: version 1 gives the string "1".
    QCOMPARE(f.value(QStringLiteral("version")).toObject().value(QStringLiteral("integerValue")).toString(), QStringLiteral("1"));
    // Empty tags are still written, as an arrayValue holding an empty object.
    QCOMPARE(f.value(QStringLiteral("tags")).toObject(), QJsonObject({{QStringLiteral("arrayValue"), QJsonObject()}}));
    QCOMPARE(f.value(QStringLiteral("createdAt")).toObject().value(QStringLiteral("timestampValue")).toString(),
             QStringLiteral("2026-03-01T10:00:00.250Z"));
    // Passing true as toBool's default means a missing isPublic would fail the check; only a
    // written false passes.
    QCOMPARE(f.value(QStringLiteral("isPublic")).toObject().value(QStringLiteral("booleanValue")).toBool(true), false);
    // Timestamps with nanoseconds, as the backend sends them, read back to the millisecond.
    QJsonObject fromServer = f;
    // The nanoseconds are cut to milliseconds on reading: .123456789 becomes .123.
    fromServer.insert(QStringLiteral("updatedAt"),
                      QJsonObject{{QStringLiteral("timestampValue"), QStringLiteral("2026-03-02T11:30:00.123456789Z")}});
    const auto read = SkillDocuments::skill(doc(QStringLiteral("skills/X"), fromServer));
    QVERIFY(read);
    QCOMPARE(read->updatedAt, at("2026-03-02T11:30:00.123Z"));

    const Team team{std::nullopt, QStringLiteral("Acme"), QStringLiteral("CVL-acme-abc123"), QStringLiteral("u1"),
                    at("2026-01-01T00:00:00Z")};
    // QJsonObject keeps its keys sorted, so the compact text is fixed; a team without an id writes
    // no id field, and createdAt is written with .000 milliseconds.
    const QByteArray teamJson = QJsonDocument(SkillDocuments::fields(team)).toJson(QJsonDocument::Compact);
    QCOMPARE(teamJson, QByteArray(R"({"createdAt":{"timestampValue":"2026-01-01T00:00:00.000Z"},)"
                                  R"("joinKey":{"stringValue":"CVL-acme-abc123"},"name":{"stringValue":"Acme"},)"
                                  R"("ownerId":{"stringValue":"u1"}})"));
}

void SkillModelsTest::unreadableDocuments_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("drop");   // field removed
    QTest::addColumn<QString>("retype"); // field given a value of another type
    QTest::newRow("team without joinKey") << "team" << "joinKey" << "";
    QTest::newRow("team createdAt as text") << "team" << "" << "createdAt";
    QTest::newRow("member without login") << "member" << "login" << "";
    QTest::newRow("skill without instructions") << "skill" << "instructions" << "";
    QTest::newRow("skill version as text") << "skill" << "" << "version";
    QTest::newRow("skill tags as text") << "skill" << "" << "tags";
    QTest::newRow("skill orgId as a number") << "skill" << "" << "orgId";
}

void SkillModelsTest::unreadableDocuments()
{
    QFETCH(QString, kind);
    QFETCH(QString, drop);
    QFETCH(QString, retype);
    Skill s = sample();
    s.orgId = QStringLiteral("T");
    // Builds the fields for the chosen kind; the skill gets orgId "T" first so that the orgId row
    // retypes a value that is present.
    QJsonObject fields = kind == u"team"
                             ? SkillDocuments::fields(Team{std::nullopt, "n", "k", "o", at("2026-01-01T00:00:00Z")})
                             : kind == u"member" ? SkillDocuments::fields(TeamMember{std::nullopt, "u", "l", TeamRole::member,
                                                                                      at("2026-01-01T00:00:00Z")})
                                                 : SkillDocuments::fields(s);
    if (!drop.isEmpty())
        fields.remove(drop);
    // orgId is retyped as integerValue "3" and every other field as stringValue "x", a type none
    // of them accepts.
    if (!retype.isEmpty())
        fields.insert(retype, QJsonObject{{retype == u"orgId" ? QStringLiteral("integerValue") : QStringLiteral("stringValue"),
                                           retype == u"orgId" ? QJsonValue(QStringLiteral("3")) : QJsonValue(QStringLiteral("x"))}});
    const QJsonObject document = doc(QStringLiteral("c/D"), fields);
    // Any kind of document with one field dropped or retyped must be rejected.
    const bool readable = kind == u"team" ? SkillDocuments::team(document).has_value()
                          : kind == u"member" ? SkillDocuments::member(document).has_value()
                                              : SkillDocuments::skill(document).has_value();
    QVERIFY(!readable);
}

void SkillModelsTest::roles_data()
{
    QTest::addColumn<QString>("raw");
    QTest::addColumn<bool>("readable");
    // Roles are read case-sensitively: only the three lowercase names are accepted, and "Owner" is
    // rejected.
    QTest::newRow("owner") << "owner" << true;
    QTest::newRow("admin") << "admin" << true;
    QTest::newRow("member") << "member" << true;
    QTest::newRow("Owner") << "Owner" << false;
    QTest::newRow("guest") << "guest" << false;
}

void SkillModelsTest::roles()
{
    QFETCH(QString, raw);
    QFETCH(bool, readable);
    QJsonObject fields = SkillDocuments::fields(TeamMember{std::nullopt, "u", "l", TeamRole::member, at("2026-01-01T00:00:00Z")});
    // Replaces the written role with the raw text under test.
    fields.insert(QStringLiteral("role"), QJsonObject{{QStringLiteral("stringValue"), raw}});
    const auto member = SkillDocuments::member(doc(QStringLiteral("orgs/T/members/M"), fields));
    QCOMPARE(member.has_value(), readable);
    if (member)
        QCOMPARE(rawValue(member->role), raw);
}

void SkillModelsTest::documentIds()
{
    const QJsonObject membership = doc(QStringLiteral("orgs/T9/members/M3"), {});
    // For "orgs/T9/members/M3" the id is the last segment and the parent id the segment two before
    // it; a top-level document such as "orgs/T9" has no parent.
    QCOMPARE(SkillDocuments::documentId(membership), std::optional<QString>(QStringLiteral("M3")));
    QCOMPARE(SkillDocuments::parentDocumentId(membership), std::optional<QString>(QStringLiteral("T9")));
    QCOMPARE(SkillDocuments::parentDocumentId(doc(QStringLiteral("orgs/T9"), {})), std::nullopt);
    // Equality includes the id.
    Team a{QStringLiteral("A"), "n", "k", "o", at("2026-01-01T00:00:00Z")};
    Team b = a;
    b.id = QStringLiteral("B");
    // Two teams that differ only in id compare unequal.
    QVERIFY(a != b);
}

void SkillModelsTest::joinKeys_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("pattern");
    // Per these rows, the key is "CVL-", the name lowercased with its spaces removed, "-" and six
    // hex digits; "My Team Name" yields "myteam", and a name of spaces only leaves the middle
    // empty.
    QTest::newRow("three words") << "My Team Name" << "^CVL-myteam-[0-9a-f]{6}$";
    QTest::newRow("short word") << "Acme" << "^CVL-acme-[0-9a-f]{6}$";
    QTest::newRow("spaces only") << "     " << "^CVL--[0-9a-f]{6}$";
    QTest::newRow("accents stay") << "Équipe Ä" << "^CVL-équipeä-[0-9a-f]{6}$";
    // Eight clusters of e plus a combining acute are kept and "xyz" is dropped, so the length
    // limit counts graphemes, not UTF-16 units.
    QTest::newRow("grapheme counted once") << "e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301xyz"
                                           << "^CVL-(e\u0301){8}-[0-9a-f]{6}$";
}

void SkillModelsTest::joinKeys()
{
    QFETCH(QString, name);
    QFETCH(QString, pattern);
    const QString key = JoinKeys::forNewTeam(name);
    QVERIFY2(QRegularExpression(pattern).match(key).hasMatch(), qPrintable(key));
    // A regenerated key is "CVL-" with eight hex digits and no name part, and two calls give
    // different keys.
    QVERIFY(QRegularExpression(QStringLiteral("^CVL-[0-9a-f]{8}$")).match(JoinKeys::regenerated()).hasMatch());
    QVERIFY(JoinKeys::regenerated() != JoinKeys::regenerated());
}

CORVANE_TEST_MAIN(SkillModelsTest)
#include "SkillModelsTest.moc"
