#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include "Services/AnalyticsService.h"
#include "Services/GitHubService.h"
#include "Services/KeychainService.h"
#include "ViewModels/AppState.h"
#include "ViewModels/GitViewModelTestSupport.h"
#include "support/FakeHttpServer.h"
#include "support/StubTool.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using namespace corvane::test;
using Style = ToastManager::Style;

// Commits, commit-and-push and the generated commit subject.
class GitViewModelCommitTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void commitFailureKeepsTheDraft();
    void commitAndPushWithoutRemoteIsACommit();
    void commitAndPushPushes();
    void commitAndPushNamesThePullRequest();
    void commitAndPushWhosePushFails();
    void generatedSubjectFromTheStagedChanges();
    void generatedSubjectWithoutStatistics();
    void generationFailureKeepsTheSubject();
    void promptHasTheFixedRules();
    void promptCutsTheChanges();
    void cleanGeneratedMessage_data();
    void cleanGeneratedMessage();
    void runGitSyncReadsTrimmedOutput();

private:
    // A stand-in for the default agent's tool that records its prompt and prints the answer.
    void writeAgentTool(const QByteArray &behaviour);
    // Returns the argument lines and stdin the tool wrote on its last run, or an empty string if
    // it has not run.
    QString recordedPrompt() const;
    // Writes a fresh UUID into the file so its content always differs from the committed version,
    // which means git add stages a real change.
    void stageChange(const TempGitRepo &repo, const QString &file = QStringLiteral("a"));
    // Fake GitHub API that initTestCase creates once; tests register canned replies on it per
    // route.
    FakeHttpServer *m_server = nullptr;
    // Analytics signal names in the order they were sent; init clears it so each test sees only
    // its own signals.
    QStringList m_signals;
    // Holds the fake login shell and the file where the agent tool records its prompt.
    QTemporaryDir m_toolDir;
};

void GitViewModelCommitTest::initTestCase()
{
    // The agent tool is looked up on the login shell's PATH; this shell answers at once.
    const QString shell = writeScript(m_toolDir.filePath(QStringLiteral("shell")),
                                      "#!/bin/sh\nprintf '__CVPATH__/usr/bin:/bin__CVEND__'\n");
    // The fake shell prints a PATH of /usr/bin:/bin wrapped in marker text and exits, so the PATH
    // lookup returns at once.
    qputenv("SHELL", QFile::encodeName(shell));
    m_server = new FakeHttpServer;
    GitHubService::setApiBaseUrl(m_server->baseUrl());
    // Every analytics event is reduced to its name and appended, so tests can assert on both order
    // and absence.
    AnalyticsService::configure(
        [this](const QString &signal, const QHash<QString, QString> &) { m_signals.append(signal); });
}

void GitViewModelCommitTest::init()
{
    // Toasts from the previous test would otherwise satisfy findToast or break the empty-queue
    // checks.
    clearToasts();
    m_signals.clear();
}

void GitViewModelCommitTest::cleanup()
{
    // Lets the model's pending asynchronous git work finish before the repository is destroyed.
    // The token is then deleted so a signed-in state from one test does not carry into the next.
    settle();
    (void)KeychainService::shared().deleteGitHubToken();
}

void GitViewModelCommitTest::stageChange(const TempGitRepo &repo, const QString &file)
{
    repo.writeFile(file, QUuid::createUuid().toByteArray());
    repo.git({QStringLiteral("add"), file});
}

