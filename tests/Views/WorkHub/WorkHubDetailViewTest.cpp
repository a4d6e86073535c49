/*
 * Checks WorkHubDetailView, the detail pane for one work item. It covers the static branchSuffix
 * formatter, which rows, signal labels and buttons the pane builds from the fields a WorkItem has
 * set, when a checkout is offered, and which addresses its buttons pass to the URL opener. A last
 * test runs a checkout against a real git repository. Each test builds a fresh view from
 * baseItem() plus the fields under test, then finds child widgets by object name, so those names
 * are part of what is checked. The checkout test reads the outcome from the shared ToastManager
 * and polls for it rather than expecting it at once.
 */
#include <QAbstractButton>
#include <QLabel>
#include <QTest>

#include "ViewModels/ToastManager.h"
#include "Views/WorkHub/WorkHubDetailView.h"
#include "support/AccessibleNames.h"
#include "support/TempGitRepo.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using corvane::test::TempGitRepo;

namespace {

// Minimal item with only id, source, key, title, status and ticket address set, so every optional
// row (priority, branch, suggestion, PR, updated) is absent unless a test fills its field.
WorkItem baseItem()
{
    WorkItem item;
    item.id = QStringLiteral("linear:u1");
    item.source = TicketSource::linear;
    item.key = QStringLiteral("ENG-1");
    item.title = QStringLiteral("A long title that wraps onto as many lines as it needs in a narrow pane");
    item.statusLabel = QStringLiteral("In Progress");
    item.ticketURL = QUrl(QStringLiteral("https://linear.example/ENG-1"));
    return item;
}

// Finds a row's value label by the row's object name plus "Value". A missing label yields an empty
// string, so an absent row fails the comparison instead of dereferencing null.
QString rowText(const QWidget *view, const char *name)
{
    const auto *label = view->findChild<QLabel *>(QLatin1String(name) + QStringLiteral("Value"));
    return label ? label->text() : QString();
}

// Returns the five optional row names in this array's fixed order, not in layout order. A row
// counts if any child widget has that name, whether visible or not.
QStringList shownRows(const QWidget *view)
{
    QStringList rows;
    for (const char *name : {"workHubPriorityRow", "workHubBranchRow", "workHubSuggestedBranchRow", "workHubPRRow",
                             "workHubUpdatedRow"}) {
        if (view->findChild<QWidget *>(QLatin1String(name)))
            rows.append(QLatin1String(name));
    }
    return rows;
}

} // namespace

class WorkHubDetailViewTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void branchSuffix_data();
    void branchSuffix();
    void blocksFollowTheItem();
    void checkoutOffer_data();
    void checkoutOffer();
    void onlyWebAddressesOpen_data();
    void onlyWebAddressesOpen();
    void checkoutOnARealRepository();
};

// Each count is shown only when nonzero, and both zero gives an empty suffix. For example, 3 and 1
// give " (↑3 ↓1)" and 2 and 0 give " (↑2)".
void WorkHubDetailViewTest::branchSuffix_data()
{
    QTest::addColumn<int>("ahead");
    QTest::addColumn<int>("behind");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("level") << 0 << 0 << QString();
    QTest::newRow("both") << 3 << 1 << QStringLiteral(" (↑3 ↓1)");
    QTest::newRow("ahead") << 2 << 0 << QStringLiteral(" (↑2)");
    QTest::newRow("behind") << 0 << 2 << QStringLiteral(" (↓2)");
}

void WorkHubDetailViewTest::branchSuffix()
{
    QFETCH(int, ahead);
    QFETCH(int, behind);
    QFETCH(QString, suffix);
    // The brace list fills LocalBranchRef in the order this file uses throughout: name, a second
    // field left as nullopt, ahead, behind and the current-branch flag. Only the two counts vary
    // here.
    QCOMPARE(WorkHubDetailView::branchSuffix({QStringLiteral("b"), std::nullopt, ahead, behind, false}), suffix);
}

