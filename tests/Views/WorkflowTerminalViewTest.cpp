/*
 * Tests WorkflowTerminalView in two layers. Static helpers quote paths for a POSIX shell, build a
 * cd command and decide whether a folder may be offered; the cd command is run through /bin/sh to
 * confirm the quoting. The live panel is tested for its tab chips, restart, drag-resize limits and
 * the bar offering to move the shell into an agent's folder, using real shells started in the
 * temporary folder m_dir. init sets SHELL and removes two UserDefaults keys before each test, so a
 * remembered "don't ask again" or start-directory preference cannot carry over. The offer is a
 * callable given to the constructor; the tests count how often the panel calls it.
 */
#include <memory>

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include "Platform/UserDefaults.h"
#include "Services/TerminalStartDirectory.h"
#include "ViewModels/TerminalTabsModel.h"
#include "Views/Components/ElidedLabel.h"
#include "Views/ShiftEnterTerminalView.h"
#include "Views/WorkflowTerminalView.h"
#include "Views/ZshTerminalSession.h"
#include "support/TestEnvironment.h"

using namespace corvane;

class WorkflowTerminalViewTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void shellQuoted_data();
    void shellQuoted();
    void cdReachesTheFolderInARealShell_data();
    void cdReachesTheFolderInARealShell();
    void offeredOnlyForSafeExistingFolders_data();
    void offeredOnlyForSafeExistingFolders();
    void init();
    void newPanelHasOneActiveTab();
    void closingTabsByTheirChips();
    void restartKeepsTheTabAndReplacesItsShell();
    void resizeStopsAtTheLimits();
    void acceptingTheOfferMovesTheShell();
    void offerNeedsAnOfferableFolder_data();
    void offerNeedsAnOfferableFolder();
    void dontAskAgainIsRemembered();

private:
    // Shows a 900×250 panel rooted at m_dir. The default, empty offer means no agent bar.
    std::unique_ptr<WorkflowTerminalView> panel(WorkflowTerminalView::AgentOffer offer = {});

    // One temporary folder for all tests, with each row creating its own subfolder; it is removed
    // when the test object is destroyed.
    QTemporaryDir m_dir;
};

namespace {
// Collects the visible widgets with that object name, sorted by x position relative to root, so
// index 0 is the leftmost.
QList<QWidget *> visibleNamed(QWidget *root, const QString &name)
{
    QList<QWidget *> found;
    for (QWidget *w : root->findChildren<QWidget *>(name))
        if (w->isVisible())
            found << w;
    std::sort(found.begin(), found.end(), [root](QWidget *a, QWidget *b) {
        return a->mapTo(root, QPoint()).x() < b->mapTo(root, QPoint()).x();
    });
    return found;
}

// The visible widgets of that name once `count` of them are laid out (a click
// before the layout ran would land on an empty rectangle), left to right.
QList<QWidget *> laidOut(QWidget *root, const QString &name, qsizetype count)
{
    QList<QWidget *> found;
    // Polls until exactly count widgets exist and all have non-empty rectangles. On timeout it
    // returns an empty list, so the callers' size checks fail instead of clicking the wrong
    // widget.
    const bool ready = QTest::qWaitFor([&] {
        found = visibleNamed(root, name);
        return found.size() == count &&
               std::all_of(found.begin(), found.end(), [](QWidget *w) { return !w->rect().isEmpty(); });
    });
    return ready ? found : QList<QWidget *>();
}

// Clicks the widget's centre, which lands on it only after layout has given it a size.
void click(QWidget *widget)
{
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
}

// Looks up the cached session of the active tab. The result is null if none is cached or the
// session is not a ZshTerminalSession.
ShiftEnterTerminalView *activeTerminal(WorkflowTerminalView &panel)
{
    auto *session =
        qobject_cast<ZshTerminalSession *>(panel.model()->cachedSession(panel.model()->activeTabID()));
    return session ? session->terminalView() : nullptr;
}
} // namespace

// Wraps text in single quotes and turns each quote into '\'' (close, escaped quote, reopen). Two
// quotes therefore become '' + '\'' + '\'' + '', and empty text becomes ''. $ and backquotes need
// nothing inside single quotes.
void WorkflowTerminalViewTest::shellQuoted_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("blank") << "/Users/a/b c"
                           << "'/Users/a/b c'";
    QTest::newRow("single quote") << "/tmp/it's"
                                  << "'/tmp/it'\\''s'";
    QTest::newRow("two quotes") << "''"
                                << "''\\'''\\'''";
    QTest::newRow("empty") << ""
                           << "''";
    QTest::newRow("dollar and backquote stay literal") << "/a/$(x)`y`"
                                                       << "'/a/$(x)`y`'";
}

