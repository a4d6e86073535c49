/*
 * Exercises the customize hub end to end on real files. Agents and skills are written into a
 * temporary repository and into the home configuration folder, and the hub is shown on a category.
 * The tests then read its count badges and spoken descriptions, its agent search and
 * Project/Global sections, and what its editor writes back to disk. File jobs run on ToolkitWork's
 * pool and report to the GUI thread, so every step that needs their results calls settle() before
 * checking. init builds fresh fixtures and a fresh AppState for each test, and cleanup settles
 * first so queued jobs finish while that state still exists.
 */
#include <QRegularExpression>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "Services/MemoryService.h"
#include "ViewModels/AppState.h"
#include "Views/Files/CodeEditorView.h"
#include "Views/Memory/MemoryView.h"
#include "Views/Skills/SkillsHubView.h"
#include "Views/Toolkit/CreateAgentSheet.h"
#include "Views/Toolkit/CustomItemEditorView.h"
#include "Views/Toolkit/CustomItemListPanel.h"
#include "Views/Toolkit/CustomItemListView.h"
#include "Views/Toolkit/CustomizeView.h"
#include "Views/Toolkit/ToolkitWork.h"
#include "support/AccessibleNames.h"
#include "support/FileFixtures.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using test::readBytes;
using test::writeFile;

namespace {

// Lets every queued file job finish and its result reach the GUI thread.
void settle()
{
    // Six rounds of waiting and event processing let a result that queues a further job be
    // followed through; the tests assume no chain of jobs runs deeper than that.
    for (int i = 0; i < 6; ++i) {
        ToolkitWork::pool()->waitForDone();
        QCoreApplication::processEvents();
    }
}

// Returns the category's visible badge text, or "-" when the badge is missing or hidden, but only
// if the category button's accessible description agrees. "-" pairs with an empty description, "1"
// with "1 item" and any other N with "N items". A badge "3" heard as "3 items" gives "3"; heard as
// "" it gives "badge 3, heard ''", so a failing QCOMPARE shows both values.
QString countText(const QWidget &view, const char *category)
{
    const auto *label = view.findChild<QLabel *>(QStringLiteral("customize%1Count").arg(category));
    const QString shown = label && label->isVisibleTo(&view) ? label->text() : QStringLiteral("-");
    // What a screen reader hears with the category agrees with the badge.
    const auto *row = view.findChild<QPushButton *>(QStringLiteral("customize%1Category").arg(category));
    const QString heard = row ? row->accessibleDescription() : QStringLiteral("no row");
    const QString expected = shown == QLatin1String("-")   ? QString()
                             : shown == QLatin1String("1") ? QStringLiteral("1 item")
                                                           : shown + QStringLiteral(" items");
    return heard == expected ? shown : QStringLiteral("badge %1, heard '%2'").arg(shown, heard);
}

} // namespace

class CustomizeViewTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void sixCategoriesWithCounts();
    void agentSearchAndSections();
    void editsAreDebouncedAndBackWritesAtOnce();
    void noWriteWithoutAnEdit();
    void deleteAfterTheAlertLeavesNothingBehind();
    void pendingEditIsWrittenWhenTheEditorCloses();
    void reopenedItemShowsTheWrittenText();
    void createAgentOpensTheNewFile();
    void lineCountBar_data();
    void lineCountBar();

private:
    using Category = CustomizeView::Category;
    std::unique_ptr<CustomizeView> showHub(Category category);
    std::unique_ptr<QTemporaryDir> m_repoDir;
    QString m_repo;
    std::unique_ptr<AppState> m_state;
};

void CustomizeViewTest::init()
{
    // Every symbol these screens draw is in the icon table.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("^no icon mapped")));
    // Home items left by an earlier run would otherwise add to every Global count.
    QDir(QDir::homePath() + "/.claude").removeRecursively();
    m_repoDir = std::make_unique<QTemporaryDir>();
    m_repo = m_repoDir->path();
    // The fixtures are two repository agents and one home agent, plus one skill folder in the
    // repository and one loose skill file at home. The tester's description holds "REVIEW" in
    // upper case for the search test.
    writeFile(m_repo + "/.claude/agents/reviewer.md", "---\nname: reviewer\ndescription: Reviews code\n---\nbody");
    writeFile(m_repo + "/.claude/agents/tester.md", "---\nname: tester\ndescription: Writes REVIEW checklists\n---\n");
    writeFile(QDir::homePath() + "/.claude/agents/planner.md", "---\nname: planner\n---\n");
    writeFile(m_repo + "/.claude/skills/deploy/SKILL.md", "---\nname: deploy\n---\n");
    writeFile(QDir::homePath() + "/.claude/skills/one.skill", "one");
    m_state = std::make_unique<AppState>();
    m_state->setCurrentRepoPath(m_repo);
}

