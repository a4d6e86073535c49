/*
 * Tests for the agent-creation sheet: its static fileText builder, the widget flow that writes an
 * agent file and passes the new item to the created callback, the rules that enable the create
 * button, the tool toggle and scope caption, how a refused creation is reported, and the skill
 * list drawn from the repo and the home folder. Before each test, init deletes ~/.claude and
 * creates a fresh temporary repo and AppState, so files written by one test never reach another.
 * Widgets are looked up by object name, so renaming an objectName in the sheet breaks these tests.
 */
#include <QRegularExpression>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "ViewModels/AppState.h"
#include "Views/Toolkit/CreateAgentSheet.h"
#include "Views/Toolkit/ToolkitWork.h"
#include "support/AccessibleNames.h"
#include "support/FileFixtures.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using test::readBytes;
using test::writeFile;

namespace {
// The six tools the sheet preselects, in the order selectedTools is expected to return them;
// fileText writes them sorted, as Bash, Edit, Glob, Grep, Read, Write.
const QStringList kDefaultTools{"Read", "Write", "Edit", "Bash", "Grep", "Glob"};
} // namespace

class CreateAgentSheetTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void fileText_data();
    void fileText();
    void createsTheFileAndHandsOverTheItem();
    void disabledStatesAndToolToggle();
    void refusedCreationSaysWhyAndKeepsTheForm();
    void skillsOfBothScopes();

private:
    // Held by unique_ptr so init can replace both before every test; replacing the QTemporaryDir
    // drops the previous repo folder.
    std::unique_ptr<QTemporaryDir> m_repoDir;
    std::unique_ptr<AppState> m_state;
};

void CreateAgentSheetTest::init()
{
    // Every symbol these screens draw is in the icon table.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("^no icon mapped")));
    // Global-scope files such as free.md and the home skills would otherwise survive into later
    // tests.
    QDir(QDir::homePath() + "/.claude").removeRecursively();
    m_repoDir = std::make_unique<QTemporaryDir>();
    m_state = std::make_unique<AppState>();
    m_state->setCurrentRepoPath(m_repoDir->path());
}

void CreateAgentSheetTest::fileText_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");
    QTest::addColumn<int>("model");
    QTest::addColumn<QStringList>("tools");
    QTest::addColumn<QStringList>("skills");
    QTest::addColumn<QString>("instructions");
    QTest::addColumn<QByteArray>("text");
    // With empty instructions the body becomes the placeholder text, and the default tools come
    // out sorted.
    QTest::newRow("defaults") << "code-reviewer" << "" << int(CreateAgentSheet::AgentModel::sonnet) << kDefaultTools
                              << QStringList() << ""
                              << QByteArray("---\nname: code-reviewer\ndescription: \nmodel: sonnet\ntools: Bash, "
                                            "Edit, Glob, Grep, Read, Write\n---\n\nYou are a specialized agent. "
                                            "Describe your role and behavior here.");
    // Gathers every tool the sheet offers (ten of them), so this row checks the full sorted list
    // and the skills line: {"review", "Deploy"} is written as "Deploy, review".
    QStringList all;
    for (const auto &tool : CreateAgentSheet::tools())
        all << tool.name;
    // Name, description and whitespace-only instructions are written verbatim: "  Code Reviewer "
    // gives "name:   Code Reviewer ", and " \n" is kept as the body rather than replaced by the
    // placeholder.
    QTest::newRow("all tools, skills, blanks kept")
        << "  Code Reviewer " << "Reviews" << int(CreateAgentSheet::AgentModel::opus) << all
        << QStringList{"review", "Deploy"} << " \n"
        << QByteArray("---\nname:   Code Reviewer \ndescription: Reviews\nmodel: opus\ntools: Agent, Bash, Edit, "
                      "Glob, Grep, NotebookEdit, Read, WebFetch, WebSearch, Write\nskills: Deploy, review\n---\n\n \n");
    // An empty tool list still writes the key, as "tools: " with its trailing space, and no skills
    // line appears.
    QTest::newRow("no tools") << "x" << "d" << int(CreateAgentSheet::AgentModel::haiku) << QStringList()
                              << QStringList() << "Be brief."
                              << QByteArray("---\nname: x\ndescription: d\nmodel: haiku\ntools: \n---\n\nBe brief.");
}

