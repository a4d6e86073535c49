#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include "Platform/RuntimeDirectory.h"
#include "Platform/StateFile.h"
#include "Platform/UserDefaults.h"
#include "Services/AIGenerationService.h"
#include "Services/ClaudeCodeService.h"
#include "Services/CodexService.h"
#include "support/FakeHttpServer.h"
#include "support/StubTool.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using namespace corvane::test;

namespace {

// Polls every 5 ms with qWait rather than blocking, so queued events and network replies keep
// being delivered while the future runs. There is no timeout here; time limits come only from the
// calls under test.
AIGenerationResult await(QFuture<AIGenerationResult> future)
{
    // Spin the event loop: the HTTP server and the replies live on this thread.
    while (!future.isFinished())
        QTest::qWait(5);
    return future.result();
}

// Builds a KeyReader that hands back the same captured optional on every call. std::nullopt stands
// for no stored key, and an empty string for a stored but blank one.
AIGenerationService::KeyReader key(const std::optional<QString> &value)
{
    return [value] { return value; };
}

// Expected description whenever a tool's stderr shows it needs a login. The Claude and Codex rows
// both expect it.
const QString kSignIn =
    QStringLiteral("Claude Code isn't signed in. Run `claude` in a terminal once to log in, then try again.");
// Expected description when a tool produces only whitespace, bytes that are not UTF-8, or no
// answer file.
const QString kNothing =
    QStringLiteral("Claude returned nothing. Make sure Claude Code is installed and signed in.");

} // namespace

class AIGenerationServiceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();

    void providerFromSettings_data();
    void providerFromSettings();
    void labels();

    void claudeTool_data();
    void claudeTool();
    void claudeToolGetsPromptOnStdinAndIsDrained();
    void claudeToolTimesOut();
    void claudeToolMissing();

    void codexTool_data();
    void codexTool();
    void codexLargePromptGoesThroughStdin();
    void codexTimesOutAndCleansUp();

    void openAI_data();
    void openAI();
    void openAIRequestShape();
    void anthropic_data();
    void anthropic();
    void anthropicRequestShape();
    void missingKeySendsNothing_data();
    void missingKeySendsNothing();
    void transportFailure();
    void generateRoutesByProvider();

private:
    void writeClaude(const QByteArray &behaviour);
    void writeCodex(const QByteArray &behaviour);
    QStringList recordedArgs() const;
    QString runtimeFolder() const { return *RuntimeDirectory::path(); }

    // Owns the repo folder, the record folder and the fake shell scripts; all are deleted when the
    // test object is destroyed.
    QTemporaryDir m_dir;
    QString m_repo;
    // Folder the stub scripts write into: args, cwd, env, stdin and stdin-source. init empties it
    // before each test so files from an earlier test cannot satisfy a check.
    QString m_record;
    // Recreated in every init, so requests() only ever counts requests made by the current test.
    std::unique_ptr<FakeHttpServer> m_server;
    // Folder the stub scripts are written to, and the first entry of the fake shell's PATH.
    QString m_stubsBin;
    // Built from an empty list and kept alive for the whole run.
    std::unique_ptr<ToolFolders> m_toolFolders;
};

void AIGenerationServiceTest::initTestCase()
{
    m_repo = m_dir.filePath(QStringLiteral("repo"));
    QDir().mkpath(m_repo);
    m_record = m_dir.filePath(QStringLiteral("record"));
    // The stub tools come first on the login shell's PATH, and no fixed tool folder is searched.
    m_stubsBin = QDir::homePath() + QStringLiteral("/.local/bin");
    // The fake shell prints the stubs folder, then /usr/bin and /bin, between the __CVPATH__ and
    // __CVEND__ markers. The service reads the login PATH from that output.
    const QString shell =
        writeScript(m_dir.filePath(QStringLiteral("shell")),
                    "#!/bin/sh\nprintf '__CVPATH__" + m_stubsBin.toUtf8() + ":/usr/bin:/bin__CVEND__'\n");
    // Set before any service call, so PATH lookups go through the fake shell rather than the
    // user's real one.
    qputenv("SHELL", QFile::encodeName(shell));
    m_toolFolders = std::make_unique<ToolFolders>(QStringList{});
}

