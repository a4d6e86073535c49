/*
 * Tests the build command proposed for a folder: each row builds a fixture folder with makeFolder
 * and compares suggestedCommand's answer, with empty meaning nothing proposed. The rows fix the
 * order of precedence: project and workspace bundles first, read for their platform settings, then
 * a Swift package, then package.json scripts with the lock files choosing the runner, then Cargo,
 * Go and Makefile targets. Further rows check that links to /dev/zero and FIFOs cannot hang
 * detection, and quotedNamesStayInert runs a proposal through /bin/sh to show that a name full of
 * shell syntax stays inert.
 */
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "Services/BuildService.h"
#include "Services/EditorService.h"
#include "support/TestEnvironment.h"

using namespace corvane;

namespace {

// Makes the files of a fixture folder: "name" makes an empty file (folders on the way
// included), "name=text" a file with that text, "name/" a folder, "name->target" a link,
// "name|" a FIFO.
void makeFolder(const QString &root, const QStringList &entries)
{
    for (const QString &entry : entries) {
        // A link entry: left of the arrow is the link's name, right of it the target; the arrow
        // must not be first, so the name is never empty.
        if (const qsizetype arrow = entry.indexOf(QLatin1String("->")); arrow > 0) {
            QVERIFY(QFile::link(entry.mid(arrow + 2), root + QLatin1Char('/') + entry.left(arrow)));
            continue;
        }
        if (entry.endsWith(QLatin1Char('|'))) {
            // A trailing bar makes a FIFO readable and writable by the owner only.
            QCOMPARE(::mkfifo(QFile::encodeName(root + QLatin1Char('/') + entry.chopped(1)).constData(), 0600), 0);
            continue;
        }
        // Only the first '=' splits, so a file's text may itself contain '='.
        const qsizetype equals = entry.indexOf(QLatin1Char('='));
        const QString name = equals < 0 ? entry : entry.left(equals);
        const QString path = root + QLatin1Char('/') + name;
        // A trailing slash makes only the folder.
        if (name.endsWith(QLatin1Char('/'))) {
            QVERIFY(QDir().mkpath(path));
            continue;
        }
        // Parent folders are made first, so "App.xcodeproj/project.pbxproj=..." also makes
        // App.xcodeproj.
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // With no '=' the file is left empty.
        if (equals >= 0)
            file.write(entry.mid(equals + 1).toUtf8());
    }
}

} // namespace

class BuildDetectionTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void proposal_data();
    void proposal();
    void quotedNamesStayInert();
};

