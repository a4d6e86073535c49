/*
 * These tests cover the static helpers behind creating a pull request: deriving a title from a
 * branch name, picking base-branch candidates from remote branches and choosing a default,
 * splitting a generator's TITLE/DESCRIPTION answer into parts or an error, and the prompt and
 * result texts. None of the helpers keeps state, so each slot calls them directly with literals.
 */
#include <QTest>

#include "Models/PRCreationText.h"
#include "support/TestEnvironment.h"

using namespace corvane;

// The create sheet's texts: default title, base choices and the generator's answer.
class PRCreationTextTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void defaultTitle_data();
    void defaultTitle();
    void baseBranches();
    void parseGenerated_data();
    void parseGenerated();
    void promptAndCreatedText();
};

void PRCreationTextTest::defaultTitle_data()
{
    QTest::addColumn<QString>("branch");
    QTest::addColumn<QString>("title");
    // The prefix up to the slash is dropped, dashes and underscores become spaces, and each word
    // is capitalised.
    QTest::newRow("feature") << "feature/add-login_page" << "Add Login Page";
    // The fix/ prefix goes too, so the title starts with Crash rather than Fix.
    QTest::newRow("fix") << "fix/crash-on-start" << "Crash On Start";
    QTest::newRow("mixed") << "feature/api_v2-cleanup" << "Api V2 Cleanup";
    QTest::newRow("plain") << "main" << "Main";
    QTest::newRow("unknown") << "unknown" << "Unknown";
}

void PRCreationTextTest::defaultTitle()
{
    QFETCH(QString, branch);
    QFETCH(QString, title);
    QCOMPARE(PRCreationText::defaultTitle(branch), title);
}

void PRCreationTextTest::baseBranches()
{
    const auto remote = [](const QString &name) {
        GitBranch branch;
        branch.name = name;
        branch.isRemote = true;
        return branch;
    };
    // Only main, with its origin/ prefix stripped, and upstream/main are expected. The current
    // branch feature-x, both HEAD-named origin entries and the default non-remote GitBranch{} are
    // left out.
    const QList<GitBranch> branches{remote("origin/main"), remote("origin/feature-x"), remote("upstream/main"),
                                    remote("origin/HEAD"),  remote("origin/HEADER-fix"), GitBranch{}};
    const QStringList choices = PRCreationText::baseBranches(branches, QStringLiteral("feature-x"));
    QCOMPARE(choices, (QStringList{"main", "upstream/main"}));
    // The preferred name is returned when it is among the choices.
    QCOMPARE(PRCreationText::chooseBase(choices, QStringLiteral("main")), QStringLiteral("main"));
    // Without main, master is picked.
    QCOMPARE(PRCreationText::chooseBase({"dev", "master"}, QStringLiteral("main")), QStringLiteral("master"));
    // When neither main nor master is listed, the preferred name comes back anyway, even though it
    // is not a choice.
    QCOMPARE(PRCreationText::chooseBase({"dev"}, QStringLiteral("main")), QStringLiteral("main"));
}

void PRCreationTextTest::parseGenerated_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<std::optional<QString>>("title");
    QTest::addColumn<std::optional<QString>>("description");
    QTest::addColumn<bool>("error");
    const std::optional<QString> none;
    // The description runs to the end of the text, with the trailing newline trimmed.
    QTest::newRow("both") << "TITLE: Add login\nDESCRIPTION:\n- adds the form\n- adds the route\n"
                          << std::optional(QStringLiteral("Add login"))
                          << std::optional(QStringLiteral("- adds the form\n- adds the route")) << false;
    QTest::newRow("title only") << "TITLE: Fix" << std::optional(QStringLiteral("Fix")) << none << false;
    // The marker must start its line, so an indented TITLE gives no title and an error, while the
    // description is still parsed.
    QTest::newRow("indented title is not one")
        << " TITLE: Fix\nDESCRIPTION: body" << none << std::optional(QStringLiteral("body")) << true;
    // A repeated TITLE: marker is stripped as well.
    QTest::newRow("repeated marker") << "TITLE: TITLE: Fix" << std::optional(QStringLiteral("Fix")) << none << false;
    // DESCRIPTION: is found even in the middle of a line, and the title stops at the end of its
    // own line.
    QTest::newRow("marker inside a line") << "TITLE: A\nsee DESCRIPTION: here" << std::optional(QStringLiteral("A"))
                                          << std::optional(QStringLiteral("here")) << false;
}

void PRCreationTextTest::parseGenerated()
{
    QFETCH(QString, output);
    QFETCH(std::optional<QString>, title);
    QFETCH(std::optional<QString>, description);
    QFETCH(bool, error);
    const auto parsed = PRCreationText::parseGenerated(output);
    QCOMPARE(parsed.title, title);
    QCOMPARE(parsed.description, description);
    QCOMPARE(parsed.error.has_value(), error);
    // The error quotes at most the first 150 characters of the raw output.
    if (error)
        QCOMPARE(*parsed.error, QStringLiteral("Couldn't parse a title from the response: ") + output.left(150));
}

void PRCreationTextTest::promptAndCreatedText()
{
    const QString prompt = PRCreationText::generationPrompt(QStringLiteral("X"));
    // The prompt length is pinned exactly for a one-character change list, so any change to the
    // prompt wording must update this count.
    QCOMPARE(prompt.size(), 183 + 1);
    QVERIFY(prompt.endsWith(QStringLiteral("\n\nChanges:\nX")));
    QCOMPARE(PRCreationText::createdText(QStringLiteral("Fix login"), std::nullopt), QStringLiteral("Fix login"));
    // A failure note is appended in parentheses after a warning sign.
    QCOMPARE(PRCreationText::createdText(QStringLiteral("Fix login"), QStringLiteral("Failed to add reviewers")),
             QStringLiteral("Fix login (\u26A0\uFE0F Failed to add reviewers)"));
}

CORVANE_TEST_MAIN(PRCreationTextTest)
#include "PRCreationTextTest.moc"