void GitViewModelCommitTest::commitFailureKeepsTheDraft()
{
    TempGitRepo repo;
    repo.commitFiles({{QStringLiteral("a"), "1"}}, QStringLiteral("one"));
    // The hook writes to stderr and exits 1, so git refuses the commit and that stderr text
    // becomes the toast subtitle.
    repo.writeFile(QStringLiteral(".git/hooks/pre-commit"), "#!/bin/sh\necho 'hook says no' >&2\nexit 1\n");
    QFile::setPermissions(repo.path() + QStringLiteral("/.git/hooks/pre-commit"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    stageChange(repo);
    GitViewModel model(repo.path());
    settle();
    model.setCommitMessage(QStringLiteral("blocked"));
    model.setCommitDescription(QStringLiteral("body"));
    // A file made now would show up in a refresh.
    repo.writeFile(QStringLiteral("since.txt"), "new");
    QSignalSpy unstaged(&model, &GitViewModel::unstagedFilesChanged);
    model.commit();
    CORVANE_EXPECT_TOAST(QStringLiteral("Commit failed"), Style::error,
                         std::optional<QString>(QStringLiteral("hook says no")));
    settle();
    QCOMPARE(model.commitMessage(), QStringLiteral("blocked"));
    QCOMPARE(model.commitDescription(), QStringLiteral("body"));
    // A failed commit must not trigger a refresh, must not send an analytics signal, and must
    // leave the message and description in place.
    QCOMPARE(unstaged.count(), 0);
    QVERIFY(m_signals.isEmpty());
    QVERIFY(!model.isCommitting());
}

void GitViewModelCommitTest::commitAndPushWithoutRemoteIsACommit()
{
    TempGitRepo repo;
    repo.commitFiles({{QStringLiteral("a"), "1"}}, QStringLiteral("one"));
    stageChange(repo);
    GitViewModel model(repo.path());
    settle();
    // With no remote, commitAndPush goes down the plain commit path; the test checks that neither
    // busy flag's change signal fires.
    QSignalSpy committing(&model, &GitViewModel::isCommittingChanged);
    QSignalSpy pushing(&model, &GitViewModel::isPushingChanged);
    model.setCommitMessage(QStringLiteral("local only"));
    model.commitAndPush();
    CORVANE_EXPECT_TOAST(QStringLiteral("Committed: local only"), Style::success, std::nullopt);
    // The plain commit path sends the git_commit signal, while the push path in
    // commitAndPushPushes sends none.
    QCOMPARE(m_signals, QStringList{QStringLiteral("git_commit")});
    QCOMPARE(committing.count() + pushing.count(), 0);
}

void GitViewModelCommitTest::commitAndPushPushes()
{
    RepoWithRemote repos;
    stageChange(repos.work);
    GitViewModel model(repos.work.path());
    settle();
    model.setCommitMessage(QStringLiteral("ship it"));
    model.setCommitDescription(QStringLiteral("details"));
    QList<std::pair<bool, bool>> flags;
    // Records both flags on every change, so the test can check the phases in order: committing
    // turns on and off, then pushing turns on and off, and the two never overlap.
    const auto record = [&] { flags.append({model.isCommitting(), model.isPushing()}); };
    connect(&model, &GitViewModel::isCommittingChanged, this, record);
    connect(&model, &GitViewModel::isPushingChanged, this, record);
    const QDateTime before = QDateTime::currentDateTimeUtc();
    model.commitAndPush();
    CORVANE_EXPECT_TOAST(QStringLiteral("Committed & pushed"), Style::success, std::nullopt);
    QCOMPARE(flags,
             (QList<std::pair<bool, bool>>{{true, false}, {false, false}, {false, true}, {false, false}}));
    QCOMPARE(model.commitMessage(), QString());
    QCOMPARE(model.commitDescription(), QString());
    // Allows a second of slack against the stored push time.
    QVERIFY(AppState::lastSelfPush >= before.addSecs(-1));
    QVERIFY(m_signals.isEmpty());
    // The pushed commit joins the subject and the description with one blank line.
    QCOMPARE(repos.remote
                 .git({QStringLiteral("log"), QStringLiteral("-1"), QStringLiteral("--format=%B"),
                       QStringLiteral("main")})
                 .trimmed(),
             QByteArray("ship it\n\ndetails"));
    settle();
    // After the refresh, the local branch is level with the remote.
    QCOMPARE(model.aheadCount(), 0);
}

void GitViewModelCommitTest::commitAndPushNamesThePullRequest()
{
    // Signed out, no pull request is asked for.
    QVERIFY(KeychainService::shared().saveGitHubToken(QStringLiteral("gho_prs")).has_value());
    // The fetch URL is set to a GitHub SSH address so the owner and repository can be read from
    // it. The push URL stays on the local bare remote so the push can actually succeed.
    RepoWithRemote repos;
    repos.work.git({QStringLiteral("remote"), QStringLiteral("set-url"), QStringLiteral("origin"),
                    QStringLiteral("git@github.com:acme/widgets.git")});
    repos.work.git({QStringLiteral("remote"), QStringLiteral("set-url"), QStringLiteral("--push"),
                    QStringLiteral("origin"), repos.remote.path()});
    const QJsonArray prs{QJsonObject{{"number", 42},
                                     {"title", "Ship"},
                                     {"user", QJsonObject{{"login", "octo"}}},
                                     {"created_at", "2024-05-01T10:00:00Z"},
                                     {"state", "open"},
                                     {"html_url", "https://github.com/acme/widgets/pull/42"},
                                     {"head", QJsonObject{{"ref", "main"}}},
                                     {"base", QJsonObject{{"ref", "develop"}}}}};
    // The canned pull request has main as its head ref, which matches the branch being pushed, so
    // its number appears in the success toast.
    m_server->on("GET", QStringLiteral("/repos/acme/widgets/pulls"),
                 FakeHttpServer::reply(200, QJsonDocument(prs).toJson()));
    stageChange(repos.work);
    GitViewModel model(repos.work.path());
    settle();
    QSignalSpy loaded(&model, &GitViewModel::branchPRsChanged);
    // Loading the branches fetches the pull requests from the fake server; the commit only names
    // the PR after branchPRsChanged has fired.
    model.loadBranches();
    QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), 30000);
    model.setCommitMessage(QStringLiteral("for the PR"));
    model.commitAndPush();
    CORVANE_EXPECT_TOAST(QStringLiteral("Committed & pushed to PR #42"), Style::success, std::nullopt);
}

