/*
 * Exercises the MCP connections screen against real JSON files and a stub claude script placed in
 * ~/.local/bin. initTestCase installs the stub once. init clears ~/.claude, the global server file
 * and the stub's log and control files, rewrites the marketplace catalogue, and sets a fresh
 * canonical repository folder as the current repo. showView shows a view and waits for its first
 * reloaded signal; it returns null on timeout, so each test checks the result. Background work
 * runs on ToolkitWork's pool, and settle drains that pool where no signal marks the end of the
 * work.
 */
#include <QRegularExpression>
#include <QEnterEvent>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "Services/MCPService.h"
#include "ViewModels/AppState.h"
#include "Views/MCP/MCPConnectionsView.h"
#include "Views/MCP/MCPServerSheet.h"
#include "Views/MCP/MarketplaceTab.h"
#include "Views/Toolkit/ToolkitWork.h"
#include "support/AccessibleNames.h"
#include "support/FileFixtures.h"
#include "support/Settle.h"
#include "support/StubTool.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using namespace corvane::test;

namespace {

// Records its arguments; "fail" in $HOME/stub-mode makes it fail, "slow-<name>" makes the
// command on that plug-in wait for $HOME/release; an install writes the registry.
const QByteArray kStub = R"(#!/bin/sh
printf '%s\n' "$@" >> "$HOME/claude-args"
mode=$(/bin/cat "$HOME/stub-mode" 2>/dev/null)
[ "$mode" = fail ] && { printf 'no such plugin\n' >&2; exit 1; }
case "$mode" in slow-*) [ "slow-${3%@*}" = "$mode" ] && while [ ! -e "$HOME/release" ]; do /bin/sleep 0.05; done ;; esac
reg="$HOME/.claude/plugins/installed_plugins.json"
[ "$2" = install ] && printf '{"plugins": {"%s": [{}]}}' "$3" > "$reg"
[ "$2" = remove ] && printf '{"plugins": {}}' > "$reg"
exit 0
)";

// Three plug-ins picked for the filter tests. Alpha's description holds "Code" in mixed case.
// Beta's category is capitalised, while alpha and gamma share a lower-case one. Only gamma's
// description contains a space.
const QByteArray kCatalogue = R"({"plugins": [
  {"name": "alpha", "description": "Reviews_Code", "category": "development"},
  {"name": "beta", "description": "deploys", "category": "Deployment"},
  {"name": "gamma", "description": "has space", "category": "development"}]})";

void settle()
{
    // Waits for every queued job on the toolkit pool; it is used where no signal announces that
    // the work is done, such as a cancelled delete.
    QVERIFY(drainPool(ToolkitWork::pool()));
}

QJsonObject parsed(const QString &path)
{
    // Malformed bytes parse to a null document, whose object() is empty, so a comparison then
    // fails instead of matching.
    return QJsonDocument::fromJson(readBytes(path)).object();
}

void hover(QWidget *row)
{
    // Delivers an enter event straight to the row without moving any cursor; all three positions
    // are the same point near its top-left corner.
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QCoreApplication::sendEvent(row, &enter);
}

} // namespace

class MCPConnectionsViewTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void emptyStateAndGroups();
    void addEditDeleteAgainstTheFiles();
    void refusalShowsAlertAndKeepsSheet();
    void reloadsOnRepositoryChange();
    void marketplaceFilters();
    void installAndRemoveThroughTheTool();
    void failureAlertAndTwoInstallsAtOnce();

private:
    std::unique_ptr<MCPConnectionsView> showView();
    // Lives for the whole run and holds the shell script and the empty tools folder.
    QTemporaryDir m_dir;
    // Created in initTestCase with ~/.local/bin as its only folder, and destroyed in
    // cleanupTestCase.
    std::unique_ptr<ToolFolders> m_folders;
    // Recreated in init, so each test starts from an empty repository folder.
    std::unique_ptr<QTemporaryDir> m_repoDir;
    QString m_repo;
    // The HOME the tests run under; the stub appends its argument log here and reads its mode and
    // release files from here.
    QString m_home;
    std::unique_ptr<AppState> m_state;
};

