#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include "Platform/UserDefaults.h"
#include "Services/AnalyticsService.h"
#include "ViewModels/AppState.h"
#include "support/TestEnvironment.h"

using namespace corvane;

namespace {
// Shorthand for the shared UserDefaults that AppState reads and writes; the tests also set and
// remove keys there directly.
UserDefaults &defaults()
{
    return UserDefaults::standard();
}
} // namespace

// What the selection of section and Git sub-view does, the requests between views and the
// agent choices.
class AppStateNavigationTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void sectionChangeReportsOnce();
    void gitSubViewOverSection();
    void analyticsKey_data();
    void analyticsKey();
    void openingAFileOrATodoSelectsItsSection();
    void requestsAnnounceOnlyChanges();
    void usageAgentIsStoredEvenUnchanged();
    void agentChoicesRestore_data();
    void agentChoicesRestore();

private:
    // One string per analytics event: the event name, a space, then the parameter values joined
    // with commas. QHash gives its values in no set order, so only events with a single parameter
    // compare reliably.
    QStringList m_sent;
};

void AppStateNavigationTest::init()
{
    // Cleared for each test because the fixture object outlives every test function.
    m_sent.clear();
    AnalyticsService::configure([this](const QString &signal, const QHash<QString, QString> &parameters) {
        m_sent.append(signal + QLatin1Char(' ') + QStringList(parameters.values()).join(QLatin1Char(',')));
    });
}

void AppStateNavigationTest::cleanup()
{
    // Replaces the sink with an empty one, so the lambda that captures this is no longer the
    // configured one once the test ends.
    AnalyticsService::configure({});
    defaults().remove(AppState::claudeModelKey);
    defaults().remove(AppState::selectedUsageAgentKey);
}

// Setting the section that is already selected must emit nothing and send nothing. A real change
// emits selectedSectionChanged once and sends one section_viewed event carrying the section's
// analytics key, for example files gives "Files" and chat gives "Agents".
// paneVisibilityMayHaveChanged fires only on the return to chat.
void AppStateNavigationTest::sectionChangeReportsOnce()
{
    AppState state;
    QCOMPARE(state.selectedSection(), SidebarSection::chat);
    QSignalSpy changed(&state, &AppState::selectedSectionChanged);
    QSignalSpy settle(&state, &AppState::paneVisibilityMayHaveChanged);

    state.setSelectedSection(SidebarSection::chat); // already selected: nothing at all
    QCOMPARE(changed.count(), 0);
    QVERIFY(m_sent.isEmpty());

    state.setSelectedSection(SidebarSection::files);
    state.setSelectedSection(SidebarSection::files);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(m_sent, QStringList{QStringLiteral("section_viewed Files")});
    QCOMPARE(settle.count(), 0); // leaving chat hides the panes

    state.setSelectedSection(SidebarSection::chat);
    QCOMPARE(settle.count(), 1);
    QCOMPARE(m_sent.last(), QStringLiteral("section_viewed Agents"));
}

// A Git sub-view is set independently of the sidebar section: each distinct value emits
// selectedGitSectionChanged, the section stays chat, and nothing goes to analytics.
void AppStateNavigationTest::gitSubViewOverSection()
{
    AppState state;
    QSignalSpy changed(&state, &AppState::selectedGitSectionChanged);
    QSignalSpy settle(&state, &AppState::paneVisibilityMayHaveChanged);

    state.setSelectedGitSection(GitSection::changes);
    state.setSelectedGitSection(GitSection::branches);
    state.setSelectedGitSection(GitSection::branches);
    // changes and then branches count as two changes; the repeated branches is not counted.
    QCOMPARE(changed.count(), 2);
    QCOMPARE(state.selectedSection(), SidebarSection::chat);
    QVERIFY(m_sent.isEmpty()); // sub-views send no "section_viewed"
    QCOMPARE(settle.count(), 0);

    // Clearing the sub-view uncovers the chat panes although the section did not change.
    state.setSelectedGitSection(std::nullopt);
    QCOMPARE(settle.count(), 1);
    // Clearing an already cleared sub-view changes nothing, so the counts stay at 3 and 1.
    state.setSelectedGitSection(std::nullopt);
    QCOMPARE(changed.count(), 3);
    QCOMPARE(settle.count(), 1);
}

// Each row pairs a section and an optional Git sub-view with the expected analyticsSectionKey.
// Without a sub-view the key is the section's own; with one it is a Git key naming the sub-view
// whatever the section is, which the pull-requests row shows by using files.
void AppStateNavigationTest::analyticsKey_data()
{
    QTest::addColumn<SidebarSection>("section");
    QTest::addColumn<std::optional<GitSection>>("git");
    QTest::addColumn<QString>("key");
    QTest::newRow("chat") << SidebarSection::chat << std::optional<GitSection>() << "Agents";
    QTest::newRow("notes") << SidebarSection::notes << std::optional<GitSection>() << "Quick Note";
    QTest::newRow("pull requests") << SidebarSection::files
                                   << std::optional<GitSection>(GitSection::pullRequests)
                                   << QStringLiteral("Git \u00B7 Pull Requests");
    QTest::newRow("branches") << SidebarSection::chat << std::optional<GitSection>(GitSection::branches)
                              << QStringLiteral("Git \u00B7 Branches");
}

