/*
 * Tests a view that lists the agent transcripts saved for the AppState's current repository. With
 * no repository it stays in the noRepo state. Otherwise it loads transcripts in the background and
 * lists them newest first, keeping at most sixty. It also deletes entries in place, passes a repo
 * and id to a resume callback, and ignores a load whose repository has since changed. The helper
 * below writes each transcript where the session service looks and backdates its modification
 * time, so the order is known in advance; the static size and date formatters and the header's
 * theme colour are checked with data rows.
 */
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QToolButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include "Platform/StateFile.h"
#include "Services/ClaudeCodeService.h"
#include "Services/ClaudeSessionService.h"
#include "ViewModels/AppState.h"
#include "Views/Chat/SessionListView.h"
#include "Views/Components/ThemeStyle.h"
#include "support/TestEnvironment.h"

using namespace corvane;

namespace {

// A transcript whose first user line gives the title, aged so the order is known.
void writeTranscript(const QString &repo, const QString &id, const QString &title, int ageSeconds)
{
    // The folder is derived from the repository path by the same service the view reads from, so
    // the view finds these files.
    const QString folder = ClaudeSessionService::projectDirectory(repo);
    // QVERIFY in this void helper returns only from the helper; the failure is still recorded for
    // the calling test.
    QVERIFY(QDir().mkpath(folder));
    const QByteArray line = QJsonDocument(QJsonObject{{"type", "user"},
                                                      {"message", QJsonObject{{"role", "user"}, {"content", title}}}})
                                .toJson(QJsonDocument::Compact)
        + '\n';
    const QString path = folder + u'/' + id + QStringLiteral(".jsonl");
    QVERIFY(StateFile::writeAtomically(path, line).has_value());
    // QFileDevice::setFileTime needs an open file, hence the ReadWrite open after the atomic
    // write.
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    // The age is applied after writing, because the write itself sets the modification time to
    // now; age 0 is the newest file.
    QVERIFY(f.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-ageSeconds), QFileDevice::FileModificationTime));
}

} // namespace

// Each private slot runs as a test, and a slot ending in _data feeds rows to the slot of the same
// name.
class SessionListViewTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void noRepository();
    void listsNewestFirstAtMostSixty();
    void emptyRepository();
    void deleteRemovesAtOnce();
    void resumeHandsOverRepoAndId();
    void loadForAnotherRepositoryIsDropped();
    void sizeText_data();
    void sizeText();
    void relativeDate_data();
    void relativeDate();
    void headerFollowsTheTheme_data();
    void headerFollowsTheTheme();
};

void SessionListViewTest::noRepository()
{
    AppState state;
    // An empty resume callback, and no repository path has been set.
    SessionListView view(state, {});
    QCOMPARE(view.state(), SessionListView::State::noRepo);
    QVERIFY(view.sessions().isEmpty());
    // An empty path falls back to the name "repo".
    QCOMPARE(SessionListView::repoName(QString()), QStringLiteral("repo"));
    QVERIFY(!view.refreshButton()->accessibleName().isEmpty());
}

void SessionListViewTest::listsNewestFirstAtMostSixty()
{
    QTemporaryDir repo;
    // 75 files aged 0 to 74 minutes: the ids are s00 to s74, and s00 ("Task 0", age 0) must come
    // first, while the oldest fifteen are cut.
    for (int i = 0; i < 75; ++i)
        writeTranscript(repo.path(), QStringLiteral("s%1-0000-0000").arg(i, 2, 10, QLatin1Char('0')),
                        QStringLiteral("Task %1").arg(i), i * 60);
    AppState state;
    state.setCurrentRepoPath(repo.path());
    SessionListView view(state, {});
    // Loading has already begun when the constructor returns.
    QVERIFY(view.isLoading());
    QTRY_VERIFY(!view.isLoading());
    QCOMPARE(view.state(), SessionListView::State::list);
    QCOMPARE(view.sessions().size(), 60);
    QCOMPARE(view.countLabel()->text(), QStringLiteral("60"));
    QCOMPARE(view.sessions().first().title, QStringLiteral("Task 0"));
    QCOMPARE(view.rows().size(), 60);
    QCOMPARE(view.rows().first()->accessibleName(), QStringLiteral("Task 0"));
}

void SessionListViewTest::emptyRepository()
{
    QTemporaryDir repo;
    AppState state;
    state.setCurrentRepoPath(repo.path());
    SessionListView view(state, {});
    // An empty temporary folder has no transcripts, so the loading state ends in empty rather than
    // list.
    QCOMPARE(view.state(), SessionListView::State::loading);
    QTRY_COMPARE(view.state(), SessionListView::State::empty);
}

void SessionListViewTest::deleteRemovesAtOnce()
{
    QTemporaryDir repo;
    writeTranscript(repo.path(), QStringLiteral("keep"), QStringLiteral("Keep"), 10);
    writeTranscript(repo.path(), QStringLiteral("drop"), QStringLiteral("Drop"), 0);
    AppState state;
    state.setCurrentRepoPath(repo.path());
    SessionListView view(state, {});
    QTRY_COMPARE(view.sessions().size(), 2);
    // The row and its file go away at once, without waiting for a background reload.
    view.deleteSession(QStringLiteral("drop"));
    QCOMPARE(view.sessions().size(), 1);
    QCOMPARE(view.sessions().first().id, QStringLiteral("keep"));
    QCOMPARE(view.countLabel()->text(), QStringLiteral("1"));
    QVERIFY(!QFile::exists(ClaudeSessionService::projectDirectory(repo.path()) + QStringLiteral("/drop.jsonl")));
    QVERIFY(!view.isLoading()); // no reload
}