void MCPConnectionsViewTest::initTestCase()
{
    const QString emptyTools = m_dir.filePath("tools");
    QDir().mkpath(emptyTools);
    // Points SHELL at a script whose only output is the empty tools folder framed by two marker
    // strings; the stub claude goes instead into ~/.local/bin, the one folder handed to
    // ToolFolders.
    qputenv("SHELL", QFile::encodeName(writeScript(m_dir.filePath("shell"), "#!/bin/sh\nprintf '__CVPATH__" +
                                                                                emptyTools.toUtf8() +
                                                                                "__CVEND__'\n")));
    m_home = QDir::homePath();
    m_folders = std::make_unique<ToolFolders>(QStringList{m_home + "/.local/bin"});
    writeScript(m_home + "/.local/bin/claude", kStub);
}

void MCPConnectionsViewTest::cleanupTestCase()
{
    m_folders.reset();
}

void MCPConnectionsViewTest::init()
{
    // Every symbol these screens draw is in the icon table.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("^no icon mapped")));
    // Removes what earlier tests left behind: the claude settings tree, the global server file,
    // the stub's argument log, and its mode and release files.
    QDir(m_home + "/.claude").removeRecursively();
    for (const char *file : {"/.claude.json", "/claude-args", "/stub-mode", "/release"})
        QFile::remove(m_home + file);
    // Rewritten before each view is built, so the marketplace tab loads exactly these three
    // plug-ins.
    writeFile(MCPService::marketplacePath(), kCatalogue);
    m_repoDir = std::make_unique<QTemporaryDir>();
    // Canonical form, so the path the tests build from m_repo matches the one checked in the alert
    // text of refusalShowsAlertAndKeepsSheet.
    m_repo = QFileInfo(m_repoDir->path()).canonicalFilePath();
    m_state = std::make_unique<AppState>();
    m_state->setCurrentRepoPath(m_repo);
}

std::unique_ptr<MCPConnectionsView> MCPConnectionsViewTest::showView()
{
    auto view = std::make_unique<MCPConnectionsView>(*m_state);
    view->resize(900, 700);
    // The spy is attached before show(), so the reloaded signal of the first load cannot be
    // missed.
    QSignalSpy reloaded(view.get(), &MCPConnectionsView::reloaded);
    view->show();
    // A 60-second wait; on timeout the caller's QVERIFY(view) fails rather than testing a
    // half-loaded view.
    if (!reloaded.wait(60000))
        return nullptr;
    return view;
}

void MCPConnectionsViewTest::emptyStateAndGroups()
{
    // With no plugins folder and no server files nothing is installed, so the empty state shows
    // and the tab reads "Installed  0".
    QDir(m_home + "/.claude/plugins").removeRecursively();
    auto view = showView();
    QVERIFY(view);
    QVERIFY(view->findChild<QWidget *>("mcpEmptyState")->isVisible());
    QVERIFY(!view->findChild<QWidget *>("mcpInfoSection")->isVisible());
    QCOMPARE(view->findChild<QPushButton *>("mcpInstalledTab")->text(), QString("Installed  0"));
    QVERIFY(view->findChild<QPushButton *>("mcpAddServerButton")->isVisible());
    // Every control must carry an accessible name; any control without one is listed in the
    // failure message.
    const QStringList unnamed = unnamedControls(view.get());
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(", ")));

    writeFile(m_home + "/.claude/settings.json", R"({"enabledPlugins": {"p@m": true}})");
    // Four servers in all: web and both from the global file, bare from the project file, and p@m
    // from the enabled plug-ins in settings.json, hence "Installed  4".
    writeFile(
        m_home + "/.claude.json",
        R"({"mcpServers": {"web": {"url": "https://w"}, "both": {"url": "https://b", "command": "npx", "args": ["-y", "x"]}}})");
    writeFile(m_repo + "/.mcp.json", R"({"mcpServers": {"bare": {"command": "node"}}})");
    QSignalSpy reloaded(view.get(), &MCPConnectionsView::reloaded);
    view->reload();
    QVERIFY(reloaded.wait(60000));
    QTRY_VERIFY(view->findChild<QWidget *>("mcpInfoSection")->isVisible()); // new rows show from the event loop
    QCOMPARE(view->findChild<QPushButton *>("mcpInstalledTab")->text(), QString("Installed  4"));
    QStringList groups;
    for (QWidget *w : view->findChildren<QWidget *>()) {
        if (w->objectName().startsWith("mcpGroup-"))
            groups << w->accessibleName();
    }
    // Groups appear in the order Project, Global, Plugin, with one divider between each
    // neighbouring pair, hence two.
    QCOMPARE(groups, (QStringList{"Project", "Global", "Plugin"}));
    QCOMPARE(view->findChildren<QFrame *>("mcpGroupDivider").size(), 2);
    // Detail lines: a command alone, a command with a URL shown as a command, a plug-in.
    const auto detail = [&](const QString &id) {
        return view->findChild<QWidget *>("mcpServerRow-" + id)
            ->findChild<QLabel *>("mcpServerDetail")
            ->text();
    };
    QCOMPARE(detail("Project-bare"), QString("node"));
    QCOMPARE(detail("Global-both"), QString("npx -y x"));
    QCOMPARE(detail("Global-web"), QString("https://w"));
    QCOMPARE(detail("Plugin-p@m"), QString("Managed by Claude Code"));
    // Because both is shown by its command, its row also gets the terminal tile.
    QVERIFY(view->findChild<QWidget *>("mcpServerRow-Global-both")
                ->findChild<QLabel *>("mcpServerTile-terminal"));
    // Edit and delete show on hover, never for a plug-in.
    QWidget *row = view->findChild<QWidget *>("mcpServerRow-Global-web");
    // Hidden before the hover; the checks after it poll, because the buttons appear from the event
    // loop.
    QVERIFY(!row->findChild<QToolButton *>("mcpServerEdit")->isVisible());
    hover(row);
    QTRY_VERIFY(row->findChild<QToolButton *>("mcpServerEdit")->isVisible());
    QTRY_VERIFY(row->findChild<QToolButton *>("mcpServerDelete")->isVisible());
    // On the plug-in row the edit button is not just hidden; it does not exist.
    QVERIFY(
        !view->findChild<QWidget *>("mcpServerRow-Plugin-p@m")->findChild<QToolButton *>("mcpServerEdit"));
    // The marketplace tab has no add button.
    view->findChild<QPushButton *>("mcpMarketplaceTab")->click();
    QVERIFY(!view->findChild<QPushButton *>("mcpAddServerButton")->isVisible());
    QVERIFY(view->marketplace()->isVisible());
}

