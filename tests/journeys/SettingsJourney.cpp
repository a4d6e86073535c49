/*
 * Checks that theme, zoom and keyboard settings take effect while the app runs, without disturbing
 * an open screen. A TempGitRepo with two commits is opened in History and its newest commit is
 * selected. Settings is then opened by its chord, the theme and zoom are changed, and the command
 * palette is rebound and used. The helpers find the commit list, the commit-files panel and the
 * Settings window by accessible name, so each check waits on what a user would see. The order
 * matters: the selection must exist before Settings opens for its survival to mean anything, and
 * Settings must close before the new chord is pressed in the main window.
 */
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "app/ContentView.h"
#include "support/Journey.h"
#include "support/TempGitRepo.h"
#include "support/TestEnvironment.h"

using namespace corvane::test;

// Settings and keys: with a commit selected in History, the user changes the theme and the
// zoom (the selection stays), rebinds the command palette's chord in Settings → Keyboard,
// opens the palette with the new chord and runs a command from it.
class SettingsJourney : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void settingsAndKeys();
};

namespace {

// Returns null until the view exists, so callers test the pointer before using it.
QAbstractItemView *commitList(const Journey &j)
{
    return j.find<QAbstractItemView>(QStringLiteral("Commits"));
}

// The selected commit's files, as the panel beside the history lists them.
bool showsCommitFile(const Journey &j, const QString &path)
{
    // Scoping the path search to the panel keeps a match elsewhere in the window from counting.
    // When the panel is missing, the result is false.
    QWidget *panel = j.find(QStringLiteral("Commit files"));
    return panel && j.find(path, panel);
}

// Other widgets may share the name Settings, so only a top-level window counts. Null means the
// Settings window is closed.
QWidget *settingsWindow(const Journey &j)
{
    for (QWidget *w : j.findAll(QStringLiteral("Settings")))
        if (w->isWindow())
            return w;
    return nullptr;
}

} // namespace