// Three items in turn: a bare one, one with every optional field set, and one with only a branch
// hint.
void WorkHubDetailViewTest::blocksFollowTheItem()
{
    // Bare: no signals block, only the rows that have values.
    WorkHubDetailView bare(baseItem(), std::nullopt, AppTheme::find(QStringLiteral("nord")));
    // The bare item has no signals and no repository path, so no signals block and no optional row
    // exist. The ticket button exists because baseItem sets an address; the PR button does not,
    // since there is no pull request.
    QVERIFY(!bare.findChild<QWidget *>(QStringLiteral("workHubDetailSignals")));
    QVERIFY(shownRows(&bare).isEmpty());
    QCOMPARE(bare.findChild<QLabel *>(QStringLiteral("workHubDetailSource"))->text(), QStringLiteral("Linear"));
    QVERIFY(bare.findChild<QAbstractButton *>(QStringLiteral("workHubOpenTicket")));
    QVERIFY(!bare.findChild<QAbstractButton *>(QStringLiteral("workHubOpenPR")));
    QCOMPARE(test::unnamedControls(&bare), QStringList());

    WorkItem full = baseItem();
    full.priority = QStringLiteral("Urgent");
    full.branchHint = QStringLiteral("eng-1-hint");
    full.branch = LocalBranchRef{QStringLiteral("eng-1-login"), std::nullopt, 3, 1, false};
    PullRequestInfo pr;
    pr.number = 42;
    pr.repoFullName = QStringLiteral("owner/repo");
    pr.url = QUrl(QStringLiteral("https://github.example/owner/repo/pull/42"));
    full.pullRequest = pr;
    // 7200 seconds back is what the updated row renders as "2 hours ago" further down.
    full.updatedAt = QDateTime::currentDateTimeUtc().addSecs(-7200);
    full.signalList = {WorkItemSignal::aheadOfRemote, WorkItemSignal::changesRequested};
    // Branch, hint and PR are all set here. The branch row's text is the name followed by
    // branchSuffix's output for 3 ahead and 1 behind.
    WorkHubDetailView view(full, QStringLiteral("/repo"), AppTheme::find(QStringLiteral("nord")));
    QVERIFY(view.findChild<QWidget *>(QStringLiteral("workHubDetailSignals")));
    QVERIFY(view.findChild<QLabel *>(QStringLiteral("workHubSignal_aheadOfRemote")));
    QVERIFY(view.findChild<QLabel *>(QStringLiteral("workHubSignal_changesRequested")));
    // A local branch hides the suggestion; the rows keep their order.
    QCOMPARE(shownRows(&view), (QStringList{"workHubPriorityRow", "workHubBranchRow", "workHubPRRow", "workHubUpdatedRow"}));
    QCOMPARE(rowText(&view, "workHubBranchRow"), QStringLiteral("eng-1-login (↑3 ↓1)"));
    // The PR row shows "#", the number, a middle dot, then the repository's full name.
    QCOMPARE(rowText(&view, "workHubPRRow"), QStringLiteral("#42 · owner/repo"));
    QCOMPARE(rowText(&view, "workHubUpdatedRow"), QStringLiteral("2 hours ago"));
    QVERIFY(view.findChild<QAbstractButton *>(QStringLiteral("workHubOpenPR")));
    QCOMPARE(test::unnamedControls(&view), QStringList());

    // With only a hint, the suggested-branch row is the single row present. No checkout button
    // appears despite the repository path, because there is no local branch.
    WorkItem hinted = baseItem();
    hinted.branchHint = QStringLiteral("eng-1-hint");
    WorkHubDetailView suggested(hinted, QStringLiteral("/repo"), AppTheme::find(QStringLiteral("nord")));
    QCOMPARE(shownRows(&suggested), QStringList{QStringLiteral("workHubSuggestedBranchRow")});
    QCOMPARE(rowText(&suggested, "workHubSuggestedBranchRow"), QStringLiteral("eng-1-hint"));
    QVERIFY(!suggested.findChild<QAbstractButton *>(QStringLiteral("workHubCheckout")));
}

// The button appears only when a local branch exists, it is not the current one, and a repository
// path is given. Each row after the first removes exactly one of these conditions.
void WorkHubDetailViewTest::checkoutOffer_data()
{
    QTest::addColumn<bool>("hasBranch");
    QTest::addColumn<bool>("isCurrent");
    QTest::addColumn<bool>("hasRepo");
    QTest::addColumn<bool>("offered");
    QTest::newRow("branch, repo") << true << false << true << true;
    QTest::newRow("current branch") << true << true << true << false;
    QTest::newRow("no repository") << true << false << false << false;
    QTest::newRow("no branch") << false << false << true << false;
}

void WorkHubDetailViewTest::checkoutOffer()
{
    QFETCH(bool, hasBranch);
    QFETCH(bool, isCurrent);
    QFETCH(bool, hasRepo);
    QFETCH(bool, offered);
    WorkItem item = baseItem();
    if (hasBranch)
        item.branch = LocalBranchRef{QStringLiteral("eng-1"), std::nullopt, 0, 0, isCurrent};
    // std::optional(...) deduces optional<QString>, so both arms of the conditional share a type
    // with std::nullopt.
    WorkHubDetailView view(item, hasRepo ? std::optional(QStringLiteral("/repo")) : std::nullopt,
                           AppTheme::find(QStringLiteral("nord")));
    auto *button = view.findChild<QAbstractButton *>(QStringLiteral("workHubCheckout"));
    QCOMPARE(button != nullptr, offered);
    // The label is "Checkout " followed by the branch name.
    if (button)
        QCOMPARE(button->text(), QStringLiteral("Checkout eng-1"));
}