void AppStateNavigationTest::analyticsKey()
{
    QFETCH(SidebarSection, section);
    QFETCH(std::optional<GitSection>, git);
    QFETCH(QString, key);
    AppState state;
    state.setSelectedSection(section);
    state.setSelectedGitSection(git);
    QCOMPARE(state.analyticsSectionKey(), key);
}

void AppStateNavigationTest::openingAFileOrATodoSelectsItsSection()
{
    AppState state;
    state.setSelectedGitSection(GitSection::history);
    state.openMarkdownFile(QStringLiteral("/srv/repo/README.md"));
    QCOMPARE(state.selectedGitSection(), std::nullopt);
    QCOMPARE(state.selectedSection(), SidebarSection::files);
    QCOMPARE(state.selectedFileURL(), QStringLiteral("/srv/repo/README.md"));

    const QUuid todo = QUuid::createUuid();
    state.setSelectedGitSection(GitSection::tags);
    state.openTodoFromReminder(todo);
    QCOMPARE(state.selectedSection(), SidebarSection::todos);
    QCOMPARE(state.selectedGitSection(), std::nullopt);
    QCOMPARE(state.pendingOpenTodoId(), std::optional<QUuid>(todo));
}

// Each setter emits only when the value differs: 12, 12, nullopt gives two emissions; the same
// worktree path twice gives one; an empty draft set over the initial empty draft gives none.
void AppStateNavigationTest::requestsAnnounceOnlyChanges()
{
    AppState state;
    QSignalSpy pr(&state, &AppState::pendingOpenPRNumberChanged);
    QSignalSpy worktree(&state, &AppState::pendingWorktreeFocusPathChanged);
    QSignalSpy draft(&state, &AppState::chatInputDraftChanged);
    state.setPendingOpenPRNumber(12);
    state.setPendingOpenPRNumber(12);
    state.setPendingOpenPRNumber(std::nullopt);
    state.setPendingWorktreeFocusPath(QStringLiteral("/wt"));
    state.setPendingWorktreeFocusPath(QStringLiteral("/wt"));
    state.setChatInputDraft(QString());
    QCOMPARE(pr.count(), 2);
    QCOMPARE(worktree.count(), 1);
    QCOMPARE(draft.count(), 0);
}

// The usage agent is written to UserDefaults on every set, even when unchanged; only the signal
// depends on a change. The first call sets the default agent, so it emits nothing yet still stores
// that agent's text.
void AppStateNavigationTest::usageAgentIsStoredEvenUnchanged()
{
    AppState state;
    QSignalSpy changed(&state, &AppState::selectedUsageAgentChanged);
    state.setSelectedUsageAgent(AgentType::claude);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(defaults().string(AppState::selectedUsageAgentKey), std::optional<QString>(u"Claude Code"_qs));
    state.setSelectedUsageAgent(AgentType::codex);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(defaults().string(AppState::selectedUsageAgentKey), std::optional<QString>(u"Codex"_qs));
}

// Rows put raw QVariants under both keys before loadSavedState: nothing stored, exact stored
// texts, texts that differ only in letter case, and values that are not strings. Only an exact
// match is restored; every other row expects the defaults that the first row shows.
void AppStateNavigationTest::agentChoicesRestore_data()
{
    QTest::addColumn<QVariant>("model");
    QTest::addColumn<QVariant>("usage");
    QTest::addColumn<ClaudeModel>("expectedModel");
    QTest::addColumn<AgentType>("expectedUsage");
    QTest::newRow("nothing stored") << QVariant() << QVariant() << ClaudeModel::sonnet << AgentType::claude;
    QTest::newRow("known values") << QVariant(u"haiku"_qs) << QVariant(u"Codex"_qs) << ClaudeModel::haiku
                                  << AgentType::codex;
    QTest::newRow("unknown values") << QVariant(u"Haiku"_qs) << QVariant(u"codex"_qs) << ClaudeModel::sonnet
                                    << AgentType::claude;
    QTest::newRow("not texts") << QVariant(3) << QVariant(true) << ClaudeModel::sonnet << AgentType::claude;
}

void AppStateNavigationTest::agentChoicesRestore()
{
    QFETCH(QVariant, model);
    QFETCH(QVariant, usage);
    QFETCH(ClaudeModel, expectedModel);
    QFETCH(AgentType, expectedUsage);
    defaults().setValue(AppState::claudeModelKey, model);
    defaults().setValue(AppState::selectedUsageAgentKey, usage);
    AppState state;
    state.loadSavedState();
    QCOMPARE(state.claudeModel(), expectedModel);
    // claudeMode is not read from these keys, and every row expects build.
    QCOMPARE(state.claudeMode(), ClaudeCodeMode::build);
    QCOMPARE(state.selectedUsageAgent(), expectedUsage);
    // The restore writes nothing back.
    QCOMPARE(defaults().object(AppState::selectedUsageAgentKey), usage);
}

CORVANE_TEST_MAIN(AppStateNavigationTest)
#include "AppStateNavigationTest.moc"
