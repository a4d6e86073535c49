/*
 * Checks the app-wide model types. It covers the order, labels and icons of the sidebar and Git
 * sections, and the agent types, modes and models. It also checks raw-value lookups and their
 * round trips, and the JSON form of a recent repository. The rest covers the directory-offer,
 * activity-label, elapsed-time, pane-reveal and restart-prompt helpers. Most tests are
 * data-driven: a _data slot lists named rows, and the slot of the same name fetches each row in
 * turn.
 */
#include <QApplication>
#include <QJsonDocument>
#include <QTest>

#include "Models/AppModels.h"
#include "support/TestEnvironment.h"

using namespace corvane;

class AppModelsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void sidebarSections();
    void gitSections();
    void agentTypesAndModes();
    void fromRawValue_data();
    void fromRawValue();
    void everyRawValueRoundTrips();
    void recentRepoEncoding();
    void recentRepoDecodingRefusesBadRecords_data();
    void recentRepoDecodingRefusesBadRecords();
    void directoryOffer_data();
    void directoryOffer();
    void activityText_data();
    void activityText();
    void elapsed_data();
    void elapsed();
    void paneReveal_data();
    void paneReveal();
    void restartDecision();
};

void AppModelsTest::sidebarSections()
{
    const QList<SidebarSection> all = allSidebarSections();
    // Ten sections, chat first and customize last. Adding a section changes this count.
    QCOMPARE(all.size(), 10);
    QCOMPARE(all.first(), SidebarSection::chat);
    QCOMPARE(all.last(), SidebarSection::customize);
    QCOMPARE(label(SidebarSection::workHub), QStringLiteral("Tickets Hub"));
    QCOMPARE(icon(SidebarSection::workHub), QStringLiteral("work_hub_icon"));
    QCOMPARE(icon(SidebarSection::cockpit), QStringLiteral("square.grid.2x2"));
    QStringList systemIcons, nativeSurfaces;
    for (SidebarSection s : all) {
        if (isSystemIcon(s))
            systemIcons << rawValue(s);
        if (isNativeSurface(s))
            nativeSurfaces << rawValue(s);
    }
    // Both lists are collected in section order, so these comparisons check order as well as
    // membership.
    QCOMPARE(systemIcons, (QStringList{"Cockpit", "Quick Note", "Todos"}));
    QCOMPARE(nativeSurfaces, (QStringList{"Agents", "Files", "Terminal"}));
}

void AppModelsTest::gitSections()
{
    QStringList labels, icons;
    for (GitSection s : allGitSections()) {
        labels << label(s);
        icons << icon(s);
        // isSystemIcon is false for every Git section.
        QVERIFY(!isSystemIcon(s));
    }
    QCOMPARE(labels, (QStringList{"Changes", "Branches", "Pull Requests", "Stashes", "Tags", "History",
                                  "Worktrees"}));
    QCOMPARE(icons, (QStringList{"changes", "branch", "pr", "icon-stashes", "icon-tag", "icon-git_history",
                                 "worktrees"}));
}

void AppModelsTest::agentTypesAndModes()
{
    QCOMPARE(allAgentTypes(), (QList<AgentType>{AgentType::claude, AgentType::codex}));
    QCOMPARE(rawValue(AgentType::claude), QStringLiteral("Claude Code"));
    QCOMPARE(shortName(AgentType::claude), QStringLiteral("Claude"));
    QCOMPARE(shortName(AgentType::codex), QStringLiteral("Codex"));
    QCOMPARE(allClaudeCodeModes(), (QList<ClaudeCodeMode>{ClaudeCodeMode::plan, ClaudeCodeMode::build}));
    const QList<ClaudeModel> models = allClaudeModels();
    // Twelve models, with opus first and haiku35 last.
    QCOMPARE(models.size(), 12);
    QCOMPARE(models.first(), ClaudeModel::opus);
    QCOMPARE(models.last(), ClaudeModel::haiku35);
    QCOMPARE(cliName(ClaudeModel::haiku35), QStringLiteral("claude-haiku-4-5"));
    QCOMPARE(cliName(ClaudeModel::opus47_1m), QStringLiteral("claude-opus-4-7[1m]"));
}

