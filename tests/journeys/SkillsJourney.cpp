#include <QAbstractButton>
#include <QAbstractItemView>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "support/Journey.h"
#include "support/TestEnvironment.h"

using namespace corvane::test;

// Skills: a new user opens Toolkit → Skills and finds the empty state, imports a markdown file
// through the file chooser and finds it listed as a global skill with its file in the agent's
// skills folder, narrows the list with the chips and the search, and finds the team chip saying
// plainly that team sharing is not set up.
class SkillsJourney : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void importAndFilter();
};

namespace {

QString skillsFolder()
{
    return QDir::homePath() + QStringLiteral("/.claude/skills");
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The skills list, the panel's model and delegate.
QAbstractItemView *skillsList(const Journey &j)
{
    for (QAbstractItemView *view : j.visible<QAbstractItemView>())
        if (view->objectName() == QStringLiteral("skillList"))
            return view;
    return nullptr;
}

bool listShows(const Journey &j, const QString &text)
{
    QAbstractItemView *list = skillsList(j);
    if (!list)
        return false;
    for (const QString &row : Journey::rowsOf(list))
        if (row.contains(text))
            return true;
    return false;
}

} // namespace

void SkillsJourney::importAndFilter()
{
    const QString source = QDir::homePath() + QStringLiteral("/Documents/Review Notes.md");
    const QByteArray text = "---\nname: review-notes\ndescription: Reads every hunk\n---\nRead every hunk twice.\n";
    QVERIFY(QDir().mkpath(QDir::homePath() + QStringLiteral("/Documents")));
    {
        QFile file(source);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    Journey j(QStringLiteral("skills"));
    QVERIFY2(j.start(), qPrintable(j.failure(QStringLiteral("the window never showed"))));

    j.step(QStringLiteral("open Toolkit, Skills: nothing there yet"));
    JOURNEY_VERIFY(j, j.openSection(QStringLiteral("Toolkit")));
    JOURNEY_FIND(j, skills, QAbstractButton, QStringLiteral("Skills"));
    j.click(skills);
    JOURNEY_TRY(j, j.shows(QStringLiteral("No skills yet")), 10000);
    // The team section stays out of sight until its chip is chosen.
    JOURNEY_VERIFY(j, !j.shows(QStringLiteral("Team sharing is not set up in this build.")));

    j.step(QStringLiteral("import the markdown file"));
    JOURNEY_FIND(j, import, QAbstractButton, QStringLiteral("Import skill"));
    j.whenDialog([source](QWidget *dialog) { Journey::choosePath(dialog, source); });
    j.click(import);
    JOURNEY_TRY(j, j.dialogAnswered(), 10000);
    JOURNEY_TRY(j, listShows(j, QStringLiteral("review-notes")), 30000);
    JOURNEY_VERIFY(j, readAll(skillsFolder() + QStringLiteral("/Review Notes.skill")) == text);

    j.step(QStringLiteral("the chips count and filter it"));
    JOURNEY_FIND(j, global, QAbstractButton, QStringLiteral("Global"));
    JOURNEY_TRY(j, global->text() == QStringLiteral("Global  1"), 10000);
    j.click(global);
    JOURNEY_TRY(j, listShows(j, QStringLiteral("review-notes")), 10000);
    JOURNEY_FIND(j, local, QAbstractButton, QStringLiteral("Local"));
    j.click(local);
    JOURNEY_TRY(j, !listShows(j, QStringLiteral("review-notes")), 10000);
    JOURNEY_FIND(j, all, QAbstractButton, QStringLiteral("All"));
    j.click(all);
    JOURNEY_TRY(j, listShows(j, QStringLiteral("review-notes")), 10000);

    j.step(QStringLiteral("the search finds it by its description"));
    JOURNEY_FIND(j, search, QLineEdit, QStringLiteral("Search Skills"));
    j.type(search, QStringLiteral("HUNK"));
    JOURNEY_TRY(j, listShows(j, QStringLiteral("review-notes")), 10000);
    j.type(search, QStringLiteral("zzz"));
    JOURNEY_TRY(j, !listShows(j, QStringLiteral("review-notes")), 10000);

    j.step(QStringLiteral("the team chip says team sharing is not set up"));
    JOURNEY_FIND(j, team, QAbstractButton, QStringLiteral("Team"));
    j.click(team);
    JOURNEY_TRY(j, j.shows(QStringLiteral("Team sharing is not set up in this build.")), 10000);

    JOURNEY_CHECK_STALLS(j);
}

CORVANE_TEST_MAIN(SkillsJourney)
#include "SkillsJourney.moc"