void WorkflowTerminalViewTest::shellQuoted()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(WorkflowTerminalView::shellQuoted(text), expected);
}

// Folder names that a shell would otherwise split, expand or run as commands.
void WorkflowTerminalViewTest::cdReachesTheFolderInARealShell_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("blank") << "b c";
    QTest::newRow("quote") << "it's";
    QTest::newRow("command substitution") << "$(touch pwned)";
    QTest::newRow("backslash and semicolon") << "a\\b; echo x";
    QTest::newRow("accents") << "Grüße";
}

void WorkflowTerminalViewTest::cdReachesTheFolderInARealShell()
{
    QFETCH(QString, name);
    const QString folder = m_dir.filePath(name);
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(WorkflowTerminalView::isOfferableFolder(folder));
    const QString cd = WorkflowTerminalView::cdCommand(folder);
    // The command ends in a newline, so it is a complete line when sent to a shell.
    QCOMPARE(cd.right(1), QStringLiteral("\n"));

    QProcess shell;
    // A null standard input keeps the shell from waiting on input if the command were left
    // unfinished.
    shell.setStandardInputFile(QProcess::nullDevice());
    shell.setWorkingDirectory(m_dir.path());
    shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), cd + QStringLiteral("pwd -P")});
    QVERIFY(shell.waitForFinished());
    QCOMPARE(shell.exitCode(), 0);
    // pwd -P resolves symlinks, so it is compared against canonicalPath; chopped(1) drops pwd's
    // trailing newline.
    QCOMPARE(QString::fromUtf8(shell.readAllStandardOutput()).chopped(1), QDir(folder).canonicalPath());
    // The substitution row would have created this file had $(...) run, so its absence shows the
    // shell treated it as text.
    QVERIFY(!QFileInfo::exists(m_dir.filePath(QStringLiteral("pwned"))));
}

// Names containing line feed, carriage return, escape, delete or a C1 control are refused even
// when the folder exists, and a missing folder is refused too.
void WorkflowTerminalViewTest::offeredOnlyForSafeExistingFolders_data()
{
    QTest::addColumn<QString>("name"); // created as a folder below the test folder unless "missing"
    QTest::addColumn<bool>("create");
    QTest::addColumn<bool>("expected");
    QTest::newRow("plain folder") << "plain" << true << true;
    QTest::newRow("missing folder") << "missing" << false << false;
    QTest::newRow("line feed") << "a\nrm -rf x" << true << false;
    QTest::newRow("carriage return") << "a\rb" << true << false;
    QTest::newRow("escape") << "a\x1b[201~b" << true << false;
    QTest::newRow("delete") << "a\x7f" << true << false;
    // The literal is split after the hex escape so the following "b" is not read as another hex
    // digit.
    QTest::newRow("C1 control") << QString::fromUtf8("a\xc2\x9b"
                                                     "b")
                                << true << false;
}

void WorkflowTerminalViewTest::offeredOnlyForSafeExistingFolders()
{
    QFETCH(QString, name);
    QFETCH(bool, create);
    QFETCH(bool, expected);
    const QString folder = m_dir.filePath(name);
    if (create)
        QVERIFY(QDir().mkpath(folder));
    QCOMPARE(WorkflowTerminalView::isOfferableFolder(folder), expected);
}

// The removed keys are the skip-offer flag and the start-directory preference, so each panel
// starts with offers on and the default start folder.
void WorkflowTerminalViewTest::init()
{
    qputenv("SHELL", "/bin/bash");
    UserDefaults::standard().remove(WorkflowTerminalView::kSkipAgentDirOfferKey);
    UserDefaults::standard().remove(TerminalStartDirectory::kPreferActiveRepoKey);
}

std::unique_ptr<WorkflowTerminalView> WorkflowTerminalViewTest::panel(WorkflowTerminalView::AgentOffer offer)
{
    auto view =
        std::make_unique<WorkflowTerminalView>(m_dir.path(), AppTheme::nord(), 250, 1.0, std::move(offer));
    view->resize(900, 250);
    view->show();
    return view;
}

