/*
 * Tests the session service that maps a repository path to a folder under ~/.claude/projects and
 * reads the .jsonl transcripts there. encode is checked against a table and, when node is
 * installed, against a JavaScript statement of the same rule. Listing tests check filtering,
 * newest-first order under a limit, and titles taken from the first usable user prompt. The
 * remaining slots cover existence checks, copying a transcript between repositories, and deleting
 * one. Helpers build compact JSON lines and write files through StateFile, then back-date them so
 * the order can be controlled.
 */
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "Platform/StateFile.h"
#include "Services/ClaudeSessionService.h"
#include "support/TestEnvironment.h"

using namespace corvane;

namespace {

// Builds one transcript line: a user message whose content is either a plain string or an array of
// blocks. It is written as compact JSON with a trailing newline, so lines can be joined into a
// .jsonl file.
QByteArray userLine(const QJsonValue &content)
{
    return QJsonDocument(QJsonObject{{"type", "user"},
                                     {"message", QJsonObject{{"role", "user"}, {"content", content}}}})
               .toJson(QJsonDocument::Compact) +
           '\n';
}

// Writes folder/id.jsonl and back-dates its modification time by ageSeconds, which lets tests fix
// the newest-first order. A failing QVERIFY here returns only from this helper; the failure is
// recorded, but the caller carries on.
void writeTranscript(const QString &folder, const QString &id, const QByteArray &data, int ageSeconds = 0)
{
    const QString path = folder + u'/' + id + QStringLiteral(".jsonl");
    QVERIFY(StateFile::writeAtomically(path, data).has_value());
    QFile f(path);
    // setFileTime works on an open file, so the file is opened for writing first.
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-ageSeconds),
                          QFileDevice::FileModificationTime));
}

// The folder-name rule as the agent's own JavaScript states it: each UTF-16 unit
// that is not an ASCII letter or digit becomes "-"; past 200 units the name is
// cut and "-" plus a base-36 hash of the path is added.
const char *kAgentEncoder = R"JS(
const paths = JSON.parse(require('fs').readFileSync(0, 'utf8'));
function hash(s) { let h = 0; for (let i = 0; i < s.length; i++) { h = (h << 5) - h + s.charCodeAt(i); h |= 0; } return h; }
function encode(p) {
  const q = p.replace(/[^a-zA-Z0-9]/g, '-');
  if (q.length <= 200) return q;
  return q.slice(0, 200) + '-' + Math.abs(hash(p)).toString(36);
}
process.stdout.write(JSON.stringify(paths.map(encode)));
)JS";

} // namespace

class ClaudeSessionServiceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void encode_data();
    void encode();
    void encodeMatchesTheAgentsOwnRule();
    void projectDirectoryUnderHome();
    void listingKeepsOnlyVisibleJsonl();
    void listingKeepsTheNewestUpToTheLimit();
    void titles_data();
    void titles();
    void titleSurvivesACutCharacter();
    void existence();
    void copyBetweenRepositories();
    void copyKeepsOldTargetWhenSourceUnreadable();
    void deleteRemovesOnlyTheTranscript();
};

void ClaudeSessionServiceTest::encode_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("folder");
    // Each character outside ASCII letters and digits becomes "-", so "/" and " " both turn into
    // hyphens.
    QTest::newRow("space") << "/home/me/my repo"
                           << "-home-me-my-repo";
    // The trailing slash is dropped before encoding, so the path with and without it shares one
    // folder.
    QTest::newRow("trailing slash") << "/home/me/my repo/"
                                    << "-home-me-my-repo";
    QTest::newRow("underscore and dot") << "/home/me/app_2.1"
                                        << "-home-me-app-2-1";
    QTest::newRow("dash stays single") << "/home/me/my-app"
                                       << "-home-me-my-app";
    // "/." gives two hyphens in a row, because runs are never collapsed.
    QTest::newRow("dot folder") << "/home/me/.config/x"
                                << "-home-me--config-x";
    QTest::newRow("accent") << "/home/me/caf\u00e9"
                            << "-home-me-caf-";
    // The rule works on UTF-16 units: "é" as one unit gives one hyphen, and "e" plus a combining
    // accent gives "e-".
    QTest::newRow("decomposed accent") << "/home/me/cafe\u0301"
                                       << "-home-me-cafe-";
    // The slash and the two UTF-16 units of U+1F680 give three hyphens before "x".
    QTest::newRow("emoji is two units") << "/home/me/\U0001F680x"
                                        << "-home-me---x";
    // The path is cleaned first, so "a/../b/./c" encodes as "b/c" would.
    QTest::newRow("dot-dot resolved") << "/home/me/a/../b/./c"
                                      << "-home-me-b-c";
    QTest::newRow("double slash") << "/srv//repos/x"
                                  << "-srv-repos-x";
}

