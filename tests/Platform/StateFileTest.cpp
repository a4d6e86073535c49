#include <sys/stat.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "Platform/RuntimeDirectory.h"
#include "Platform/StateFile.h"
#include "support/TestEnvironment.h"

using namespace corvane;

class StateFileTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void writeCreatesFoldersAndReplaces();
    void permissionsAreExact();
    void readJsonSetsAsideWrongShapes_data();
    void readJsonSetsAsideWrongShapes();
    void runtimeFolderIsPrivate();
    void runtimeFolderRefusesSymlink();
    void privateFileNamesCannotEscape();
};

void StateFileTest::writeCreatesFoldersAndReplaces()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("a/b/state.json"));
    QVERIFY(StateFile::writeAtomically(file, "one").has_value());
    QVERIFY(StateFile::writeAtomically(file, "two").has_value());
    const auto r = StateFile::read(file);
    QCOMPARE(r.status, StateFile::ReadStatus::Ok);
    QCOMPARE(r.data, QByteArray("two"));
    QCOMPARE(QDir(dir.filePath(QStringLiteral("a/b"))).entryList(QDir::Files).size(), 1);
    QCOMPARE(StateFile::read(dir.filePath(QStringLiteral("none"))).status, StateFile::ReadStatus::Missing);
}

void StateFileTest::permissionsAreExact()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("secret"));
    QVERIFY(StateFile::writeAtomically(file, "x", QFileDevice::ReadOwner | QFileDevice::WriteOwner).has_value());
    struct stat st{};
    QCOMPARE(::stat(QFile::encodeName(file).constData(), &st), 0);
    QCOMPARE(st.st_mode & 0777, mode_t(0600));
}

void StateFileTest::readJsonSetsAsideWrongShapes_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("shape");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("object ok") << QByteArray("{\"a\":1}") << int(StateFile::JsonShape::Object) << true;
    QTest::newRow("array wanted object") << QByteArray("[1]") << int(StateFile::JsonShape::Object) << false;
    QTest::newRow("truncated") << QByteArray("{\"a\":") << int(StateFile::JsonShape::Any) << false;
    QTest::newRow("empty file") << QByteArray() << int(StateFile::JsonShape::Any) << false;
    QTest::newRow("array ok") << QByteArray("[]") << int(StateFile::JsonShape::Array) << true;
}

void StateFileTest::readJsonSetsAsideWrongShapes()
{
    QFETCH(QByteArray, content);
    QFETCH(int, shape);
    QFETCH(bool, accepted);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("s.json"));
    QVERIFY(StateFile::writeAtomically(file, content).has_value());
    QString aside;
    const auto doc = StateFile::readJson(file, StateFile::JsonShape(shape), &aside);
    QCOMPARE(doc.has_value(), accepted);
    QCOMPARE(QFile::exists(file), accepted);
    if (!accepted) {
        QVERIFY(aside.startsWith(file + QStringLiteral(".corrupt-")));
        QCOMPARE(StateFile::read(aside).data, content);
    }
}

void StateFileTest::runtimeFolderIsPrivate()
{
    const auto dir = RuntimeDirectory::path();
    QVERIFY2(dir.has_value(), dir ? "" : qPrintable(dir.error().message));
    QCOMPARE(*dir, qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/corvane-lite"));
    struct stat st{};
    QCOMPARE(::stat(QFile::encodeName(*dir).constData(), &st), 0);
    QCOMPARE(st.st_mode & 0777, mode_t(0700));
    const auto script = RuntimeDirectory::writePrivateFile(QStringLiteral("hook.sh"), "#!/bin/sh\n", true);
    QVERIFY(script.has_value());
    QCOMPARE(::stat(QFile::encodeName(*script).constData(), &st), 0);
    QCOMPARE(st.st_mode & 0777, mode_t(0700));
    const auto data = RuntimeDirectory::writePrivateFile(QStringLiteral("ctx.md"), "secret");
    QVERIFY(data.has_value());
    QCOMPARE(::stat(QFile::encodeName(*data).constData(), &st), 0);
    QCOMPARE(st.st_mode & 0777, mode_t(0600));
}

void StateFileTest::runtimeFolderRefusesSymlink()
{
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("elsewhere"))));
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("elsewhere")), dir.filePath(QStringLiteral("corvane-lite"))));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.path()));
    const auto result = RuntimeDirectory::path();
    qputenv("XDG_RUNTIME_DIR", saved);
    QVERIFY(!result.has_value());
}

void StateFileTest::privateFileNamesCannotEscape()
{
    QVERIFY(!RuntimeDirectory::writePrivateFile(QStringLiteral("../x"), "x").has_value());
    QVERIFY(!RuntimeDirectory::writePrivateFile(QStringLiteral(".."), "x").has_value());
}

CORVANE_TEST_MAIN(StateFileTest)
#include "StateFileTest.moc"
