/*
 * Builds a real folder tree in a temporary directory and checks FileService::listFiles against it.
 * listing_data gives the expected relative paths twice, once without hidden entries and once with
 * them. listing creates the files and two symbolic links, then makes each returned path relative
 * to the root and compares the lists in order. missingFolderOrFile checks that passing a plain
 * file or a path that does not exist returns an empty list.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "Services/FileService.h"
#include "support/TestEnvironment.h"

using namespace corvane;

class FileServiceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void listing_data();
    void listing();
    void missingFolderOrFile();
};

void FileServiceTest::listing_data()
{
    QTest::addColumn<bool>("showHidden");
    QTest::addColumn<QStringList>("expected");
    // Path order, letter case ignored, numbers by value; skipped folders never entered (a
    // different case is entered); links neither followed nor listed.
    QTest::newRow("visible only") << false
                                  << QStringList{u"a/b.txt"_qs, u"B.txt"_qs, u"Build/kept.c"_qs, u"file2"_qs,
                                                 u"file10"_qs, u"src/build.gradle"_qs, u"src/main.c"_qs};
    QTest::newRow("hidden too") << true
                                << QStringList{u".env"_qs, u".hidden/x"_qs, u"a/.keep"_qs, u"a/b.txt"_qs,
                                               u"B.txt"_qs, u"Build/kept.c"_qs, u"file2"_qs, u"file10"_qs,
                                               u"src/build.gradle"_qs, u"src/main.c"_qs};
}

void FileServiceTest::listing()
{
    QFETCH(bool, showHidden);
    QFETCH(QStringList, expected);
    QTemporaryDir dir;
    // The build-like folders (src/build, node_modules, DerivedData, .build and others) are left
    // out of both expected lists, while Build/kept.c is listed, so the folder skipping depends on
    // letter case.
    const QStringList files{u"file10"_qs,         u"file2"_qs,          u"B.txt"_qs,
                            u"a/b.txt"_qs,        u"a/.keep"_qs,        u".env"_qs,
                            u".hidden/x"_qs,      u"src/main.c"_qs,     u"src/build.gradle"_qs,
                            u".git/config"_qs,    u"node_modules/m.js"_qs, u"src/build/out.o"_qs,
                            u".claude/s.json"_qs, u"DerivedData/d"_qs,  u".build/b"_qs,
                            u"Build/kept.c"_qs};
    for (const QString &file : files) {
        // mkpath first creates any missing parent folders, such as src/build, and opening the file
        // WriteOnly then creates it with no content.
        QDir().mkpath(QFileInfo(dir.filePath(file)).path());
        QFile f(dir.filePath(file));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    // a/loop points back at the root, so a listing that followed links would never finish;
    // a/link.txt points at a real file but appears in neither expected list.
    QVERIFY(QFile::link(dir.path(), dir.filePath(u"a/loop"_qs)));
    QVERIFY(QFile::link(dir.filePath(u"B.txt"_qs), dir.filePath(u"a/link.txt"_qs)));
    QStringList relative;
    // Each returned path is made relative to the temporary root, so the comparison does not depend
    // on where QTemporaryDir put the folder.
    for (const QString &path : FileService::listFiles(dir.path(), showHidden))
        relative.append(QDir(dir.path()).relativeFilePath(path));
    QCOMPARE(relative, expected);
}

void FileServiceTest::missingFolderOrFile()
{
    QTemporaryDir dir;
    QFile f(dir.filePath(u"plain"_qs));
    QVERIFY(f.open(QIODevice::WriteOnly));
    // A plain file passed as the folder gives an empty list, not a list holding that file.
    QVERIFY(FileService::listFiles(dir.filePath(u"plain"_qs), true).isEmpty());
    QVERIFY(FileService::listFiles(dir.filePath(u"missing"_qs), true).isEmpty());
}

CORVANE_TEST_MAIN(FileServiceTest)
#include "FileServiceTest.moc"