void ClaudeSessionServiceTest::encode()
{
    QFETCH(QString, path);
    QFETCH(QString, folder);
    QCOMPARE(ClaudeSessionService::encode(path), folder);
}

void ClaudeSessionServiceTest::encodeMatchesTheAgentsOwnRule()
{
    // The rule is run as JavaScript under node, so the test is skipped when node can't be found.
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    if (node.isEmpty())
        QSKIP("node is not installed");
    // "/home/me/" is 9 units long. With 195 d's the path is 204 units and takes the cut-and-hash
    // branch; with 191 it is exactly 200 and stays uncut. The other paths cover symbols, non-Latin
    // text and a surrogate pair past the cut.
    const QStringList paths{
        QStringLiteral("/home/me/Projekte/\u7814\u7a76/\u00fcber"),
        QStringLiteral("/home/me/test-`=~!@#$%^&*()_+[]{}|;':\",.<>?\u00e5\u00df\u2202"),
        QStringLiteral("/home/me/") + QString(195, u'd'),
        QStringLiteral("/home/me/") + QString(191, u'd'),
        QStringLiteral("/home/me/") + QStringLiteral("very-deep/").repeated(40) +
            QStringLiteral("\U0001F600"),
        QStringLiteral("/data/") + QString(230, u'z'),
    };
    QProcess process;
    process.start(node, {QStringLiteral("-e"), QString::fromUtf8(kAgentEncoder)});
    QVERIFY(process.waitForStarted());
    // The paths go in as a JSON array on standard input, and the script prints the encoded names
    // as a JSON array in the same order.
    process.write(QJsonDocument(QJsonArray::fromStringList(paths)).toJson());
    process.closeWriteChannel();
    QVERIFY(process.waitForFinished(30000));
    const QJsonArray expected = QJsonDocument::fromJson(process.readAllStandardOutput()).array();
    QCOMPARE(expected.size(), paths.size());
    for (qsizetype i = 0; i < paths.size(); ++i)
        QCOMPARE(ClaudeSessionService::encode(paths[i]), expected[i].toString());
    // The 204-unit path ends up longer than 200, because "-" and the hash are appended after the
    // 200-unit cut.
    QVERIFY(ClaudeSessionService::encode(paths[2]).size() > 200);
}

void ClaudeSessionServiceTest::projectDirectoryUnderHome()
{
    // The folder is home/.claude/projects plus the encoded path.
    QCOMPARE(ClaudeSessionService::projectDirectory(QStringLiteral("/home/me/my repo")),
             QDir::homePath() + QStringLiteral("/.claude/projects/-home-me-my-repo"));
    // A relative path is taken from the current folder.
    QCOMPARE(ClaudeSessionService::encode(QStringLiteral("rel")),
             ClaudeSessionService::encode(QDir::currentPath() + QStringLiteral("/rel")));
}