void CreateAgentSheetTest::fileText()
{
    QFETCH(QString, name);
    QFETCH(QString, description);
    QFETCH(int, model);
    QFETCH(QStringList, tools);
    QFETCH(QStringList, skills);
    QFETCH(QString, instructions);
    QFETCH(QByteArray, text);
    // Compared as UTF-8 bytes, so every space and newline in the expected text has to match.
    QCOMPARE(CreateAgentSheet::fileText(name, description, CreateAgentSheet::AgentModel(model), tools, skills,
                                        instructions)
                 .toUtf8(),
             text);
}

void CreateAgentSheetTest::createsTheFileAndHandsOverTheItem()
{
    std::optional<CustomItem> created;
    int dismissed = 0;
    // The lambdas capture locals by reference; this is valid because the sheet is destroyed at the
    // end of this same scope.
    CreateAgentSheet sheet(*m_state, [&](const CustomItem &item) { created = item; }, [&] { ++dismissed; });
    sheet.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sheet));
    QSignalSpy finished(&sheet, &CreateAgentSheet::creationFinished);
    QTest::keyClicks(sheet.findChild<QLineEdit *>("agentNameField"), "Code Reviewer");
    // Pressing Return in the name field starts creation in the same way as the create button.
    QTest::keyClick(sheet.findChild<QLineEdit *>("agentNameField"), Qt::Key_Return);
    // Creation completes later through the event loop, so the count is polled instead of read
    // once.
    QTRY_COMPARE(finished.size(), 1);
    QVERIFY(created);
    QCOMPARE(created->name, QString("Code Reviewer"));
    // The typed name stays unchanged in the item, but the file name is derived from it: "Code
    // Reviewer" becomes code-reviewer.md under the repo's .claude/agents.
    QCOMPARE(created->url, m_repoDir->path() + "/.claude/agents/code-reviewer.md");
    QCOMPARE(readBytes(created->url), QByteArray("---\nname: Code Reviewer\ndescription: \nmodel: sonnet\ntools: Bash, "
                                                 "Edit, Glob, Grep, Read, Write\n---\n\nYou are a specialized agent. "
                                                 "Describe your role and behavior here."));
    // A successful creation does not dismiss the sheet; only Escape calls the dismiss callback,
    // and only once.
    QCOMPARE(dismissed, 0);
    QTest::keyClick(&sheet, Qt::Key_Escape);
    QCOMPARE(dismissed, 1);
    // Lists controls that have no accessible name; the failure message names each one.
    const QStringList unnamed = test::unnamedControls(&sheet);
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(", ")));
}

void CreateAgentSheetTest::disabledStatesAndToolToggle()
{
    // Both callbacks are empty because nothing is created in this test.
    CreateAgentSheet sheet(*m_state, {}, {});
    auto *create = sheet.findChild<QPushButton *>("createAgentButton");
    auto *name = sheet.findChild<QLineEdit *>("agentNameField");
    // The button stays disabled for an empty or whitespace-only name and is enabled once the
    // trimmed name has text.
    QVERIFY(!create->isEnabled());
    name->setText(" \t ");
    QVERIFY(!create->isEnabled());
    name->setText(" a ");
    QVERIFY(create->isEnabled());

    auto *all = sheet.findChild<QPushButton *>("agentToolsAllButton");
    QCOMPARE(all->text(), QString("All"));
    QCOMPARE(sheet.selectedTools(), kDefaultTools);
    // "All" selects all ten tools and its label changes to "None"; deselecting Read leaves nine,
    // which turns it back to "All".
    all->click();
    QCOMPARE(sheet.selectedTools().size(), 10);
    QCOMPARE(all->text(), QString("None"));
    sheet.findChild<QPushButton *>("agentToolRead")->click();
    QCOMPARE(all->text(), QString("All")); // nine chosen
    all->click();
    QCOMPARE(sheet.selectedTools().size(), 10);
    all->click();
    QVERIFY(sheet.selectedTools().isEmpty());

    // The caption follows the chosen scope, and project is the default while a repo is set.
    QCOMPARE(sheet.findChild<QLabel *>("agentScopeCaption")->text(), QString("Stored in .claude/agents/ in your repo"));
    sheet.findChild<QPushButton *>("agentGlobalScope")->click();
    QCOMPARE(sheet.findChild<QLabel *>("agentScopeCaption")->text(),
             QString("Stored in ~/.claude/agents/ (available everywhere)"));
}

