/*
 * Drives DecisionLogView with a real AppState, pointing it at repositories in a fresh temporary
 * directory. The tests check which named children are visible as the repository changes, how the
 * add sheet validates input and writes .claude/decisions.md, and that typing in the editor is
 * written back after the model's save delay. Helper checks also require that no label is clipped
 * and that no control lacks an accessible name.
 */
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "ViewModels/AppState.h"
#include "ViewModels/DecisionLogModel.h"
#include "Views/DecisionAddSheet.h"
#include "Views/DecisionLogView.h"
#include "Views/Files/CodeEditorView.h"
#include "support/AccessibleNames.h"
#include "support/ClippedLabels.h"
#include "support/TestEnvironment.h"

using namespace corvane;

namespace {

// Returns "<missing>" when the file cannot be opened, so a failed comparison shows that the file
// is absent rather than showing an empty file.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Looks a child up by object name and logs the name when it is not found, so a following null
// dereference can be traced to the missing widget.
template <typename T> T *child(const QWidget &root, const char *name)
{
    T *found = root.findChild<T *>(QString::fromLatin1(name));
    if (!found)
        qWarning("no %s", name);
    return found;
}

// Creates .claude in the repository and writes the log there, replacing any earlier contents.
void writeLog(const QString &repo, const QByteArray &bytes)
{
    QVERIFY(QDir().mkpath(repo + "/.claude"));
    QFile log(repo + "/.claude/decisions.md");
    QVERIFY(log.open(QIODevice::WriteOnly));
    log.write(bytes);
}

// Uses isVisibleTo(&root), so the result depends only on the widget's visibility relative to the
// view and not on whether a window is on screen.
bool shown(const QWidget &root, const char *name)
{
    const QWidget *found = root.findChild<QWidget *>(QString::fromLatin1(name));
    return found && found->isVisibleTo(&root);
}

} // namespace

class DecisionLogViewTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void emptyStatesFollowTheRepository();
    void addingThroughTheFormOpensTheLogInTheEditor();
    void typingIsSaved();

private:
    // Recreated in init(), so each test gets an empty directory, and the previous one is removed
    // when its QTemporaryDir is destroyed.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_repo;
};

void DecisionLogViewTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_repo = m_dir->filePath("repo");
    QVERIFY(QDir().mkpath(m_repo));
}

void DecisionLogViewTest::emptyStatesFollowTheRepository()
{
    AppState appState;
    // With no repository, only the empty state shows: both add buttons are unavailable and there
    // is nothing to reveal.
    appState.setCurrentRepoPath(QString());
    DecisionLogView view(appState);
    view.resize(700, 500);
    view.show();
    QVERIFY(shown(view, "decisionLogEmptyState"));
    QVERIFY(!child<QPushButton>(view, "addDecisionButton")->isEnabled());
    QVERIFY(!shown(view, "addFirstDecisionButton"));
    QVERIFY(!shown(view, "decisionLogRevealButton"));

    appState.setCurrentRepoPath(m_repo);
    QVERIFY(shown(view, "decisionLogEmptyState"));
    QVERIFY(child<QPushButton>(view, "addDecisionButton")->isEnabled());
    QVERIFY(shown(view, "addFirstDecisionButton"));
    // A repository without a log shows no count badge.
    QVERIFY(!shown(view, "decisionCountBadge"));
    QTRY_VERIFY2(test::clippedLabels(&view).isEmpty(), qPrintable(test::clippedLabels(&view).join(", ")));

    // Another repository's log opens in the editor, with its count.
    const QString other = m_dir->filePath("other");
    // Only level-two headings count as decisions, so this log, with one "###" line among them, has
    // a count of 2.
    writeLog(other, "## One\n### not counted\n## Two\n");
    appState.setCurrentRepoPath(other);
    QVERIFY(view.editor() && view.editor()->isVisibleTo(&view));
    QCOMPARE(view.editor()->content(), QString("## One\n### not counted\n## Two\n"));
    QCOMPARE(child<QLabel>(view, "decisionCountBadge")->text(), QString("2"));
    QVERIFY(shown(view, "decisionLogRevealButton"));
    // Loading a log into the editor does not queue a save.
    QVERIFY(!view.model().isSavePending());

    const QStringList unnamed = test::unnamedControls(&view);
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(", ")));
}