// Only http and https addresses that have a host are expected to reach the opener. File,
// javascript, custom-scheme and host-less addresses are not.
void WorkHubDetailViewTest::onlyWebAddressesOpen_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("opens");
    QTest::newRow("https") << QStringLiteral("https://linear.example/ENG-1") << true;
    QTest::newRow("http") << QStringLiteral("http://tracker.example/1") << true;
    QTest::newRow("file") << QStringLiteral("file:///etc/passwd") << false;
    QTest::newRow("script") << QStringLiteral("javascript:alert(1)") << false;
    QTest::newRow("no host") << QStringLiteral("https:///path") << false;
    QTest::newRow("custom scheme") << QStringLiteral("vscode://open?x") << false;
}

void WorkHubDetailViewTest::onlyWebAddressesOpen()
{
    QFETCH(QString, address);
    QFETCH(bool, opens);
    WorkItem item = baseItem();
    // The same address goes on the ticket and the PR, so both clicks open or neither does, which
    // is why the expected count is 2 or 0.
    item.ticketURL = QUrl(address);
    PullRequestInfo pr;
    pr.number = 1;
    pr.url = QUrl(address);
    item.pullRequest = pr;
    WorkHubDetailView view(item, std::nullopt, AppTheme::find(QStringLiteral("nord")));
    QList<QUrl> opened;
    // The replacement opener records addresses instead of launching them. It captures opened by
    // reference, and opened outlives the view.
    view.setUrlOpener([&opened](const QUrl &url) { opened.append(url); });
    // Both buttons are dereferenced unchecked for every row, so a rejected address must still
    // leave its button in place and simply not call the opener.
    view.findChild<QAbstractButton *>(QStringLiteral("workHubOpenTicket"))->click();
    view.findChild<QAbstractButton *>(QStringLiteral("workHubOpenPR"))->click();
    QCOMPARE(opened.size(), opens ? 2 : 0);
}

// Branch eng-1-login stays at the first commit while "other" is checked out with a different
// f.txt, so switching branches has to rewrite f.txt.
void WorkHubDetailViewTest::checkoutOnARealRepository()
{
    TempGitRepo repo;
    repo.commitFiles({{QStringLiteral("f.txt"), "base\n"}}, QStringLiteral("base"));
    repo.git({QStringLiteral("branch"), QStringLiteral("eng-1-login")});
    repo.git({QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("other")});
    repo.commitFiles({{QStringLiteral("f.txt"), "other\n"}}, QStringLiteral("other"));
    WorkItem item = baseItem();
    item.branch = LocalBranchRef{QStringLiteral("eng-1-login"), std::nullopt, 0, 0, false};
    WorkHubDetailView view(item, repo.path(), AppTheme::find(QStringLiteral("nord")));
    auto *checkout = view.findChild<QAbstractButton *>(QStringLiteral("workHubCheckout"));
    QVERIFY(checkout);

    // A change git would overwrite: the checkout fails with git's words, nothing is stashed.
    repo.writeFile(QStringLiteral("f.txt"), "local edit\n");
    // ToastManager::shared() is process-wide; the first active toast is taken as this checkout's
    // report.
    ToastManager &toasts = ToastManager::shared();
    checkout->click();
    // The toast arrives later than the click, so this polls for up to 60 s.
    QTRY_VERIFY_WITH_TIMEOUT(!toasts.activeToasts().isEmpty(), 60000);
    QCOMPARE(toasts.activeToasts().first().title, QStringLiteral("Checkout failed"));
    QVERIFY(toasts.activeToasts().first().subtitle.value_or(QString()).contains(QStringLiteral("overwritten")));
    // After the failed checkout, the branch is still "other", the local edit is intact and the
    // stash list is empty.
    QCOMPARE(repo.git({QStringLiteral("branch"), QStringLiteral("--show-current")}).trimmed(), QByteArray("other"));
    QCOMPARE(repo.readFile(QStringLiteral("f.txt")), QByteArray("local edit\n"));
    QVERIFY(repo.git({QStringLiteral("stash"), QStringLiteral("list")}).isEmpty());

    // Discarding the edit removes the conflict, so the second click can succeed.
    repo.git({QStringLiteral("checkout"), QStringLiteral("--"), QStringLiteral("f.txt")});
    checkout->click();
    // Polls the first toast's title until the success message replaces the earlier failure report.
    QTRY_COMPARE_WITH_TIMEOUT(toasts.activeToasts().first().title, QStringLiteral("Checked out eng-1-login"), 60000);
    QCOMPARE(repo.git({QStringLiteral("branch"), QStringLiteral("--show-current")}).trimmed(), QByteArray("eng-1-login"));
    // The pane still offers it until the hub refreshes.
    QVERIFY(view.findChild<QAbstractButton *>(QStringLiteral("workHubCheckout")));
}

CORVANE_TEST_MAIN(WorkHubDetailViewTest)
#include "WorkHubDetailViewTest.moc"