void AIGenerationServiceTest::init()
{
    QDir(m_record).removeRecursively();
    QDir().mkpath(m_record);
    // Both caches are cleared so a test that rewrites a stub or swaps SHELL is not served a path
    // found by an earlier test.
    ClaudeCodeService::invalidatePathCaches();
    CodexService::invalidateCache();
    // With no stored provider, provider() falls back to claudeCLI, which generateRoutesByProvider
    // relies on.
    UserDefaults::standard().remove(AIGenerationService::kProviderKey);
    m_server = std::make_unique<FakeHttpServer>();
    UserDefaults::standard().setValue(AIGenerationService::kOpenAIBaseURLKey, m_server->baseUrl().toString());
    // The Anthropic base URL gets a trailing slash. anthropicRequestShape still expects the path
    // /v1/messages, so the service must cope with that slash.
    UserDefaults::standard().setValue(AIGenerationService::kAnthropicBaseURLKey,
                                      QString(m_server->baseUrl().toString() + QStringLiteral("/")));
}

// Each argument goes on its own line in args, the working directory goes to cwd, and env gets the
// value of NO_COLOR and PATH joined by a bar. R holds the record folder for the behaviour text to
// use.
void AIGenerationServiceTest::writeClaude(const QByteArray &behaviour)
{
    // Records what it was given, then behaves as told.
    writeScript(QDir::homePath() + QStringLiteral("/.local/bin/claude"),
                "#!/bin/sh\nR='" + m_record.toUtf8() +
                    "'\nprintf '%s\\n' \"$@\" > \"$R/args\"\npwd > \"$R/cwd\"\n"
                    "printf '%s|%s' \"$NO_COLOR\" \"$PATH\" > \"$R/env\"\n" +
                    behaviour + "\n");
}

void AIGenerationServiceTest::writeCodex(const QByteArray &behaviour)
{
    // Also records what fd 0 points to through /proc. OUT is the eighth argument, which is the
    // output path after -o in the expected order: exec, -s, read-only, --skip-git-repo-check, -C,
    // repo, -o, path, prompt.
    writeScript(QDir::homePath() + QStringLiteral("/.local/bin/codex"),
                "#!/bin/sh\nR='" + m_record.toUtf8() +
                    "'\nprintf '%s\\n' \"$@\" > \"$R/args\"\nreadlink /proc/$$/fd/0 > \"$R/stdin-source\"\n"
                    "OUT=\"$8\"\n" +
                    behaviour + "\n");
}

// The stub ends every argument with a newline, so the final one is chopped before splitting. For
// example "-p\n--model\nhaiku\n" becomes the three entries -p, --model and haiku.
QStringList AIGenerationServiceTest::recordedArgs() const
{
    QString text = QString::fromUtf8(StateFile::read(m_record + QStringLiteral("/args")).data);
    text.chop(1);
    return text.split(u'\n');
}

void AIGenerationServiceTest::providerFromSettings_data()
{
    // Only exact, case-sensitive raw values select a provider. A missing value, an empty string,
    // "OpenAI" or a non-text value all fall back to claudeCLI.
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("provider");
    QTest::newRow("absent") << QVariant() << int(AIProvider::claudeCLI);
    QTest::newRow("empty") << QVariant(QString()) << int(AIProvider::claudeCLI);
    QTest::newRow("wrong case") << QVariant(QStringLiteral("OpenAI")) << int(AIProvider::claudeCLI);
    QTest::newRow("not text") << QVariant(3) << int(AIProvider::claudeCLI);
    QTest::newRow("codex") << QVariant(QStringLiteral("codexCLI")) << int(AIProvider::codexCLI);
    QTest::newRow("openAI") << QVariant(QStringLiteral("openAI")) << int(AIProvider::openAI);
    QTest::newRow("anthropic") << QVariant(QStringLiteral("anthropic")) << int(AIProvider::anthropic);
}

void AIGenerationServiceTest::providerFromSettings()
{
    QFETCH(QVariant, stored);
    QFETCH(int, provider);
    UserDefaults::standard().setValue(AIGenerationService::kProviderKey, stored);
    QCOMPARE(int(AIGenerationService::provider()), provider);
}

