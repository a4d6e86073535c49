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