void AppModelsTest::fromRawValue_data()
{
    QTest::addColumn<QString>("raw");
    QTest::addColumn<int>("sidebar");
    QTest::addColumn<int>("git");
    QTest::addColumn<int>("agent");
    QTest::addColumn<int>("model");
    QTest::addColumn<int>("mode");
    // -1 marks a lookup that must find nothing for the row's text. Every row goes through all five
    // lookups.
    const int none = -1;
    QTest::newRow("Quick Note") << "Quick Note" << int(SidebarSection::notes) << none << none << none << none;
    // Lookups are exact: other case, leading blanks or an abbreviation like "PRs" match nothing.
    QTest::newRow("lower case") << "quick note" << none << none << none << none << none;
    QTest::newRow("padded") << " Agents" << none << none << none << none << none;
    QTest::newRow("Pull Requests") << "Pull Requests" << none << int(GitSection::pullRequests) << none << none
                                   << none;
    QTest::newRow("PRs") << "PRs" << none << none << none << none << none;
    QTest::newRow("model") << "claude-opus-4-6" << none << none << none << int(ClaudeModel::opus4) << none;
    QTest::newRow("agent") << "Codex" << none << none << int(AgentType::codex) << none << none;
    // shortName values are not raw values, so agentTypeFromRawValue rejects "Claude".
    QTest::newRow("short name is no raw value") << "Claude" << none << none << none << none << none;
    QTest::newRow("mode") << "plan" << none << none << none << none << int(ClaudeCodeMode::plan);
    QTest::newRow("empty") << "" << none << none << none << none << none;
}

void AppModelsTest::fromRawValue()
{
    QFETCH(QString, raw);
    // Turns an optional enum into its int, or into -1 when empty, to match the row's columns.
    auto asInt = [](auto v) { return v ? int(*v) : -1; };
    QTEST(asInt(sidebarSectionFromRawValue(raw)), "sidebar");
    QTEST(asInt(gitSectionFromRawValue(raw)), "git");
    QTEST(asInt(agentTypeFromRawValue(raw)), "agent");
    QTEST(asInt(claudeModelFromRawValue(raw)), "model");
    QTEST(asInt(claudeCodeModeFromRawValue(raw)), "mode");
}

void AppModelsTest::everyRawValueRoundTrips()
{
    // Every case must come back from its own raw value. Two cases sharing one raw value would fail
    // here.
    for (SidebarSection s : allSidebarSections())
        QCOMPARE(sidebarSectionFromRawValue(rawValue(s)), s);
    for (GitSection s : allGitSections())
        QCOMPARE(gitSectionFromRawValue(rawValue(s)), s);
    for (AgentType t : allAgentTypes())
        QCOMPARE(agentTypeFromRawValue(rawValue(t)), t);
    for (ClaudeModel m : allClaudeModels())
        QCOMPARE(claudeModelFromRawValue(rawValue(m)), m);
    for (ClaudeCodeMode m : allClaudeCodeModes())
        QCOMPARE(claudeCodeModeFromRawValue(rawValue(m)), m);
}

void AppModelsTest::recentRepoEncoding()
{
    const RecentRepo bare{"/src/app", "app", std::nullopt};
    // Without a date the JSON has only the "name" and "path" keys. QJsonObject::keys() returns
    // them sorted.
    QCOMPARE(bare.toJson().keys(), (QStringList{"name", "path"}));
    QCOMPARE(RecentRepo::fromJson(bare.toJson()), bare);
    QCOMPARE(bare.id(), QStringLiteral("/src/app"));

    // Dates count seconds from 2001-01-01 UTC.
    const RecentRepo dated{"/src/app", "app", QDateTime(QDate(2001, 1, 1), QTime(0, 1, 40, 500), Qt::UTC)};
    QCOMPARE(dated.toJson().value("lastUsed").toDouble(), 100.5);
    QCOMPARE(RecentRepo::fromJson(dated.toJson()), dated);
    // -978307200 seconds before that epoch is Unix time 0, as the check below confirms.
    const auto decoded = RecentRepo::fromJson(
        QJsonDocument::fromJson(R"({"path":"/p","name":"p","lastUsed":-978307200})").object());
    QVERIFY(decoded);
    QCOMPARE(decoded->lastUsed->toSecsSinceEpoch(), 0);
    // Records that differ only in lastUsed compare unequal.
    QVERIFY(bare != dated);
}