void BuildDetectionTest::proposal_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("expected"); // empty: nothing proposed

    // The prefix of every project proposal, ending in a space; rows append an optional destination
    // and CODE_SIGNING_ALLOWED=NO.
    const QString xcode = "xcodebuild build -project 'App.xcodeproj' -scheme 'App' -configuration Debug ";
    QTest::newRow("nothing") << QStringList{"README.md"} << QString();
    // A project folder wins over package.json.
    QTest::newRow("project over package.json")
        << QStringList{"App.xcodeproj/", "package.json={\"scripts\":{\"dev\":\"x\"}}"}
        << xcode + "CODE_SIGNING_ALLOWED=NO";
    QTest::newRow("macOS project")
        << QStringList{"App.xcodeproj/project.pbxproj=SDKROOT = macosx;"}
        << xcode + "-destination 'platform=macOS' CODE_SIGNING_ALLOWED=NO";
    QTest::newRow("iOS project") << QStringList{"App.xcodeproj/project.pbxproj=SDKROOT = iphoneos;"}
                                 << xcode + "-destination 'generic/platform=iOS Simulator' CODE_SIGNING_ALLOWED=NO";
    // With both SDKs the supported platforms decide: iphoneos in a quoted list chooses the
    // simulator, a bare macosx chooses macOS, and with no list at all no destination is added.
    QTest::newRow("both SDKs, quoted list with iphoneos")
        << QStringList{"App.xcodeproj/project.pbxproj=SDKROOT = macosx;\nSDKROOT = iphoneos;\n"
                       "SUPPORTED_PLATFORMS = \"macosx iphoneos\";\n"}
        << xcode + "-destination 'generic/platform=iOS Simulator' CODE_SIGNING_ALLOWED=NO";
    QTest::newRow("both SDKs, macosx unquoted")
        << QStringList{"App.xcodeproj/project.pbxproj=SDKROOT = macosx;\nSDKROOT = iphoneos;\n"
                       "SUPPORTED_PLATFORMS = macosx;\n"}
        << xcode + "-destination 'platform=macOS' CODE_SIGNING_ALLOWED=NO";
    QTest::newRow("both SDKs, no platforms")
        << QStringList{"App.xcodeproj/project.pbxproj=SDKROOT = macosx;\nSDKROOT = iphoneos;\n"}
        << xcode + "CODE_SIGNING_ALLOWED=NO";
    // A workspace is built with -workspace; with its project beside it the project's settings
    // still give the destination.
    QTest::newRow("workspace without project beside it")
        << QStringList{"App.xcworkspace/"}
        << "xcodebuild build -workspace 'App.xcworkspace' -scheme 'App' -configuration Debug CODE_SIGNING_ALLOWED=NO";
    QTest::newRow("workspace with its project")
        << QStringList{"App.xcworkspace/", "App.xcodeproj/project.pbxproj=SDKROOT = macosx;"}
        << "xcodebuild build -workspace 'App.xcworkspace' -scheme 'App' -configuration Debug "
           "-destination 'platform=macOS' CODE_SIGNING_ALLOWED=NO";
    // A project one folder down beats Package.swift at the top, the path stays relative, and
    // node_modules is not searched.
    QTest::newRow("package and project in a subfolder")
        << QStringList{"Package.swift", "ios/Mobile.xcodeproj/", "node_modules/Dep.xcodeproj/"}
        << "xcodebuild build -project 'ios/Mobile.xcodeproj' -scheme 'Mobile' -configuration Debug "
           "CODE_SIGNING_ALLOWED=NO";
    // A workspace in any subfolder beats a project in an earlier one.
    QTest::newRow("a workspace in a later subfolder over a project in an earlier one")
        << QStringList{"a/One.xcodeproj/", "b/Two.xcworkspace/"}
        << "xcodebuild build -workspace 'b/Two.xcworkspace' -scheme 'Two' -configuration Debug CODE_SIGNING_ALLOWED=NO";
    // Within a subfolder the first visible name wins, dot names are skipped, the suffix matches in
    // any case and the scheme keeps the name's case.
    QTest::newRow("in a subfolder: the first visible by name, the suffix in any case")
        << QStringList{"ios/Zed.xcodeproj/", "ios/Alpha.XCODEPROJ/", "ios/.Hidden.xcodeproj/", "ios/notes.txt"}
        << "xcodebuild build -project 'ios/Alpha.XCODEPROJ' -scheme 'Alpha' -configuration Debug CODE_SIGNING_ALLOWED=NO";
    // Order is by code unit, so "B" (0x42) comes before "a" (0x61).
    QTest::newRow("subfolders in code-unit order: upper case first")
        << QStringList{"a/Two.xcodeproj/", "B/One.xcodeproj/"}
        << "xcodebuild build -project 'B/One.xcodeproj' -scheme 'One' -configuration Debug "
           "CODE_SIGNING_ALLOWED=NO";
    // Dot folders, Pods and build are skipped, leaving only z.
    QTest::newRow("hidden and skipped subfolders are not searched")
        << QStringList{".hidden/H.xcworkspace/", "Pods/P.xcworkspace/", "build/B.xcworkspace/",
                       "z/Z.xcodeproj/"}
        << "xcodebuild build -project 'z/Z.xcodeproj' -scheme 'Z' -configuration Debug "
           "CODE_SIGNING_ALLOWED=NO";
    // A wide folder is read by several threads: the order of names still decides.
    QStringList wide;
    // Folders d0000 to d2999, padded to four digits so name order matches number order.
    for (int i = 0; i < 3000; ++i)
        wide << QString("d%1/").arg(i, 4, 10, QLatin1Char('0'));
    // d1600 comes before d2990 by name though listed after it, and a workspace beats d0100's
    // project though that one sorts earlier.
    QTest::newRow("wide folder: the first workspace by name, though a later thread finds one first")
        << (wide +
            QStringList{"d2990/Late.xcworkspace/", "d1600/Early.xcworkspace/", "d0100/First.xcodeproj/"})
        << "xcodebuild build -workspace 'd1600/Early.xcworkspace' -scheme 'Early' -configuration Debug "
           "CODE_SIGNING_ALLOWED=NO";
    QTest::newRow("wide folder: the first project by name")
        << (wide + QStringList{"d2990/Late.xcodeproj/", "d0700/Early.xcodeproj/"})
        << "xcodebuild build -project 'd0700/Early.xcodeproj' -scheme 'Early' -configuration Debug "
           "CODE_SIGNING_ALLOWED=NO";
    // Package.swift wins over package.json.
    QTest::newRow("swift package") << QStringList{"Package.swift", "package.json"} << "swift build";
    // The start script wins over build and runs through npm run.
    QTest::newRow("npm start over build")
        << QStringList{"package.json={\"scripts\":{\"build\":\"b\",\"start\":\"s\"}}"} << "npm run start";
    // A pnpm lock wins over a yarn lock, and the serve script runs without "run".
    QTest::newRow("pnpm over yarn")
        << QStringList{"package.json={\"scripts\":{\"serve\":\"s\"}}", "pnpm-lock.yaml", "yarn.lock"} << "pnpm serve";
    QTest::newRow("yarn") << QStringList{"package.json={\"scripts\":{\"dev\":\"d\"}}", "yarn.lock"} << "yarn dev";
    QTest::newRow("bun text lock") << QStringList{"package.json={\"scripts\":{\"dev\":\"d\"}}", "bun.lock"}
                                   << "bun run dev";
    // A package.json without a preferred script proposes nothing and ends the search, though the
    // Makefile has dev.
    QTest::newRow("node without preferred script stops the search")
        << QStringList{"package.json={\"scripts\":{\"lint\":\"l\"}}", "Makefile=dev:\n\techo\n"} << QString();
    // A malformed package.json also ends the search, before go.mod is reached.
    QTest::newRow("malformed package.json") << QStringList{"package.json={\"scripts\":", "go.mod"} << QString();
    QTest::newRow("cargo over go") << QStringList{"Cargo.toml", "go.mod"} << "cargo run";
    QTest::newRow("go") << QStringList{"go.mod"} << "go run .";
    // dev is preferred though build comes first in the file.
    QTest::newRow("make dev over build")
        << QStringList{"Makefile=build:\n\tcc x\n\ndev: build\n\t./x\n"} << "make dev";
    // Before: /dev/zero was read until memory ran out; a FIFO blocked detection for good.
    QTest::newRow("package.json linked to /dev/zero") << QStringList{"package.json->/dev/zero"} << QString();
    // A FIFO with no writer gives no proposal rather than blocking.
    QTest::newRow("Makefile is a FIFO") << QStringList{"Makefile|"} << QString();
    // Unreadable settings still give the project proposal, with no destination.
    QTest::newRow("project settings linked to /dev/zero")
        << QStringList{"App.xcodeproj/", "App.xcodeproj/project.pbxproj->/dev/zero"} << xcode + "CODE_SIGNING_ALLOWED=NO";
    QTest::newRow("lower-case makefile") << QStringList{"makefile=run:\n\t./x\n"} << "make run";
    // .PHONY, a variable target, a pattern rule, an indented "dev:" and an unpreferred test target
    // together give nothing.
    QTest::newRow("make without preferred targets")
        << QStringList{"Makefile=.PHONY: dev\n$(OUT): x\n%.o: %.c\n\tdev: y\ntest:\n"} << QString();
}