void CustomizeViewTest::cleanup()
{
    settle();
    m_state.reset();
}

std::unique_ptr<CustomizeView> CustomizeViewTest::showHub(Category category)
{
    auto view = std::make_unique<CustomizeView>(*m_state);
    view->resize(1000, 700);
    view->show();
    // Returns null when the window is never exposed, so the caller's QVERIFY(view) fails before
    // anything touches a half-shown view.
    if (!QTest::qWaitForWindowExposed(view.get()))
        return nullptr;
    // The category is chosen after showing, then settled so its lists are filled before the caller
    // looks at them.
    view->setCategory(category);
    settle();
    return view;
}

void CustomizeViewTest::sixCategoriesWithCounts()
{
    // The repository settings name two servers. The home settings enable one plug-in and disable
    // another, and the installed list gives one plug-in a version and another none.
    writeFile(m_repo + "/.claude/settings.json", R"({"mcpServers":{"a":{"command":"npx"},"b":{"url":"http://x"}}})");
    writeFile(QDir::homePath() + "/.claude/settings.json", R"({"enabledPlugins":{"p@m":true,"q@m":false}})");
    writeFile(QDir::homePath() + "/.claude/plugins/installed_plugins.json",
              R"({"plugins":{"p@m":[{"version":"1"}],"empty@m":[]}})");
    writeFile(MemoryService::memoryDirectory(m_repo) + "/MEMORY.md", "index");
    auto view = showHub(Category::skill);
    QVERIFY(view);
    for (const char *name : {"Skill", "Agent", "Mcp", "Plugin", "Health", "Memory"})
        QVERIFY2(view->findChild<QPushButton *>(QStringLiteral("customize%1Category").arg(name)), name);
    // The two skills are the repository folder and the home file; the three agents are both
    // repository agents and the home one.
    QCOMPARE(countText(*view, "Skill"), QString("2"));
    QCOMPARE(countText(*view, "Agent"), QString("3"));
    QCOMPARE(countText(*view, "Mcp"), QString("3")); // two servers and one enabled plug-in
    QCOMPARE(countText(*view, "Plugin"), QString("1"));
    QCOMPARE(countText(*view, "Memory"), QString("1"));
    QCOMPARE(view->skillsHubView()->isVisible(), true);
    // items() holds what the current category lists, here the two skills.
    QCOMPARE(view->items().size(), 2);

    // Without a repository: global items only, no memory, plug-ins unchanged.
    m_state->setCurrentRepoPath({});
    settle();
    // The 1 and 1 left are the home skill file and the home agent; every plug-in file sits in the
    // home folder.
    QCOMPARE(countText(*view, "Skill"), QString("1"));
    QCOMPARE(countText(*view, "Agent"), QString("1"));
    QCOMPARE(countText(*view, "Memory"), QString("-"));
    QCOMPARE(countText(*view, "Plugin"), QString("1"));

    view->setCategory(Category::mcp);
    QTRY_VERIFY(view->findChild<QWidget *>("mcpConnectionsView")->isVisible());
    // The server category shows a connections view rather than an item list, so items() is empty.
    QVERIFY(view->items().isEmpty());
    // Every control the hub shows must carry an accessible name; on failure the message lists
    // those without one.
    const QStringList unnamed = test::unnamedControls(view.get());
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(", ")));
}

