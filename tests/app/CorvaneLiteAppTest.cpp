#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "Platform/TestEnvironment.h"
#include "Platform/UserDefaults.h"
#include "app/CorvaneLiteApp.h"
#include "support/TestEnvironment.h"

using namespace corvane;

class CorvaneLiteAppTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void registersTheThreeDefaults();
    void storedValueWins();
    void startUpUnderTheHarnessOnlyRegisters();
};

void CorvaneLiteAppTest::registersTheThreeDefaults()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("defaults.json"));
    UserDefaults defaults(file);
    CorvaneLiteApp::registerDefaults(defaults);
    QCOMPARE(defaults.number(QStringLiteral("NSInitialToolTipDelay")), std::optional<double>(100));
    QCOMPARE(defaults.boolean(QStringLiteral("autoLearn")), std::optional<bool>(true));
    QCOMPARE(defaults.boolean(QStringLiteral("analyticsEnabled")), std::optional<bool>(true));
    QVERIFY(!QFile::exists(file));
}

void CorvaneLiteAppTest::storedValueWins()
{
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath(QStringLiteral("defaults.json")));
    defaults.setValue(QStringLiteral("analyticsEnabled"), false);
    CorvaneLiteApp::registerDefaults(defaults);
    QCOMPARE(defaults.boolean(QStringLiteral("analyticsEnabled")), std::optional<bool>(false));
}

void CorvaneLiteAppTest::startUpUnderTheHarnessOnlyRegisters()
{
    QVERIFY(TestEnvironment::isRunningXCTest());
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath(QStringLiteral("defaults.json")));
    defaults.setValue(QStringLiteral("buildPermissionMode"), QStringLiteral("plan"));
    CorvaneLiteApp::startUp(defaults);
    QCOMPARE(defaults.boolean(QStringLiteral("autoLearn")), std::optional<bool>(true));
    QVERIFY(defaults.contains(QStringLiteral("buildPermissionMode")));
}

CORVANE_TEST_MAIN(CorvaneLiteAppTest)
#include "CorvaneLiteAppTest.moc"