// Checks the order of allAIProviders together with each provider's label and raw value in a single
// comparison.
void AIGenerationServiceTest::labels()
{
    QStringList labels;
    for (AIProvider p : allAIProviders())
        labels << label(p) + u'=' + rawValue(p);
    QCOMPARE(labels,
             (QStringList{"Claude Code (subscription)=claudeCLI", "OpenAI Codex (subscription)=codexCLI",
                          "OpenAI API key=openAI", "Anthropic API key=anthropic"}));
}

void AIGenerationServiceTest::claudeTool_data()
{
    QTest::addColumn<QByteArray>("behaviour");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("error");
    // A successful Claude answer is returned exactly as printed, leading and trailing newlines
    // included; the Codex answer, by contrast, is trimmed.
    QTest::newRow("answer kept as printed")
        << QByteArray("cat > /dev/null; printf '\\nfix: typo\\n'") << "\nfix: typo\n"
        << "";
    QTest::newRow("blank answer") << QByteArray("printf '  \\n'") << "" << kNothing;
    // On a non-zero exit the stdout text is dropped, and the trimmed stderr (" boom " becomes
    // "boom") becomes the error.
    QTest::newRow("text but failing status")
        << QByteArray("echo 'fix: typo'; echo ' boom ' >&2; exit 1") << ""
        << "boom";
    // With a failing exit and empty stderr, the stdout text becomes the error instead.
    QTest::newRow("failing without stderr") << QByteArray("echo 'partial'; exit 2") << ""
                                            << "partial";
    QTest::newRow("sign-in hint") << QByteArray(
                                         "echo 'Invalid API key \xc2\xb7 Please run /login' >&2; exit 1")
                                  << "" << kSignIn;
    // \351 is a single byte that is not valid UTF-8, so the output cannot be decoded and counts as
    // nothing.
    QTest::newRow("output not utf-8") << QByteArray("printf 'caf\\351'") << "" << kNothing;
}

void AIGenerationServiceTest::claudeTool()
{
    QFETCH(QByteArray, behaviour);
    QFETCH(QString, output);
    QFETCH(QString, error);
    writeClaude(behaviour);
    const AIGenerationResult result = await(AIGenerationService::runCLI(QStringLiteral("Write it"), m_repo));
    if (error.isEmpty()) {
        QVERIFY(result.has_value());
        QCOMPARE(*result, output);
    } else {
        QVERIFY(!result.has_value());
        QCOMPARE(result.error().description(), error);
    }
    // The prompt is never passed as an argument; the only arguments are -p and the model choice.
    // The prompt arrives on stdin.
    QCOMPARE(recordedArgs(), (QStringList{"-p", "--model", "haiku"}));
    // The tool must run with the repository as its working directory.
    QCOMPARE(StateFile::read(m_record + QStringLiteral("/cwd")).data.trimmed(), QFile::encodeName(m_repo));
    // NO_COLOR, then the login shell's PATH (no fixed tool folder is added here).
    const QByteArray env = "1|" + m_stubsBin.toUtf8() + ":/usr/bin:/bin";
    // The first field shows NO_COLOR=1 was set. startsWith allows PATH to hold more entries after
    // the login shell's ones.
    QVERIFY(StateFile::read(m_record + QStringLiteral("/env")).data.startsWith(env));
}

void AIGenerationServiceTest::claudeToolGetsPromptOnStdinAndIsDrained()
{
    // Far beyond one argument, and the tool talks a lot before it reads a byte.
    QString prompt;
    // Roughly 400 KiB of text with two-byte characters, so the encoding and the full length
    // through the pipe are both checked.
    while (prompt.size() < 400 * 1024)
        prompt += QStringLiteral("diff --git a/\u00e9t\u00e9.txt b/\u00e9t\u00e9.txt\n");
    // The stub writes 300000 bytes to stdout before it reads stdin. runCLI must drain stdout while
    // it feeds stdin, or both pipes fill and the two processes block each other.
    writeClaude("head -c 300000 /dev/zero | tr '\\000' a; cat > \"$R/stdin\"");
    const AIGenerationResult result = await(AIGenerationService::runCLI(prompt, m_repo));
    QVERIFY(result.has_value());
    // Exactly 300000 characters back shows that none of the early output was lost.
    QCOMPARE(result->size(), 300000);
    QCOMPARE(StateFile::read(m_record + QStringLiteral("/stdin")).data, prompt.toUtf8());
}

