/*
 * Tests the sidebar's section list and the repository menu popup. It checks which entries exist
 * and their vertical order, that every control has an accessible name, and how selection and
 * clicks map to section and Git-section signals. It also checks how Git status counts become badge
 * text and compact dots, and what compact mode hides. Each test builds its own widgets and reads
 * state through accessors. Only tests that depend on layout, visibility or clicks show the widget.
 */
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include "Views/RepoMenuRow.h"
#include "Views/SidebarSectionList.h"
#include "support/AccessibleNames.h"
#include "support/TestEnvironment.h"

using namespace corvane;

class SidebarSectionListTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void entriesInOrderWithAccessibleNames();
    void selectionFollowsTheGitSubView();
    void clicksReportTheirSection();
    void badges_data();
    void badges();
    void compactDropsHeadersAndChip();
    void repoMenuRows();
};

void SidebarSectionListTest::entriesInOrderWithAccessibleNames()
{
    SidebarSectionList list;
    // unnamedControls lists the controls that lack an accessible name; the joined list becomes the
    // failure message.
    const QStringList unnamed = test::unnamedControls(&list);
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(u", ")));
    // workHub has no entry; usage waits for an agent tool.
    QVERIFY(!list.sectionEntry(SidebarSection::workHub));
    // Showing first makes the isVisible check on the usage entry meaningful.
    list.show();
    QVERIFY(list.sectionEntry(SidebarSection::usage)->isHidden());
    list.setUsageVisible(true);
    QVERIFY(list.sectionEntry(SidebarSection::usage)->isVisible());
    // Git entries follow "Files"'s category in declaration order, above the Files entry.
    int previousY = -1;
    // previousY starts at -1 so the first entry's y of 0 or more passes; each later entry must sit
    // strictly lower.
    for (GitSection section : allGitSections()) {
        QVERIFY(list.gitEntry(section)->y() > previousY);
        previousY = list.gitEntry(section)->y();
    }
    // The Files entry must sit below the last Git entry.
    QVERIFY(list.sectionEntry(SidebarSection::files)->y() > previousY);
    QSignalSpy settings(&list, &SidebarSectionList::settingsClicked);
    list.settingsEntry()->click();
    QCOMPARE(settings.count(), 1);
}

void SidebarSectionListTest::selectionFollowsTheGitSubView()
{
    SidebarSectionList list;
    list.setSelection(SidebarSection::notes, std::nullopt);
    // With no Git sub-view, the section entry itself shows as selected.
    QVERIFY(list.sectionEntry(SidebarSection::notes)->isSelected());
    // A Git sub-view wins: no section entry shows as selected.
    list.setSelection(SidebarSection::notes, GitSection::history);
    QVERIFY(!list.sectionEntry(SidebarSection::notes)->isSelected());
    QVERIFY(list.gitEntry(GitSection::history)->isSelected());
    // Only the named Git entry is selected; the others stay off.
    QVERIFY(!list.gitEntry(GitSection::changes)->isSelected());
}

void SidebarSectionListTest::clicksReportTheirSection()
{
    SidebarSectionList list;
    list.show();
    // Section entries and Git entries report through separate signals, once per click, with the
    // enum as the first argument.
    QSignalSpy sections(&list, &SidebarSectionList::sectionClicked);
    QSignalSpy git(&list, &SidebarSectionList::gitSectionClicked);
    QTest::mouseClick(list.sectionEntry(SidebarSection::terminal), Qt::LeftButton);
    QTest::mouseClick(list.gitEntry(GitSection::worktrees), Qt::LeftButton);
    QCOMPARE(sections.count(), 1);
    QCOMPARE(sections.at(0).at(0).value<SidebarSection>(), SidebarSection::terminal);
    QCOMPARE(git.count(), 1);
    QCOMPARE(git.at(0).at(0).value<GitSection>(), GitSection::worktrees);
}

void SidebarSectionListTest::badges_data()
{
    // setBadges receives these counts in this order: changes, ahead, behind, worktrees, pull
    // requests.
    QTest::addColumn<int>("changes");
    QTest::addColumn<int>("ahead");
    QTest::addColumn<int>("behind");
    QTest::addColumn<int>("worktrees");
    QTest::addColumn<int>("prs");
    QTest::addColumn<GitSection>("section");
    QTest::addColumn<QString>("wide");
    QTest::addColumn<QString>("dot"); // "", "orange", "green", "accent"

    const auto C = GitSection::changes, B = GitSection::branches, P = GitSection::pullRequests,
               W = GitSection::worktrees;
    // Changes give the word changes as wide text and an orange dot, never the count.
    QTest::newRow("three changes: a dot, never the number") << 3 << 0 << 0 << 1 << 0 << C << "changes" << "orange";
    QTest::newRow("no changes") << 0 << 0 << 0 << 1 << 0 << C << "" << "";
    // With commits ahead the dot is green even when also behind; behind alone gives orange. The
    // arrows show each non-zero count.
    QTest::newRow("2 ahead 3 behind") << 0 << 2 << 3 << 1 << 0 << B << "↑2 ↓3" << "green";
    QTest::newRow("only behind") << 0 << 0 << 3 << 1 << 0 << B << "↓3" << "orange";
    // A single working tree gets no badge; three give the count and the accent dot.
    QTest::newRow("one working tree") << 0 << 0 << 0 << 1 << 0 << W << "" << "";
    QTest::newRow("three working trees") << 0 << 0 << 0 << 3 << 0 << W << "3" << "accent";
    // Open pull requests get only the accent dot, with no wide text.
    QTest::newRow("open pull requests: compact dot only") << 0 << 0 << 0 << 1 << 5 << P << "" << "accent";
}