void MCPConnectionsViewTest::addEditDeleteAgainstTheFiles()
{
    // The unrelated "other" key must survive every write the view makes to this file.
    writeFile(m_repo + "/.mcp.json", R"({"other": [1, 2], "mcpServers": {}})");
    auto view = showView();
    QVERIFY(view);
    view->findChild<QPushButton *>("mcpAddServerButton")->click();
    MCPServerSheet *sheet = view->sheet();
    QVERIFY(sheet);
    // The sheet blocks only its own window, not the whole application.
    QCOMPARE(sheet->windowModality(), Qt::WindowModal);
    sheet->findChild<QLineEdit *>("mcpServerNameField")->setText("files");
    sheet->findChild<QLineEdit *>("mcpServerCommandField")->setText("npx");
    QSignalSpy reloaded(view.get(), &MCPConnectionsView::reloaded);
    QSignalSpy changed(view.get(), &MCPConnectionsView::changed);
    sheet->findChild<QPushButton *>("mcpServerSaveButton")->click();
    QVERIFY(reloaded.wait(60000));
    // One save emits exactly one changed signal, and the sheet then closes.
    QCOMPARE(changed.size(), 1);
    QTRY_VERIFY(!view->sheet());
    QCOMPARE(parsed(m_repo + "/.mcp.json"),
             QJsonDocument::fromJson(R"({"other": [1, 2], "mcpServers": {"files": {"command": "npx"}}})")
                 .object());

    // Edit: a click on the row opens the sheet; rename.
    QWidget *row = view->findChild<QWidget *>("mcpServerRow-Project-files");
    // A click inside the row, at (5, 5), opens the sheet for editing that server.
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(view->sheet());
    view->sheet()->findChild<QLineEdit *>("mcpServerNameField")->setText("renamed");
    view->sheet()->findChild<QPushButton *>("mcpServerSaveButton")->click();
    QVERIFY(reloaded.wait(60000));
    // Renaming replaces the old key instead of adding a second one, so only "renamed" remains.
    QCOMPARE(parsed(m_repo + "/.mcp.json").value("mcpServers").toObject().keys(), QStringList{"renamed"});

    // Delete asks first; "Cancel" writes nothing.
    const MCPServer target = view->servers().first();
    view->confirmDelete(target);
    QVERIFY(view->alert());
    QCOMPARE(view->alert()->text(), QString("Remove \"renamed\" from .mcp.json?"));
    const QByteArray before = readBytes(m_repo + "/.mcp.json");
    view->alert()->findChild<QPushButton *>("cancelMcpDeleteButton")->click();
    // Cancel emits no signal, so the pool is drained before the bytes are compared, to be sure
    // nothing is written late.
    settle();
    QCOMPARE(readBytes(m_repo + "/.mcp.json"), before);
    view->confirmDelete(target);
    view->alert()->findChild<QPushButton *>("confirmMcpDeleteButton")->click();
    QVERIFY(reloaded.wait(60000));
    // Only the server entry goes; the "other" key and the empty mcpServers object remain.
    QCOMPARE(parsed(m_repo + "/.mcp.json"),
             QJsonDocument::fromJson(R"({"other": [1, 2], "mcpServers": {}})").object());
    QVERIFY(view->findChild<QWidget *>("mcpEmptyState")->isVisible());
}