void SettingsJourney::settingsAndKeys()
{
    TempGitRepo repo;
    // Two commits give the list two rows, with the newest, Pick colours, at row 0. Its only file,
    // colours.txt, is what the panel must list once that row is selected.
    repo.commitFiles({{QStringLiteral("README.md"), QByteArray("# palette\n")}}, QStringLiteral("First"));
    repo.commitFiles({{QStringLiteral("colours.txt"), QByteArray("teal\n")}}, QStringLiteral("Pick colours"));

    Journey j(QStringLiteral("settings and keys"));
    // The Git screens need the user signed in: the user signs in through the gh tool.
    const QString signIn = j.signInThroughStubGh();
    QVERIFY2(signIn.isEmpty(), qPrintable(signIn));
    QVERIFY2(j.start(), qPrintable(j.failure(QStringLiteral("the window never showed"))));

    j.step(QStringLiteral("open the repository and select its last commit in History"));
    JOURNEY_VERIFY(j, j.openRepository(QStringLiteral("History"), repo.path()));
    QAbstractItemView *commits = nullptr;
    // The row count is waited on together with the view, because the view can exist before the
    // history fills it.
    JOURNEY_TRY(j, (commits = commitList(j)) && commits->model()->rowCount() == 2, 15000);
    JOURNEY_VERIFY(j, commits->model()->index(0, 0).data(Qt::AccessibleTextRole) == QStringLiteral("Pick colours"));
    const QRect firstRow = commits->visualRect(commits->model()->index(0, 0));
    // Clicking the row's centre through the viewport selects it the way a user would, rather than
    // setting the selection model directly.
    QTest::mouseClick(commits->viewport(), Qt::LeftButton, Qt::NoModifier, firstRow.center());
    JOURNEY_TRY(j, showsCommitFile(j, QStringLiteral("colours.txt")), 15000);

    j.step(QStringLiteral("open Settings with its chord"));
    j.press(QKeySequence(QStringLiteral("Ctrl+,")));
    QWidget *settings = nullptr;
    JOURNEY_TRY(j, (settings = settingsWindow(j)), 10000);

    j.step(QStringLiteral("change the theme"));
    JOURNEY_FIND(j, appearance, QAbstractButton, QStringLiteral("Appearance"));
    j.click(appearance);
    JOURNEY_FIND(j, themes, QComboBox, QStringLiteral("Theme"));
    const QString themeBefore = themes->currentText();
    // A new theme must change this colour, which shows that the theme reached the main window and
    // not just the combo box.
    const QColor backgroundBefore = j.window().palette().color(QPalette::Window);
    // Focus comes first so that the Down key goes to the combo box, which then moves to the next
    // theme.
    themes->setFocus(Qt::TabFocusReason);
    QTest::keyClick(themes, Qt::Key_Down);
    JOURNEY_TRY(j, themes->currentText() != themeBefore, 5000);
    JOURNEY_TRY(j, j.window().palette().color(QPalette::Window) != backgroundBefore, 10000);

    j.step(QStringLiteral("zoom in"));
    // Reads the zoom label among the Settings window's visible labels. It returns empty when the
    // label is not shown, which the check after the click rules out.
    const auto zoomText = [&] {
        for (QLabel *label : j.visible<QLabel>(settings))
            if (label->text().startsWith(QStringLiteral("Interface zoom: ")))
                return label->text();
        return QString();
    };
    JOURNEY_TRY(j, zoomText() == QStringLiteral("Interface zoom: 100%"), 5000);
    JOURNEY_FIND(j, zoomIn, QAbstractButton, QStringLiteral("Zoom in"));
    j.click(zoomIn);
    // Any other non-empty reading passes, so the check does not depend on the size of a zoom step.
    JOURNEY_TRY(j, zoomText() != QStringLiteral("Interface zoom: 100%") && !zoomText().isEmpty(), 5000);

    j.step(QStringLiteral("the open History keeps its selection"));
    // After both the theme and the zoom changes, colours.txt still listed means History kept its
    // selection.
    JOURNEY_TRY(j, showsCommitFile(j, QStringLiteral("colours.txt")), 15000);

    j.step(QStringLiteral("rebind the command palette in Settings, Keyboard"));
    JOURNEY_FIND(j, keyboard, QAbstractButton, QStringLiteral("Keyboard"));
    j.click(keyboard);
    JOURNEY_FIND(j, change, QAbstractButton, QStringLiteral("Change Command Palette"));
    j.click(change);
    // The button reads Cancel while it waits for a chord and reads Change again once one is
    // recorded.
    JOURNEY_TRY(j, change->text() == QStringLiteral("Cancel"), 5000);
    // Ctrl+Alt+J is sent straight to the button that is recording.
    QTest::keyClick(change, Qt::Key_J, Qt::ControlModifier | Qt::AltModifier);
    JOURNEY_TRY(j, change->text() == QStringLiteral("Change"), 5000);
    JOURNEY_FIND(j, chord, QLabel, QStringLiteral("Command Palette chord"));
    // Only the J is checked, so the way the modifiers are spelled, which differs by platform in
    // Qt's native key text, does not matter.
    JOURNEY_VERIFY(j, chord->text().contains(u'J'));

    j.step(QStringLiteral("close Settings and open the palette with the new chord"));
    settings->close();
    JOURNEY_TRY(j, !settingsWindow(j), 5000);
    // The main window is activated and confirmed active before the press, so the chord reaches it
    // rather than whatever window was focused after Settings closed.
    j.window().activateWindow();
    JOURNEY_TRY(j, QApplication::activeWindow() == &j.window(), 5000);
    j.press(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_J));
    JOURNEY_TRY(j, j.find(QStringLiteral("Command palette")), 5000);

    j.step(QStringLiteral("run a command from the palette"));
    JOURNEY_FIND(j, search, QLineEdit, QStringLiteral("Search"));
    j.type(search, QStringLiteral("Changes"));
    // Return runs the command matched by Changes. The palette closing and then the Changes screen
    // appearing confirm that the command ran.
    QTest::keyClick(search, Qt::Key_Return);
    JOURNEY_TRY(j, !j.find(QStringLiteral("Command palette")), 5000);
    // Either label counts, so the check holds whether or not the repository has unstaged changes.
    JOURNEY_TRY(j, j.find(QStringLiteral("Stage All")) || j.find(QStringLiteral("No unstaged changes")), 15000);

    JOURNEY_CHECK_STALLS(j);
}

CORVANE_TEST_MAIN(SettingsJourney)
#include "SettingsJourney.moc"
