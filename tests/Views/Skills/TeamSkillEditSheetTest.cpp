/*
 * Qt Test cases for TeamSkillEditSheet against a test::TeamBackend where alice owns "Acme" and bob
 * has joined and shared a skill named "review". stored() reads the team's skills back, and tests
 * compare that record before and after a save or delete. The sheet is built from a skill, the team
 * id and a mode, edit or review. In edit mode, saves and deletes are asynchronous and are awaited
 * through the saved and deleted signals or by polling isSaving and errorText. Review mode only
 * hands the skill back through accepted.
 */
#include <QRegularExpression>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QFileInfo>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "Views/Skills/TeamSheets.h"
#include "support/TeamBackend.h"
#include "support/TestEnvironment.h"

using namespace corvane;

// Editing a team skill: the saver becomes its author, the rest of the record stays, and a
// refused save or delete is shown.
class TeamSkillEditSheetTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void saveTrimsAndKeepsTheRecord();
    void withoutUserNothingIsWritten();
    void refusedDeleteShows();
    void reviewOffersTheNewVersion();

private:
    // The skill as the backend has it now; none when it cannot be read.
    std::optional<Skill> stored();
    std::unique_ptr<test::TeamBackend> m_backend;
    Team m_team;
};

void TeamSkillEditSheetTest::init()
{
    // Every symbol these screens draw is in the icon table.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("^no icon mapped")));
    m_backend = std::make_unique<test::TeamBackend>();
    QVERIFY(m_backend->signInAs(QStringLiteral("alice")));
    m_team = m_backend->createTeam(QStringLiteral("alice"), QStringLiteral("Acme"));
    QVERIFY(m_backend->signInAs(QStringLiteral("bob")));
    QVERIFY(m_backend->get(FirebaseService::joinTeam(m_team.joinKey, "bob", "bob-gh")));
    Skill s = m_backend->share(QStringLiteral("bob"), *m_team.id, QStringLiteral("review"));
    s.tags = {QStringLiteral("kept")};
}

void TeamSkillEditSheetTest::cleanup()
{
    m_backend.reset();
}

std::optional<Skill> TeamSkillEditSheetTest::stored()
{
    // Reads as whoever is signed in. A failed read and an empty list both give nullopt, so a test
    // can tell a missing skill from a changed one.
    const auto skills = m_backend->get(FirebaseService::fetchTeamSkills(*m_team.id));
    if (!skills || skills->isEmpty())
        return std::nullopt;
    // The team holds only bob's one skill, so the first entry is that skill.
    return skills->first();
}

void TeamSkillEditSheetTest::saveTrimsAndKeepsTheRecord()
{
    const auto current = stored();
    QVERIFY(current);
    const Skill before = *current;
    // The team's owner edits Bob's skill.
    QVERIFY(m_backend->signInAs(QStringLiteral("alice")));
    // Alice edits a skill bob wrote. The title reads "Edit Skill" and the name field starts with
    // the stored name.
    TeamSkillEditSheet sheet(before, *m_team.id, TeamSkillEditSheet::Mode::edit, nullptr);
    QCOMPARE(sheet.findChild<QLabel *>(QStringLiteral("teamSkillEditSheetTitle"))->text(), QStringLiteral("Edit Skill"));
    QCOMPARE(sheet.nameField()->text(), QStringLiteral("review"));
    // A name of spaces and a tab disables save, so emptiness is judged after trimming.
    sheet.nameField()->setText(QStringLiteral(" \t "));
    QVERIFY(!sheet.saveButton()->isEnabled());
    // Name and description are saved trimmed, while instructions are stored verbatim. So "
    // review2\t" becomes "review2", " new words " becomes "new words", and "  keep my spaces \n"
    // is kept as typed.
    sheet.nameField()->setText(QStringLiteral("  review2\t"));
    sheet.descriptionField()->setText(QStringLiteral(" new words "));
    sheet.instructionsField()->setPlainText(QStringLiteral("  keep my spaces \n"));
    QSignalSpy saved(&sheet, &TeamSkillEditSheet::saved);
    sheet.save();
    // Saving is already under way when save() returns, before saved is emitted.
    QVERIFY(sheet.isSaving());
    QVERIFY(saved.wait(30000));
    const auto read = stored();
    QVERIFY(read);
    const Skill after = *read;
    // The id, version and createdAt carry over. Author id and login switch to the saver, alice
    // with "alice-gh", and updatedAt never moves backwards.
    QCOMPARE(after.id, before.id);
    QCOMPARE(after.name, QStringLiteral("review2"));
    QCOMPARE(after.description, QStringLiteral("new words"));
    QCOMPARE(after.instructions, QStringLiteral("  keep my spaces \n"));
    QCOMPARE(after.authorId, QStringLiteral("alice"));
    QCOMPARE(after.authorLogin, QStringLiteral("alice-gh"));
    QCOMPARE(after.version, before.version);
    QCOMPARE(after.createdAt, before.createdAt);
    QVERIFY(after.updatedAt >= before.updatedAt);
}