void GitViewModelCommitTest::commitAndPushWhosePushFails()
{
    RepoWithRemote repos;
    // The remote gets a commit the work clone lacks, so the push is rejected as non-fast-forward
    // while the local commit still succeeds.
    repos.pushTheirs();
    stageChange(repos.work);
    GitViewModel model(repos.work.path());
    settle();
    model.setCommitMessage(QStringLiteral("stays local"));
    const QDateTime stamp = AppState::lastSelfPush;
    model.commitAndPush();
    QTRY_VERIFY_WITH_TIMEOUT(findToast(QStringLiteral("Committed but push failed")).has_value(), 30000);
    QCOMPARE(findToast(QStringLiteral("Committed but push failed"))->style, Style::error);
    QVERIFY(findToast(QStringLiteral("Committed but push failed"))
                ->subtitle->contains(QStringLiteral("rejected")));
    QVERIFY(!model.isPushing());
    // The commit itself went through, so the draft is cleared, but lastSelfPush is left unchanged
    // and the branch stays one commit ahead.
    QCOMPARE(model.commitMessage(), QString());
    QCOMPARE(AppState::lastSelfPush, stamp);
    QCOMPARE(repos.work.git({QStringLiteral("log"), QStringLiteral("-1"), QStringLiteral("--format=%s")})
                 .trimmed(),
             QByteArray("stays local"));
    settle();
    QCOMPARE(model.aheadCount(), 1);
}

void GitViewModelCommitTest::writeAgentTool(const QByteArray &behaviour)
{
    // The script writes each argument on its own line into the record file, appends its stdin,
    // then runs the given behaviour as its last lines.
    const QByteArray record = m_toolDir.filePath(QStringLiteral("prompt")).toUtf8();
    writeScript(QDir::homePath() + QStringLiteral("/.local/bin/claude"),
                "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record + "'\ncat >> '" + record + "'\n" + behaviour +
                    "\n");
}