void CustomizeViewTest::agentSearchAndSections()
{
    auto view = showHub(Category::agent);
    QVERIFY(view);
    CustomItemListPanel *panel = view->agentPanel();
    QVERIFY(panel->isVisible());
    CustomItemListModel &model = panel->list()->itemModel();
    // Headers and rows: Project (2), Global (1).
    QCOMPARE(model.rowCount(), 5);
    // Rows 0 and 3 are the section headers, and the Project header's CountRole gives its two
    // agents.
    QCOMPARE(model.index(0).data().toString(), QString("Project"));
    QCOMPARE(model.index(0).data(CustomItemListModel::CountRole).toInt(), 2);
    QCOMPARE(model.index(3).data().toString(), QString("Global"));

    // Matching ignores case and looks at both names and descriptions. Once the Global section has
    // no match its header goes too, leaving one header and two rows.
    panel->setQuery("REVIEW"); // the name of one, the description of the other
    QCOMPARE(model.filteredItems().size(), 2);
    QCOMPARE(model.globalCount(), 0);
    QCOMPARE(model.rowCount(), 3);
    // The trailing space makes the query match nothing. The empty state then shows the same title
    // as when no agents exist at all.
    panel->setQuery("reviewer ");
    QVERIFY(panel->showsEmptyState());
    QCOMPARE(view->findChild<QLabel *>("agentEmptyTitle")->text(), QString("No agents yet"));
    // The category panel keeps every agent.
    QCOMPARE(view->agentSidebar()->itemModel().rowCount(), 3);
    panel->setQuery({});
    QCOMPARE(model.rowCount(), 5);

    // Another category clears the search.
    panel->setQuery("plan");
    view->setCategory(Category::skill);
    view->setCategory(Category::agent);
    settle();
    QCOMPARE(panel->query(), QString());
}

void CustomizeViewTest::editsAreDebouncedAndBackWritesAtOnce()
{
    auto view = showHub(Category::agent);
    QVERIFY(view);
    // The five keystrokes arrive faster than 150 ms apart, so QTRY sees a single save once typing
    // stops, and the file then ends in " more".
    view->setSaveDelay(150);
    QSignalSpy saved(view.get(), &CustomizeView::itemSaved);
    QVERIFY(view->agentSidebar()->activateUrl(m_repo + "/.claude/agents/reviewer.md"));
    CustomItemEditorView *editor = view->editorView();
    QVERIFY(editor && editor->isVisible());
    QCOMPARE(view->agentSidebar()->currentUrl(), m_repo + "/.claude/agents/reviewer.md");
    editor->editor()->moveCursor(QTextCursor::End);
    QTest::keyClicks(editor->editor(), " more");
    QTRY_COMPARE(saved.size(), 1);
    QCOMPARE(readBytes(m_repo + "/.claude/agents/reviewer.md"),
             QByteArray("---\nname: reviewer\ndescription: Reviews code\n---\nbody more"));

    // A one-minute delay keeps the timer from firing during the test, so the second save can only
    // come from the back button.
    view->setSaveDelay(60000);
    QTest::keyClicks(editor->editor(), "!");
    QTest::mouseClick(editor->findChild<QToolButton *>("itemEditorBackButton"), Qt::LeftButton);
    settle();
    QCOMPARE(saved.size(), 2);
    QVERIFY(readBytes(m_repo + "/.claude/agents/reviewer.md").endsWith("body more!"));
    // Back also clears the selection and returns to the agent list.
    QVERIFY(!view->selectedItem());
    QVERIFY(view->agentPanel()->isVisible());
}

void CustomizeViewTest::noWriteWithoutAnEdit()
{
    auto view = showHub(Category::agent);
    QVERIFY(view);
    // Opening, closing, reselecting and leaving the category without typing must neither emit
    // itemSaved nor change the file's modification time.
    view->setSaveDelay(10);
    QSignalSpy saved(view.get(), &CustomizeView::itemSaved);
    const QString path = m_repo + "/.claude/agents/tester.md";
    const QDateTime before = QFileInfo(path).lastModified();
    QVERIFY(view->agentPanel()->list()->activateUrl(path));
    QVERIFY(view->editorView());
    view->closeItem();
    // selectItem takes an item directly, while activateUrl goes through the list.
    view->selectItem(view->items().first());
    view->setCategory(Category::memory);
    settle();
    QCOMPARE(saved.size(), 0);
    QCOMPARE(QFileInfo(path).lastModified(), before);
}

