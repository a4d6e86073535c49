/*
 * Checks how DefaultAgentStore picks the coding agent from values kept in a UserDefaults file and,
 * when nothing is stored, from a detection callback that reports installed agent ids. Each test
 * gets a fresh defaults file in its own temporary folder and a counter of detection runs. The
 * counter shows whether a stored choice skips detection, whether a seeded result is run once and
 * cached, and whether an incomplete detection is retried. Stored ids and commands, seeding from
 * installed tools, the retry and the setters' writes are each covered.
 */
#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

#include "Platform/UserDefaults.h"
#include "Services/DefaultAgentStore.h"
#include "support/TestEnvironment.h"

using namespace corvane;

class DefaultAgentStoreTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void storedChoice_data();
    void storedChoice();
    void seedFollowsPickerOrderOnce();
    void seedWithoutPickerAgentStoresNothing_data();
    void seedWithoutPickerAgentStoresNothing();
    void agentIdRunsTheSeed();
    void seedIsTriedAgainOnceDetectionIsComplete();
    void writesGoToTheDefaults();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<UserDefaults> m_defaults;
    // Counts calls to the detection callback, so a test can prove that a stored choice never
    // detects and that a seeded choice is not detected twice.
    int m_detections = 0;
    // The callback returns its own copy of installed, captured by value, and bumps m_detections on
    // each call. No completeness callback is passed here.
    DefaultAgentStore store(const QSet<QString> &installed)
    {
        return DefaultAgentStore(*m_defaults, [this, installed] {
            ++m_detections;
            return installed;
        });
    }
};

// Runs before every test function, so each starts with an empty defaults file and a zero count.
// Replacing m_dir drops the previous temporary folder.
void DefaultAgentStoreTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_defaults = std::make_unique<UserDefaults>(m_dir->filePath(QStringLiteral("defaults.json")));
    m_detections = 0;
}

void DefaultAgentStoreTest::storedChoice_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QVariant>("command"); // invalid: nothing stored
    QTest::addColumn<QString>("agentId");
    QTest::addColumn<QString>("agentCommand");
    QTest::newRow("preset") << "opencode" << QVariant() << "opencode"
                            << "opencode";
    QTest::newRow("hidden preset") << "gemini" << QVariant() << "gemini"
                                   << "gemini";
    // An unknown id falls back to claude for agent(), while agentId() still returns the stored
    // text "nope".
    QTest::newRow("unknown") << "nope" << QVariant() << "claude"
                             << "claude";
    // For agent() the custom command loses its leading space and tab and its two trailing spaces.
    QTest::newRow("custom trimmed") << "custom" << QVariant(" \tmy-agent --fast  ") << "custom"
                                    << "my-agent --fast";
    // Only the trailing space of "run", line break, space is removed. The line break stays, so the
    // trim is narrower than dropping all outer whitespace.
    QTest::newRow("custom keeps line breaks") << "custom" << QVariant("run\n ") << "custom"
                                              << "run\n";
    // A custom id with a blank or missing command is no usable choice and yields claude.
    QTest::newRow("custom blank") << "custom" << QVariant("   ") << "claude"
                                  << "claude";
    QTest::newRow("custom unset") << "custom" << QVariant() << "claude"
                                  << "claude";
}

void DefaultAgentStoreTest::storedChoice()
{
    QFETCH(QString, id);
    QFETCH(QVariant, command);
    QFETCH(QString, agentId);
    QFETCH(QString, agentCommand);
    m_defaults->setValue(QStringLiteral("defaultAgentId"), id);
    if (command.isValid())
        m_defaults->setValue(QStringLiteral("defaultAgentCommand"), command);
    auto s = store({QStringLiteral("codex")});
    const CodingAgent agent = s.agent();
    QCOMPARE(agent.id, agentId);
    QCOMPARE(agent.command, agentCommand);
    // agentId() gives the stored id unchanged, even where agent() fell back, and a stored id means
    // detection never runs.
    QCOMPARE(s.agentId(), id);
    QCOMPARE(m_detections, 0);
}