void DecisionLogViewTest::addingThroughTheFormOpensTheLogInTheEditor()
{
    AppState appState;
    appState.setCurrentRepoPath(m_repo);
    DecisionLogView view(appState);
    view.resize(700, 500);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    child<QPushButton>(view, "addFirstDecisionButton")->click();
    DecisionAddSheet *sheet = view.addSheet();
    QVERIFY(sheet && sheet->isVisible());
    const QStringList unnamed = test::unnamedControls(sheet);
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(", ")));

    // A title of blanks cannot be added.
    QPushButton *add = child<QPushButton>(*sheet, "decisionAddButton");
    // A title made only of spaces keeps the add button disabled.
    QTest::keyClicks(child<QPlainTextEdit>(*sheet, "decisionTitleField"), "   ");
    QVERIFY(!add->isEnabled());
    // Closing keeps the texts; opening again starts empty.
    child<QPushButton>(*sheet, "decisionCancelButton")->click();
    QVERIFY(!sheet->isVisible());
    // Cancel hides the sheet but keeps its text, and reopening it through the header button clears
    // the fields.
    QCOMPARE(sheet->titleField()->toPlainText(), QString("   "));
    child<QPushButton>(view, "addDecisionButton")->click();
    QVERIFY(sheet->isVisible());
    QVERIFY(sheet->titleField()->toPlainText().isEmpty());

    QTest::keyClicks(sheet->titleField(), "Plain widgets");
    QTest::keyClicks(sheet->decisionField(), "No QML");
    QVERIFY(add->isEnabled());
    add->click();
    QVERIFY(!sheet->isVisible());
    const QByteArray written = readBytes(m_repo + "/.claude/decisions.md");
    // The file starts with kHeader, then the entry's heading and its Date line; the date itself is
    // not compared.
    QVERIFY2(written.startsWith(QByteArray(DecisionLog::kHeader.toUtf8() + "## Plain widgets\n\n**Date:** ")),
             written.constData());
    // The entry ends with its status, its decision text and a "---" separator.
    QVERIFY(written.endsWith("**Status:** Active\n\n**Decision:** No QML\n\n---\n\n"));
    QVERIFY(view.editor() && view.editor()->isVisibleTo(&view));
    // The editor shows exactly the bytes that were written to disk.
    QCOMPARE(view.editor()->content().toUtf8(), written);
    QVERIFY(!shown(view, "decisionLogEmptyState"));
    QCOMPARE(child<QLabel>(view, "decisionCountBadge")->text(), QString("1"));
}

void DecisionLogViewTest::typingIsSaved()
{
    writeLog(m_repo, "notes\n");
    AppState appState;
    appState.setCurrentRepoPath(m_repo);
    DecisionLogView view(appState);
    view.resize(800, 600);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // A save delay of 100 makes the write follow soon after typing.
    view.model().setSaveDelay(100);
    QSignalSpy writes(&view.model(), &DecisionLogModel::writeFinished);

    CodeEditorView *editor = view.editor();
    QTRY_VERIFY(editor && editor->isVisible());
    editor->setFocus();
    editor->moveCursor(QTextCursor::End);
    QTest::keyClicks(editor, "more");
    // Waits for the first writeFinished signal after the keystrokes.
    QTRY_COMPARE_WITH_TIMEOUT(writes.size(), 1, 30000);
    // The text is appended after "notes\n" because the cursor was moved to the end first.
    QCOMPARE(readBytes(m_repo + "/.claude/decisions.md"), QByteArray("notes\nmore"));
    const QStringList unnamed = test::unnamedControls(&view);
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(", ")));
}

CORVANE_TEST_MAIN(DecisionLogViewTest)
#include "DecisionLogViewTest.moc"