void ClaudeSessionServiceTest::listingKeepsOnlyVisibleJsonl()
{
    const QString repo = QStringLiteral("/work/listing");
    const QString folder = ClaudeSessionService::projectDirectory(repo);
    writeTranscript(folder, QStringLiteral("a"), userLine(QStringLiteral("Hello")));
    // Only the first file should be listed. The upper-case extension, the hidden file, the .txt
    // file and the folder named sub.jsonl are all left out.
    QVERIFY(StateFile::writeAtomically(folder + QStringLiteral("/b.JSONL"), "").has_value());
    QVERIFY(StateFile::writeAtomically(folder + QStringLiteral("/.c.jsonl"), "").has_value());
    QVERIFY(StateFile::writeAtomically(folder + QStringLiteral("/notes.txt"), "").has_value());
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/sub.jsonl")));
    // The trailing slash maps to the same folder, yet repoPath keeps the path exactly as passed
    // in.
    const auto sessions = ClaudeSessionService::sessions(repo + u'/', 60);
    QCOMPARE(sessions.size(), 1);
    QCOMPARE(sessions[0].id, QStringLiteral("a"));
    QCOMPARE(sessions[0].title, QStringLiteral("Hello"));
    QCOMPARE(sessions[0].repoPath, repo + u'/');
    // sizeBytes is the whole file's size in bytes.
    QCOMPARE(sessions[0].sizeBytes, qint64(userLine(QStringLiteral("Hello")).size()));
    // A repository with no project folder gives an empty list.
    QVERIFY(ClaudeSessionService::sessions(QStringLiteral("/work/nothing-here"), 60).isEmpty());
}

void ClaudeSessionServiceTest::listingKeepsTheNewestUpToTheLimit()
{
    const QString repo = QStringLiteral("/work/many");
    const QString folder = ClaudeSessionService::projectDirectory(repo);
    // s00 is the youngest at 1000 s old, and each later id is 10 s older, up to s74 at 1740 s.
    for (int i = 0; i < 75; ++i)
        writeTranscript(folder, QStringLiteral("s%1").arg(i, 2, 10, QLatin1Char('0')),
                        userLine(QStringLiteral("Task %1").arg(i)), 1000 + i * 10);
    // The newest 60 come back, newest first, so s60 to s74 are dropped.
    const auto sessions = ClaudeSessionService::sessions(repo, 60);
    QCOMPARE(sessions.size(), 60);
    for (int i = 0; i < 60; ++i) {
        QCOMPARE(sessions[i].id, QStringLiteral("s%1").arg(i, 2, 10, QLatin1Char('0')));
        QCOMPARE(sessions[i].title, QStringLiteral("Task %1").arg(i));
    }
    // A limit of zero returns nothing.
    QVERIFY(ClaudeSessionService::sessions(repo, 0).isEmpty());
}