// A new panel has one chip labelled zsh and no agent bar, and its shell starts in m_dir.
void WorkflowTerminalViewTest::newPanelHasOneActiveTab()
{
    auto view = panel();
    QCOMPARE(view->model()->tabs().size(), 1);
    const QList<QWidget *> tabChips = visibleNamed(view.get(), QStringLiteral("terminalTabChip"));
    QCOMPARE(tabChips.size(), 1);
    QCOMPARE(tabChips[0]->findChild<ElidedLabel *>()->fullText(), QStringLiteral("zsh"));
    QVERIFY(!view->findChild<QWidget *>(QStringLiteral("agentDirectoryBar"))->isVisible());
    QCOMPARE(view->findChild<QWidget *>(QStringLiteral("repoBadge"))->isVisible(), true);
    // The tab's shell starts in the repository.
    ShiftEnterTerminalView *terminal = activeTerminal(*view);
    QVERIFY(terminal);
    QTRY_VERIFY(terminal->processId() > 0);
    terminal->send(QStringLiteral("echo \"D:$(pwd -P):E\"\n"));
    QTRY_VERIFY_WITH_TIMEOUT(terminal->exportText()
                                 .remove(QLatin1Char('\n'))
                                 .contains(QStringLiteral("D:%1:E").arg(QDir(m_dir.path()).canonicalPath())),
                             15000);
}

// Two clicks make three tabs, which are then closed through their chips one by one until the last
// close asks the panel to hide.
void WorkflowTerminalViewTest::closingTabsByTheirChips()
{
    auto view = panel();
    QSignalSpy hide(view.get(), &WorkflowTerminalView::hideRequested);
    const QUuid first = view->model()->activeTabID();
    click(view->findChild<QToolButton *>(QStringLiteral("newTerminalTabButton")));
    click(view->findChild<QToolButton *>(QStringLiteral("newTerminalTabButton")));
    QTRY_COMPARE(visibleNamed(view.get(), QStringLiteral("terminalTabChip")).size(), 3);
    const QUuid third = view->model()->activeTabID();

    // Close the active (third) tab: the last remaining one becomes active.
    QList<QWidget *> closeButtons = laidOut(view.get(), QStringLiteral("closeTabButton"), 3);
    // Close buttons are fetched again after every close, because the chips are laid out anew.
    QCOMPARE(closeButtons.size(), 3);
    click(closeButtons[2]);
    QTRY_COMPARE(view->model()->tabs().size(), 2);
    QVERIFY(!view->model()->tabs().contains(third));
    // Closing the active tab makes the last remaining tab active.
    QCOMPARE(view->model()->activeTabID(), view->model()->tabs().last());
    // Close an inactive one: the active tab stays.
    const QUuid active = view->model()->activeTabID();
    closeButtons = laidOut(view.get(), QStringLiteral("closeTabButton"), 2);
    QCOMPARE(closeButtons.size(), 2);
    click(closeButtons[0]);
    QTRY_COMPARE(view->model()->tabs(), QList<QUuid>{active});
    // The surviving tab is the second one; the first was closed as the inactive tab.
    QVERIFY(active != first);
    QCOMPARE(hide.count(), 0);
    closeButtons = laidOut(view.get(), QStringLiteral("closeTabButton"), 1);
    QCOMPARE(closeButtons.size(), 1);
    click(closeButtons[0]);
    // Checked without polling, so closing the last tab emits hideRequested during the click.
    QCOMPARE(hide.count(), 1);

    // "Close terminal" hides too.
    auto other = panel();
    // A second panel checks that the close-terminal button also hides.
    QSignalSpy hideOther(other.get(), &WorkflowTerminalView::hideRequested);
    click(other->findChild<QToolButton *>(QStringLiteral("closeTerminalButton")));
    QCOMPARE(hideOther.count(), 1);
}

// Restart keeps the tab id but swaps in a new terminal widget. QPointer tracks the old widget,
// whose deletion may come later, hence QTRY.
void WorkflowTerminalViewTest::restartKeepsTheTabAndReplacesItsShell()
{
    auto view = panel();
    QPointer<ShiftEnterTerminalView> before = activeTerminal(*view);
    QTRY_VERIFY(before->processId() > 0);
    const QUuid tab = view->model()->activeTabID();
    click(view->findChild<QToolButton *>(QStringLiteral("restartTabButton")));
    QCOMPARE(view->model()->tabs(), QList<QUuid>{tab});
    ShiftEnterTerminalView *after = activeTerminal(*view);
    QVERIFY(after && after != before.data());
    QTRY_VERIFY(after->processId() > 0);
    QTRY_VERIFY(after->isVisible());
    QTRY_VERIFY(before.isNull());
}

// Each drag step applies to the current height and is clamped to 120..600, with negative deltas
// making it taller. So 700−30 clamps to 600, 600+1000 clamps to 120, and 120+50 gives 170.
void WorkflowTerminalViewTest::resizeStopsAtTheLimits()
{
    auto view = panel();
    QSignalSpy heights(view.get(), &WorkflowTerminalView::terminalHeightChanged);
    view->setTerminalHeight(700); // a stored value outside the range stays until a drag
    QCOMPARE(view->terminalHeight(), 700.0);
    view->dragResize(-30); // up: taller, but no more than 600
    QCOMPARE(view->terminalHeight(), 600.0);
    QVERIFY(view->isDragging());
    view->dragResize(1000);
    QCOMPARE(view->terminalHeight(), 120.0);
    view->dragResize(-50);
    QCOMPARE(view->terminalHeight(), 170.0);
    view->endDragResize();
    QVERIFY(!view->isDragging());
    // The last emitted height is the final 170 from the drag.
    QCOMPARE(heights.last().first().toDouble(), 170.0);
}