void AppModelsTest::recentRepoDecodingRefusesBadRecords_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("valid");
    // A null lastUsed is accepted as no date. A missing path or name, a non-text path, or a date
    // written as text rejects the whole record.
    QTest::newRow("complete") << QByteArray(R"({"path":"/p","name":"p","lastUsed":5})") << true;
    QTest::newRow("null date") << QByteArray(R"({"path":"/p","name":"p","lastUsed":null})") << true;
    QTest::newRow("no path") << QByteArray(R"({"name":"p"})") << false;
    QTest::newRow("no name") << QByteArray(R"({"path":"/p"})") << false;
    QTest::newRow("path not text") << QByteArray(R"({"path":1,"name":"p"})") << false;
    QTest::newRow("date as text") << QByteArray(R"({"path":"/p","name":"p","lastUsed":"2024-01-01"})")
                                  << false;
}

void AppModelsTest::recentRepoDecodingRefusesBadRecords()
{
    QFETCH(QByteArray, json);
    QTEST(RecentRepo::fromJson(QJsonDocument::fromJson(json).object()).has_value(), "valid");
}

void AppModelsTest::directoryOffer_data()
{
    QTest::addColumn<bool>("isAgentSection");
    QTest::addColumn<bool>("paneStarted");
    QTest::addColumn<QString>("paneName");
    QTest::addColumn<QString>("agentDir");
    QTest::addColumn<QString>("terminalDir");
    QTest::addColumn<QString>("offeredName");
    // The pane name is trimmed, and a name of only blanks falls back to "This agent".
    QTest::newRow("offer") << true << true << "  Reviewer\n"
                           << "/a/b"
                           << "/a/c"
                           << "Reviewer";
    QTest::newRow("blank name") << true << true << " \t "
                                << "/a/b"
                                << "/a/c"
                                << "This agent";
    // Folders are compared after resolving "." and ".." and dropping a trailing slash, so
    // /a/b/../c equals /a/c and no offer is made.
    QTest::newRow("same folder after ..") << true << true << "x"
                                          << "/a/b/../c"
                                          << "/a/c"
                                          << "";
    QTest::newRow("same folder after .") << true << true << "x"
                                         << "/a/./c/"
                                         << "/a/c"
                                         << "";
    // An offer needs the agent section, a started pane and an agent folder. Any one missing yields
    // none.
    QTest::newRow("other section") << false << true << "x"
                                   << "/a/b"
                                   << "/a/c"
                                   << "";
    QTest::newRow("not started") << true << false << "x"
                                 << "/a/b"
                                 << "/a/c"
                                 << "";
    QTest::newRow("no agent folder") << true << true << "x"
                                     << ""
                                     << "/a/c"
                                     << "";
}

void AppModelsTest::directoryOffer()
{
    QFETCH(bool, isAgentSection);
    QFETCH(bool, paneStarted);
    QFETCH(QString, paneName);
    QFETCH(QString, agentDir);
    QFETCH(QString, terminalDir);
    QFETCH(QString, offeredName);
    const std::optional<QUrl> agent =
        agentDir.isEmpty() ? std::nullopt : std::optional<QUrl>(QUrl::fromLocalFile(agentDir));
    const auto offer = AgentDirectoryOffer::make(isAgentSection, paneStarted, paneName, agent,
                                                 QUrl::fromLocalFile(terminalDir));
    QCOMPARE(offer.has_value(), !offeredName.isEmpty());
    if (offer) {
        QCOMPARE(offer->paneName, offeredName);
        // The offer always points at the agent's folder, never at the terminal's.
        QCOMPARE(offer->url, *agent);
    }
}