void CreateAgentSheetTest::refusedCreationSaysWhyAndKeepsTheForm()
{
    // "Taken" maps to taken.md, so this file makes the first creation fail.
    const QString existing = m_repoDir->path() + "/.claude/agents/taken.md";
    writeFile(existing, "mine");
    int created = 0;
    CreateAgentSheet sheet(*m_state, [&](const CustomItem &) { ++created; }, {});
    QSignalSpy finished(&sheet, &CreateAgentSheet::creationFinished);
    sheet.findChild<QLineEdit *>("agentNameField")->setText("Taken");
    sheet.findChild<QPushButton *>("createAgentButton")->click();
    // creationFinished is emitted on refusal too; the callback is not called, the existing file is
    // left as it was, and the error names the file.
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(created, 0);
    QCOMPARE(readBytes(existing), QByteArray("mine"));
    auto *error = sheet.findChild<QLabel *>("createAgentError");
    QVERIFY(!error->isHidden());
    QVERIFY(error->text().contains("taken.md"));
    QCOMPARE(sheet.findChild<QLineEdit *>("agentNameField")->text(), QString("Taken"));

    // No repository: the project scope cannot hold it, the global one can.
    m_state->setCurrentRepoPath({});
    sheet.findChild<QLineEdit *>("agentNameField")->setText("free");
    sheet.findChild<QPushButton *>("createAgentButton")->click();
    // With no repo, project-scope creation is refused but still signals finished.
    QTRY_COMPARE(finished.size(), 2);
    QCOMPARE(created, 0);
    sheet.findChild<QPushButton *>("agentGlobalScope")->click();
    sheet.findChild<QPushButton *>("createAgentButton")->click();
    QTRY_COMPARE(finished.size(), 3);
    QCOMPARE(created, 1);
    // After switching to global scope the file goes to ~/.claude/agents/free.md.
    QVERIFY(QFileInfo::exists(QDir::homePath() + "/.claude/agents/free.md"));
}

void CreateAgentSheetTest::skillsOfBothScopes()
{
    {
        // Scoped so this sheet is destroyed before the skill files below are written. Skills load
        // asynchronously, and wait() blocks until skillsLoaded is emitted or the wait times out.
        CreateAgentSheet empty(*m_state, {}, {});
        QSignalSpy loaded(&empty, &CreateAgentSheet::skillsLoaded);
        QVERIFY(loaded.wait());
        QVERIFY(!empty.findChild<QLabel *>("agentNoSkills")->isHidden());
    }
    // Project review.skill, a global review.skill, and a global Deploy folder containing SKILL.md.
    writeFile(m_repoDir->path() + "/.claude/skills/review.skill", "r");
    writeFile(QDir::homePath() + "/.claude/skills/review.skill", "r");
    writeFile(QDir::homePath() + "/.claude/skills/Deploy/SKILL.md", "d");
    std::optional<CustomItem> created;
    CreateAgentSheet sheet(*m_state, [&](const CustomItem &item) { created = item; }, {});
    QSignalSpy loaded(&sheet, &CreateAgentSheet::skillsLoaded);
    QVERIFY(loaded.wait());
    // Duplicate names stay separate entries: the project skill first, then the global ones.
    QCOMPARE(sheet.availableSkills(), (QStringList{"review", "Deploy", "review"}));
    // Entries with the same name toggle together, so checking index 0 also checks index 2.
    sheet.findChild<QPushButton *>("agentSkill-0")->click();
    QVERIFY(sheet.findChild<QPushButton *>("agentSkill-2")->isChecked());
    sheet.findChild<QPushButton *>("agentSkill-1")->click();
    sheet.findChild<QLineEdit *>("agentNameField")->setText("skilled");
    QSignalSpy finished(&sheet, &CreateAgentSheet::creationFinished);
    sheet.findChild<QPushButton *>("createAgentButton")->click();
    QTRY_COMPARE(finished.size(), 1);
    QVERIFY(created);
    // The written skills line holds each name once, sorted.
    QVERIFY(readBytes(created->url).contains("\nskills: Deploy, review\n---\n"));
}

// Supplies main for this test object; the .moc include is required because a Q_OBJECT class is
// declared in this .cpp.
CORVANE_TEST_MAIN(CreateAgentSheetTest)
#include "CreateAgentSheetTest.moc"
