#include <QEnterEvent>
#include <QSignalSpy>
#include <QTest>

#include "Views/RepoTabBar.h"
#include "support/TestEnvironment.h"

using namespace corvane;

namespace {

const QList<RecentRepo> kTabs = {{QStringLiteral("/r/alpha"), QStringLiteral("alpha"), std::nullopt},
                                 {QStringLiteral("/r/beta"), QStringLiteral("beta"), std::nullopt}};

void hover(QWidget *w, bool enter)
{
    if (enter) {
        QEnterEvent event(QPointF(1, 1), QPointF(1, 1), w->mapToGlobal(QPointF(1, 1)));
        QCoreApplication::sendEvent(w, &event);
    } else {
        QEvent event(QEvent::Leave);
        QCoreApplication::sendEvent(w, &event);
    }
}

} // namespace

class RepoTabBarTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void noTabsShowsOnlyThePlusButton();
    void currentTabIsMarkedByExactPath();
    void lateLeaveKeepsTheNewHover();
    void clicksReportTabsAndClose();
    void plusButtonPicksAFolder();
    void loadingTabShowsTheLoader();
};

void RepoTabBarTest::noTabsShowsOnlyThePlusButton()
{
    RepoTabBar bar;
    bar.show();
    QVERIFY(bar.tabWidgets().isEmpty());
    QVERIFY(bar.addButton()->isVisible());
    QCOMPARE(bar.addButton()->accessibleName(), QStringLiteral("Open a repository in a new tab"));
    QCOMPARE(bar.height(), RepoTabBar::kHeight);
}

void RepoTabBarTest::currentTabIsMarkedByExactPath()
{
    RepoTabBar bar;
    bar.setTabs(kTabs + QList<RecentRepo>{{QStringLiteral("/r/long"), QString(80, QLatin1Char('n')), std::nullopt}});
    bar.setCurrentRepoPath(QStringLiteral("/r/beta"));
    bar.show();
    const auto tabs = bar.tabWidgets();
    QCOMPARE(tabs.size(), 3);
    QVERIFY(!tabs[0]->isCurrent());
    QVERIFY(tabs[1]->isCurrent());
    QVERIFY(tabs[2]->width() <= RepoTabBar::kMaxTabWidth);
    // Another spelling of the same folder is not the same text.
    bar.setCurrentRepoPath(QStringLiteral("/r/beta/"));
    QVERIFY(!bar.tabWidgets()[1]->isCurrent());
    for (RepoTab *tab : bar.tabWidgets()) {
        QVERIFY(!tab->accessibleName().isEmpty());
        QVERIFY(!tab->closeButton()->accessibleName().isEmpty());
    }
}

void RepoTabBarTest::lateLeaveKeepsTheNewHover()
{
    RepoTabBar bar;
    bar.setTabs(kTabs);
    bar.show();
    RepoTab *a = bar.tabWidgets()[0];
    RepoTab *b = bar.tabWidgets()[1];
    hover(a, true);
    QCOMPARE(bar.hoveredPath(), QStringLiteral("/r/alpha"));
    QVERIFY(a->isEmphasised());
    hover(b, true);
    hover(a, false); // arrives after B's enter
    QCOMPARE(bar.hoveredPath(), QStringLiteral("/r/beta"));
    QVERIFY(b->isEmphasised());
    QVERIFY(!a->isEmphasised());
    hover(b, false);
    QVERIFY(bar.hoveredPath().isEmpty());
}

void RepoTabBarTest::clicksReportTabsAndClose()
{
    RepoTabBar bar;
    bar.setTabs(kTabs);
    bar.resize(600, RepoTabBar::kHeight);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    QSignalSpy clicked(&bar, &RepoTabBar::tabClicked);
    QSignalSpy closed(&bar, &RepoTabBar::closeClicked);
    RepoTab *b = bar.tabWidgets()[1];
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(12, b->height() / 2));
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(clicked.at(0).at(0).value<RecentRepo>().path, QStringLiteral("/r/beta"));
    QTest::mouseClick(b->closeButton(), Qt::LeftButton);
    QCOMPARE(closed.count(), 1);
    QCOMPARE(closed.at(0).at(0).value<RecentRepo>().path, QStringLiteral("/r/beta"));
    QCOMPARE(clicked.count(), 1); // the close button is not a tab click
}

void RepoTabBarTest::plusButtonPicksAFolder()
{
    RepoTabBar bar;
    QString answer;
    bar.setFolderPicker([&answer](QWidget *) { return answer; });
    QSignalSpy chosen(&bar, &RepoTabBar::folderChosen);
    bar.show();
    bar.addButton()->click(); // cancelled
    QCOMPARE(chosen.count(), 0);
    answer = QStringLiteral("/some/folder");
    bar.addButton()->click();
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(chosen.at(0).at(0).toString(), answer);
}

void RepoTabBarTest::loadingTabShowsTheLoader()
{
    RepoTabBar bar;
    bar.setTabs(kTabs);
    bar.show();
    bar.setLoadingRepoPath(QStringLiteral("/r/alpha"));
    QVERIFY(bar.tabWidgets()[0]->isLoading());
    QVERIFY(bar.tabWidgets()[0]->findChild<QWidget *>(QStringLiteral("repoTabLoader")));
    QVERIFY(!bar.tabWidgets()[1]->findChild<QWidget *>(QStringLiteral("repoTabLoader")));
    bar.setLoadingRepoPath(QString());
    QVERIFY(!bar.tabWidgets()[0]->findChild<QWidget *>(QStringLiteral("repoTabLoader")));
}

CORVANE_TEST_MAIN(RepoTabBarTest)
#include "RepoTabBarTest.moc"
