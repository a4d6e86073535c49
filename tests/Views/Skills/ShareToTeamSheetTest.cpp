/*
 * Checks which of a global skill's files the share sheet lists and uploads, and how the sheet
 * behaves when the upload is refused. init signs in "alice" on the TeamBackend, creates the "Acme"
 * team and empties the global skills folder. Each test writes files with write(), builds the sheet
 * from skillAt()'s CustomItem, waits for filesListed, picks a team, calls share() and checks what
 * the backend stored.
 */
#include <QRegularExpression>
#include <QDir>
#include <QPushButton>
#include <QFileInfo>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "Services/ClaudeCustomizeService.h"
#include "Services/SkillFiles.h"
#include "Views/Skills/TeamSheets.h"
#include "support/TeamBackend.h"
#include "support/TestEnvironment.h"

using namespace corvane;

// Sharing a local skill: the folder's other files go along, listed before anything is sent.
class ShareToTeamSheetTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void folderSkillTakesItsTextFiles();
    void filesBesideASkillAreNotItsOwn_data();
    void filesBesideASkillAreNotItsOwn();
    void refusedShareShowsAndStays();

private:
    CustomItem skillAt(const QString &path);
    std::unique_ptr<test::TeamBackend> m_backend;
    Team m_team;
    QString m_skills;
};

namespace {

// Creates missing parent folders first; if the file cannot be opened, nothing is written and the
// test goes on.
void write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

} // namespace

void ShareToTeamSheetTest::init()
{
    // Every symbol these screens draw is in the icon table.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("^no icon mapped")));
    m_backend = std::make_unique<test::TeamBackend>();
    QVERIFY(m_backend->signInAs(QStringLiteral("alice")));
    m_team = m_backend->createTeam(QStringLiteral("alice"), QStringLiteral("Acme"));
    m_skills = SkillFiles::globalSkillsFolder();
    // Files left by an earlier test would otherwise show up as extra skill files.
    QDir(m_skills).removeRecursively();
}

void ShareToTeamSheetTest::cleanup()
{
    m_backend.reset();
}

CustomItem ShareToTeamSheetTest::skillAt(const QString &path)
{
    // Dereferences readItem's result without checking, so the path must hold a readable skill.
    return *ClaudeCustomizeService::readItem(path, CustomItem::ItemType::skill, CustomItem::Scope::global);
}

