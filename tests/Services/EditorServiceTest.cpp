/*
 * Checks EditorService and DesktopEntry. The tests cover finding editors and terminals from a
 * fixed table through desktop entries and the PATH, parsing entry values and Exec lines, choosing
 * the default editor, starting a program on a folder or a file, and finding an Xcode project. Most
 * tests write desktop entries and small shell scripts into a temporary folder and pass those
 * folders and a PATH string to detect, so nothing else on the machine is read. The launch tests
 * use a recording script that writes its working folder and arguments to the file named by RECORD,
 * then poll for that file.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "Platform/DesktopEntry.h"
#include "Services/EditorService.h"
#include "support/StubTool.h"
#include "support/TestEnvironment.h"

using namespace corvane;

namespace {

// Creates the parent folders first so entries can go into numbered or nested folders.
void writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(data);
}

// Gives an empty list when the file cannot be opened. Empty parts are skipped, so blank lines in a
// record vanish.
QStringList readLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

// A stand-in application that writes its working folder and each argument, in brackets.
const QByteArray kRecorder = "#!/bin/sh\n{ pwd; for a in \"$@\"; do echo \"[$a]\"; done; } > \"$RECORD.tmp\" && "
                             "mv \"$RECORD.tmp\" \"$RECORD\"\n";

} // namespace

class EditorServiceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void detectsOnlyTheTableInItsOrder();
    void desktopIdRules_data();
    void desktopIdRules();
    void desktopEntryValues_data();
    void desktopEntryValues();
    void execLine_data();
    void execLine();
    void defaultEditor_data();
    void defaultEditor();
    void opensTheFolderAsOneArgument();
    void opensAFileOrItsFolder();
    void aMissingProgramFailsToOpen();
    void findXcodeProject_data();
    void findXcodeProject();
};

void EditorServiceTest::detectsOnlyTheTableInItsOrder()
{
    QTemporaryDir dir;
    const QString bin = dir.filePath("bin");
    // Terminals, editors and viewers outside the table are installed too: none of them is offered.
    for (const char *command : {"code", "code-insiders", "subl", "x-terminal-emulator", "flatpak", "ghostty",
                                "alacritty", "kitty", "konsole", "emacs", "vim", "xterm"})
        test::writeScript(bin + "/" + command, "#!/bin/sh\nexit 0\n");
    // zed exists on the PATH but is not executable, so it is not detected.
    writeFile(bin + "/zed", "not executable");
    const QString user = dir.filePath("user-apps");
    const QString system = dir.filePath("system-apps");
    const QString flatpak = dir.filePath("flatpak-apps");
    writeFile(system + "/code.desktop", "[Desktop Entry]\nType=Application\nIcon=vscode\nExec=code --new-window %F\n");
    writeFile(system + "/Alacritty.desktop", "[Desktop Entry]\nType=Application\nExec=alacritty\n");
    writeFile(system + "/kitty.desktop", "[Desktop Entry]\nType=Application\nExec=kitty\n");
    writeFile(system + "/vim.desktop", "[Desktop Entry]\nType=Application\nExec=vim %F\nTerminal=true\n");
    writeFile(user + "/com.mitchellh.ghostty.desktop",
              "[Desktop Entry]\nType=Application\nIcon=ghostty\nExec=ghostty --gtk-single-instance=true %F\n");
    writeFile(flatpak + "/com.axosoft.GitKraken.desktop",
              "[Desktop Entry]\nType=Application\nIcon=com.axosoft.GitKraken\nExec=" + bin.toUtf8() +
                  "/flatpak run --branch=stable --command=gitkraken com.axosoft.GitKraken --path @@u %U @@\n");
    // The PATH starts with a folder that does not exist, which detection passes over. Entry
    // folders are given in user, system, flatpak order.
    const QList<DetectedEditor> editors = EditorService::detect({user, system, flatpak}, "/nonexistent:" + bin);
    QStringList ids, names;
    for (const DetectedEditor &editor : editors) {
        ids << editor.id;
        names << editor.name;
    }
    // Only table rows appear, in table order. alacritty, kitty, konsole, emacs, vim and xterm are
    // installed, some with entries, yet none is offered, and code-insiders is not offered beside
    // code.
    QCOMPARE(names, (QStringList{"VS Code", "Sublime Text", "Ghostty", "Terminal", "GitKraken"}));
    QCOMPARE(ids, (QStringList{"code.desktop", "subl", "com.mitchellh.ghostty.desktop", "x-terminal-emulator",
                               "com.axosoft.GitKraken.desktop"}));
    // The entry's program "code" is resolved on the PATH to an absolute path, while %F stays in
    // the arguments to be expanded at launch.
    QCOMPARE(editors[0].program, bin + "/code");
    QCOMPARE(editors[0].arguments, (QStringList{"--new-window", "%F"}));
    QCOMPARE(editors[0].iconName, QStringLiteral("vscode"));
    QCOMPARE(editors[0].desktopFile, system + "/code.desktop");
    QCOMPARE(editors[1].arguments, QStringList{"%f"}); // found on the PATH alone
    // Terminals start in the folder: a file code of their entry is not given the folder.
    QCOMPARE(editors[2].arguments, QStringList{"--gtk-single-instance=true"});
    QCOMPARE(editors[3].arguments, QStringList());
    // An absolute Exec program is kept as written: here the flatpak script, whose run line starts
    // GitKraken.
    QCOMPARE(editors[4].program, bin + "/flatpak");
}

void EditorServiceTest::desktopIdRules_data()
{
    // Entries as "folder/id=content" (folder 0 the user's, 1 the system's); the VS Code row's outcome.
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<QString>("expected"); // the id, or empty when the row is not offered
    // good has Type=Application and insiders has no Type key. The rows that offer code-insiders
    // show that a missing Type is accepted.
    const QString good = "[Desktop Entry]\nType=Application\nExec=code %F\n";
    const QString insiders = "[Desktop Entry]\nExec=code-insiders %F\n";
    QTest::newRow("only the Insiders build") << QStringList{"1/code-insiders.desktop=" + insiders}
                                              << QStringList{"code-insiders"} << "code-insiders.desktop";
    // When both ids are usable, the stable code.desktop is preferred.
    QTest::newRow("both builds: the stable one")
        << QStringList{"1/code-insiders.desktop=" + insiders, "1/code.desktop=" + good}
        << QStringList{"code", "code-insiders"} << "code.desktop";
    // A Hidden=true copy in the user's folder removes that id entirely. The system's code.desktop
    // is not used, and the Insiders entry is chosen.
    QTest::newRow("the user's hidden copy hides the system entry")
        << QStringList{"0/code.desktop=[Desktop Entry]\nHidden=true\n", "1/code.desktop=" + good,
                       "1/code-insiders.desktop=" + insiders}
        << QStringList{"code", "code-insiders"} << "code-insiders.desktop";
    // The reverse case: the user's own entry is used, and the system's hidden copy does not count.
    QTest::newRow("the user's copy wins over the system one")
        << QStringList{"0/code.desktop=" + good, "1/code.desktop=[Desktop Entry]\nHidden=true\n"}
        << QStringList{"code"} << "code.desktop";
    // A TryExec naming a file that does not exist rejects the entry, and detection moves to the
    // next id.
    QTest::newRow("TryExec missing: the next id")
        << QStringList{"1/code.desktop=[Desktop Entry]\nTryExec=/nonexistent/code\nExec=code %F\n",
                       "1/code-insiders.desktop=" + insiders}
        << QStringList{"code", "code-insiders"} << "code-insiders.desktop";
    // A bare TryExec name is looked for on the PATH.
    QTest::newRow("TryExec on the PATH") << QStringList{"1/code.desktop=[Desktop Entry]\nTryExec=code\nExec=code\n"}
                                         << QStringList{"code"} << "code.desktop";
    // When the entry's program is missing but the table's command is on the PATH, the editor is
    // offered by command, with id "code".
    QTest::newRow("Exec program missing: the command on the PATH")
        << QStringList{"1/code.desktop=[Desktop Entry]\nExec=not-installed %F\n"} << QStringList{"code"} << "code";
    // These rows reject the entry: it is not an application, its Exec cannot be split, or its
    // program path is relative. With no command on the PATH, nothing is offered.
    QTest::newRow("a link entry is no application")
        << QStringList{"1/code.desktop=[Desktop Entry]\nType=Link\nURL=https://example.com\n"} << QStringList{}
        << "";
    QTest::newRow("an Exec quote left open")
        << QStringList{"1/code.desktop=[Desktop Entry]\nExec=\"code %F\n"} << QStringList{} << "";
    QTest::newRow("the Exec program relative to nothing")
        << QStringList{"1/code.desktop=[Desktop Entry]\nExec=bin/code %F\n"} << QStringList{} << "";
    QTest::newRow("nothing installed") << QStringList{} << QStringList{} << "";
}

void EditorServiceTest::desktopIdRules()
{
    QFETCH(QStringList, entries);
    QFETCH(QStringList, commands);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    const QStringList folders{dir.filePath("0"), dir.filePath("1")};
    for (const QString &entry : entries) {
        // Splits at the first '=', which follows the file name, because entry contents hold '='
        // too.
        const qsizetype eq = entry.indexOf('=');
        writeFile(dir.filePath(entry.left(eq)), entry.mid(eq + 1).toUtf8());
    }
    for (const QString &command : commands)
        test::writeScript(dir.filePath("bin/" + command), "#!/bin/sh\nexit 0\n");
    const QList<DetectedEditor> editors = EditorService::detect(folders, dir.filePath("bin"));
    // Every row installs only VS Code candidates, so only the first detected editor is compared.
    QCOMPARE(editors.isEmpty() ? QString() : editors.constFirst().id, expected);
    if (!editors.isEmpty())
        QCOMPARE(editors.constFirst().name, QStringLiteral("VS Code"));
}

void EditorServiceTest::desktopEntryValues_data()
{
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<QString>("icon");
    // A value is one plain string: commas and semicolons do not split it.
    QTest::newRow("commas and semicolons are part of the value")
        << QByteArray("[Desktop Entry]\nIcon=code,insiders;x\n") << "code,insiders;x";
    // Backslash-s becomes a space, a doubled backslash becomes one backslash, and the spaces
    // beside '=' go.
    QTest::newRow("escapes undone, spaces around = dropped")
        << QByteArray("[Desktop Entry]\nIcon = /opt/my\\sapps/a\\\\b.png\n") << "/opt/my apps/a\\b.png";
    // Only keys of the Desktop Entry group count, comment lines are skipped, and a key with a
    // bracketed locale is a different key.
    QTest::newRow("other groups and localized keys ignored")
        << QByteArray(
               "[Desktop Action new]\nIcon=wrong\n[Desktop Entry]\n# Icon=comment\nIcon[de]=de\nIcon=right\n")
        << "right";
    QTest::newRow("the first value wins") << QByteArray("[Desktop Entry]\nIcon=first\nIcon=second\n") << "first";
    QTest::newRow("hidden only in its own group")
        << QByteArray("[Desktop Action x]\nHidden=true\n[Desktop Entry]\nIcon=shown\n") << "shown";
    // A byte that is not UTF-8 becomes U+FFFD instead of failing the read.
    QTest::newRow("not UTF-8") << QByteArray("[Desktop Entry]\nIcon=caf\xe9\n") << QString("caf\uFFFD");
}

void EditorServiceTest::desktopEntryValues()
{
    QFETCH(QByteArray, entry);
    QFETCH(QString, icon);
    QTemporaryDir dir;
    writeFile(dir.filePath("code.desktop"), entry);
    const std::optional<DesktopEntry> read = DesktopEntry::read(dir.filePath("code.desktop"));
    QVERIFY(read);
    QCOMPARE(read->value("Icon"), icon);
    // A missing file gives no entry.
    QVERIFY(!DesktopEntry::read(dir.filePath("missing.desktop")));
}

void EditorServiceTest::execLine_data()
{
    QTest::addColumn<QString>("exec"); // as it stands after the value's own escapes
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("argv"); // empty: refused
    const QString p = "/home/u/my repo";
    // %F, %f, %u and %U each become the one path argument. The space inside the path stays because
    // the path is a single list item.
    QTest::newRow("file list") << "code --new-window %F" << p << QStringList{"code", "--new-window", p};
    QTest::newRow("each file code") << "e %f %u %U" << p << QStringList{"e", p, p, p};
    // A code inside a word is replaced in place.
    QTest::newRow("inside an argument") << "e --folder=%f" << p << QStringList{"e", "--folder=" + p};
    QTest::newRow("quoted program and argument")
        << "\"/opt/My App/bin\" \"a b\"  c" << p << QStringList{"/opt/My App/bin", "a b", "c"};
    // Inside double quotes a backslash escapes a quote, dollar sign, backquote or backslash, and
    // the argument keeps those characters literally.
    QTest::newRow("escapes inside quotes")
        << "sh -c \"echo \\\"x\\\" \\$HOME \\`id\\` \\\\\"" << p << QStringList{"sh", "-c", "echo \"x\" $HOME `id` \\"};
    // Codes are expanded only outside quotes, and a lone percent sign stays as it is.
    QTest::newRow("codes inside quotes are text") << "e \"%f\" \"100%\"" << p << QStringList{"e", "%f", "100%"};
    // %% gives a percent sign, %c the Name value, %i two arguments (--icon and the Icon value),
    // and %k the entry's file. The old codes give nothing.
    QTest::newRow("percent, name, icon, entry; old codes dropped")
        << "e %% %c %i %k %d %D %n %N %v %m" << p
        << QStringList{"e", "%", "Code", "--icon", "vscode", "/apps/code.desktop"};
    // With an empty path, each file code vanishes as a whole argument.
    QTest::newRow("no path: its codes leave nothing") << "e %F --x %f" << QString() << QStringList{"e", "--x"};
    // flatpak's @@u and @@ markers pass through unchanged around the expanded path.
    QTest::newRow("flatpak's markers") << "flatpak run app @@u %U @@" << p
                                       << QStringList{"flatpak", "run", "app", "@@u", p, "@@"};
    // A quote left open, a blank line and an empty program each make splitExec give nothing.
    QTest::newRow("a quote left open") << "e \"a b" << p << QStringList{};
    QTest::newRow("nothing") << "   " << p << QStringList{};
    QTest::newRow("an empty program") << "\"\" x" << p << QStringList{};
}

void EditorServiceTest::execLine()
{
    QFETCH(QString, exec);
    QFETCH(QString, path);
    QFETCH(QStringList, argv);
    const std::optional<QStringList> split = DesktopEntry::splitExec(exec);
    QCOMPARE(bool(split), !argv.isEmpty());
    if (!split)
        return;
    DesktopEntry entry;
    entry.file = "/apps/code.desktop";
    entry.values = {{"Name", "Code"}, {"Icon", "vscode"}};
    // The program is taken off before expansion, so only the arguments are expanded. argv is the
    // program followed by those expanded arguments.
    QStringList arguments = *split;
    const QString program = arguments.takeFirst();
    QCOMPARE(QStringList{program} + entry.expandArguments(arguments, path), argv);
}

void EditorServiceTest::defaultEditor_data()
{
    // last is the remembered id. It is matched exactly, case included, and when it is empty or not
    // in the list the first editor is used.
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
    const QList<DetectedEditor> editors{{"a.desktop", "A", "/bin/true", {}, {}, {}},
                                        {"b.desktop", "B", "/bin/true", {}, {}, {}}};
    QCOMPARE(EditorService::defaultEditor(editors, last)->id, expected);
    // With no editors there is nothing to return.
    QVERIFY(!EditorService::defaultEditor({}, last));
}

void EditorServiceTest::opensTheFolderAsOneArgument()
{
    // Found through its desktop entry, as a user's editor is.
    QTemporaryDir dir;
    const QString record = dir.filePath("record");
    test::writeScript(dir.filePath("bin/code"), kRecorder);
    writeFile(dir.filePath("apps/code.desktop"),
              "[Desktop Entry]\nExec=code \"--title=%c\" --dir=%f %F\nName=Code\n");
    const QList<DetectedEditor> editors = EditorService::detect({dir.filePath("apps")}, dir.filePath("bin"));
    QCOMPARE(editors.size(), 1);
    qputenv("RECORD", record.toLocal8Bit());
    // The folder name holds command substitution, backquotes, quotes and a %f. The record must
    // show the name unchanged and no file named pwned may appear, so the name reaches the program
    // as one argument, never parsed by a shell or expanded a second time.
    const QString folder = dir.filePath("a $(touch pwned) `x` 'q' \"d\" %f");
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(EditorService::open(folder, editors.constFirst()));
    // open returns before the program has run, so the test polls for up to 20 seconds. The
    // recorder writes a .tmp file and renames it, so a nonzero size means the record is complete.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(record).size() > 0, 20000);
    // The first line is pwd, which shows the program was started in the opened folder.
    QCOMPARE(readLines(record), (QStringList{folder, "[--title=%c]", "[--dir=" + folder + "]", "[" + folder + "]"}));
    QVERIFY(!QFileInfo::exists(dir.filePath("pwned")));
}

void EditorServiceTest::opensAFileOrItsFolder()
{
    QTemporaryDir dir;
    const QString stub = test::writeScript(dir.filePath("bin/recorder"), kRecorder);
    QVERIFY(QDir().mkpath(dir.filePath("repo/src")));
    // The file name begins with '-', but it is passed as a full path, so the program cannot take
    // it for an option.
    const QString file = dir.filePath("repo/src/-main.cpp");
    writeFile(file, "int main() {}\n");
    const struct
    {
        QStringList arguments;
        QStringList expected;
    } cases[] = {
        {{"--goto", "%f"}, {dir.filePath("repo/src"), "[--goto]", "[" + file + "]"}},
        {{"--new-tab"}, {dir.filePath("repo/src"), "[--new-tab]"}}, // a terminal: in the file's folder
    };
    for (const auto &c : cases) {
        // Each case writes its own record file, named after its first argument, so the second case
        // cannot read the first case's record.
        const QString record = dir.filePath("record-" + c.arguments.constFirst());
        qputenv("RECORD", record.toLocal8Bit());
        // The program is the recorder script itself, and the desktop fields stay empty.
        QVERIFY(EditorService::openFile(file, {"x", "X", stub, c.arguments, {}, {}}));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(record).size() > 0, 20000);
        QCOMPARE(readLines(record), c.expected);
    }
}

void EditorServiceTest::aMissingProgramFailsToOpen()
{
    QTemporaryDir dir;
    // open and openFile both return false when the program path does not exist.
    QVERIFY(!EditorService::open(dir.path(), {"x.desktop", "X", dir.filePath("missing"), {"%f"}, {}, {}}));
    QVERIFY(!EditorService::openFile(dir.filePath("a.txt"), {"x", "X", dir.filePath("missing"), {}, {}, {}}));
}

void EditorServiceTest::findXcodeProject_data()
{
    // Paths ending in "/" are folders; the answer relative to the folder, empty for none.
    QTest::addColumn<QStringList>("tree");
    QTest::addColumn<QString>("expected");
    // A workspace wins over a project in the same folder.
    QTest::newRow("workspace before project") << QStringList{"App.xcodeproj/", "App.xcworkspace/"}
                                              << "App.xcworkspace";
    // Among projects the first name in sort order wins: Able before Zed.
    QTest::newRow("a project in the folder") << QStringList{"Package.swift", "Zed.xcodeproj/", "Able.xcodeproj/"}
                                             << "Able.xcodeproj";
    // Sorting puts capitals before small letters, so Zoo comes before app.
    QTest::newRow("capitals sort first") << QStringList{"app.xcodeproj/", "Zoo.xcodeproj/"} << "Zoo.xcodeproj";
    // The .xcodeproj suffix is matched in any case.
    QTest::newRow("the suffix in any case") << QStringList{"App.XCODEPROJ/", "Package.swift"} << "App.XCODEPROJ";
    // With no project, Package.swift is the answer.
    QTest::newRow("only the manifest") << QStringList{"Package.swift", "Sources/main.swift"} << "Package.swift";
    // A project one folder down ranks above the manifest, and a workspace in any searched folder
    // ranks above any project.
    QTest::newRow("a subfolder project beats the manifest")
        << QStringList{"Package.swift", "ios/Mobile.xcodeproj/"} << "ios/Mobile.xcodeproj";
    QTest::newRow("a later subfolder's workspace beats an earlier project")
        << QStringList{"a/A.xcodeproj/", "b/B.xcworkspace/"} << "b/B.xcworkspace";
    QTest::newRow("the first subfolder project by name")
        << QStringList{"z/Z.xcodeproj/", "b/B.xcodeproj/"} << "b/B.xcodeproj";
    // Pods, build, node_modules, Carthage, DerivedData and folders whose names start with a dot
    // are not searched.
    QTest::newRow("skipped and hidden folders")
        << QStringList{"Pods/P.xcodeproj/", "build/B.xcworkspace/", "node_modules/N.xcodeproj/",
                       ".hidden/H.xcodeproj/", "Carthage/C.xcodeproj/", "DerivedData/D.xcodeproj/",
                       ".build/E.xcworkspace/", "lib/L.xcodeproj/"}
        << "lib/L.xcodeproj";
    // Only the folder and its direct subfolders are searched, so a/b is too deep.
    QTest::newRow("two levels only") << QStringList{"a/b/Deep.xcodeproj/", "README.md"} << "";
    QTest::newRow("nothing") << QStringList{} << "";
}

void EditorServiceTest::findXcodeProject()
{
    QFETCH(QStringList, tree);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    const QString root = dir.filePath("root");
    QVERIFY(QDir().mkpath(root));
    for (const QString &entry : tree) {
        if (entry.endsWith('/'))
            QVERIFY(QDir().mkpath(root + "/" + entry));
        else
            writeFile(root + "/" + entry, "x");
    }
    const std::optional<QString> found = EditorService::findXcodeProject(root);
    // When nothing is found, value_or gives root plus a slash, which equals root plus a slash plus
    // the empty expected text.
    QCOMPARE(found.value_or(root + "/"), root + "/" + expected);
}

CORVANE_TEST_MAIN(EditorServiceTest)
#include "EditorServiceTest.moc"
