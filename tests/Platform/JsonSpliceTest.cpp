/*
 * Checks that JsonSplice::apply writes an edited JSON object back into its original text while
 * keeping the bytes of everything that did not change. It also checks that
 * StateFile::updateJsonObject produces the same text when it reads a file, lets a callback edit
 * the parsed object and writes back only when the callback reports a change. The helpers reproduce
 * the permission edit and read and write files. outcome() folds the updater's result into one
 * number, so each case is one comparison. Later tests cover a file rewritten between read and
 * write, and files the updater refuses.
 */
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include "Platform/JsonSplice.h"
#include "Platform/StateFile.h"
#include "support/TestEnvironment.h"

using namespace corvane;

namespace {

// 1: written, 0: left as it was, -1: refused.
int outcome(const std::expected<bool, StateFile::Error> &result)
{
    return result ? int(*result) : -1;
}

QJsonObject parsed(const QByteArray &text)
{
    // Text that isn't a JSON object gives an empty object. Parsing also turns the big integers
    // into doubles, which is why the tests compare bytes and not only parsed values.
    return QJsonDocument::fromJson(text).object();
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // A file that can't be opened reads as empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &data)
{
    QFile file(path);
    // QVERIFY in this helper returns only from the helper, so the caller goes on after a failed
    // open.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(data);
}

// The edits the application makes to an agent's settings.
QJsonObject withAllowRule(QJsonObject root, const QString &rule)
{
    // Missing keys read as an empty object and an empty array, so the rule is added even when
    // permissions or allow are absent.
    QJsonObject permissions = root.value("permissions").toObject();
    QJsonArray allow = permissions.value("allow").toArray();
    allow.append(rule);
    permissions.insert("allow", allow);
    root.insert("permissions", permissions);
    return root;
}

} // namespace

class JsonSpliceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void keepsWhatDidNotChange_data();
    void keepsWhatDidNotChange();
    void unchangedIsByteIdentical();
    void keepsAConcurrentEdit();
    void leavesAnUnparseableFileAlone();
};

void JsonSpliceTest::keepsWhatDidNotChange_data()
{
    QTest::addColumn<QByteArray>("original");
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QByteArray>("expected");
    // Kept here: zeta before alpha although QJsonObject sorts its keys, the 21-digit integer and
    // 1.50 as written, and the new element indented like the one before it.
    QTest::newRow("key order, big integer, two-space indent")
        << QByteArray("{\n  \"zeta\": 1,\n  \"permissions\": {\n    \"allow\": [\n      \"Read\"\n    ],\n"
                      "    \"deny\": []\n  },\n  \"id\": 123456789012345678901,\n  \"alpha\": 1.50\n}\n")
        << "Bash(git:*)"
        << QByteArray("{\n  \"zeta\": 1,\n  \"permissions\": {\n    \"allow\": [\n      \"Read\",\n"
                      "      \"Bash(git:*)\"\n    ],\n    \"deny\": []\n  },\n  \"id\": 123456789012345678901,\n"
                      "  \"alpha\": 1.50\n}\n");
    // A member not yet in the text is appended after the last one, with the file's four-space step
    // for each level.
    QTest::newRow("new member at the end")
        << QByteArray("{\n    \"b\": true,\n    \"a\": null\n}") << "Edit"
        << QByteArray("{\n    \"b\": true,\n    \"a\": null,\n    \"permissions\": {\n        \"allow\": [\n"
                      "            \"Edit\"\n        ]\n    }\n}");
    // Compact text stays compact.
    QTest::newRow("one line") << QByteArray("{\"permissions\":{\"allow\":[\"A\"]},\"n\":12345678901234567890123}") << "B"
                              << QByteArray("{\"permissions\":{\"allow\":[\"A\",\"B\"]},\"n\":12345678901234567890123}");
    QTest::newRow("empty object") << QByteArray("{}") << "A"
                                  << QByteArray("{\"permissions\":{\"allow\":[\"A\"]}}");
}