void SessionListViewTest::resumeHandsOverRepoAndId()
{
    QTemporaryDir repo;
    writeTranscript(repo.path(), QStringLiteral("abc"), QStringLiteral("Resume me"), 0);
    AppState state;
    state.setCurrentRepoPath(repo.path());
    QStringList calls;
    SessionListView view(state, [&calls](const QString &folder, const QString &id) { calls << folder << id; });
    // Shown so the mouse click reaches a visible row.
    view.show();
    QTRY_COMPARE(view.rows().size(), 1);
    QTest::mouseClick(view.rows().first(), Qt::LeftButton);
    QCOMPARE(calls, (QStringList{repo.path(), QStringLiteral("abc")}));
    // Without anything to resume into, rows cannot be pressed.
    SessionListView inert(state, {});
    // With an empty callback the rows still load but are disabled.
    QTRY_COMPARE(inert.rows().size(), 1);
    QVERIFY(!inert.rows().first()->isEnabled());
}

void SessionListViewTest::loadForAnotherRepositoryIsDropped()
{
    QTemporaryDir first;
    QTemporaryDir second;
    // Forty files give the first repository a load that is still pending when the path changes.
    for (int i = 0; i < 40; ++i)
        writeTranscript(first.path(), QStringLiteral("first%1").arg(i), QStringLiteral("First"), i);
    AppState state;
    state.setCurrentRepoPath(first.path());
    SessionListView view(state, {});
    // The repository changes before the first load can finish.
    state.setCurrentRepoPath(second.path());
    QTRY_VERIFY(!view.isLoading());
    // The second folder holds nothing, so the finished load shows empty.
    QTRY_COMPARE(view.state(), SessionListView::State::empty);
    // Let any late result of the first load arrive: it must not show.
    ClaudeCodeService::threadPool()->waitForDone();
    // Delivers any queued result from the abandoned first load before checking that it changed
    // nothing.
    QCoreApplication::processEvents();
    QVERIFY(view.sessions().isEmpty());
    QCOMPARE(view.state(), SessionListView::State::empty);
}

void SessionListViewTest::sizeText_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    // Sizes round up to whole kilobytes: 0 and 1000 bytes both show 1 KB, and 1047552 (1023 ×
    // 1024) is still 1023 KB. At 1048576 (1024 × 1024) the unit switches to MB with one decimal.
    QTest::newRow("tiny") << qint64(0) << "1 KB";
    QTest::newRow("1000") << qint64(1000) << "1 KB";
    QTest::newRow("10240") << qint64(10240) << "10 KB";
    QTest::newRow("1047552") << qint64(1047552) << "1023 KB";
    QTest::newRow("1048576") << qint64(1048576) << "1.0 MB";
}

void SessionListViewTest::sizeText()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(SessionListView::sizeText(bytes), text);
}

void SessionListViewTest::relativeDate_data()
{
    QTest::addColumn<int>("secondsAgo");
    QTest::addColumn<QString>("text");
    QTest::newRow("now") << 0 << "now";
    QTest::newRow("seconds") << 5 << "5 sec. ago";
    // 150 seconds is 2.5 minutes and shows as 2 min.
    QTest::newRow("minutes") << 150 << "2 min. ago";
    QTest::newRow("one day") << 86400 << "1 day ago";
    QTest::newRow("days") << 3 * 86400 << "3 days ago";
    // 15 days shows as 2 weeks.
    QTest::newRow("weeks") << 15 * 86400 << "2 wk. ago";
    // A negative age is in the future: 7200 seconds reads as in 2 hr.
    QTest::newRow("future") << -7200 << "in 2 hr.";
}

void SessionListViewTest::relativeDate()
{
    QFETCH(int, secondsAgo);
    QFETCH(QString, text);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The same now is passed in, so time passing during the test cannot shift a boundary.
    QCOMPARE(SessionListView::relativeDate(now.addSecs(-secondsAgo), now), text);
}

void SessionListViewTest::headerFollowsTheTheme_data()
{
    QTest::addColumn<QString>("theme");
    QTest::newRow("light") << "defaultLight";
    QTest::newRow("dark") << "defaultDark";
    QTest::newRow("nord") << "nord";
}

void SessionListViewTest::headerFollowsTheTheme()
{
    QFETCH(QString, theme);
    AppState state;
    state.setCurrentTheme(AppTheme::find(theme));
    // Applied to the application before the view is built, so the header picks up the theme's
    // palette.
    ThemeStyle::applyToApplication(state.currentTheme());
    SessionListView view(state, {});
    // The resize gives the header a width, so its centre pixel falls between the title and the
    // button.
    view.resize(600, 400);
    auto *header = view.findChild<QWidget *>(QStringLiteral("sessionListHeader"));
    QVERIFY(header);
    const QImage image = header->grab().toImage();
    // Between the title and the refresh button: only the header's own background.
    const QColor background = image.pixelColor(image.width() / 2, image.height() / 2);
    // A lightness below 128 counts as dark, and must match the theme's isDark flag.
    QCOMPARE(background.lightness() < 128, state.currentTheme().isDark);
}

CORVANE_TEST_MAIN(SessionListViewTest)
#include "SessionListViewTest.moc"