void TeamSkillEditSheetTest::withoutUserNothingIsWritten()
{
    const auto before = stored();
    QVERIFY(before);
    // Clearing both the session and the GitHub token leaves no user. The save must then end with
    // "Not signed in" and re-enable the button instead of writing.
    FirebaseService::resetSession();
    m_backend->setGitHubToken(std::nullopt);
    TeamSkillEditSheet sheet(*before, *m_team.id, TeamSkillEditSheet::Mode::edit, nullptr);
    sheet.nameField()->setText(QStringLiteral("changed"));
    sheet.save();
    QTRY_VERIFY_WITH_TIMEOUT(!sheet.isSaving(), 30000);
    QCOMPARE(sheet.errorText(), QStringLiteral("Not signed in"));
    QVERIFY(sheet.saveButton()->isEnabled());
    // Read back as a member: the stored skill is unchanged.
    QVERIFY(m_backend->signInAs(QStringLiteral("bob")));
    const auto after = stored();
    QVERIFY(after);
    QCOMPARE(after->name, QStringLiteral("review"));
}

void TeamSkillEditSheetTest::refusedDeleteShows()
{
    const auto before = stored();
    QVERIFY(before);
    // Only DELETE is refused, with 500. The first click must show an error and emit no deleted
    // signal. Once the hook is cleared, the same button deletes and the team has no skills left.
    m_backend->fake->refuse = [](const QByteArray &method, const QString &) { return method == "DELETE" ? 500 : 0; };
    TeamSkillEditSheet sheet(*before, *m_team.id, TeamSkillEditSheet::Mode::edit, nullptr);
    sheet.show();
    QSignalSpy deleted(&sheet, &TeamSkillEditSheet::deleted);
    sheet.deleteButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(!sheet.errorText().isEmpty(), 30000);
    QCOMPARE(deleted.count(), 0);
    QVERIFY(sheet.isVisible());
    m_backend->fake->refuse = {};
    sheet.deleteButton()->click();
    QVERIFY(deleted.wait(30000));
    const auto left = m_backend->get(FirebaseService::fetchTeamSkills(*m_team.id));
    QVERIFY(left);
    QVERIFY(left->isEmpty());
}

void TeamSkillEditSheetTest::reviewOffersTheNewVersion()
{
    const auto current = stored();
    QVERIFY(current);
    const Skill skill = *current;
    // Review mode shows the skill read-only and has no delete button, since deleteButton() returns
    // null. Its save button emits accepted at once, with the skill exactly as given.
    TeamSkillEditSheet sheet(skill, *m_team.id, TeamSkillEditSheet::Mode::review, nullptr);
    QVERIFY(sheet.nameField()->isReadOnly());
    QVERIFY(sheet.instructionsField()->isReadOnly());
    QVERIFY(!sheet.deleteButton());
    QSignalSpy accepted(&sheet, &TeamSkillEditSheet::accepted);
    sheet.saveButton()->click();
    QCOMPARE(accepted.count(), 1);
    QCOMPARE(accepted.at(0).at(0).value<Skill>(), skill);
}

CORVANE_TEST_MAIN(TeamSkillEditSheetTest)
#include "TeamSkillEditSheetTest.moc"