// The folder name has a quote and $(...), so acceptance also exercises the quoting in a live
// shell; asked counts calls to the offer callable.
void WorkflowTerminalViewTest::acceptingTheOfferMovesTheShell()
{
    const QString folder = m_dir.filePath(QStringLiteral("agent's $(work) dir"));
    QVERIFY(QDir().mkpath(folder));
    int asked = 0;
    auto view = panel([&] {
        ++asked;
        return std::optional<AgentDirectoryOffer>(
            AgentDirectoryOffer{QStringLiteral("Fixer"), QUrl::fromLocalFile(folder)});
    });
    QCOMPARE(asked, 1);
    QVERIFY(view->offer().has_value());
    auto *bar = view->findChild<QWidget *>(QStringLiteral("agentDirectoryBar"));
    QVERIFY(bar->isVisible());
    QVERIFY(bar->findChild<QLabel *>(QStringLiteral("agentDirectoryText"))
                ->text()
                .contains(QStringLiteral("Fixer is working in")));
    ShiftEnterTerminalView *terminal = activeTerminal(*view);
    QTRY_VERIFY(terminal->processId() > 0);

    // Yes clears the offer, hides the bar and moves the shell, which the H: and :E markers
    // confirm.
    click(view->findChild<QToolButton *>(QStringLiteral("offerYesButton")));
    QVERIFY(!view->offer());
    QVERIFY(!bar->isVisible());
    terminal->send(QStringLiteral("echo \"H:$(pwd -P):E\"\n"));
    QTRY_VERIFY_WITH_TIMEOUT(terminal->exportText()
                                 .remove(QLatin1Char('\n'))
                                 .contains(QStringLiteral("H:%1:E").arg(QDir(folder).canonicalPath())),
                             15000);
    QCOMPARE(asked, 1); // worked out once, when the panel was shown
}

// The bar shows only for an existing folder without a line feed, matching isOfferableFolder.
void WorkflowTerminalViewTest::offerNeedsAnOfferableFolder_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("create");
    QTest::addColumn<bool>("shown");
    QTest::newRow("existing folder") << "there" << true << true;
    QTest::newRow("folder gone") << "gone" << false << false;
    QTest::newRow("line feed in the name") << "a\nrm -rf ~" << true << false;
}

void WorkflowTerminalViewTest::offerNeedsAnOfferableFolder()
{
    QFETCH(QString, name);
    QFETCH(bool, create);
    QFETCH(bool, shown);
    const QString folder = m_dir.filePath(name);
    if (create)
        QVERIFY(QDir().mkpath(folder));
    auto view = panel([&] {
        return std::optional<AgentDirectoryOffer>(
            AgentDirectoryOffer{QStringLiteral("A"), QUrl::fromLocalFile(folder)});
    });
    QCOMPARE(view->offer().has_value(), shown);
    QCOMPARE(view->findChild<QWidget *>(QStringLiteral("agentDirectoryBar"))->isVisible(), shown);
}

// No dismisses the offer for one panel only, and a new panel offers again. skipOffersFromNowOn
// stores true, after which a new panel never calls the offer.
void WorkflowTerminalViewTest::dontAskAgainIsRemembered()
{
    const QString folder = m_dir.filePath(QStringLiteral("there"));
    QVERIFY(QDir().mkpath(folder));
    int asked = 0;
    const auto offer = [&] {
        ++asked;
        return std::optional<AgentDirectoryOffer>(
            AgentDirectoryOffer{QStringLiteral("A"), QUrl::fromLocalFile(folder)});
    };
    auto view = panel(offer);
    click(view->findChild<QToolButton *>(QStringLiteral("offerNoButton")));
    QVERIFY(!view->offer());
    view.reset();

    view = panel(offer);
    QVERIFY(view->offer());
    view->skipOffersFromNowOn();
    QVERIFY(!view->offer());
    QCOMPARE(UserDefaults::standard().boolValue(WorkflowTerminalView::kSkipAgentDirOfferKey), true);
    view.reset();

    asked = 0;
    view = panel(offer);
    QCOMPARE(asked, 0); // never even asked
    QVERIFY(!view->findChild<QWidget *>(QStringLiteral("agentDirectoryBar"))->isVisible());
}

CORVANE_TEST_MAIN(WorkflowTerminalViewTest)
#include "WorkflowTerminalViewTest.moc"