void CustomizeViewTest::deleteAfterTheAlertLeavesNothingBehind()
{
    auto view = showHub(Category::agent);
    QVERIFY(view);
    view->setSaveDelay(60000);
    const QString path = m_repo + "/.claude/agents/reviewer.md";
    QVERIFY(view->agentSidebar()->activateUrl(path));
    // With the one-minute delay, this typing is still unsaved when the delete comes.
    QTest::keyClicks(view->editorView()->editor(), "typed");
    QSignalSpy deleted(view.get(), &CustomizeView::itemDeleted);

    // Cancel in the alert changes nothing.
    QTest::mouseClick(view->editorView()->findChild<QToolButton *>("itemEditorDeleteButton"), Qt::LeftButton);
    auto *alert = view->findChild<QMessageBox *>("deleteItemConfirmation");
    QVERIFY(alert);
    QVERIFY(alert->text().contains("\"reviewer\"? This cannot be undone."));
    // Cancel closes the alert and keeps the editor open, so the delete button is pressed a second
    // time to confirm.
    alert->findChild<QPushButton *>("cancelDeleteItemButton")->click();
    QTRY_VERIFY(!view->findChild<QMessageBox *>("deleteItemConfirmation"));
    QVERIFY(view->editorView());
    QTest::mouseClick(view->editorView()->findChild<QToolButton *>("itemEditorDeleteButton"), Qt::LeftButton);
    QTRY_VERIFY(view->findChild<QMessageBox *>("deleteItemConfirmation"));
    view->findChild<QMessageBox *>("deleteItemConfirmation")->findChild<QPushButton *>("confirmDeleteItemButton")->click();
    QTRY_COMPARE(deleted.size(), 1);
    // The edit that was pending when the item went is never written back.
    view->hide();
    // Destroying the view and settling is where a pending edit would be flushed, and the file must
    // stay gone.
    view.reset();
    settle();
    QVERIFY(!QFileInfo::exists(path));
}

void CustomizeViewTest::pendingEditIsWrittenWhenTheEditorCloses()
{
    const QString path = m_repo + "/.claude/agents/tester.md";
    // Each way of closing the editor is tried on the same file with a fresh view: switching
    // category, clearing and restoring the repository, and destroying the view. Each way appends
    // its own digit, so the file collects all of them and only its last byte is checked.
    for (int way = 0; way < 3; ++way) {
        auto view = showHub(Category::agent);
        QVERIFY(view);
        view->setSaveDelay(60000);
        QVERIFY(view->agentSidebar()->activateUrl(path));
        view->editorView()->editor()->moveCursor(QTextCursor::End);
        QTest::keyClicks(view->editorView()->editor(), QString::number(way));
        switch (way) {
        case 0:
            view->setCategory(Category::health);
            break;
        case 1:
            m_state->setCurrentRepoPath({});
            m_state->setCurrentRepoPath(m_repo);
            break;
        case 2:
            view.reset(); // leaving the section
            break;
        }
        settle();
        QVERIFY2(readBytes(path).endsWith(QByteArray::number(way)), readBytes(path).constData());
    }
}

void CustomizeViewTest::reopenedItemShowsTheWrittenText()
{
    auto view = showHub(Category::skill);
    QVERIFY(view);
    view->setSaveDelay(60000);
    const QString path = QDir::homePath() + "/.claude/skills/one.skill";
    QVERIFY(view->skillsHubView()->localSkills()->list()->activateUrl(path));
    // There is no cursor move here, so "X" goes in front of the existing text "one".
    QTest::keyClicks(view->editorView()->editor(), "X");
    // Another item opens within the second: the edit is written first, not dropped.
    QVERIFY(view->skillsHubView()->localSkills()->list()->activateUrl(m_repo + "/.claude/skills/deploy/SKILL.md"));
    settle();
    QCOMPARE(readBytes(path), QByteArray("Xone"));
    // Closing and reopening must show the file's new text "Xone", not the text the item first
    // opened with.
    view->closeItem();
    QVERIFY(view->skillsHubView()->localSkills()->list()->activateUrl(path));
    QCOMPARE(view->editorView()->content(), QString("Xone"));
}