void MCPConnectionsViewTest::refusalShowsAlertAndKeepsSheet()
{
    // Invalid JSON with a stray comma, so the view must refuse to write to it.
    const QByteArray broken = "{\"mcpServers\": {,}";
    writeFile(m_repo + "/.mcp.json", broken);
    auto view = showView();
    QVERIFY(view);
    view->openAddSheet();
    view->sheet()->findChild<QLineEdit *>("mcpServerNameField")->setText("x");
    view->sheet()->findChild<QLineEdit *>("mcpServerCommandField")->setText("npx");
    view->sheet()->findChild<QPushButton *>("mcpServerSaveButton")->click();
    // The alert comes after background work, so it is polled with a long timeout.
    QTRY_VERIFY_WITH_TIMEOUT(view->alert() && view->alert()->objectName() == "mcpAlert", 60000);
    QVERIFY(view->alert()->informativeText().contains(m_repo + "/.mcp.json"));
    QVERIFY(view->alert()->informativeText().contains("offset"));
    // On refusal the sheet stays open with what was typed, and the broken file is left unchanged
    // byte for byte.
    QVERIFY(view->sheet());
    QCOMPARE(view->sheet()->findChild<QLineEdit *>("mcpServerNameField")->text(), QString("x"));
    QCOMPARE(readBytes(m_repo + "/.mcp.json"), broken);
}

void MCPConnectionsViewTest::reloadsOnRepositoryChange()
{
    writeFile(m_repo + "/.mcp.json", R"({"mcpServers": {"here": {"command": "x"}}})");
    auto view = showView();
    QVERIFY(view);
    QCOMPARE(view->servers().size(), 1);
    QSignalSpy reloaded(view.get(), &MCPConnectionsView::reloaded);
    // Clearing the current repository must trigger a reload by itself; the project server then
    // drops out.
    m_state->setCurrentRepoPath({});
    QVERIFY(reloaded.wait(60000));
    QVERIFY(view->servers().isEmpty());
}

void MCPConnectionsViewTest::marketplaceFilters()
{
    auto view = showView();
    QVERIFY(view);
    MarketplaceTab *tab = view->marketplace();
    QCOMPARE(tab->filteredNames(), (QStringList{"alpha", "beta", "gamma"}));
    QStringList chips;
    for (QPushButton *chip : tab->findChildren<QPushButton *>()) {
        if (chip->objectName().startsWith("marketplaceChip-"))
            chips << chip->text();
    }
    QCOMPARE(chips, (QStringList{"All", "Deployment", "Development"})); // raw order: capitals first
    // Chip labels capitalise the first letter, while allCategories keeps the raw spellings; each
    // category appears once.
    QCOMPARE(tab->allCategories(), (QStringList{"Deployment", "development"}));
    tab->findChild<QLineEdit *>("marketplaceSearchField")->setText("CODE");
    // Search ignores case: "CODE" matches alpha's "Reviews_Code".
    QCOMPARE(tab->filteredNames(), QStringList{"alpha"});
    tab->findChild<QLineEdit *>("marketplaceSearchField")->setText(" ");
    // A lone space is not trimmed away; it matches only gamma, whose description "has space".
    QCOMPARE(tab->filteredNames(), QStringList{"gamma"});
    tab->findChild<QLineEdit *>("marketplaceSearchField")->setText("");
    // The chip for the lower-case category keeps alpha and gamma.
    tab->findChild<QPushButton *>("marketplaceChip-development")->click();
    QCOMPARE(tab->filteredNames(), (QStringList{"alpha", "gamma"}));
    tab->findChild<QLineEdit *>("marketplaceSearchField")->setText("al");
    // Search and the category chip combine: "al" within development leaves only alpha.
    QCOMPARE(tab->filteredNames(), QStringList{"alpha"});
    // One match shows as "1 plugins"; the label has no singular form.
    QCOMPARE(tab->findChild<QLabel *>("marketplaceCount")->text(), QString("1 plugins"));
    tab->findChild<QLineEdit *>("marketplaceSearchField")->setText("zzz");
    // isVisibleTo is used because the marketplace tab is not the selected one here, so the tab
    // itself is not on screen.
    QVERIFY(tab->findChild<QWidget *>("marketplaceEmpty")->isVisibleTo(tab));
}