void ShareToTeamSheetTest::folderSkillTakesItsTextFiles()
{
    write(m_skills + QStringLiteral("/deploy/SKILL.md"), "---\nname: deploy\ndescription: Ships\n---\nGo.");
    write(m_skills + QStringLiteral("/deploy/run.sh"), "echo run");
    write(m_skills + QStringLiteral("/deploy/.env.example"), "KEY=");
    write(m_skills + QStringLiteral("/deploy/logo.png"), QByteArray("\x89PNG\r\n\x1a\n\xff\xfe", 10));
    write(m_skills + QStringLiteral("/deploy/sub/inner.md"), "not sent");
    // The first entry is an empty Team, so Acme's row is at index 1 below.
    ShareToTeamSheet sheet(skillAt(m_skills + QStringLiteral("/deploy/SKILL.md")), {Team{}, m_team}, nullptr);
    // Share stays disabled until the files are listed and a team is chosen.
    QVERIFY(!sheet.shareButton()->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(sheet.filesListed(), 30000);
    // Only the folder's top-level text files are listed, in this order; SKILL.md itself, logo.png
    // and sub/inner.md are left out.
    QCOMPARE(sheet.fileNames(), (QStringList{".env.example", "run.sh"}));
    QVERIFY(sheet.findChild<QLabel *>(QStringLiteral("shareToTeamFiles"))->text().contains(u".env.example"));
    sheet.teamRows().at(1)->click();
    QCOMPARE(sheet.selectedTeamId(), m_team.id);
    QVERIFY(sheet.shareButton()->isEnabled());
    QSignalSpy shared(&sheet, &ShareToTeamSheet::shared);
    sheet.share();
    // Share is disabled while the upload runs, so it cannot be sent twice.
    QVERIFY(!sheet.shareButton()->isEnabled());
    QVERIFY(shared.wait(30000));
    const auto skills = *m_backend->get(FirebaseService::fetchTeamSkills(*m_team.id));
    QCOMPARE(skills.size(), 1);
    const Skill &s = skills.first();
    QCOMPARE(s.name, QStringLiteral("deploy"));
    QCOMPARE(s.description, QStringLiteral("Ships"));
    QCOMPARE(s.instructions, QStringLiteral("---\nname: deploy\ndescription: Ships\n---\nGo."));
    QCOMPARE(s.authorId, QStringLiteral("alice"));
    QCOMPARE(s.authorLogin, QStringLiteral("alice-gh"));
    QCOMPARE(s.version, 1);
    QVERIFY(!s.isPublic);
    QVERIFY(s.tags.isEmpty());
    // Each listed file is uploaded as its text, keyed by file name.
    QCOMPARE(s.files, (std::optional<QMap<QString, QString>>(QMap<QString, QString>{{".env.example", "KEY="}, {"run.sh", "echo run"}})));
}

void ShareToTeamSheetTest::filesBesideASkillAreNotItsOwn_data()
{
    QTest::addColumn<QString>("skill");
    // In each row, other.skill and notes.md sit beside the skill, and none of them may count as
    // its file.
    QTest::newRow("a SKILL.md lying in the skills folder") << "SKILL.md";
    QTest::newRow("a single .skill file") << "solo.skill";
    QTest::newRow("a folder with only its SKILL.md") << "alone/SKILL.md";
}

void ShareToTeamSheetTest::filesBesideASkillAreNotItsOwn()
{
    QFETCH(QString, skill);
    write(m_skills + u'/' + skill, "---\nname: x\n---\nbody");
    write(m_skills + QStringLiteral("/other.skill"), "another skill");
    write(m_skills + QStringLiteral("/notes.md"), "another skill too");
    ShareToTeamSheet sheet(skillAt(m_skills + u'/' + skill), {m_team}, nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(sheet.filesListed(), 30000);
    QCOMPARE(sheet.fileNames(), QStringList());
    sheet.selectTeam(0);
    QSignalSpy shared(&sheet, &ShareToTeamSheet::shared);
    sheet.share();
    QVERIFY(shared.wait(30000));
    // With nothing listed, files is left unset rather than set to an empty map.
    QVERIFY(!m_backend->get(FirebaseService::fetchTeamSkills(*m_team.id))->first().files);
}

void ShareToTeamSheetTest::refusedShareShowsAndStays()
{
    write(m_skills + QStringLiteral("/solo.skill"), "body");
    // Bob is no member of Alice's team: the backend refuses his share.
    QVERIFY(m_backend->signInAs(QStringLiteral("bob")));
    ShareToTeamSheet sheet(skillAt(m_skills + QStringLiteral("/solo.skill")), {m_team}, nullptr);
    sheet.show();
    QTRY_VERIFY_WITH_TIMEOUT(sheet.filesListed(), 30000);
    sheet.selectTeam(0);
    QSignalSpy shared(&sheet, &ShareToTeamSheet::shared);
    sheet.share();
    QTRY_VERIFY_WITH_TIMEOUT(!sheet.errorText().isEmpty(), 30000);
    // The error keeps the backend's 403 status, and the sheet stays open with Share enabled for
    // another try.
    QVERIFY(sheet.errorText().contains(u"403"));
    QVERIFY(sheet.isVisible());
    QVERIFY(sheet.shareButton()->isEnabled());
    QCOMPARE(shared.count(), 0);
    // Nothing is stored under skills after the refusal.
    QCOMPARE(m_backend->fake->paths(QStringLiteral("skills")).size(), 0);
}

CORVANE_TEST_MAIN(ShareToTeamSheetTest)
#include "ShareToTeamSheetTest.moc"
