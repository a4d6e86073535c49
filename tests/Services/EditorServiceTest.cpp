#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "Services/EditorService.h"
#include "support/StubTool.h"
#include "support/TestEnvironment.h"

using namespace corvane;

namespace {

void writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(data);
}

} // namespace

class EditorServiceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void detectsInTableOrderWithDesktopIds();
    void desktopEntryIcon_data();
    void desktopEntryIcon();
    void defaultEditor_data();
    void defaultEditor();
    void opensTheFolderAsOneArgument();
    void aMissingProgramFailsToOpen();
};

void EditorServiceTest::detectsInTableOrderWithDesktopIds()
{
    QTemporaryDir dir;
    const QString bin = dir.filePath("bin");
    for (const char *command : {"nautilus", "konsole", "code"})
        test::writeScript(bin + "/" + command, "#!/bin/sh\nexit 0\n");
    writeFile(bin + "/zed", "not executable");
    const QString apps = dir.filePath("apps");
    const QString more = dir.filePath("more-apps");
    writeFile(more + "/code.desktop", "[Desktop Entry]\nName=Code\nIcon=vscode\nExec=code %F\n");
    writeFile(apps + "/visual-studio-code.desktop", "[Desktop Entry]\nIcon=/opt/vsc.png\n"); // second choice
    writeFile(apps + "/org.kde.konsole.desktop", "[Desktop Entry]\nHidden=true\nIcon=konsole\n");
    const QList<DetectedEditor> editors = EditorService::detect({apps, more}, "/nonexistent:" + bin);
    QStringList ids, names;
    for (const DetectedEditor &editor : editors) {
        ids << editor.id;
        names << editor.name;
    }
    QCOMPARE(ids, (QStringList{"code.desktop", "konsole", "nautilus"}));
    QCOMPARE(names, (QStringList{"Visual Studio Code", "Konsole", "Files"}));
    QCOMPARE(editors[0].iconName, QStringLiteral("vscode"));
    QCOMPARE(editors[0].program, bin + "/code");
    QCOMPARE(editors[1].iconName, QString()); // its entry is hidden
    QCOMPARE(editors[1].folderArguments, (QStringList{"--workdir", "{folder}"}));
}

void EditorServiceTest::desktopEntryIcon_data()
{
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<QString>("icon");
    QTest::newRow("commas and semicolons are part of the value")
        << QByteArray("[Desktop Entry]\nIcon=code,insiders;x\n") << "code,insiders;x";
    QTest::newRow("escapes undone, spaces around = dropped")
        << QByteArray("[Desktop Entry]\nIcon = /opt/my\\sapps/a\\\\b.png\n") << "/opt/my apps/a\\b.png";
    QTest::newRow("other groups and localized keys ignored")
        << QByteArray(
               "[Desktop Action new]\nIcon=wrong\n[Desktop Entry]\n# Icon=comment\nIcon[de]=de\nIcon=right\n")
        << "right";
    QTest::newRow("the first value wins")
        << QByteArray("[Desktop Entry]\nIcon=first\nIcon=second\n") << "first";
    QTest::newRow("hidden only in its own group")
        << QByteArray("[Desktop Action x]\nHidden=true\n[Desktop Entry]\nIcon=shown\n") << "shown";
    QTest::newRow("hidden entry") << QByteArray("[Desktop Entry]\nIcon=code\nHidden=true\n") << "";
}

void EditorServiceTest::desktopEntryIcon()
{
    QFETCH(QByteArray, entry);
    QFETCH(QString, icon);
    QTemporaryDir dir;
    test::writeScript(dir.filePath("bin/code"), "#!/bin/sh\nexit 0\n");
    writeFile(dir.filePath("apps/code.desktop"), entry);
    const QList<DetectedEditor> editors = EditorService::detect({dir.filePath("apps")}, dir.filePath("bin"));
    QCOMPARE(editors.size(), 1);
    QCOMPARE(editors[0].iconName, icon);
    QCOMPARE(editors[0].id, icon.isEmpty() ? QString("code") : QString("code.desktop"));
}

void EditorServiceTest::defaultEditor_data()
{
    QTest::addColumn<QString>("last");
    QTest::addColumn<QString>("expected");
    QTest::newRow("nothing stored: the first") << "" << "a.desktop";
    QTest::newRow("the stored one") << "b.desktop" << "b.desktop";
    QTest::newRow("stored but gone: the first") << "c.desktop" << "a.desktop";
    QTest::newRow("compared exactly") << "B.desktop" << "a.desktop";
}

void EditorServiceTest::defaultEditor()
{
    QFETCH(QString, last);
    QFETCH(QString, expected);
    const QList<DetectedEditor> editors{{"a.desktop", "A", "/bin/true", {}, {}}, {"b.desktop", "B", "/bin/true", {}, {}}};
    QCOMPARE(EditorService::defaultEditor(editors, last)->id, expected);
    QVERIFY(!EditorService::defaultEditor({}, last));
}

void EditorServiceTest::opensTheFolderAsOneArgument()
{
    QTemporaryDir dir;
    const QString record = dir.filePath("record");
    const QString editor = test::writeScript(dir.filePath("editor"), "#!/bin/sh\n{ pwd; for a in \"$@\"; do echo \"[$a]\"; done; } > \"$RECORD.tmp\" && mv \"$RECORD.tmp\" \"$RECORD\"\n");
    qputenv("RECORD", record.toLocal8Bit());
    const QString folder = dir.filePath("a $(touch pwned) `x` 'q' \"d\"");
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(EditorService::open(folder, {"x.desktop", "X", editor, {"--dir={folder}", "{folder}"}, {}}));
    QTRY_VERIFY(QFileInfo(record).size() > 0);
    QFile file(record);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines, (QStringList{folder, "[--dir=" + folder + "]", "[" + folder + "]"}));
    QVERIFY(!QFileInfo::exists(dir.filePath("pwned")));
}

void EditorServiceTest::aMissingProgramFailsToOpen()
{
    QTemporaryDir dir;
    QVERIFY(!EditorService::open(dir.path(), {"x.desktop", "X", dir.filePath("missing"), {"{folder}"}, {}}));
}

CORVANE_TEST_MAIN(EditorServiceTest)
#include "EditorServiceTest.moc"
