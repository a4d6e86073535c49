/*
 * Tests AgentAvailabilityService: finding installed preset agents in a PATH string, taking the
 * first binary token from an agent command line, resolving that token through an injected
 * existence check, checking a command asynchronously against the login shell's PATH, and refresh,
 * which invalidates caches before detecting and signals only when the installed set changes.
 * initTestCase installs a fake login shell whose PATH starts with a temporary bin folder holding a
 * my-agent script.
 */
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "Services/AgentAvailabilityService.h"
#include "Services/ClaudeCodeService.h"
#include "support/StubTool.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using namespace corvane::test;

class AgentAvailabilityServiceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void detectionLooksAtPickerPresetsOnly();
    void firstBinaryToken_data();
    void firstBinaryToken();
    void resolveToken_data();
    void resolveToken();
    void commandInstalled_data();
    void commandInstalled();
    void refreshInvalidatesThenDetects();

private:
    QTemporaryDir m_dir;
    // Folder first on the fake shell's PATH; my-agent lives here, and opencode is added later.
    QString m_bin;
};

void AgentAvailabilityServiceTest::initTestCase()
{
    // The login shell's PATH holds our tool folder, as the user's set-up would.
    m_bin = m_dir.filePath(QStringLiteral("bin"));
    writeScript(m_bin + QStringLiteral("/my-agent"), "#!/bin/sh\n");
    const QString shell =
        writeScript(m_dir.filePath(QStringLiteral("shell")),
                    "#!/bin/sh\nprintf '__CVPATH__%s__CVEND__' '" + m_bin.toUtf8() + ":/usr/bin:/bin'\n");
    qputenv("SHELL", QFile::encodeName(shell));
    // Clears paths cached under the previous SHELL so the fake shell is consulted.
    ClaudeCodeService::invalidatePathCaches();
}

void AgentAvailabilityServiceTest::detectionLooksAtPickerPresetsOnly()
{
    const QString a = m_dir.filePath(QStringLiteral("detect/a"));
    const QString b = m_dir.filePath(QStringLiteral("detect/b"));
    // gemini is executable but is not expected in the result, so names outside the picker presets
    // are ignored.
    writeScript(a + QStringLiteral("/gemini"), "#!/bin/sh\n");
    writeScript(b + QStringLiteral("/codex"), "#!/bin/sh\n");
    writeScript(a + QStringLiteral("/codex"), "#!/bin/sh\n");
    // claude is a plain file with no execute permission, so it does not count.
    QFile plain(a + QStringLiteral("/claude"));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    QDir().mkpath(b + QStringLiteral("/opencode")); // a folder is no executable
    // Empty entries and a missing folder must be skipped without failing. codex exists in both
    // folders but appears once in the set.
    const QString path =
        QStringLiteral("::") + a + u':' + m_dir.filePath(QStringLiteral("missing")) + u':' + b;
    QCOMPARE(AgentAvailabilityService::detectInstalledAgents(path), QSet<QString>{QStringLiteral("codex")});
}

void AgentAvailabilityServiceTest::firstBinaryToken_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("token"); // empty: none
    // An empty token column means firstBinaryToken is expected to return std::nullopt.
    QTest::newRow("plain") << "claude --dangerously-skip-permissions"
                           << "claude";
    // Leading NAME=value assignments are skipped before the binary.
    QTest::newRow("assignments") << "FOO=1 BAR=two my-agent --fast"
                                 << "my-agent";
    // Quotes group words containing spaces and are removed; leading spaces are skipped.
    QTest::newRow("quoted path with spaces") << "   \"/opt/My Tools/agent\" --x"
                                             << "/opt/My Tools/agent";
    QTest::newRow("single quotes") << "'/a b/c' d"
                                   << "/a b/c";
    // An unclosed quote takes the rest of the command as the token.
    QTest::newRow("unclosed quote") << "\"/opt/My Tools/agent --x"
                                    << "/opt/My Tools/agent --x";
    // A token starting with / or ~ is a path even when it contains =, not an assignment.
    QTest::newRow("absolute with =") << "/opt/a=b/agent"
                                     << "/opt/a=b/agent";
    QTest::newRow("tilde with =") << "~/x=y/agent"
                                  << "~/x=y/agent";
    // Only spaces split words, so a leading tab stays part of the token.
    QTest::newRow("tab is not a separator") << "\tagent x"
                                            << "\tagent";
    QTest::newRow("only assignment") << "FOO=1"
                                     << "";
    QTest::newRow("only spaces") << "    "
                                 << "";
    QTest::newRow("empty") << ""
                           << "";
}

