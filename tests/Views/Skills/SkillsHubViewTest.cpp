/*
 * Exercises the skills panel: filter chips and their counts, importing files, saving team skills
 * as files with "Get", the team section, and the create and join sheets. init signs in through a
 * check that always says yes, and makes a fresh TeamBackend, a fresh AppState and an empty global
 * skills folder. makeView builds the view from in-memory items and counts reload callbacks in
 * m_reloads. waitWritten blocks until skillFileWritten and can hand back the path it carried. Team
 * tests read SkillsHubStore for loading state and for the skills each team holds.
 */
#include <QRegularExpression>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QFileInfo>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "Platform/UserDefaults.h"
#include "Services/SkillFiles.h"
#include "ViewModels/AppState.h"
#include "ViewModels/SkillsHubStore.h"
#include "Views/Skills/SkillsHubView.h"
#include "Views/Skills/TeamSection.h"
#include "Views/Skills/TeamSheets.h"
#include "Views/Toolkit/CustomItemListPanel.h"
#include "Views/Toolkit/CustomItemListView.h"
#include "support/TeamBackend.h"
#include "support/TestEnvironment.h"

using namespace corvane;

// The skills panel offscreen: chips and counts, the import, "Get", the team section and the
// join and create sheets against the stand-in backend.
class SkillsHubViewTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void chipsCountAndFilter();
    void emptyStateShowsItsWholeExplanation_data();
    void emptyStateShowsItsWholeExplanation();
    void importWritesTextAndAsksBeforeReplacing();
    void getKeepsHostileNamesInTheFolder_data();
    void getKeepsHostileNamesInTheFolder();
    void teamSectionOffersChangesToAuthorAndOwner();
    void withoutBackendTheSectionSaysSo();
    void createAndJoinSheets();

private:
    std::unique_ptr<SkillsHubView> makeView(const QList<CustomItem> &items);
    void waitWritten(SkillsHubView &view, QString *path = nullptr);

    std::unique_ptr<test::TeamBackend> m_backend;
    std::unique_ptr<AppState> m_state;
    // Bumped by the view's reload callback; tests compare it to count successful writes.
    int m_reloads = 0;
};