void JsonSpliceTest::keepsWhatDidNotChange()
{
    QFETCH(QByteArray, original);
    QFETCH(QString, rule);
    QFETCH(QByteArray, expected);
    const auto text = JsonSplice::apply(original, withAllowRule(parsed(original), rule));
    QVERIFY(text);
    QCOMPARE(*text, expected);
    // Parsed, the result equals the edited object, so the splice lost nothing.
    QCOMPARE(parsed(*text), withAllowRule(parsed(original), rule));

    // The same through the file: written once, then left alone when the rule is there.
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.json");
    writeAll(path, original);
    // The callback returns false when the rule is already there, and that must leave the file
    // untouched.
    const auto add = [&](QJsonObject &root) {
        if (root.value("permissions").toObject().value("allow").toArray().contains(rule))
            return false;
        root = withAllowRule(root, rule);
        return true;
    };
    QCOMPARE(outcome(StateFile::updateJsonObject(path, add)), 1);
    QCOMPARE(readAll(path), expected);
    // The stamp taken after the first write must still match after the second call, which shows
    // that no write happened.
    const StateFile::Stamp written = StateFile::stampOf(path);
    QCOMPARE(outcome(StateFile::updateJsonObject(path, add)), 0);
    QCOMPARE(StateFile::stampOf(path), written);
}

void JsonSpliceTest::unchangedIsByteIdentical()
{
    // Leading spaces, the space before the colon, uneven commas, the unicode escape and the
    // trailing blank lines must all survive when the object is unchanged.
    const QByteArray original("  {\"b\" :[1, 2,3 ], \"a\": {\"x\": \"\\u00e9\"}}\n\n");
    QCOMPARE(JsonSplice::apply(original, parsed(original)), original);
    // Removing keeps the rest and its separators.
    QJsonObject root = parsed(original);
    root.insert("b", QJsonArray{1, 3});
    // Dropping the middle element removes it with one separator: [1, 2,3 ] becomes [1,3 ].
    QCOMPARE(JsonSplice::apply(original, root), QByteArray("  {\"b\" :[1,3 ], \"a\": {\"x\": \"\\u00e9\"}}\n\n"));
    root.remove("b");
    // Removing member b also takes its comma and leaves the rest byte for byte.
    QCOMPARE(JsonSplice::apply(original, root), QByteArray("  {\"a\": {\"x\": \"\\u00e9\"}}\n\n"));
}

void JsonSpliceTest::keepsAConcurrentEdit()
{
    // The agent rewrites the file after it was read: the update is taken again from its text.
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.json");
    writeAll(path, "{\n  \"model\": \"a\"\n}\n");
    int calls = 0;
    const auto updated = StateFile::updateJsonObject(path, [&](QJsonObject &root) {
        // Only the first call rewrites the file, removing it first so a new file takes its place.
        // calls == 2 shows that the updater read the file again and ran the callback on the new
        // text, which keeps theme.
        if (++calls == 1) {
            QFile::remove(path);
            writeAll(path, "{\n  \"model\": \"a\",\n  \"theme\": \"dark\"\n}\n");
        }
        root = withAllowRule(root, "Edit");
        return true;
    });
    QCOMPARE(outcome(updated), 1);
    QCOMPARE(calls, 2);
    QCOMPARE(readAll(path), QByteArray("{\n  \"model\": \"a\",\n  \"theme\": \"dark\",\n  \"permissions\": {\n"
                                       "    \"allow\": [\n      \"Edit\"\n    ]\n  }\n}\n"));
}

void JsonSpliceTest::leavesAnUnparseableFileAlone()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.json");
    // The inputs are a trailing comma, an array at the top, and a raw byte inside a string. Each
    // one is refused, and the file is left byte-identical.
    for (const QByteArray &bad : {QByteArray("{\"a\": 1,}"), QByteArray("[1]"), QByteArray("{\"a\":\"caf\xe9\"}")}) {
        writeAll(path, bad);
        const auto updated = StateFile::updateJsonObject(path, [](QJsonObject &root) {
            root.insert("x", 1);
            return true;
        });
        QCOMPARE(outcome(updated), -1);
        QCOMPARE(readAll(path), bad);
    }
}

CORVANE_TEST_MAIN(JsonSpliceTest)
#include "JsonSpliceTest.moc"