void AIGenerationServiceTest::claudeToolTimesOut()
{
    // The shell waits on a background child, so only a timeout can end the run.
    writeClaude("sleep 30 & wait");
    const AIGenerationResult result = await(AIGenerationService::runCLI(QStringLiteral("x"), m_repo, 1500));
    QVERIFY(!result.has_value());
    // A 1500 ms limit is reported as "1 seconds", which shows the milliseconds are divided by 1000
    // in whole numbers.
    QCOMPARE(result.error().description(), QStringLiteral("Claude CLI didn't answer within 1 seconds."));
}

void AIGenerationServiceTest::claudeToolMissing()
{
    QFile::remove(QDir::homePath() + QStringLiteral("/.local/bin/claude"));
    // A PATH of the stubs' folder alone: nothing installed on this machine is found.
    const QByteArray shell = qgetenv("SHELL");
    // The guard puts the original SHELL back and clears the caches even if a check fails, so later
    // tests see the normal PATH again.
    const auto restoreShell = qScopeGuard([&shell] {
        qputenv("SHELL", shell);
        ClaudeCodeService::invalidatePathCaches();
    });
    qputenv("SHELL", QFile::encodeName(writeScript(m_dir.filePath(QStringLiteral("stubs-only-shell")),
                                                   "#!/bin/sh\nprintf '__CVPATH__" + m_stubsBin.toUtf8() +
                                                       "__CVEND__'\n")));
    // Without this call the PATH cached under the previous shell would still include /usr/bin and
    // /bin.
    ClaudeCodeService::invalidatePathCaches();
    const AIGenerationResult result = await(AIGenerationService::runCLI(QStringLiteral("x"), m_repo));
    QCOMPARE(
        result.error().description(),
        QStringLiteral("Claude CLI not found. Install Claude Code and sign in, or pick OpenAI / Anthropic in "
                       "Settings \u2192 AI."));
}

void AIGenerationServiceTest::codexTool_data()
{
    QTest::addColumn<QByteArray>("behaviour");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("error");
    // The Codex answer is read from the -o file and trimmed, and progress written to stderr is
    // ignored on success.
    QTest::newRow("answer trimmed") << QByteArray("printf '\\nfix: typo\\n' > \"$OUT\"; echo progress >&2")
                                    << "fix: typo"
                                    << "";
    QTest::newRow("no answer file") << QByteArray("exit 0") << "" << kNothing;
    // Even when the answer file was written, a failing exit reports stderr instead.
    QTest::newRow("failing status") << QByteArray("echo done > \"$OUT\"; echo 'stream error' >&2; exit 1")
                                    << ""
                                    << "stream error";
    QTest::newRow("not signed in") << QByteArray("echo 'Not authenticated. Run codex login' >&2; exit 1")
                                   << "" << kSignIn;
}

void AIGenerationServiceTest::codexTool()
{
    QFETCH(QByteArray, behaviour);
    QFETCH(QString, output);
    QFETCH(QString, error);
    writeCodex(behaviour);
    const AIGenerationResult result =
        await(AIGenerationService::runCodex(QStringLiteral("Write it"), m_repo));
    if (error.isEmpty())
        QCOMPARE(result.value_or(QString()), output);
    else
        QCOMPARE(result.error().description(), error);
    // Nine arguments: the fixed options, the repo after -C, the output file after -o, and the
    // prompt last.
    const QStringList args = recordedArgs();
    QCOMPARE(args.size(), 9);
    QCOMPARE(args.mid(0, 6), (QStringList{"exec", "-s", "read-only", "--skip-git-repo-check", "-C", m_repo}));
    QCOMPARE(args[6], QStringLiteral("-o"));
    QVERIFY(args[7].startsWith(runtimeFolder() + QStringLiteral("/cvl-codex-")));
    // The file name is cvl-codex- (10 characters), then an identifier, then a 4-character suffix.
    // The part in between must parse as a UUID.
    QVERIFY(QUuid::fromString(args[7].section(u'/', -1).mid(10).chopped(4)).isNull() == false);
    // Requires that identifier to be written in upper case.
    QCOMPARE(args[7].section(u'/', -1).mid(10).chopped(4),
             args[7].section(u'/', -1).mid(10).chopped(4).toUpper());
    QCOMPARE(args[8], QStringLiteral("Write it"));
    // When the prompt is passed as an argument, stdin comes from /dev/null, so the tool cannot
    // wait for input.
    QCOMPARE(StateFile::read(m_record + QStringLiteral("/stdin-source")).data.trimmed(),
             QByteArray("/dev/null"));
    // The output file is removed once the answer has been read.
    QVERIFY(!QFile::exists(args[7]));
}