QString GitViewModelCommitTest::recordedPrompt() const
{
    QFile file(m_toolDir.filePath(QStringLiteral("prompt")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void GitViewModelCommitTest::generatedSubjectFromTheStagedChanges()
{
    // The answer is wrapped in quotes and blank lines to check that the model's cleaning step runs
    // on real tool output.
    writeAgentTool("printf '\\n\\n\"feat: add the b file\"\\n\\n'");
    TempGitRepo repo;
    repo.commitFiles({{QStringLiteral("a"), "1"}}, QStringLiteral("one"));
    stageChange(repo, QStringLiteral("b.txt"));
    GitViewModel model(repo.path());
    settle();
    model.setCommitDescription(QStringLiteral("kept"));
    QSignalSpy generating(&model, &GitViewModel::isGeneratingMessageChanged);
    model.generateAICommitMessage();
    QVERIFY(model.isGeneratingMessage());
    QTRY_VERIFY_WITH_TIMEOUT(!model.isGeneratingMessage(), 60000);
    // Exactly two signals are expected: one when generation starts and one when it ends.
    QCOMPARE(generating.count(), 2);
    QCOMPARE(model.commitMessage(), QStringLiteral("feat: add the b file"));
    QCOMPARE(model.commitDescription(), QStringLiteral("kept"));
    const QString prompt = recordedPrompt();
    // The prompt is built from the trimmed staged diff stat, which begins "b.txt | 1 +". A
    // contains check is used because the stat's summary line follows that text.
    QVERIFY2(prompt.contains(GitViewModel::commitMessagePrompt(QStringLiteral("b.txt | 1 +"))),
             qPrintable(prompt));
    QVERIFY(ToastManager::shared().activeToasts().isEmpty());
}

void GitViewModelCommitTest::generatedSubjectWithoutStatistics()
{
    writeAgentTool("printf 'chore: nothing'");
    TempGitRepo repo;
    repo.commitFiles({{QStringLiteral("a"), "1"}}, QStringLiteral("one"));
    GitViewModel model(repo.path());
    settle();
    model.generateAICommitMessage();
    QTRY_VERIFY_WITH_TIMEOUT(!model.isGeneratingMessage(), 60000);
    QCOMPARE(model.commitMessage(), QStringLiteral("chore: nothing"));
    // With nothing staged, the prompt falls back to a "Changed files: " line after the fixed
    // rules.
    QVERIFY(recordedPrompt().contains(QStringLiteral("Changes:\nChanged files: ")));
}

void GitViewModelCommitTest::generationFailureKeepsTheSubject()
{
    writeAgentTool("echo 'not signed in' >&2\nexit 1");
    TempGitRepo repo;
    repo.commitFiles({{QStringLiteral("a"), "1"}}, QStringLiteral("one"));
    GitViewModel model(repo.path());
    settle();
    model.setCommitMessage(QStringLiteral("mine"));
    model.generateAICommitMessage();
    QTRY_VERIFY_WITH_TIMEOUT(findToast(QStringLiteral("Couldn't generate commit message")).has_value(),
                             60000);
    const auto toast = *findToast(QStringLiteral("Couldn't generate commit message"));
    QCOMPARE(toast.style, Style::error);
    // The tool's stderr text is carried into the error toast's subtitle, and the user's own
    // subject is left untouched.
    QVERIFY(toast.subtitle.has_value() && !toast.subtitle->isEmpty());
    QVERIFY(!model.isGeneratingMessage());
    QCOMPARE(model.commitMessage(), QStringLiteral("mine"));
}

void GitViewModelCommitTest::promptHasTheFixedRules()
{
    const QString prompt = GitViewModel::commitMessagePrompt(QString());
    // With empty changes, the prompt is only the fixed rules text of 225 characters, which ends
    // with the "Changes:" header.
    QCOMPARE(prompt.size(), 225);
    QVERIFY(prompt.startsWith(QStringLiteral("Generate a git commit message for these changes. Rules:\n")));
    QVERIFY(prompt.endsWith(QStringLiteral("nothing else\n\nChanges:\n")));
    QCOMPARE(GitViewModel::commitMessagePrompt(QStringLiteral("Changed files: a, b")),
             prompt + QStringLiteral("Changed files: a, b"));
}

void GitViewModelCommitTest::promptCutsTheChanges()
{
    // That gives 3001 characters of changes. The prompt grows by 3000 and ends in "xy", so the
    // changes are cut to their first 3000 characters and the final "z" is dropped.
    const QString changes = QString(2999, QLatin1Char('x')) + QStringLiteral("yz");
    const QString prompt = GitViewModel::commitMessagePrompt(changes);
    QCOMPARE(prompt.size(), 225 + 3000);
    QVERIFY(prompt.endsWith(QStringLiteral("xy")));
}

void GitViewModelCommitTest::cleanGeneratedMessage_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("expected");
    // Blank lines and surrounding quotes are stripped, quotes inside the text are removed as well,
    // and output is cut to 72 characters. The last row shows that a second line survives when the
    // whole text fits within 72.
    QTest::newRow("quoted line with blank lines") << "\n\n\"feat: add login\"\n\n"
                                                  << "feat: add login";
    QTest::newRow("inner quotes go too") << "fix: handle \"empty\" input"
                                         << "fix: handle empty input";
    QTest::newRow("cut at 72") << QString(100, QLatin1Char('a')) << QString(72, QLatin1Char('a'));
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("second line kept within 72") << "fix: a\nmore"
                                                << "fix: a\nmore";
}

void GitViewModelCommitTest::cleanGeneratedMessage()
{
    QFETCH(QString, output);
    QFETCH(QString, expected);
    QCOMPARE(GitViewModel::cleanGeneratedMessage(output), expected);
}

void GitViewModelCommitTest::runGitSyncReadsTrimmedOutput()
{
    TempGitRepo repo;
    repo.commitFiles({{QStringLiteral("a"), "1"}}, QStringLiteral("one"));
    stageChange(repo, QStringLiteral("b.txt"));
    const QString stat = GitViewModel::runGitSync(
        repo.path(), {QStringLiteral("diff"), QStringLiteral("--cached"), QStringLiteral("--stat")});
    // git prints the stat with leading spaces and a trailing newline; trimming leaves "b.txt"
    // first and "(+)" last.
    QVERIFY(stat.startsWith(QStringLiteral("b.txt")));
    QVERIFY(stat.endsWith(QStringLiteral("(+)")));
    // Failures give the empty text.
    QCOMPARE(GitViewModel::runGitSync(repo.path(), {QStringLiteral("no-such-command")}), QString());
    // A missing working directory also yields empty text rather than an error.
    QCOMPARE(GitViewModel::runGitSync(QStringLiteral("/nonexistent/folder"), {QStringLiteral("status")}),
             QString());
}

CORVANE_TEST_MAIN(GitViewModelCommitTest)
#include "GitViewModelCommitTest.moc"
