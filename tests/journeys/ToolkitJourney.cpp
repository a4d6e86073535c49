#include <QAbstractButton>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTest>
#include <QWebEngineView>

#include "Services/ClaudeSessionService.h"
#include "support/Journey.h"
#include "support/PageScript.h"
#include "support/TempGitRepo.h"
#include "support/TestEnvironment.h"

using namespace corvane::test;

// The agent's own files through Toolkit: a user opens a repository and Toolkit, reads the six
// categories with their counts, creates a sub-agent from the sheet and finds its file on disk with
// the sheet's text, edits it and finds the edit saved while typing, deletes it after the alert and
// it does not come back, creates a global skill, and writes a memory file through "+" and reads
// it in the preview.
class ToolkitJourney : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void agentSkillAndMemory();
};

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The count a category row shows beside its name; none while the row shows no count.
std::optional<int> countShown(const Journey &j, const QString &category)
{
    auto *row = j.find<QAbstractButton>(category);
    if (!row)
        return std::nullopt;
    for (QLabel *label : row->findChildren<QLabel *>()) {
        bool number = false;
        const int n = label->text().toInt(&number);
        if (number && label->isVisible())
            return n;
    }
    return std::nullopt;
}

// The visible editor named `name` under `root` (the file's editor, not a sheet's text box).
QPlainTextEdit *editorIn(const Journey &j, QWidget *root, const QString &name = QStringLiteral("Editor"))
{
    for (QPlainTextEdit *edit : j.visible<QPlainTextEdit>(root))
        if (edit->accessibleName() == name)
            return edit;
    return nullptr;
}

} // namespace