void BuildDetectionTest::proposal()
{
    QFETCH(QStringList, entries);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    makeFolder(dir.path(), entries);
    // nullopt is compared as the empty string that stands for nothing proposed.
    QCOMPARE(BuildService::suggestedCommand(dir.path()).value_or(QString()), expected);
}

void BuildDetectionTest::quotedNamesStayInert()
{
    // Names from the disk that are shell syntax reach xcodebuild as they are and run nothing.
    QTemporaryDir dir;
    // A name holding a double quote, $( ), backticks and a single quote.
    const QString name = "A\"b$(touch pwned)`touch pwned2`'c";
    makeFolder(dir.path(), {name + ".xcodeproj/"});
    const std::optional<QString> command = BuildService::suggestedCommand(dir.path());
    QVERIFY(command);
    // The shell sees exactly the two names as single words.
    QProcess shell;
    shell.setWorkingDirectory(dir.path());
    QString printed = *command;
    // With the command word replaced by printf, the shell prints each argument it parsed on a line
    // of its own.
    printed.replace("xcodebuild build", "printf '%s\\n'");
    shell.start("/bin/sh", {"-c", printed});
    QVERIFY(shell.waitForFinished(20000));
    const QStringList words = QString::fromUtf8(shell.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    // The project path and the scheme each arrive as one word, unchanged.
    QVERIFY(words.contains(name + ".xcodeproj"));
    QVERIFY(words.contains(name));
    // Neither touch ran, in either the $( ) or the backtick form.
    QVERIFY(!QFileInfo::exists(dir.filePath("pwned")) && !QFileInfo::exists(dir.filePath("pwned2")));
}

CORVANE_TEST_MAIN(BuildDetectionTest)
#include "BuildDetectionTest.moc"