void CustomizeViewTest::createAgentOpensTheNewFile()
{
    auto view = showHub(Category::agent);
    QVERIFY(view);
    // The New button opens a window-modal sheet; typing a name and pressing create closes it.
    QTest::mouseClick(view->findChild<QPushButton *>("agentNewButton"), Qt::LeftButton);
    auto *sheet = qobject_cast<CreateAgentSheet *>(view->createSheet());
    QVERIFY(sheet && sheet->isVisible());
    QCOMPARE(sheet->windowModality(), Qt::WindowModal);
    QTest::keyClicks(sheet->findChild<QWidget *>("agentNameField"), "code-reviewer");
    QTest::mouseClick(sheet->findChild<QPushButton *>("createAgentButton"), Qt::LeftButton);
    QTRY_VERIFY(!view->createSheet());
    // settle lets the new file be written and listed before the selection is read.
    settle();
    const QString path = m_repo + "/.claude/agents/code-reviewer.md";
    QVERIFY(view->selectedItem());
    QCOMPARE(view->selectedItem()->url, path);
    // The editor holds exactly the bytes written to the new file, and both the badge and the
    // sidebar now count four agents.
    QCOMPARE(view->editorView()->content().toUtf8(), readBytes(path));
    QCOMPARE(countText(*view, "Agent"), QString("4"));
    QCOMPARE(view->agentSidebar()->itemModel().rowCount(), 4);
}

void CustomizeViewTest::lineCountBar_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("count");
    QTest::addColumn<int>("band");
    QTest::addColumn<bool>("warning");
    // lines(n) gives n lines joined by n - 1 breaks with no final break, so lines(3) is
    // "line\nline\nlast".
    const auto lines = [](int n) -> QString { return QString("line\n").repeated(n - 1) + "last"; };
    // Empty text counts as one line. The bands split at 60/61 (green to orange) and at 80/81
    // (orange to red), and only red shows the warning.
    QTest::newRow("empty") << QString() << "1/80 lines" << int(CustomItemEditorView::LineBand::green) << false;
    QTest::newRow("60") << lines(60) << "60/80 lines" << int(CustomItemEditorView::LineBand::green) << false;
    QTest::newRow("61") << lines(61) << "61/80 lines" << int(CustomItemEditorView::LineBand::orange) << false;
    QTest::newRow("80") << lines(80) << "80/80 lines" << int(CustomItemEditorView::LineBand::orange) << false;
    QTest::newRow("81") << lines(81) << "81/80 lines" << int(CustomItemEditorView::LineBand::red) << true;
    // Both \r and \n count as a break: three CR LF pairs make six breaks, so seven lines, and the
    // \r bytes stay in the text.
    QTest::newRow("CR LF counts twice and is kept") << QString("a\r\nb\r\nc\r\n") << "7/80 lines"
                                        << int(CustomItemEditorView::LineBand::green) << false;
    // A final break starts one more line, so three breaks give four lines.
    QTest::newRow("final break") << QString("a\nb\nc\n") << "4/80 lines" << int(CustomItemEditorView::LineBand::green)
                                 << false;
}

void CustomizeViewTest::lineCountBar()
{
    QFETCH(QString, text);
    QFETCH(QString, count);
    QFETCH(int, band);
    QFETCH(bool, warning);
    CustomItem item;
    item.name = "CLAUDE";
    item.url = m_repo + "/.claude/agents/CLAUDE.md";
    // The file holds the text; an edit that adds no line break must leave the count as it is.
    CustomItemEditorView editor(item, text, m_state->currentTheme());
    editor.show();
    editor.editor()->setFocus();
    editor.editor()->moveCursor(QTextCursor::Start);
    // "x" goes at the start of the first line and adds no break, so the expected count is that of
    // the text itself.
    QTest::keyClicks(editor.editor(), "x");
    QCOMPARE(editor.content(), "x" + text); // line breaks as the file has them
    QCOMPARE(editor.findChild<QLabel *>("claudeMdLineCount")->text(), count);
    QCOMPARE(int(editor.currentBand()), band);
    QCOMPARE(editor.findChild<QLabel *>("claudeMdLineWarning")->isVisible(), warning);

    CustomItem other = item;
    // The bar is only for the upper-case file name. The same path in lower case gets no bar, so
    // the name match is case-sensitive.
    other.url = m_repo + "/.claude/agents/claude.md";
    CustomItemEditorView plain(other, text, m_state->currentTheme());
    QVERIFY(!plain.findChild<QWidget *>("claudeMdLineBar"));
}

CORVANE_TEST_MAIN(CustomizeViewTest)
#include "CustomizeViewTest.moc"