void ToolkitJourney::agentSkillAndMemory()
{
    TempGitRepo repo;
    repo.commitFiles({{QStringLiteral("README.md"), QByteArray("# toolkit\n")}}, QStringLiteral("First"));
    // One project skill and one memory file are there already, so their categories count them.
    QVERIFY(writeFile(repo.path() + QStringLiteral("/.claude/skills/lint.skill"),
                      "---\nname: lint\ndescription: Runs the linter\n---\nRun the linter.\n"));
    const QString memoryFolder = corvane::ClaudeSessionService::projectDirectory(repo.path()) + QStringLiteral("/memory");
    QVERIFY(writeFile(memoryFolder + QStringLiteral("/MEMORY.md"), "# Memory\n"));

    Journey j(QStringLiteral("toolkit"));
    QVERIFY2(j.start(), qPrintable(j.failure(QStringLiteral("the window never showed"))));

    j.step(QStringLiteral("open the repository from the Files screen"));
    JOURNEY_VERIFY(j, j.openRepository(QStringLiteral("Files"), repo.path()));

    j.step(QStringLiteral("open Toolkit: six categories, the skill and the memory file counted"));
    JOURNEY_VERIFY(j, j.openSection(QStringLiteral("Toolkit")));
    for (const QString &category : {QStringLiteral("Skills"), QStringLiteral("Agents"), QStringLiteral("MCP"),
                                    QStringLiteral("Plugins"), QStringLiteral("Health"), QStringLiteral("Memory")})
        JOURNEY_TRY(j, j.find<QAbstractButton>(category), 15000);
    JOURNEY_TRY(j, countShown(j, QStringLiteral("Skills")) == 1, 15000);
    JOURNEY_TRY(j, countShown(j, QStringLiteral("Memory")) == 1, 15000);
    JOURNEY_VERIFY(j, !countShown(j, QStringLiteral("Agents")));

    j.step(QStringLiteral("New Agent: code-reviewer"));
    j.click(j.find<QAbstractButton>(QStringLiteral("Agents")));
    JOURNEY_FIND(j, newAgent, QAbstractButton, QStringLiteral("New Agent"));
    j.click(newAgent);
    JOURNEY_FIND(j, sheet, QDialog, QStringLiteral("New Agent"));
    QLineEdit *name = j.find<QLineEdit>(QStringLiteral("Name"), sheet);
    JOURNEY_VERIFY(j, name);
    j.type(name, QStringLiteral("code-reviewer"));
    QAbstractButton *createAgent = j.find<QAbstractButton>(QStringLiteral("Create Agent"), sheet);
    JOURNEY_VERIFY(j, createAgent && createAgent->isEnabled());
    j.click(createAgent);
    const QString agentFile = repo.path() + QStringLiteral("/.claude/agents/code-reviewer.md");
    const QByteArray agentText = "---\nname: code-reviewer\ndescription: \nmodel: sonnet\ntools: Bash, Edit, Glob, Grep, "
                                 "Read, Write\n---\n\nYou are a specialized agent. Describe your role and behavior here.";
    JOURNEY_TRY(j, readAll(agentFile) == agentText, 15000);
    // The sheet closes and the new agent opens in the editor, with the text on disk.
    JOURNEY_FIND(j, agentEditorView, QWidget, QStringLiteral("Editor of code-reviewer"));
    QPlainTextEdit *agentEditor = nullptr;
    JOURNEY_TRY(j, (agentEditor = editorIn(j, agentEditorView)), 10000);
    JOURNEY_VERIFY(j, agentEditor->toPlainText().toUtf8() == agentText);
    JOURNEY_TRY(j, !j.find(QStringLiteral("Create Agent")), 10000);
    JOURNEY_TRY(j, countShown(j, QStringLiteral("Agents")) == 1, 15000);

    j.step(QStringLiteral("type in the agent; the file follows while typing"));
    agentEditor->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(agentEditor, Qt::Key_End, Qt::ControlModifier);
    j.type(agentEditor, QStringLiteral("\nReview every hunk twice."));
    JOURNEY_TRY(j, readAll(agentFile) == agentText + "\nReview every hunk twice.", 15000);

    j.step(QStringLiteral("type again, then delete it after the alert"));
    // This edit is still waiting to be saved when the file is deleted: it must not bring it back.
    j.type(agentEditor, QStringLiteral(" Then once more."));
    QElapsedTimer sinceLastEdit;
    sinceLastEdit.start();
    QAbstractButton *remove = j.find<QAbstractButton>(QStringLiteral("Delete"), agentEditorView);
    JOURNEY_VERIFY(j, remove);
    j.click(remove);
    QMessageBox *alert = nullptr;
    JOURNEY_TRY(j, (alert = j.visible<QMessageBox>().value(0)), 10000);
    JOURNEY_VERIFY(j, alert->text().contains(QStringLiteral("\"code-reviewer\"")));
    JOURNEY_VERIFY(j, Journey::pressButton(alert, QStringLiteral("Delete")));
    JOURNEY_TRY(j, !QFileInfo::exists(agentFile), 15000);
    JOURNEY_TRY(j, !j.find(QStringLiteral("Editor of code-reviewer")), 10000);
    JOURNEY_TRY(j, !countShown(j, QStringLiteral("Agents")), 15000);

    j.step(QStringLiteral("New Skill in the Global scope"));
    j.click(j.find<QAbstractButton>(QStringLiteral("Skills")));
    JOURNEY_FIND(j, newSkill, QAbstractButton, QStringLiteral("New Skill"));
    j.click(newSkill);
    JOURNEY_FIND(j, skillSheet, QDialog, QStringLiteral("New Skill"));
    QLineEdit *skillName = j.find<QLineEdit>(QStringLiteral("Name"), skillSheet);
    QPlainTextEdit *description = j.find<QPlainTextEdit>(QStringLiteral("Description"), skillSheet);
    QAbstractButton *global = j.find<QAbstractButton>(QStringLiteral("Global"), skillSheet);
    QAbstractButton *createSkill = j.find<QAbstractButton>(QStringLiteral("Create Skill"), skillSheet);
    JOURNEY_VERIFY(j, skillName && description && global && createSkill);
    j.type(skillName, QStringLiteral("Release Notes"));
    // Without a description the skill cannot be made.
    JOURNEY_VERIFY(j, !createSkill->isEnabled());
    j.type(description, QStringLiteral("Writes release notes from the log"));
    j.click(global);
    JOURNEY_TRY(j, createSkill->isEnabled(), 5000);
    j.click(createSkill);
    const QString skillFile = QDir::homePath() + QStringLiteral("/.claude/skills/release-notes.skill");
    JOURNEY_TRY(j, readAll(skillFile).startsWith("---\nname: release-notes\ndescription: Writes release notes from "
                                                 "the log\n---\n\n"),
                15000);
    JOURNEY_TRY(j, !j.findByPrefix(QStringLiteral("Editor of")).isEmpty(), 10000);
    JOURNEY_TRY(j, countShown(j, QStringLiteral("Skills")) == 2, 15000);
    // Nothing of the global skill went into the repository.
    JOURNEY_VERIFY(j, !QFileInfo::exists(repo.path() + QStringLiteral("/.claude/skills/release-notes.skill")));

    j.step(QStringLiteral("Memory: \"+\" makes new-memory.md"));
    j.click(j.find<QAbstractButton>(QStringLiteral("Memory")));
    JOURNEY_FIND(j, add, QAbstractButton, QStringLiteral("New memory file"));
    j.click(add);
    const QString memoryFile = memoryFolder + QStringLiteral("/new-memory.md");
    JOURNEY_TRY(j, QFileInfo::exists(memoryFile), 15000);
    JOURNEY_TRY(j, j.shows(QStringLiteral("new-memory.md")), 10000);
    QPlainTextEdit *memoryEditor = nullptr;
    JOURNEY_TRY(j, (memoryEditor = editorIn(j, nullptr, QStringLiteral("Markdown editor")))
                       && memoryEditor->toPlainText().isEmpty(),
                10000);
    JOURNEY_TRY(j, countShown(j, QStringLiteral("Memory")) == 2, 15000);

    j.step(QStringLiteral("type into the memory file, preview it, find it on disk"));
    j.type(memoryEditor, QStringLiteral("# Build\nUse **ninja** for builds."));
    JOURNEY_TRY(j, readAll(memoryFile) == "# Build\nUse **ninja** for builds.", 15000);
    JOURNEY_FIND(j, preview, QAbstractButton, QStringLiteral("Preview"));
    j.click(preview);
    QWebEngineView *rendered = nullptr;
    JOURNEY_TRY(j, (rendered = j.find<QWebEngineView>(QStringLiteral("Markdown preview"))), 10000);
    JOURNEY_TRY(j, pageText(rendered).contains(QStringLiteral("Use ninja for builds.")), 30000);
    JOURNEY_VERIFY(j, !pageText(rendered).contains(QStringLiteral("**")));

    j.step(QStringLiteral("the deleted agent stayed deleted"));
    // Its last edit would have been written one second after it was typed.
    JOURNEY_TRY(j, sinceLastEdit.elapsed() > 2000, 5000);
    QCoreApplication::processEvents();
    JOURNEY_VERIFY(j, !QFileInfo::exists(agentFile));

    JOURNEY_CHECK_STALLS(j);
}

CORVANE_TEST_MAIN(ToolkitJourney)
#include "ToolkitJourney.moc"