void AppModelsTest::activityText_data()
{
    QTest::addColumn<QVariant>("tool");
    QTest::addColumn<QString>("label");
    // No tool name, or one made only of spaces or tabs, reads as "working". A line feed is not
    // treated as blank and is shown as it is.
    QTest::newRow("none") << QVariant() << "working";
    QTest::newRow("blank") << QVariant("   ") << "working";
    QTest::newRow("tab") << QVariant("\t") << "working";
    QTest::newRow("line break is not blank") << QVariant("\n") << "\n";
    QTest::newRow("Agent") << QVariant("Agent") << "subagent";
    // Only the exact text "Agent" becomes "subagent"; with padding the name is kept as given.
    QTest::newRow("padded Agent kept") << QVariant(" Agent") << " Agent";
    // An mcp__ name shows the part after its last "__". When that part is empty, the name is kept
    // whole.
    QTest::newRow("mcp tool") << QVariant("mcp__github__create_issue") << "create_issue";
    QTest::newRow("mcp only") << QVariant("mcp__") << "mcp__";
    QTest::newRow("mcp empty last part") << QVariant("mcp__github__") << "mcp__github__";
    QTest::newRow("plain tool") << QVariant("Bash") << "Bash";
}

void AppModelsTest::activityText()
{
    QFETCH(QVariant, tool);
    const std::optional<QString> name =
        tool.isValid() ? std::optional<QString>(tool.toString()) : std::nullopt;
    QTEST(AgentActivityLabel::text(name), "label");
}

void AppModelsTest::elapsed_data()
{
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("label");
    // Negative seconds clamp to "0s". From 60 seconds on, the label shows minutes and two-digit
    // seconds, and minutes never roll into hours: 3725 gives "62m 05s".
    QTest::newRow("negative") << qint64(-5) << "0s";
    QTest::newRow("zero") << qint64(0) << "0s";
    QTest::newRow("59") << qint64(59) << "59s";
    QTest::newRow("60") << qint64(60) << "1m 00s";
    QTest::newRow("125") << qint64(125) << "2m 05s";
    QTest::newRow("3725") << qint64(3725) << "62m 05s";
}

void AppModelsTest::elapsed()
{
    QFETCH(qint64, seconds);
    QTEST(AgentActivityLabel::elapsed(seconds), "label");
}

void AppModelsTest::paneReveal_data()
{
    QTest::addColumn<qint64>("index");
    QTest::addColumn<double>("currentOrigin");
    QTest::addColumn<double>("visible");
    QTest::addColumn<double>("pane");
    QTest::addColumn<double>("expected"); // -1: none
    // A pane already in view keeps the current origin (100 stays 100). Otherwise the origin moves
    // so the pane shows at the nearer edge, but for these inputs it never goes past 936.
    QTest::newRow("first pane, at start") << qint64(0) << 0.0 << 700.0 << 300.0 << 0.0;
    QTest::newRow("fourth pane, trailing edge") << qint64(3) << 0.0 << 700.0 << 300.0 << 548.0;
    QTest::newRow("first pane, scrolled away") << qint64(0) << 500.0 << 700.0 << 300.0 << 0.0;
    QTest::newRow("already visible") << qint64(1) << 100.0 << 700.0 << 300.0 << 100.0;
    QTest::newRow("leading edge") << qint64(2) << 700.0 << 700.0 << 300.0 << 616.0;
    QTest::newRow("clamped to content") << qint64(5) << 0.0 << 700.0 << 300.0 << 936.0;
    // A negative index, a zero visible width or a zero pane width yields no origin, which value_or
    // turns into -1.
    QTest::newRow("negative index") << qint64(-1) << 0.0 << 700.0 << 300.0 << -1.0;
    QTest::newRow("nothing visible") << qint64(0) << 0.0 << 0.0 << 300.0 << -1.0;
    QTest::newRow("no pane width") << qint64(0) << 0.0 << 700.0 << 0.0 << -1.0;
}

void AppModelsTest::paneReveal()
{
    QFETCH(qint64, index);
    QFETCH(double, currentOrigin);
    QFETCH(double, visible);
    QFETCH(double, pane);
    QFETCH(double, expected);
    const auto origin = PaneReveal::origin(index, pane, 8, 12, visible, 1636, currentOrigin);
    QCOMPARE(origin.value_or(-1), expected);
}

void AppModelsTest::restartDecision()
{
    // decide(true) restarts at once, and decide(false) asks first.
    QCOMPARE(RestartChatPrompt::decide(true), RestartChatPrompt::Decision::restartNow);
    QCOMPARE(RestartChatPrompt::decide(false), RestartChatPrompt::Decision::askFirst);
}

CORVANE_TEST_MAIN(AppModelsTest)
#include "AppModelsTest.moc"