void SidebarSectionListTest::badges()
{
    QFETCH(int, changes);
    QFETCH(int, ahead);
    QFETCH(int, behind);
    QFETCH(int, worktrees);
    QFETCH(int, prs);
    QFETCH(GitSection, section);
    QFETCH(QString, wide);
    QFETCH(QString, dot);
    SidebarSectionList list;
    const AppTheme theme = AppTheme::dracula();
    list.setTheme(theme);
    list.setBadges({changes, ahead, behind, worktrees, prs});
    SidebarEntry *entry = list.gitEntry(section);
    QCOMPARE(entry->badgeText(), wide);
    // When there is wide text, the accessible name must end with it, so a screen reader hears the
    // badge.
    if (!wide.isEmpty())
        QVERIFY(entry->accessibleName().endsWith(wide));
    // An empty optional means no dot. Green and orange are fixed colours; the accent comes from
    // the theme.
    const auto colour = entry->compactDot();
    if (dot.isEmpty())
        QVERIFY(!colour);
    else if (dot == QLatin1String("accent"))
        QCOMPARE(*colour, theme.accentColor.color());
    else
        QCOMPARE(*colour, dot == QLatin1String("green") ? QColor(52, 199, 89) : QColor(255, 149, 0));
}

void SidebarSectionListTest::compactDropsHeadersAndChip()
{
    SidebarSectionList list;
    // With a repository path set, the chip is visible and named after the path's last folder.
    list.setCurrentRepoPath(QStringLiteral("/tmp/some/project"));
    list.show();
    QVERIFY(list.repoChip()->isVisible());
    QVERIFY(list.repoChip()->accessibleName().endsWith(QStringLiteral("project")));
    auto *header = list.findChild<QWidget *>(QStringLiteral("categoryHeader.Work"));
    QVERIFY(header->isVisible());
    // Compact mode hides the category headers and the repo chip but keeps the settings entry.
    list.setCompact(true);
    QVERIFY(!header->isVisible());
    QVERIFY(!list.repoChip()->isVisible());
    QVERIFY(list.settingsEntry()->isVisible());
    list.setCompact(false);
    // Leaving compact mode with an empty path brings the headers back, but the chip stays hidden.
    list.setCurrentRepoPath(QString());
    QVERIFY(header->isVisible());
    QVERIFY(!list.repoChip()->isVisible()); // no repository, no chip
}

void SidebarSectionListTest::repoMenuRows()
{
    // Two recent repos, the second without a display name; /r/beta is the current one.
    const QList<RecentRepo> tabs = {{QStringLiteral("/r/alpha"), QStringLiteral("Alpha"), std::nullopt},
                                    {QStringLiteral("/r/beta"), QString(), std::nullopt}};
    // Deletes itself when closed.
    QPointer<RepoMenuPopup> popup = new RepoMenuPopup(tabs, QStringLiteral("/r/beta"), AppTheme::nord());
    const auto rows = popup->findChildren<RepoMenuRow *>();
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0]->text(), QStringLiteral("Alpha"));
    QVERIFY(!rows[0]->isCurrent());
    QCOMPARE(rows[1]->text(), QStringLiteral("beta")); // an empty name shows the folder's
    QVERIFY(rows[1]->isCurrent());
    // A long name is shortened in the middle, never wrapped.
    RepoMenuRow longRow(QString(60, QLatin1Char('x')) + QStringLiteral("END"), false, AppTheme::nord());
    // The 63-character name must fit a width of 220, so it is cut in the middle with an ellipsis
    // and its end stays visible.
    const QString shown = longRow.displayedName(220);
    QVERIFY(shown.contains(QChar(0x2026)));
    QVERIFY(shown.endsWith(QStringLiteral("END")));

    // QPointer turns null once the popup deletes itself, which the final QTRY waits for.
    QSignalSpy chosen(popup.data(), &RepoMenuPopup::tabChosen);
    popup->show();
    QTest::mouseClick(rows[0], Qt::LeftButton);
    QCOMPARE(chosen.count(), 1);
    // The signal carries the whole RecentRepo of the clicked row.
    QCOMPARE(chosen.at(0).at(0).value<RecentRepo>().path, QStringLiteral("/r/alpha"));
    QTRY_VERIFY(!popup); // choosing closes the menu
}

CORVANE_TEST_MAIN(SidebarSectionListTest)
#include "SidebarSectionListTest.moc"