void MCPConnectionsViewTest::installAndRemoveThroughTheTool()
{
    auto view = showView();
    QVERIFY(view);
    view->setSelectedTab(MCPConnectionsView::Tab::marketplace);
    MarketplaceTab *tab = view->marketplace();
    QListView *list = tab->list();
    // A click on the row's button.
    const QRect first = list->visualRect(tab->model()->index(0));
    QSignalSpy reloaded(view.get(), &MCPConnectionsView::reloaded);
    QSignalSpy finished(tab, &MarketplaceTab::commandFinished);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, MarketplaceDelegate::actionRect(first).center());
    // Busy immediately after the click, before the command has finished.
    QVERIFY(tab->isBusy("alpha"));
    // The command finishing and the reload that follows are separate signals, awaited in that
    // order.
    QVERIFY(finished.wait(60000));
    QVERIFY(reloaded.wait(60000));
    // The stub logs one argument per line, so the tool ran as: plugin install
    // alpha@claude-plugins-official.
    QCOMPARE(readBytes(m_home + "/claude-args"),
             QByteArray("plugin\ninstall\nalpha@claude-plugins-official\n"));
    // The stub's install wrote the registry file, so after the reload alpha reads as installed.
    QVERIFY(tab->model()->pluginAt(0).isInstalled);
    tab->uninstall(tab->model()->pluginAt(0));
    QVERIFY(finished.wait(60000));
    QVERIFY(reloaded.wait(60000));
    // The log is only ever appended to, so just its end is checked for the remove call.
    QVERIFY(readBytes(m_home + "/claude-args").endsWith("plugin\nremove\nalpha@claude-plugins-official\n"));
    QVERIFY(!tab->model()->pluginAt(0).isInstalled);
}

void MCPConnectionsViewTest::failureAlertAndTwoInstallsAtOnce()
{
    auto view = showView();
    QVERIFY(view);
    MarketplaceTab *tab = view->marketplace();
    QSignalSpy finished(tab, &MarketplaceTab::commandFinished);
    // In fail mode the stub prints "no such plugin" to stderr and exits with status 1.
    writeFile(m_home + "/stub-mode", "fail");
    tab->install(tab->model()->pluginAt(1));
    QVERIFY(finished.wait(60000));
    QTRY_VERIFY(view->alert());
    // The alert names the plug-in and carries the tool's error output as its informative text.
    QCOMPARE(view->alert()->text(), QString("Couldn't install beta"));
    QCOMPARE(view->alert()->informativeText(), QString("no such plugin"));
    QVERIFY(!tab->isBusy("beta"));
    view->alert()->close();

    // Two at once: the first to end leaves the other busy.
    writeFile(m_home + "/stub-mode", "slow-alpha");
    tab->install(tab->model()->pluginAt(0));
    tab->install(tab->model()->pluginAt(2));
    tab->install(tab->model()->pluginAt(0)); // already running: nothing new starts
    // The first finished signal is gamma's, because alpha is being held.
    QVERIFY(finished.wait(60000));
    QVERIFY(tab->isBusy("alpha"));
    QVERIFY(!tab->isBusy("gamma"));
    // Creating the release file lets alpha's wait loop end.
    writeFile(m_home + "/release", "");
    QTRY_VERIFY_WITH_TIMEOUT(!tab->isBusy("alpha"), 60000);
    // Alpha was installed only once, despite the repeated request.
    QCOMPARE(readBytes(m_home + "/claude-args").count("install\nalpha@"), 1);
}

CORVANE_TEST_MAIN(MCPConnectionsViewTest)
#include "MCPConnectionsViewTest.moc"