void DefaultAgentStoreTest::seedFollowsPickerOrderOnce()
{
    // With copilot and codex both installed, the seed picks codex, so the picker's order decides
    // and not the set's.
    auto s = store({QStringLiteral("copilot"), QStringLiteral("codex")});
    QCOMPARE(s.agent().id, QStringLiteral("codex"));
    QCOMPARE(m_defaults->string(QStringLiteral("defaultAgentId")), std::optional<QString>("codex"));
    // Removing the written id shows the seeded answer is cached: agent() still says codex and
    // detection has run once.
    m_defaults->remove(QStringLiteral("defaultAgentId"));
    QCOMPARE(s.agent().id, QStringLiteral("codex"));
    QCOMPARE(m_detections, 1);
}

void DefaultAgentStoreTest::seedWithoutPickerAgentStoresNothing_data()
{
    QTest::addColumn<QStringList>("installed");
    // gemini is installed but is not among the picker's agents, so it cannot seed.
    QTest::newRow("only hidden") << QStringList{"gemini"};
    QTest::newRow("none") << QStringList();
}

void DefaultAgentStoreTest::seedWithoutPickerAgentStoresNothing()
{
    QFETCH(QStringList, installed);
    auto s = store(QSet<QString>(installed.begin(), installed.end()));
    // Two calls and one detection: a failed seed is remembered too, and claude is returned without
    // being written.
    QCOMPARE(s.agent(), CodingAgent::claude());
    QCOMPARE(s.agent(), CodingAgent::claude());
    QVERIFY(!m_defaults->contains(QStringLiteral("defaultAgentId")));
    QCOMPARE(m_detections, 1);
}

void DefaultAgentStoreTest::agentIdRunsTheSeed()
{
    auto s = store({QStringLiteral("grok")});
    QCOMPARE(s.agentId(), QStringLiteral("grok"));
    QCOMPARE(m_detections, 1);
    // An empty set of installed ids gives no seed id.
    QCOMPARE(DefaultAgentStore::seedAgentId({}), std::nullopt);
}

void DefaultAgentStoreTest::seedIsTriedAgainOnceDetectionIsComplete()
{
    QSet<QString> installed;
    bool complete = false;
    // The third callback reports whether detection is complete. While it says false, an empty
    // result is not taken as final.
    DefaultAgentStore s(
        *m_defaults,
        [&] {
            ++m_detections;
            return installed;
        },
        [&] { return complete; });
    // Before the login shell's PATH is known the tools in its folders are not seen.
    QCOMPARE(s.agent(), CodingAgent::claude());
    QVERIFY(!m_defaults->contains(QStringLiteral("defaultAgentId")));
    installed = {QStringLiteral("codex")};
    complete = true;
    QCOMPARE(s.agent().id, QStringLiteral("codex"));
    QCOMPARE(m_defaults->string(QStringLiteral("defaultAgentId")), std::optional<QString>("codex"));
    m_defaults->remove(QStringLiteral("defaultAgentId"));
    QCOMPARE(s.agent().id, QStringLiteral("codex"));
    // Two detections: the incomplete one and the retry. After that the cached codex answers.
    QCOMPARE(m_detections, 2);

    // A complete detection that finds nothing is final.
    installed.clear();
    // Detection is complete from the start here, so its empty result is final. codex appearing
    // later is never looked for, and only one more detection runs, making three.
    DefaultAgentStore settled(*m_defaults, [&] {
        ++m_detections;
        return installed;
    }, [] { return true; });
    QCOMPARE(settled.agent(), CodingAgent::claude());
    installed = {QStringLiteral("codex")};
    QCOMPARE(settled.agent(), CodingAgent::claude());
    QCOMPARE(m_detections, 3);
}

void DefaultAgentStoreTest::writesGoToTheDefaults()
{
    auto s = store({});
    s.setAgentId(QStringLiteral("custom"));
    // The command is stored exactly as given, spaces included. Only agent() trims it, to "x".
    s.setCustomCommand(QStringLiteral("  x "));
    QCOMPARE(m_defaults->string(QStringLiteral("defaultAgentCommand")), std::optional<QString>("  x "));
    QCOMPARE(s.customCommand(), QStringLiteral("  x "));
    QCOMPARE(s.agent(), CodingAgent::custom(QStringLiteral("x")));
    // The id is set before any read, so detection never runs.
    QCOMPARE(m_detections, 0);
}

CORVANE_TEST_MAIN(DefaultAgentStoreTest)
#include "DefaultAgentStoreTest.moc"
