/*
 * Checks which folder a terminal starts in: the given repository when the stored preference allows
 * it and the path is not empty, otherwise the home folder.
 */
#include <QDir>
#include <QTest>

#include "Platform/UserDefaults.h"
#include "Services/TerminalStartDirectory.h"
#include "support/TestEnvironment.h"

using namespace corvane;

class TerminalStartDirectoryTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void path_data();
    void path();
};

void TerminalStartDirectoryTest::path_data()
{
    QTest::addColumn<QVariant>("stored"); // invalid: key absent
    QTest::addColumn<QString>("repo");
    QTest::addColumn<bool>("expectRepo");
    QTest::newRow("absent, repo open") << QVariant() << "/srv/repo" << true;
    QTest::newRow("true, repo open") << QVariant(true) << "/srv/repo" << true;
    QTest::newRow("false, repo open") << QVariant(false) << "/srv/repo" << false;
    // A stored value that is not a bool is treated as true, like an absent key.
    QTest::newRow("not a bool counts as true") << QVariant(QStringLiteral("no")) << "/srv/repo" << true;
    // An empty repository path falls back to home even though the preference is on.
    QTest::newRow("absent, no repo") << QVariant() << "" << false;
}

void TerminalStartDirectoryTest::path()
{
    QFETCH(QVariant, stored);
    QFETCH(QString, repo);
    QFETCH(bool, expectRepo);
    // An invalid QVariant in the stored column stands for the key being absent.
    UserDefaults::standard().setValue(TerminalStartDirectory::kPreferActiveRepoKey, stored);
    // The expected preference is true unless the stored value is a real bool holding false.
    QCOMPARE(TerminalStartDirectory::preferActiveRepo(), !stored.isValid() || stored.typeId() != QMetaType::Bool ||
                                                             stored.toBool());
    QCOMPARE(TerminalStartDirectory::path(repo), expectRepo ? repo : QDir::homePath());
}

CORVANE_TEST_MAIN(TerminalStartDirectoryTest)
#include "TerminalStartDirectoryTest.moc"