namespace {

// Builds a skill item whose id is the scope's raw value plus "-skill-" plus the name, and whose
// url is built the same way under /x/.
CustomItem item(CustomItem::Scope scope, const QString &name, const QString &description = {})
{
    CustomItem i;
    i.scope = scope;
    i.name = name;
    i.description = description;
    i.id = CustomItem::rawValue(scope) + QStringLiteral("-skill-") + name;
    i.url = QStringLiteral("/x/") + CustomItem::rawValue(scope) + u'/' + name + QStringLiteral(".md");
    return i;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty, so a missing target compares equal to an empty
    // QByteArray.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

void SkillsHubViewTest::init()
{
    // Every symbol these screens draw is in the icon table.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("^no icon mapped")));
    m_backend = std::make_unique<test::TeamBackend>();
    m_state = std::make_unique<AppState>();
    // The store treats the user as signed in without any GitHub check.
    SkillsHubStore::of(*m_state)->setSignedInCheck([] { return true; });
    m_reloads = 0;
    QDir(SkillFiles::globalSkillsFolder()).removeRecursively();
}

void SkillsHubViewTest::cleanup()
{
    m_state.reset();
    m_backend.reset();
}

std::unique_ptr<SkillsHubView> SkillsHubViewTest::makeView(const QList<CustomItem> &items)
{
    // The first two callbacks do nothing; the third counts reloads.
    auto view = std::make_unique<SkillsHubView>(*m_state, items, [](const CustomItem &) {}, [] {}, [this] { ++m_reloads; });
    view->resize(700, 600);
    return view;
}

void SkillsHubViewTest::waitWritten(SkillsHubView &view, QString *path)
{
    // The spy is made after the write was started, so this relies on skillFileWritten arriving
    // through the event loop, not during the call.
    QSignalSpy written(&view, &SkillsHubView::skillFileWritten);
    QVERIFY(written.wait(30000));
    if (path)
        *path = written.at(0).at(0).toString();
}

void SkillsHubViewTest::chipsCountAndFilter()
{
    using F = SkillsHubView::SkillFilter;
    auto view = makeView({item(CustomItem::Scope::project, QStringLiteral("lint"), QStringLiteral("Checks STYLE")),
                          item(CustomItem::Scope::project, QStringLiteral("deploy")),
                          item(CustomItem::Scope::global, QStringLiteral("notes"))});
    // Both project items count as local, the global one as global, and no teams means zero team
    // skills.
    QCOMPARE(view->countFor(F::all), 3);
    QCOMPARE(view->countFor(F::local), 2);
    QCOMPARE(view->countFor(F::global), 1);
    QCOMPARE(view->countFor(F::team), 0);
    // A chip shows its count after two spaces, and with a count of zero it shows only its label.
    QCOMPARE(view->chip(F::team)->text(), QStringLiteral("Team"));
    QCOMPARE(view->chip(F::local)->text(), QStringLiteral("Local  2"));
    auto &model = view->localSkills()->list()->itemModel();

    view->chip(F::global)->click();
    QCOMPARE(view->filter(), F::global);
    QCOMPARE(model.filteredItems().size(), 1);
    view->chip(F::local)->click();
    QCOMPARE(model.filteredItems().size(), 2);
    // The search reaches names and descriptions, any case, and leaves the counts alone.
    view->localSkills()->setQuery(QStringLiteral("STY"));
    QCOMPARE(model.filteredItems().size(), 1);
    QCOMPARE(view->countFor(F::local), 2);
    view->chip(F::all)->click();
    view->localSkills()->setQuery(QString());
    QCOMPARE(model.filteredItems().size(), 3);
    // A collapsed section stays collapsed across filters.
    model.toggleSection(CustomItem::Scope::project);
    view->chip(F::global)->click();
    view->chip(F::all)->click();
    QCOMPARE(model.filteredItems().size(), 1);

    view->show();
    // The team section is a page of the panel, never drawn over it while another chip is on.
    QVERIFY(!view->teamSection()->isVisible());
    view->chip(F::team)->click();
    QVERIFY(view->teamSection()->isVisible());
    view->chip(F::all)->click();
    QVERIFY(!view->teamSection()->isVisible());

    // A new listing brings its own counts.
    view->setLocalItems({item(CustomItem::Scope::global, QStringLiteral("only"))});
    QCOMPARE(view->countFor(F::all), 1);
    QCOMPARE(view->countFor(F::local), 0);
    QCOMPARE(view->chip(F::local)->text(), QStringLiteral("Local"));
    QCOMPARE(view->chip(F::global)->text(), QStringLiteral("Global  1"));
}

void SkillsHubViewTest::emptyStateShowsItsWholeExplanation_data()
{
    QTest::addColumn<int>("width");
    QTest::newRow("wide") << 900;
    QTest::newRow("narrow") << 260;
}

void SkillsHubViewTest::emptyStateShowsItsWholeExplanation()
{
    QFETCH(int, width);
    auto view = makeView({});
    view->resize(width, 600);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    QVERIFY(view->localSkills()->showsEmptyState());
    auto *hint = view->findChild<QLabel *>(QStringLiteral("skillEmptyDescription"));
    QVERIFY(hint);
    QTRY_VERIFY(hint->isVisible());
    // As wide as there is room for (up to its limit), and tall enough for every wrapped line.
    QCOMPARE(hint->width(), qMin(hint->maximumWidth(), hint->parentWidget()->contentsRect().width() -
                                                           hint->parentWidget()->layout()->contentsMargins().left() -
                                                           hint->parentWidget()->layout()->contentsMargins().right()));
    // Any height below heightForWidth would clip the last wrapped lines.
    QVERIFY2(hint->height() >= hint->heightForWidth(hint->width()),
             qPrintable(QStringLiteral("%1 px high, needs %2").arg(hint->height()).arg(hint->heightForWidth(hint->width()))));
}

void SkillsHubViewTest::importWritesTextAndAsksBeforeReplacing()
{
    auto view = makeView({});
    QTemporaryDir dir;
    // The name contains a space; the target keeps that name and swaps .md for .skill.
    const QString source = dir.filePath(QStringLiteral("Review Notes.md"));
    const QByteArray text = "# Review\r\n\xC3\xA9 no front matter\n";
    QFile file(source);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();
    const QString target = SkillFiles::globalSkillsFolder() + QStringLiteral("/Review Notes.skill");
    view->importFile(source);
    waitWritten(*view);
    // Bytes come back unchanged, line endings included, and no front matter is added.
    QCOMPARE(readAll(target), text);
    QCOMPARE(m_reloads, 1);

    // Not UTF-8: nothing written, no reload.
    const QString binary = dir.filePath(QStringLiteral("image.md"));
    QFile bin(binary);
    QVERIFY(bin.open(QIODevice::WriteOnly));
    // The explicit length writes all six bytes, including the zero byte in the middle and "bad"
    // after it.
    bin.write("\xFF\xFE\x00" "bad", 6);
    bin.close();
    QString written;
    view->importFile(binary);
    waitWritten(*view, &written);
    // skillFileWritten still fires on failure, with an empty path.
    QVERIFY(written.isEmpty());
    QVERIFY(!QFile::exists(SkillFiles::globalSkillsFolder() + QStringLiteral("/image.skill")));
    QCOMPARE(m_reloads, 1);

    // Another file of the same name: asked first; "no" keeps the old one, "yes" replaces it.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("new text");
    file.close();
    QStringList asked;
    bool answer = false;
    // The question receives the target file name and returns the current answer.
    view->setReplaceQuestion([&](const QString &name) {
        asked << name;
        return answer;
    });
    view->importFile(source);
    waitWritten(*view, &written);
    QCOMPARE(asked, QStringList{QStringLiteral("Review Notes.skill")});
    // "No" leaves the earlier text in place.
    QCOMPARE(readAll(target), text);
    answer = true;
    view->importFile(source);
    waitWritten(*view);
    QCOMPARE(readAll(target), QByteArray("new text"));
    // The same bytes again: nothing to ask.
    view->importFile(source);
    waitWritten(*view);
    // The count stays at two, so unchanged content was written without asking.
    QCOMPARE(asked.size(), 2);
}

void SkillsHubViewTest::getKeepsHostileNamesInTheFolder_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("file"); // empty: nothing written
    // The expected front matter; the file holds it followed by the instructions.
    QTest::addColumn<QString>("front");
    QTest::newRow("plain") << "review" << "" << "review.skill" << "---\nname: review\ndescription: \n---\n\n";
    // Slashes are dropped from the file name, while the front matter keeps the name as given.
    QTest::newRow("parent folder") << "../x" << "d" << "..x.skill" << "---\nname: ../x\ndescription: d\n---\n\n";
    QTest::newRow("slashes") << "a/b/c" << "d" << "abc.skill" << "---\nname: a/b/c\ndescription: d\n---\n\n";
    // An empty name is saved as untitled.skill.
    QTest::newRow("empty") << "" << "d" << "untitled.skill" << "---\nname: \ndescription: d\n---\n\n";
    // ".." writes no file at all.
    QTest::newRow("dot-dot") << ".." << "d" << "" << "";
    // Each line break becomes spaces ("\n" one, "\r\n" two), so no new front-matter key can be
    // started.
    QTest::newRow("new keys by line break")
        << "a\nallowed-tools: Bash" << "x\r\nmodel: evil" << "a allowed-tools: Bash.skill"
        << "---\nname: a allowed-tools: Bash\ndescription: x  model: evil\n---\n\n";
}

void SkillsHubViewTest::getKeepsHostileNamesInTheFolder()
{
    QFETCH(QString, name);
    QFETCH(QString, description);
    QFETCH(QString, file);
    QFETCH(QString, front);
    auto view = makeView({});
    Skill skill;
    skill.name = name;
    skill.description = description;
    skill.instructions = QStringLiteral("Body\n");
    QString written;
    view->saveSkillLocally(skill);
    if (file.isEmpty()) {
        // QDir::Hidden makes a dot-file count too, so a stray hidden write would fail this check.
        QCOMPARE(QDir(SkillFiles::globalSkillsFolder()).entryList(QDir::Files | QDir::Hidden).size(), 0);
        return;
    }
    waitWritten(*view, &written);
    QCOMPARE(written, SkillFiles::globalSkillsFolder() + u'/' + file);
    QCOMPARE(QString::fromUtf8(readAll(written)), front + QStringLiteral("Body\n"));
    // Exactly one file lands in the folder, and the reload runs once.
    QCOMPARE(QDir(SkillFiles::globalSkillsFolder()).entryList(QDir::Files | QDir::Hidden), QStringList{file});
    QCOMPARE(m_reloads, 1);
}

void SkillsHubViewTest::teamSectionOffersChangesToAuthorAndOwner()
{
    // Alice owns "A"; Bob owns "B"; each joined the other's team; both shared in both.
    QVERIFY(m_backend->signInAs(QStringLiteral("bob")));
    const Team b = m_backend->createTeam(QStringLiteral("bob"), QStringLiteral("B"));
    QVERIFY(m_backend->signInAs(QStringLiteral("alice")));
    const Team a = m_backend->createTeam(QStringLiteral("alice"), QStringLiteral("A"));
    QVERIFY(m_backend->get(FirebaseService::joinTeam(b.joinKey, "alice", "alice-gh")));
    m_backend->share(QStringLiteral("alice"), *b.id, QStringLiteral("mine-in-b"));
    QVERIFY(m_backend->signInAs(QStringLiteral("bob")));
    QVERIFY(m_backend->get(FirebaseService::joinTeam(a.joinKey, "bob", "bob-gh")));
    m_backend->share(QStringLiteral("bob"), *a.id, QStringLiteral("bobs-in-a"));
    m_backend->share(QStringLiteral("bob"), *b.id, QStringLiteral("bobs-in-b"));
    QVERIFY(m_backend->signInAs(QStringLiteral("alice")));

    auto view = makeView({});
    view->show();
    view->setFilter(SkillsHubView::SkillFilter::team);
    SkillsHubStore &store = *SkillsHubStore::of(*m_state);
    QTRY_VERIFY_WITH_TIMEOUT(store.hasLoaded() && !store.isLoading(), 30000);
    // Alice sees three team skills: bobs-in-a, mine-in-b and bobs-in-b.
    QCOMPARE(view->countFor(SkillsHubView::SkillFilter::team), 3);
    TeamSection *section = view->teamSection();
    auto find = [section](const QString &name) { return section->findChild<QPushButton *>(name); };
    QTRY_VERIFY(find(QStringLiteral("teamCardHeader-") + *a.id));
    QCOMPARE(section->findChild<QLabel *>(QStringLiteral("teamCardCounts-") + *a.id)->text(),
             QStringLiteral("1 skill \u00B7 2 members"));
    // Searches both teams' skills by name and returns an empty id when none matches.
    auto skillId = [&](const QString &name) {
        for (const Skill &s : store.teamSkills().value(*a.id) + store.teamSkills().value(*b.id)) {
            if (s.name == name)
                return *s.id;
        }
        return QString();
    };
    // Owner of A: may change Bob's skill there.
    find(QStringLiteral("teamCardHeader-") + *a.id)->click();
    // As A's owner, alice gets an edit button even on bob's skill.
    QTRY_VERIFY(find(QStringLiteral("teamSkillEditButton-") + skillId(QStringLiteral("bobs-in-a"))));
    // Member of B: her own skill only; opening B closes A.
    find(QStringLiteral("teamCardHeader-") + *b.id)->click();
    QTRY_VERIFY(find(QStringLiteral("teamSkillGetButton-") + skillId(QStringLiteral("bobs-in-b"))));
    QVERIFY(!find(QStringLiteral("teamSkillEditButton-") + skillId(QStringLiteral("bobs-in-b"))));
    QVERIFY(find(QStringLiteral("teamSkillDeleteButton-") + skillId(QStringLiteral("mine-in-b"))));
    // Opening B collapses A, so A's buttons disappear.
    QTRY_VERIFY(!find(QStringLiteral("teamSkillGetButton-") + skillId(QStringLiteral("bobs-in-a"))));

    // "Get" saves the team skill as a global skill file.
    QSignalSpy written(view.get(), &SkillsHubView::skillFileWritten);
    find(QStringLiteral("teamSkillGetButton-") + skillId(QStringLiteral("bobs-in-b")))->click();
    QVERIFY(written.wait(30000));
    // The saved file is front matter plus the shared skill's instructions.
    QCOMPARE(readAll(SkillFiles::globalSkillsFolder() + QStringLiteral("/bobs-in-b.skill")),
             QByteArray("---\nname: bobs-in-b\ndescription: bobs-in-b does things\n---\n\nDo bobs-in-b"));

    // Deleting her own skill removes it from the backend and the list.
    find(QStringLiteral("teamSkillDeleteButton-") + skillId(QStringLiteral("mine-in-b")))->click();
    // B goes from two skills to one once the delete reaches the backend and the list reloads.
    QTRY_VERIFY_WITH_TIMEOUT(store.teamSkills().value(*b.id).size() == 1, 30000);
}

void SkillsHubViewTest::withoutBackendTheSectionSaysSo()
{
    // Without the identity URL the team feature counts as not set up in this build.
    UserDefaults::standard().remove(FirebaseService::identityBaseUrlKey);
    auto view = makeView({});
    view->show();
    view->setFilter(SkillsHubView::SkillFilter::team);
    auto *notice = view->teamSection()->findChild<QLabel *>(QStringLiteral("teamsNotConfigured"));
    QVERIFY(notice);
    QCOMPARE(notice->text(), QStringLiteral("Team sharing is not set up in this build."));
    QVERIFY(!view->teamSection()->findChild<QPushButton *>(QStringLiteral("teamsJoinButton"))->isVisible());
    QVERIFY(!SkillsHubStore::of(*m_state)->isLoading());
    // The section reports this without loading or sending any request.
    QVERIFY(m_backend->fake->server().requests().isEmpty());
}

void SkillsHubViewTest::createAndJoinSheets()
{
    auto view = makeView({});
    view->show();
    view->setFilter(SkillsHubView::SkillFilter::team);
    SkillsHubStore &store = *SkillsHubStore::of(*m_state);
    // No backend user yet: the create sheet signs in first, and fails plainly without a token.
    CreateTeamSheet *create = view->createSheet();
    // A name of only spaces keeps Create disabled.
    create->nameField()->setText(QStringLiteral("   "));
    QVERIFY(!create->createButton()->isEnabled());
    create->nameField()->setText(QStringLiteral(" Acme "));
    // Without a GitHub token, the sign-in inside create fails and its message is shown.
    m_backend->setGitHubToken(std::nullopt);
    create->create();
    QTRY_VERIFY_WITH_TIMEOUT(!create->isCreating(), 30000);
    QCOMPARE(create->errorText(), QStringLiteral("Firebase auth failed: Not signed in to GitHub."));

    m_backend->setGitHubToken(QStringLiteral("gh-alice"));
    m_backend->login = QStringLiteral("alice-gh");
    QSignalSpy created(create, &CreateTeamSheet::created);
    create->create();
    // Cancel is disabled while the team is being created.
    QVERIFY(create->isCreating());
    QVERIFY(!create->cancelButton()->isEnabled());
    QVERIFY(created.wait(30000));
    const Team team = created.at(0).at(0).value<Team>();
    // The name is sent untrimmed.
    QCOMPARE(team.name, QStringLiteral(" Acme ")); // sent as typed
    // The new team's join key is put on the clipboard for sharing.
    QCOMPARE(QApplication::clipboard()->text(), team.joinKey);
    QCOMPARE(create->nameField()->text(), QString());
    QCOMPARE(create->errorText(), QString());
    // The store lists the team at once, before its reload completes.
    QVERIFY(!store.teams().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(store.hasLoaded() && !store.isLoading() && store.teams().size() == 1, 30000);

    // Bob joins with the key; a wrong key says so and keeps the sheet's text.
    QVERIFY(m_backend->signInAs(QStringLiteral("bob")));
    JoinTeamSheet *join = view->joinSheet();
    join->keyField()->setText(QStringLiteral("  "));
    QVERIFY(!join->joinButton()->isEnabled());
    // The trailing space is not stripped, and the backend rejects this key as invalid.
    join->keyField()->setText(team.joinKey + u' ');
    join->join();
    QVERIFY(!join->joinButton()->isEnabled()); // no second join while one runs
    QTRY_VERIFY_WITH_TIMEOUT(join->joinButton()->isEnabled(), 30000);
    QCOMPARE(join->errorText(), QStringLiteral("Invalid team key."));
    QCOMPARE(join->keyField()->text(), team.joinKey + u' ');
    QSignalSpy joined(join, &JoinTeamSheet::joined);
    join->keyField()->setText(team.joinKey);
    join->join();
    QVERIFY(joined.wait(30000));
    QCOMPARE(join->keyField()->text(), QString());
    QCOMPARE(join->errorText(), QString());
    // Two member entries under the team: alice as creator and bob after joining.
    QCOMPARE(m_backend->fake->paths(QStringLiteral("orgs/") + *team.id + QStringLiteral("/members")).size(), 2);
}

CORVANE_TEST_MAIN(SkillsHubViewTest)
#include "SkillsHubViewTest.moc"
