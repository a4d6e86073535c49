/*
 * Tests LoginShell::path, which takes an environment map, returns a non-empty SHELL as it is and
 * otherwise the user's passwd shell, and LoginShell::name, which keeps the last path part. The
 * expected passwd shell is read separately through getent, so the test holds for any user.
 */
#include <QProcess>
#include <QTest>

#include "Platform/LoginShell.h"
#include "support/TestEnvironment.h"

using namespace corvane;

class LoginShellTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void shellVariableWins();
    void withoutShellThePasswdEntry();
    void name_data();
    void name();
};

void LoginShellTest::shellVariableWins()
{
    QCOMPARE(LoginShell::path({{QStringLiteral("SHELL"), QStringLiteral("/usr/bin/fish")}}),
             QStringLiteral("/usr/bin/fish"));
}

void LoginShellTest::withoutShellThePasswdEntry()
{
    // The user's passwd entry, as the system's own tool reports it.
    QProcess getent;
    // A null device as input keeps getent from waiting on the test's own stdin.
    getent.setStandardInputFile(QProcess::nullDevice());
    getent.start(QStringLiteral("getent"), {QStringLiteral("passwd"), QString::number(::getuid())});
    QVERIFY(getent.waitForFinished());
    // A passwd line has seven colon-separated fields, the last being the login shell.
    const QStringList fields = QString::fromLocal8Bit(getent.readAllStandardOutput()).trimmed().split(':');
    QCOMPARE(fields.size(), 7);
    // When that field is empty the expected answer is /bin/zsh if it exists, else /bin/bash.
    const QString expected = fields.last().isEmpty()
                                 ? (QFileInfo::exists(QStringLiteral("/bin/zsh")) ? QStringLiteral("/bin/zsh")
                                                                                  : QStringLiteral("/bin/bash"))
                                 : fields.last();
    QCOMPARE(LoginShell::path({}), expected);
    // A SHELL that is present but empty counts as absent.
    QCOMPARE(LoginShell::path({{QStringLiteral("SHELL"), QString()}}), expected);
}

void LoginShellTest::name_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("zsh") << "/bin/zsh" << "zsh";
    QTest::newRow("bash") << "/usr/bin/bash" << "bash";
    // A name with no slash comes back unchanged.
    QTest::newRow("bare") << "fish" << "fish";
}

void LoginShellTest::name()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(LoginShell::name(path), expected);
}

CORVANE_TEST_MAIN(LoginShellTest)
#include "LoginShellTest.moc"