void ClaudeSessionServiceTest::titles_data()
{
    QTest::addColumn<QByteArray>("transcript");
    QTest::addColumn<QString>("title");
    // With no usable prompt, the title is "Session " plus the first eight characters of the id
    // that titles() uses.
    const QString fallback = QStringLiteral("Session 0f3c2a9e");
    // Lines carrying command markup are skipped, and the chosen text is trimmed.
    QTest::newRow("skips markup then trims")
        << QByteArray(userLine(QStringLiteral("<command-name>/clear</command-name>")) +
                      userLine(QStringLiteral("  Add a login screen\n")))
        << "Add a login screen";
    QTest::newRow("caveat skipped") << QByteArray(userLine(QStringLiteral("Caveat: the messages below")) +
                                                  userLine(QStringLiteral("Real one")))
                                    << "Real one";
    QTest::newRow("blocks without text skipped")
        << QByteArray(userLine(QJsonArray{QJsonObject{{"type", "image"}}}) +
                      userLine(QJsonArray{QJsonObject{{"type", "tool_result"}},
                                          QJsonObject{{"type", "text"}, {"text", "From a block"}}}))
        << "From a block";
    // Only the first text block of a line is looked at. Here it has no text, so the line gives
    // nothing and the fallback is used even though "later" follows.
    QTest::newRow("first text block without text")
        << QByteArray(userLine(
               QJsonArray{QJsonObject{{"type", "text"}}, QJsonObject{{"type", "text"}, {"text", "later"}}}))
        << fallback;
    // Lines are skipped if they aren't JSON, aren't user messages, have a message that isn't an
    // object, or aren't objects at all.
    QTest::newRow("other types and shapes skipped")
        << QByteArray("not json\n{\"type\":\"assistant\",\"message\":{\"content\":\"no\"}}\n"
                      "{\"type\":\"user\",\"message\":\"flat\"}\n[1]\n") +
               userLine(QStringLiteral("Yes"))
        << "Yes";
    // Long prompts are cut to 100 characters.
    QTest::newRow("long prompt cut to 100") << userLine(QString(250, u'a')) << QString(100, u'a');
    // The cut counts whole characters, so the joined family emoji after 99 letters stays intact as
    // the hundredth, and "tail" is dropped.
    QTest::newRow("emoji counted as characters")
        << userLine(
               QString(QString(99, u'a') + QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467tail")))
        << QString(99, u'a') + QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    QTest::newRow("no qualifying line") << userLine(QStringLiteral("   ")) << fallback;
    QTest::newRow("empty file") << QByteArray() << fallback;
    // A line that isn't valid UTF-8 makes the whole title fall back, even though a usable prompt
    // follows it.
    QTest::newRow("invalid utf-8") << QByteArray("\xff\xfe\n") + userLine(QStringLiteral("x")) << fallback;
}

void ClaudeSessionServiceTest::titles()
{
    QFETCH(QByteArray, transcript);
    QFETCH(QString, title);
    // Each row gets its own repository from its data tag, so transcripts of different rows never
    // share a folder.
    const QString repo = QStringLiteral("/work/titles/") + QString::fromLatin1(QTest::currentDataTag());
    const QString id = QStringLiteral("0f3c2a9e-5b7d-4c1e-9a2f-3d4e5f607182");
    writeTranscript(ClaudeSessionService::projectDirectory(repo), id, transcript);
    const auto sessions = ClaudeSessionService::sessions(repo, 60);
    QCOMPARE(sessions.size(), 1);
    QCOMPARE(sessions[0].title, title);
    QCOMPARE(sessions[0].sizeBytes, qint64(transcript.size()));
}

void ClaudeSessionServiceTest::titleSurvivesACutCharacter()
{
    // The read limit falls inside a two-byte character of a later line.
    QByteArray data = userLine(QStringLiteral("Fix the flaky test"));
    const QByteArray head = "{\"type\":\"assistant\",\"text\":\"";
    data += head;
    // Pads with 'x' until the next byte lands at index kTitleReadLimit - 1, the last byte within
    // the limit.
    while (data.size() < ClaudeSessionService::kTitleReadLimit - 1)
        data += 'x';
    data += "\xc3\xa9\xc3\xa9\"}\n";
    // The byte at that index is the lead byte of a two-byte "é", so the read stops inside that
    // character.
    QCOMPARE(data.mid(ClaudeSessionService::kTitleReadLimit - 1, 1), QByteArray("\xc3"));
    const QString repo = QStringLiteral("/work/cut");
    writeTranscript(ClaudeSessionService::projectDirectory(repo), QStringLiteral("cut"), data);
    // value(0) yields a default item when nothing is listed, so a missing session fails on the
    // title comparison instead of crashing.
    QCOMPARE(ClaudeSessionService::sessions(repo, 1).value(0).title, QStringLiteral("Fix the flaky test"));
    // A single line longer than the limit has no complete line to read.
    QCOMPARE(ClaudeSessionService::titleFromTranscriptStart(QByteArray(100, 'x'), true), std::nullopt);
}

void ClaudeSessionServiceTest::existence()
{
    const QString repo = QStringLiteral("/work/exists");
    writeTranscript(ClaudeSessionService::projectDirectory(repo), QStringLiteral("abc"), "{}\n");
    QVERIFY(ClaudeSessionService::sessionExists(repo, QStringLiteral("abc")));
    // A trailing slash on the repository path finds the same transcript.
    QVERIFY(ClaudeSessionService::sessionExists(repo + QStringLiteral("/"), QStringLiteral("abc")));
    QVERIFY(!ClaudeSessionService::sessionExists(repo, QStringLiteral("abd")));
    // An id containing a path is refused, even though it would lead back to this same folder.
    QVERIFY(!ClaudeSessionService::sessionExists(repo, QStringLiteral("../-work-exists/abc")));
    // An unknown repository simply has no sessions.
    QVERIFY(!ClaudeSessionService::sessionExists(QStringLiteral("/work/none"), QStringLiteral("abc")));
}

void ClaudeSessionServiceTest::copyBetweenRepositories()
{
    const QString from = QStringLiteral("/work/copy-from");
    const QString to = QStringLiteral("/work/copy-to");
    const QByteArray transcript = userLine(QStringLiteral("Carry me over"));
    writeTranscript(ClaudeSessionService::projectDirectory(from), QStringLiteral("s1"), transcript);
    // Copying into the same repository, here written with a trailing slash, is refused.
    QVERIFY(!ClaudeSessionService::copySession(QStringLiteral("s1"), from, from + QStringLiteral("/")));
    // A missing source fails without creating the target's project folder.
    QVERIFY(!ClaudeSessionService::copySession(QStringLiteral("missing"), from, to));
    QVERIFY(!QFileInfo::exists(ClaudeSessionService::projectDirectory(to)));

    // The copy leaves the source in place, and the target holds the same bytes.
    QVERIFY(ClaudeSessionService::copySession(QStringLiteral("s1"), from, to));
    QVERIFY(ClaudeSessionService::sessionExists(to, QStringLiteral("s1")));
    QVERIFY(ClaudeSessionService::sessionExists(from, QStringLiteral("s1")));
    const QString target = ClaudeSessionService::projectDirectory(to) + QStringLiteral("/s1.jsonl");
    QCOMPARE(StateFile::read(target).data, transcript);

    // An existing target transcript is overwritten with the source's bytes, and no other file,
    // hidden ones included, is left beside it.
    writeTranscript(ClaudeSessionService::projectDirectory(to), QStringLiteral("s1"), "old\n");
    QVERIFY(ClaudeSessionService::copySession(QStringLiteral("s1"), from, to));
    QCOMPARE(StateFile::read(target).data, transcript);
    QCOMPARE(QDir(ClaudeSessionService::projectDirectory(to)).entryList(QDir::Files | QDir::Hidden).size(),
             1);
}

void ClaudeSessionServiceTest::copyKeepsOldTargetWhenSourceUnreadable()
{
    QTemporaryDir dir;
    const QString fromDir = dir.filePath(QStringLiteral("from"));
    const QString toDir = dir.filePath(QStringLiteral("to"));
    // A folder where the transcript should be: it exists but cannot be read as a file.
    QVERIFY(QDir().mkpath(fromDir + QStringLiteral("/s2.jsonl")));
    QVERIFY(StateFile::writeAtomically(toDir + QStringLiteral("/s2.jsonl"), "keep me\n").has_value());
    // This call takes the folders directly rather than repository paths. The failed copy must
    // leave the old target and no other file behind.
    QVERIFY(!ClaudeSessionService::copySessionBetweenFolders(QStringLiteral("s2"), fromDir, toDir));
    QCOMPARE(StateFile::read(toDir + QStringLiteral("/s2.jsonl")).data, QByteArray("keep me\n"));
    QCOMPARE(QDir(toDir).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

void ClaudeSessionServiceTest::deleteRemovesOnlyTheTranscript()
{
    const QString repo = QStringLiteral("/work/delete");
    const QString folder = ClaudeSessionService::projectDirectory(repo);
    writeTranscript(folder, QStringLiteral("gone"), "{}\n");
    writeTranscript(folder, QStringLiteral("stays"), "{}\n");
    // A folder named like the id, without the extension, must survive the delete.
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/gone")));
    ClaudeSessionService::deleteSession(QStringLiteral("gone"), repo);
    // An unknown id and an id with a path in it must leave every file alone.
    ClaudeSessionService::deleteSession(QStringLiteral("never-was"), repo);
    ClaudeSessionService::deleteSession(QStringLiteral("../x"), repo);
    QVERIFY(!ClaudeSessionService::sessionExists(repo, QStringLiteral("gone")));
    QVERIFY(ClaudeSessionService::sessionExists(repo, QStringLiteral("stays")));
    QVERIFY(QFileInfo(folder + QStringLiteral("/gone")).isDir());
}

CORVANE_TEST_MAIN(ClaudeSessionServiceTest)
#include "ClaudeSessionServiceTest.moc"