void AgentAvailabilityServiceTest::firstBinaryToken()
{
    QFETCH(QString, command);
    QFETCH(QString, token);
    QCOMPARE(AgentAvailabilityService::firstBinaryToken(command),
             token.isEmpty() ? std::nullopt : std::optional<QString>(token));
}

void AgentAvailabilityServiceTest::resolveToken_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("accepted"); // the one path the test accepts
    QTest::addColumn<bool>("found");
    QTest::addColumn<bool>("tested");
    // Tokens starting with $ are accepted without calling the check, because the variable cannot
    // be expanded here.
    QTest::newRow("variable trusted") << "$HOME/bin/agent"
                                      << "" << true << false;
    // ~ is expanded to the home folder before the check.
    QTest::newRow("tilde expanded") << "~/bin/agent" << QDir::homePath() + "/bin/agent" << true << true;
    QTest::newRow("absolute") << "/opt/agent"
                              << "/opt/agent" << true << true;
    QTest::newRow("absolute missing") << "/opt/agent"
                                      << "" << false << true;
    // A bare name is tried in the folders of PATH; this row accepts only the /usr/bin candidate.
    QTest::newRow("bare name on PATH") << "tool"
                                       << "/usr/bin/tool" << true << true;
    QTest::newRow("bare name missing") << "tool"
                                       << "" << false << true;
}

void AgentAvailabilityServiceTest::resolveToken()
{
    QFETCH(QString, token);
    QFETCH(QString, accepted);
    QFETCH(bool, found);
    QFETCH(bool, tested);
    QStringList asked;
    // Records every candidate path the service asks about and accepts only the row's accepted
    // path. An empty accepted value rejects them all.
    const auto result = AgentAvailabilityService::resolveToken(token, [&](const QString &p) {
        asked << p;
        return p == accepted;
    });
    QCOMPARE(result.has_value(), found);
    // The tested column checks whether the existence check was called at all.
    QCOMPARE(!asked.isEmpty(), tested);
}

void AgentAvailabilityServiceTest::commandInstalled_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("installed");
    // Found only through the fake login shell's PATH, after the assignment is skipped.
    QTest::newRow("on the login shell's PATH") << "API=1 my-agent --go" << true;
    QTest::newRow("not anywhere") << "no-such-agent-xyz" << false;
    QTest::newRow("absolute") << "\"" + m_bin + "/my-agent\" x" << true;
    QTest::newRow("only assignment") << "A=1" << false;
    QTest::newRow("empty") << "" << false;
    // Reported as installed even though nothing exists there, because variable tokens are not
    // checked.
    QTest::newRow("variable") << "$AGENT_HOME/run" << true;
}

void AgentAvailabilityServiceTest::commandInstalled()
{
    QFETCH(QString, command);
    QFETCH(bool, installed);
    AgentAvailabilityService service;
    auto future = service.commandInstalled(command);
    // The result arrives asynchronously; QTRY keeps the event loop running for up to 10 s while it
    // waits.
    QTRY_VERIFY_WITH_TIMEOUT(future.isFinished(), 10000);
    QCOMPARE(future.result(), installed);
}

void AgentAvailabilityServiceTest::refreshInvalidatesThenDetects()
{
    QStringList calls;
    QSet<QString> answer{QStringLiteral("codex")};
    // Injects a detector that returns answer and an invalidator, both of which log their calls to
    // calls.
    AgentAvailabilityService service(
        [&] {
            calls << QStringLiteral("detect");
            return answer;
        },
        [&] { calls << QStringLiteral("invalidate"); });
    QSignalSpy changed(&service, &AgentAvailabilityService::installedChanged);
    auto first = service.refresh();
    QTRY_VERIFY(first.isFinished());
    QCOMPARE(service.installed(), answer);
    QCOMPARE(changed.size(), 1);
    auto second = service.refresh();
    QTRY_VERIFY(second.isFinished());
    // The second refresh finds the same set, so installedChanged is not emitted again.
    QCOMPARE(changed.size(), 1); // an equal set does not notify
    // Each refresh invalidates first and then detects.
    QCOMPARE(calls, (QStringList{"invalidate", "detect", "invalidate", "detect"}));

    // The default detection finds a tool that appears on the login shell's PATH.
    AgentAvailabilityService real;
    // Written after the service is constructed, so the tool is found by this refresh rather than
    // at construction.
    writeScript(m_bin + QStringLiteral("/opencode"), "#!/bin/sh\n");
    auto third = real.refresh();
    QTRY_VERIFY_WITH_TIMEOUT(third.isFinished(), 10000);
    QVERIFY(real.installed().contains(QStringLiteral("opencode")));
}

CORVANE_TEST_MAIN(AgentAvailabilityServiceTest)
#include "AgentAvailabilityServiceTest.moc"