void AIGenerationServiceTest::codexLargePromptGoesThroughStdin()
{
    // This test needs 200 KiB to exceed kMaxArgumentBytes, so the prompt is sent on stdin and "-"
    // is passed as the last argument.
    const QString prompt(200 * 1024, u'p');
    writeCodex("cat > \"$R/stdin\"; echo ok > \"$OUT\"");
    const AIGenerationResult result = await(AIGenerationService::runCodex(prompt, m_repo));
    QCOMPARE(result.value_or(QString()), QStringLiteral("ok"));
    QCOMPARE(recordedArgs().last(), QStringLiteral("-"));
    QCOMPARE(StateFile::read(m_record + QStringLiteral("/stdin")).data, prompt.toUtf8());

    // Just under the limit it stays an argument.
    const QString fits(AIGenerationService::kMaxArgumentBytes, u'q');
    writeCodex("echo ok > \"$OUT\"");
    QCOMPARE(await(AIGenerationService::runCodex(fits, m_repo)).value_or(QString()), QStringLiteral("ok"));
    QCOMPARE(recordedArgs().last(), fits);
}

void AIGenerationServiceTest::codexTimesOutAndCleansUp()
{
    // exec replaces the shell with sleep, so the timed-out process is the sleep itself, and a
    // partial answer file already exists.
    writeCodex("echo partial > \"$OUT\"; exec sleep 30");
    const AIGenerationResult result = await(AIGenerationService::runCodex(QStringLiteral("x"), m_repo, 1500));
    QCOMPARE(result.error().description(), QStringLiteral("Codex didn't answer within 1 seconds."));
    // The partial output file must be deleted on timeout as well, leaving no cvl-codex- file in
    // the runtime folder.
    QCOMPARE(QDir(runtimeFolder()).entryList({QStringLiteral("cvl-codex-*")}, QDir::Files).size(), 0);
}

void AIGenerationServiceTest::openAI_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("error");
    // The OpenAI content comes back untrimmed, spaces and newline included.
    QTest::newRow("answer as received")
        << 200
        << QByteArray("{\"choices\":[{\"message\":{\"role\":\"assistant\",\"content\":\"  Title\\n\"}}]}")
        << "  Title\n"
        << "";
    // On an error status, a text error.message from the body is shown after the "OpenAI error: "
    // prefix.
    QTest::newRow("401 with message")
        << 401 << QByteArray("{\"error\":{\"message\":\"Incorrect API key provided\"}}") << ""
        << "OpenAI error: Incorrect API key provided";
    QTest::newRow("500 not json") << 500 << QByteArray("<html>oops</html>") << ""
                                  << "OpenAI error: HTTP 500";
    // Only 200 counts as success; 201 is reported with its status code.
    QTest::newRow("201 is a failure") << 201 << QByteArray("{}") << ""
                                      << "OpenAI error: HTTP 201";
    // If error.message is not text, the error falls back to the HTTP status.
    QTest::newRow("error message not text") << 429 << QByteArray("{\"error\":{\"message\":7}}") << ""
                                            << "OpenAI error: HTTP 429";
    QTest::newRow("empty choices") << 200 << QByteArray("{\"choices\":[]}") << ""
                                   << "OpenAI returned nothing.";
    QTest::newRow("blank content") << 200
                                   << QByteArray("{\"choices\":[{\"message\":{\"content\":\" \\n\"}}]}") << ""
                                   << "OpenAI returned nothing.";
    // A 200 reply that is not JSON, has no choices, or has only blank content is reported as
    // nothing returned.
    QTest::newRow("not json") << 200 << QByteArray("ok") << ""
                              << "OpenAI returned nothing.";
}

