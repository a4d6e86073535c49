/*
 * Data-driven tests for AgentDirectoryOffer: shell quoting, a cd command checked by running it in
 * /bin/sh, which folders may be offered, and when make() builds an offer. Every folder is made
 * inside one QTemporaryDir that lives as long as the test object, so all rows share it.
 */
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "Models/AgentDirectoryOffer.h"
#include "support/TestEnvironment.h"

using namespace corvane;

class AgentDirectoryOfferTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void shellQuoted_data();
    void shellQuoted();
    void cdReachesTheFolderInARealShell_data();
    void cdReachesTheFolderInARealShell();
    void offeredOnlyForSafeExistingFolders_data();
    void offeredOnlyForSafeExistingFolders();
    void make_data();
    void make();

private:
    QTemporaryDir m_dir;
};

void AgentDirectoryOfferTest::shellQuoted_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // Quoting wraps the text in single quotes and turns each quote into '\'' (close, escaped
    // quote, reopen), so it's becomes 'it'\''s'.
    QTest::newRow("blank") << "/Users/a/b c" << "'/Users/a/b c'";
    QTest::newRow("single quote") << "/tmp/it's" << "'/tmp/it'\\''s'";
    // Two quotes give two '\'' runs between the outer quotes. Empty text still yields a quoted
    // empty word, ''.
    QTest::newRow("two quotes") << "''" << "''\\'''\\'''";
    QTest::newRow("empty") << "" << "''";
    // Inside single quotes the shell expands nothing, so $(x) and the backquotes stay as written.
    QTest::newRow("dollar and backquote stay literal") << "/a/$(x)`y`" << "'/a/$(x)`y`'";
}

void AgentDirectoryOfferTest::shellQuoted()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(AgentDirectoryOffer::shellQuoted(text), expected);
}

void AgentDirectoryOfferTest::cdReachesTheFolderInARealShell_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("blank") << "b c";
    QTest::newRow("quote") << "it's";
    QTest::newRow("command substitution") << "$(touch pwned)";
    QTest::newRow("backslash and semicolon") << "a\\b; echo x";
    QTest::newRow("accents") << "Grüße";
}

void AgentDirectoryOfferTest::cdReachesTheFolderInARealShell()
{
    QFETCH(QString, name);
    const QString folder = m_dir.filePath(name);
    QVERIFY(QDir().mkpath(folder));
    const AgentDirectoryOffer offer{QStringLiteral("Agent"), folder};
    QVERIFY(AgentDirectoryOffer::isOfferable(folder));
    // The command ends in a line feed, so appending "pwd -P" runs that as a second command.
    QCOMPARE(offer.cdCommand().right(1), QStringLiteral("\n"));

    QProcess shell;
    // Standard input comes from the null device so the shell cannot wait for input.
    shell.setStandardInputFile(QProcess::nullDevice());
    shell.setWorkingDirectory(m_dir.path());
    shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), offer.cdCommand() + QStringLiteral("pwd -P")});
    QVERIFY(shell.waitForFinished());
    QCOMPARE(shell.exitCode(), 0);
    // pwd -P prints the physical path, so comparing with canonicalPath() still matches when the
    // temporary folder is reached through a symlink. chopped(1) drops pwd's trailing line feed.
    QCOMPARE(QString::fromUtf8(shell.readAllStandardOutput()).chopped(1), QDir(folder).canonicalPath());
    // Had the substitution in the folder name run, a file named pwned would now exist in the
    // working folder.
    QVERIFY(!QFileInfo::exists(m_dir.filePath(QStringLiteral("pwned"))));
}

void AgentDirectoryOfferTest::offeredOnlyForSafeExistingFolders_data()
{
    QTest::addColumn<QString>("name"); // created as a folder below the test folder unless "missing"
    QTest::addColumn<bool>("create");
    QTest::addColumn<bool>("expected");
    QTest::newRow("plain folder") << "plain" << true << true;
    QTest::newRow("missing folder") << "missing" << false << false;
    // These folders all exist, but a line feed, carriage return, escape, delete or C1 control in
    // the name makes isOfferable refuse them.
    QTest::newRow("line feed") << "a\nrm -rf x" << true << false;
    QTest::newRow("carriage return") << "a\rb" << true << false;
    QTest::newRow("escape") << "a\x1b[201~b" << true << false;
    QTest::newRow("delete") << "a\x7f" << true << false;
    QTest::newRow("C1 control") << QString::fromUtf8("a\xc2\x9b" "b") << true << false;
}

void AgentDirectoryOfferTest::offeredOnlyForSafeExistingFolders()
{
    QFETCH(QString, name);
    QFETCH(bool, create);
    QFETCH(bool, expected);
    const QString folder = m_dir.filePath(name);
    if (create)
        QVERIFY(QDir().mkpath(folder));
    QCOMPARE(AgentDirectoryOffer::isOfferable(folder), expected);
}

void AgentDirectoryOfferTest::make_data()
{
    QTest::addColumn<QString>("paneName");
    QTest::addColumn<QString>("working"); // relative to the test folder; empty: none
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("expectedName"); // empty: no offer
    // The pane name is trimmed ("  Fix the parser \n" becomes "Fix the parser"). A blank name
    // falls back to "This agent".
    QTest::newRow("elsewhere") << "  Fix the parser \n" << "wt" << "repo" << "Fix the parser";
    QTest::newRow("blank name") << " " << "wt" << "repo" << "This agent";
    QTest::newRow("no folder") << "A" << "" << "repo" << "";
    QTest::newRow("where the shells start") << "A" << "repo" << "repo" << "";
    // repo/./ names the same folder as repo, so no offer is made: the paths are compared as
    // folders, not as text.
    QTest::newRow("same folder, other spelling") << "A" << "repo/./" << "repo" << "";
    QTest::newRow("folder gone") << "A" << "gone" << "repo" << "";
}

void AgentDirectoryOfferTest::make()
{
    QFETCH(QString, paneName);
    QFETCH(QString, working);
    QFETCH(QString, start);
    QFETCH(QString, expectedName);
    QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("wt"))));
    QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("repo"))));
    // Joined by hand so the row's spelling, such as "repo/./", reaches make() as written.
    const QString workingDir = working.isEmpty() ? QString() : m_dir.path() + '/' + working;
    const auto offer = AgentDirectoryOffer::make(paneName, workingDir, m_dir.filePath(start));
    // An empty expected name means make() must return no offer. When there is an offer, its url is
    // the working folder exactly as given.
    QCOMPARE(offer ? offer->paneName : QString(), expectedName);
    if (offer)
        QCOMPARE(offer->url, workingDir);
}

CORVANE_TEST_MAIN(AgentDirectoryOfferTest)
#include "AgentDirectoryOfferTest.moc"