void AIGenerationServiceTest::openAI()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, output);
    QFETCH(QString, error);
    m_server->on("POST", QStringLiteral("/v1/chat/completions"), FakeHttpServer::reply(status, body));
    const AIGenerationResult result =
        await(AIGenerationService::runOpenAI(QStringLiteral("prompt"), key(QStringLiteral("sk-test"))));
    if (error.isEmpty())
        QCOMPARE(result.value_or(QString()), output);
    else
        QCOMPARE(result.error().description(), error);
    // Exactly one request per call, so failed calls are never retried.
    QCOMPARE(m_server->requests().size(), 1);
}

void AIGenerationServiceTest::openAIRequestShape()
{
    m_server->on("POST", QStringLiteral("/v1/chat/completions"),
                 FakeHttpServer::reply(200, "{\"choices\":[{\"message\":{\"content\":\"ok\"}}]}"));
    const QString prompt = QStringLiteral("Summarise \"this\" \u2014 please");
    // The key's leading spaces and inner space are kept, which shows the key is not trimmed before
    // use.
    QVERIFY(await(AIGenerationService::runOpenAI(prompt, key(QStringLiteral("  sk blank")))).has_value());
    const auto r = m_server->requests().value(0);
    QCOMPARE(r.method, QByteArray("POST"));
    QCOMPARE(r.headers.value("authorization"), QByteArray("Bearer   sk blank"));
    QCOMPARE(r.headers.value("content-type"), QByteArray("application/json"));
    const QJsonObject body = QJsonDocument::fromJson(r.body).object();
    // Exactly four fields, so no extra request options slip in unnoticed.
    QCOMPARE(body.size(), 4);
    QCOMPARE(body.value("model").toString(), QStringLiteral("gpt-4o-mini"));
    QCOMPARE(body.value("messages").toArray(),
             QJsonArray({QJsonObject{{"role", "user"}, {"content", prompt}}}));
    // max_tokens must be sent as a JSON integer, not as 500.0.
    QCOMPARE(body.value("max_tokens").toVariant().typeId(), QMetaType::LongLong);
    QCOMPARE(body.value("max_tokens").toInt(), 500);
    QCOMPARE(body.value("temperature").toDouble(), 0.3);
}

void AIGenerationServiceTest::anthropic_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("error");
    // Anthropic text is also returned untrimmed.
    QTest::newRow("answer") << 200
                            << QByteArray("{\"content\":[{\"type\":\"text\",\"text\":\"feat: x\\n\"}]}")
                            << "feat: x\n"
                            << "";
    QTest::newRow("overloaded") << 529
                                << QByteArray("{\"type\":\"error\",\"error\":{\"type\":\"overloaded_error\","
                                              "\"message\":\"Overloaded\"}}")
                                << ""
                                << "Anthropic error: Overloaded";
    // An empty error body falls back to "HTTP" and the status code.
    QTest::newRow("bare status") << 403 << QByteArray("") << ""
                                 << "Anthropic error: HTTP 403";
    QTest::newRow("empty content") << 200 << QByteArray("{\"content\":[]}") << ""
                                   << "Anthropic returned nothing.";
    QTest::newRow("blank text") << 200 << QByteArray("{\"content\":[{\"text\":\"  \"}]}") << ""
                                << "Anthropic returned nothing.";
}

void AIGenerationServiceTest::anthropic()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, output);
    QFETCH(QString, error);
    m_server->on("POST", QStringLiteral("/v1/messages"), FakeHttpServer::reply(status, body));
    const AIGenerationResult result =
        await(AIGenerationService::runAnthropic(QStringLiteral("prompt"), key(QStringLiteral("sk-ant"))));
    if (error.isEmpty())
        QCOMPARE(result.value_or(QString()), output);
    else
        QCOMPARE(result.error().description(), error);
}

void AIGenerationServiceTest::anthropicRequestShape()
{
    m_server->on("POST", QStringLiteral("/v1/messages"),
                 FakeHttpServer::reply(200, "{\"content\":[{\"text\":\"t\"}]}"));
    QVERIFY(await(AIGenerationService::runAnthropic(QStringLiteral("p"), key(QStringLiteral("sk-ant"))))
                .has_value());
    const auto r = m_server->requests().value(0);
    QCOMPARE(r.path, QStringLiteral("/v1/messages"));
    QCOMPARE(r.headers.value("x-api-key"), QByteArray("sk-ant"));
    // The API version header is a fixed value that the service must send.
    QCOMPARE(r.headers.value("anthropic-version"), QByteArray("2023-06-01"));
    // Anthropic authenticates with x-api-key only; there is no bearer header.
    QVERIFY(!r.headers.contains("authorization"));
    const QJsonObject body = QJsonDocument::fromJson(r.body).object();
    // Whole-object equality, so any extra field (a temperature, for example) would fail, unlike
    // the OpenAI request.
    QCOMPARE(body, (QJsonObject{{"model", "claude-haiku-4-5-20251001"},
                                {"max_tokens", 500},
                                {"messages", QJsonArray{QJsonObject{{"role", "user"}, {"content", "p"}}}}}));
}

void AIGenerationServiceTest::missingKeySendsNothing_data()
{
    QTest::addColumn<bool>("openAI");
    QTest::addColumn<QVariant>("keyValue"); // invalid: none
    QTest::newRow("openAI none") << true << QVariant();
    QTest::newRow("openAI empty") << true << QVariant(QString(""));
    QTest::newRow("anthropic none") << false << QVariant();
    QTest::newRow("anthropic empty") << false << QVariant(QString(""));
}

void AIGenerationServiceTest::missingKeySendsNothing()
{
    QFETCH(bool, openAI);
    QFETCH(QVariant, keyValue);
    // An invalid QVariant means no key at all; an empty string means a stored blank key. Both must
    // be rejected.
    const auto reader = key(keyValue.isValid() ? std::optional<QString>(keyValue.toString()) : std::nullopt);
    const AIGenerationResult result =
        await(openAI ? AIGenerationService::runOpenAI(QStringLiteral("p"), reader)
                     : AIGenerationService::runAnthropic(QStringLiteral("p"), reader));
    QCOMPARE(result.error().description(),
             openAI ? QStringLiteral("No OpenAI API key set. Add one in Settings \u2192 AI.")
                    : QStringLiteral("No Anthropic API key set. Add one in Settings \u2192 AI."));
    // A missing key is detected before any request goes out.
    QVERIFY(m_server->requests().isEmpty());
}

void AIGenerationServiceTest::transportFailure()
{
    // Binds a free local port and then closes it, so connecting to that port is refused rather
    // than left waiting.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    // Overrides the base URL only for this test; the next init restores the fake server's URL.
    UserDefaults::standard().setValue(AIGenerationService::kOpenAIBaseURLKey,
                                      QStringLiteral("http://127.0.0.1:%1").arg(port));
    const AIGenerationResult result =
        await(AIGenerationService::runOpenAI(QStringLiteral("p"), key(QStringLiteral("k"))));
    QVERIFY(!result.has_value());
    // The transport error text follows the prefix; QVERIFY2 prints the full description if the
    // check fails.
    QVERIFY2(result.error().description().startsWith(QStringLiteral("OpenAI request failed: ")),
             qPrintable(result.error().description()));
}

void AIGenerationServiceTest::generateRoutesByProvider()
{
    writeClaude("echo from-claude");
    writeCodex("echo from-codex > \"$OUT\"");
    // With no stored provider, generate uses the Claude stub, whose answer keeps its trailing
    // newline.
    QCOMPARE(await(AIGenerationService::generate(QStringLiteral("p"), m_repo)).value_or(QString()),
             QStringLiteral("from-claude\n"));
    UserDefaults::standard().setValue(AIGenerationService::kProviderKey, QStringLiteral("codexCLI"));
    // The Codex answer comes from the output file, trimmed.
    QCOMPARE(await(AIGenerationService::generate(QStringLiteral("p"), m_repo)).value_or(QString()),
             QStringLiteral("from-codex"));
    // The API providers read the real keychain, which holds no key in this test's keyring.
    UserDefaults::standard().setValue(AIGenerationService::kProviderKey, QStringLiteral("anthropic"));
    // An empty repository path is passed here.
    QCOMPARE(await(AIGenerationService::generate(QStringLiteral("p"), QString())).error().description(),
             QStringLiteral("No Anthropic API key set. Add one in Settings \u2192 AI."));
    QVERIFY(m_server->requests().isEmpty());
}

CORVANE_TEST_MAIN(AIGenerationServiceTest)
#include "AIGenerationServiceTest.moc"
