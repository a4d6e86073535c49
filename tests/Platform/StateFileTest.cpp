/*
 * Exercises the StateFile helpers and RuntimeDirectory against real files in temporary folders. It
 * covers atomic writes that create parent folders, set or keep permission bits and write through
 * symbolic links, and writes and reads confined to a root folder. It also covers capped reads of
 * regular files, UTF-8 and JSON reads that either move a bad file aside or leave it in place, and
 * the private runtime folder. Each test builds its own QTemporaryDir fixture, so tests share no
 * files; the only shared state is XDG_RUNTIME_DIR, which runtimeFolderRefusesSymlink swaps and
 * restores. Each slot ending in _data declares the columns and rows that QTest feeds to the slot
 * of the same name without the suffix.
 */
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
    void readJsonFileLeavesTheFile_data();
    void readJsonFileLeavesTheFile();
    void writeGoesThroughSymlinkAndKeepsMode();
    void writeWithinRefusesLinksLeadingOutside_data();
    void writeWithinRefusesLinksLeadingOutside();
    void readWithinTakesOnlyRegularFilesInside_data();
    void readWithinTakesOnlyRegularFilesInside();
    void copyReplacesOnlyWhenComplete();
    void readUtf8_data();
    void readUtf8();
    void runtimeFolderIsPrivate();
    void runtimeFolderRefusesSymlink();
    void privateFileNamesCannotEscape();
};

// Writes twice to a path whose a/b folders do not exist yet, so the first write has to create them
// and the second has to replace the first file's content.
void StateFileTest::writeCreatesFoldersAndReplaces()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("a/b/state.json"));
    QVERIFY(StateFile::writeAtomically(file, "one").has_value());
    QVERIFY(StateFile::writeAtomically(file, "two").has_value());
    const auto r = StateFile::read(file);
    QCOMPARE(r.status, StateFile::ReadStatus::Ok);
    QCOMPARE(r.data, QByteArray("two"));
    // Exactly one file must remain in a/b, so neither write leaves a temporary file behind.
    QCOMPARE(QDir(dir.filePath(QStringLiteral("a/b"))).entryList(QDir::Files).size(), 1);
    // A path that does not exist reports Missing, not Unreadable.
    QCOMPARE(StateFile::read(dir.filePath(QStringLiteral("none"))).status, StateFile::ReadStatus::Missing);
    // A file whose length is not known beforehand is read to its end all the same.
    const QByteArray arguments = QCoreApplication::arguments().join(QChar(u'\0')).toLocal8Bit() + '\0';
    // /proc/self/cmdline holds each argument followed by a NUL byte, so joining with NUL and
    // adding one more NUL gives the same bytes; for example, arguments "t" and "-v" give
    // "t\0-v\0".
    QCOMPARE(StateFile::read(QStringLiteral("/proc/self/cmdline")).data, arguments);
    // A folder exists but cannot be read as a file, so it reports Unreadable rather than Missing.
    QCOMPARE(StateFile::read(dir.path()).status, StateFile::ReadStatus::Unreadable);
}

void StateFileTest::permissionsAreExact()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("secret"));
    // With explicit permissions, the file's mode must be exactly what was asked: owner read and
    // write is 0600, with no other bits set.
    QVERIFY(StateFile::writeAtomically(file, "x", QFileDevice::ReadOwner | QFileDevice::WriteOwner).has_value());
    struct stat st{};
    QCOMPARE(::stat(QFile::encodeName(file).constData(), &st), 0);
    QCOMPARE(st.st_mode & 0777, mode_t(0600));
}

// A relative link from repo/ into dotfiles/ must survive a write: the new content lands in the
// link's target, the link is still a link afterwards, and the target keeps the mode set on it
// before the write.
void StateFileTest::writeGoesThroughSymlinkAndKeepsMode()
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("dotfiles/AGENTS.md"));
    QVERIFY(StateFile::writeAtomically(target, "old").has_value());
    // ReadOwner, WriteOwner and ReadGroup give 0600 | 0040 = 0640, the mode the later write must
    // keep.
    QVERIFY(QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
    const QString link = dir.filePath(QStringLiteral("repo/AGENTS.md"));
    QDir().mkpath(dir.filePath(QStringLiteral("repo")));
    QVERIFY(QFile::link(QStringLiteral("../dotfiles/AGENTS.md"), link));
    QVERIFY(StateFile::writeAtomically(link, "new").has_value());
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(StateFile::read(target).data, QByteArray("new"));
    struct stat st{};
    QCOMPARE(::stat(QFile::encodeName(target).constData(), &st), 0);
    QCOMPARE(st.st_mode & 0777, mode_t(0640));
}

void StateFileTest::writeWithinRefusesLinksLeadingOutside_data()
{
    // Inside a temporary folder: repo/ (the root, with repo/docs/rules.md) and outside/rules.md.
    QTest::addColumn<QStringList>("links");  // "link path=target", paths from the temporary folder
    QTest::addColumn<QString>("root");       // from the temporary folder
    QTest::addColumn<QString>("path");       // from the root
    QTest::addColumn<QString>("landsIn");    // the file written, from the temporary folder; empty: refused
    QTest::newRow("plain file") << QStringList() << "repo" << "AGENTS.md" << "repo/AGENTS.md";
    QTest::newRow("new folder") << QStringList() << "repo" << "a/b/AGENTS.md" << "repo/a/b/AGENTS.md";
    QTest::newRow("link inside") << QStringList{"repo/AGENTS.md=docs/rules.md"} << "repo" << "AGENTS.md"
                                 << "repo/docs/rules.md";
    // The root path is itself a link, yet the write is accepted and lands in repo, so a link in
    // the root path does not count as leading outside.
    QTest::newRow("root reached through a link")
        << QStringList{"alias=repo"} << "alias" << "AGENTS.md" << "repo/AGENTS.md";
    QTest::newRow("link outside") << QStringList{"repo/AGENTS.md=../outside/rules.md"} << "repo" << "AGENTS.md"
                                  << "";
    // The @ in a target is replaced by the temporary folder's path, which turns this into an
    // absolute link.
    QTest::newRow("absolute link outside") << QStringList{"repo/AGENTS.md=@/outside/rules.md"} << "repo"
                                           << "AGENTS.md" << "";
    // The link's target does not exist yet; the write is still refused, and outside/new.md must
    // not be created.
    QTest::newRow("dangling link outside") << QStringList{"repo/AGENTS.md=../outside/new.md"} << "repo"
                                           << "AGENTS.md" << "";
    // Each hop is a relative link, but the second hop leaves repo, so the whole chain is refused.
    QTest::newRow("chain of links") << QStringList{"repo/AGENTS.md=a.md", "repo/a.md=../outside/rules.md"}
                                    << "repo" << "AGENTS.md" << "";
    // Here the link is a folder on the way to the file, not the file itself.
    QTest::newRow("folder link outside") << QStringList{"repo/sub=../outside"} << "repo" << "sub/rules.md" << "";
    QTest::newRow("dot-dot name") << QStringList() << "repo" << "../outside/rules.md" << "";
    // The path "." names the root folder itself, which is not a file inside it.
    QTest::newRow("the root itself") << QStringList() << "repo" << "." << "";
}

void StateFileTest::writeWithinRefusesLinksLeadingOutside()
{
    QFETCH(QStringList, links);
    QFETCH(QString, root);
    QFETCH(QString, path);
    QFETCH(QString, landsIn);
    QTemporaryDir dir;
    QVERIFY(StateFile::writeAtomically(dir.filePath(QStringLiteral("repo/docs/rules.md")), "inside").has_value());
    QVERIFY(StateFile::writeAtomically(dir.filePath(QStringLiteral("outside/rules.md")), "keep").has_value());
    // Each entry is split at the first '=' into the link's path (relative to the temporary folder)
    // and its target. The target is used as given, so a relative target resolves from the link's
    // own folder.
    for (const QString &link : links) {
        QString target = link.section(u'=', 1);
        target.replace(u'@', dir.path());
        QVERIFY(QFile::link(target, dir.filePath(link.section(u'=', 0, 0))));
    }
    const QString rootPath = dir.filePath(root);
    const auto written = StateFile::writeAtomicallyWithin(rootPath, QDir(rootPath).filePath(path), "new");
    // A write succeeds exactly when the row names a place for it to land.
    QCOMPARE(written.has_value(), !landsIn.isEmpty());
    if (!landsIn.isEmpty()) {
        QCOMPARE(StateFile::read(dir.filePath(landsIn)).data, QByteArray("new"));
    } else {
        // A refusal must say "outside" in its error description; the description is printed if
        // this check fails.
        QVERIFY2(written.error().description().contains(QStringLiteral("outside")),
                 qPrintable(written.error().description()));
        // A refused write leaves the outside file's content unchanged and does not create the
        // dangling link's target.
        QCOMPARE(StateFile::read(dir.filePath(QStringLiteral("outside/rules.md"))).data, QByteArray("keep"));
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("outside/new.md"))));
    }
    // The file inside repo changes only in the row whose link leads to it.
    QCOMPARE(StateFile::read(dir.filePath(QStringLiteral("repo/docs/rules.md"))).data,
             landsIn == QLatin1String("repo/docs/rules.md") ? QByteArray("new") : QByteArray("inside"));
}

void StateFileTest::readWithinTakesOnlyRegularFilesInside_data()
{
    // Inside a temporary folder: repo/ (with repo/docs/rules.md, "inside") and outside/secret ("token").
    QTest::addColumn<QString>("setup"); // "link:name=target", "fifo:name", "big:name=bytes", "dir:name"
    QTest::addColumn<QString>("path");  // from the repository
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("data");
    // What readRegularFile, which knows no root, gives for the same path.
    QTest::addColumn<int>("anywhere");
    QTest::addColumn<QByteArray>("anywhereData");
    using S = StateFile::WithinStatus;
    const QByteArray none;
    QTest::newRow("plain file") << "" << "docs/rules.md" << int(S::Ok) << QByteArray("inside") << int(S::Ok)
                                << QByteArray("inside");
    QTest::newRow("missing") << "" << "CLAUDE.md" << int(S::Missing) << none << int(S::Missing) << none;
    QTest::newRow("link inside") << "link:CLAUDE.md=docs/rules.md" << "CLAUDE.md" << int(S::Ok)
                                 << QByteArray("inside") << int(S::Ok) << QByteArray("inside");
    // readWithin reports Outside for a link leaving the repository even when the target is a
    // device. readRegularFile, which has no root, sees the character device and reports
    // NotRegular.
    QTest::newRow("link to /dev/zero") << "link:CLAUDE.md=/dev/zero" << "CLAUDE.md" << int(S::Outside) << none
                                       << int(S::NotRegular) << none;
    // The two readers differ only for paths that leave the root: here readRegularFile reads the
    // secret, while readWithin refuses it.
    QTest::newRow("link to a file outside") << "link:CLAUDE.md=@/outside/secret" << "CLAUDE.md" << int(S::Outside)
                                            << none << int(S::Ok) << QByteArray("token");
    QTest::newRow("folder link outside") << "link:docs2=../outside" << "docs2/secret" << int(S::Outside) << none
                                         << int(S::Ok) << QByteArray("token");
    QTest::newRow("dot-dot name") << "" << "../outside/secret" << int(S::Outside) << none << int(S::Ok)
                                  << QByteArray("token");
    // A link whose target is gone counts as Missing, not as an error.
    QTest::newRow("dangling link") << "link:CLAUDE.md=gone.md" << "CLAUDE.md" << int(S::Missing) << none
                                   << int(S::Missing) << none;
    QTest::newRow("FIFO") << "fifo:CLAUDE.md" << "CLAUDE.md" << int(S::NotRegular) << none << int(S::NotRegular)
                          << none;
    // Setup steps are separated by '|' and run in order, so the FIFO exists before the link to it
    // is made.
    QTest::newRow("link to a FIFO inside") << "fifo:pipe|link:CLAUDE.md=pipe" << "CLAUDE.md" << int(S::NotRegular)
                                           << none << int(S::NotRegular) << none;
    QTest::newRow("folder") << "dir:CLAUDE.md" << "CLAUDE.md" << int(S::NotRegular) << none << int(S::NotRegular)
                            << none;
    // A zero-length file is Ok with empty data, not Missing.
    QTest::newRow("empty") << "big:CLAUDE.md=0" << "CLAUDE.md" << int(S::Ok) << none << int(S::Ok) << none;
    // With a 1024-byte cap, a 1024-byte file is read in full and a 1025-byte file is TooLarge, so
    // the cap is inclusive.
    QTest::newRow("at the cap") << "big:CLAUDE.md=1024" << "CLAUDE.md" << int(S::Ok) << QByteArray(1024, 'x')
                                << int(S::Ok) << QByteArray(1024, 'x');
    QTest::newRow("past the cap") << "big:CLAUDE.md=1025" << "CLAUDE.md" << int(S::TooLarge) << none
                                  << int(S::TooLarge) << none;
}

void StateFileTest::readWithinTakesOnlyRegularFilesInside()
{
    QFETCH(QString, setup);
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(QByteArray, data);
    QTemporaryDir dir;
    const QString repo = dir.filePath(QStringLiteral("repo"));
    QVERIFY(StateFile::writeAtomically(repo + QStringLiteral("/docs/rules.md"), "inside").has_value());
    QVERIFY(StateFile::writeAtomically(dir.filePath(QStringLiteral("outside/secret")), "token").has_value());
    // Each step has the form kind:name=value, with name taken relative to repo and @ in value
    // replaced by the temporary folder's path. For example, big:CLAUDE.md=1025 writes 1025 'x'
    // bytes to repo/CLAUDE.md.
    for (const QString &step : setup.split(u'|', Qt::SkipEmptyParts)) {
        const QString kind = step.section(u':', 0, 0);
        const QString name = step.section(u':', 1).section(u'=', 0, 0);
        QString value = step.section(u':', 1).section(u'=', 1);
        value.replace(u'@', dir.path());
        const QString at = repo + u'/' + name;
        if (kind == QLatin1String("link"))
            QVERIFY(QFile::link(value, at));
        else if (kind == QLatin1String("fifo"))
            QCOMPARE(::mkfifo(QFile::encodeName(at).constData(), 0600), 0);
        else if (kind == QLatin1String("big"))
            QVERIFY(StateFile::writeAtomically(at, QByteArray(value.toInt(), 'x')).has_value());
        else if (kind == QLatin1String("dir"))
            QVERIFY(QDir().mkpath(at));
    }
    // A small cap stands for the real one: the same code path without a 4 MiB fixture.
    const StateFile::WithinReadResult read = StateFile::readWithin(repo, path, 1024);
    QCOMPARE(int(read.status), status);
    QCOMPARE(read.data, data);
    // Only Ok and Missing may come without a reason; every other status must get a non-empty text
    // from notReadReason.
    const bool explained = status == int(StateFile::WithinStatus::Ok) || status == int(StateFile::WithinStatus::Missing);
    QCOMPARE(StateFile::notReadReason(read.status, path, 1024).isEmpty(), explained);

    QFETCH(int, anywhere);
    QFETCH(QByteArray, anywhereData);
    // readRegularFile gets the same path joined by hand, with no root to check it against.
    const StateFile::WithinReadResult plain = StateFile::readRegularFile(repo + u'/' + path, 1024);
    QCOMPARE(int(plain.status), anywhere);
    QCOMPARE(plain.data, anywhereData);
}

void StateFileTest::copyReplacesOnlyWhenComplete()
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("a.jsonl"));
    // The source is a little over 3 MiB, so the copied content is far larger than the three-byte
    // old target it replaces.
    const QByteArray big(3 * 1024 * 1024 + 17, 'x');
    QVERIFY(StateFile::writeAtomically(source, big).has_value());
    const QString target = dir.filePath(QStringLiteral("deep/b/a.jsonl"));
    QVERIFY(StateFile::writeAtomically(target, "old").has_value());
    // A successful copy replaces the old content completely, and the deep/b folders already exist
    // from the write before it.
    QVERIFY(StateFile::copyAtomically(source, target).has_value());
    QCOMPARE(StateFile::read(target).data, big);
    // A source that cannot be read leaves the old target as it was.
    QVERIFY(StateFile::writeAtomically(target, "old").has_value());
    // Copying from a missing source fails, and the target keeps "old". The folder still holds one
    // file, so no partial copy or temporary file is left beside it.
    QVERIFY(!StateFile::copyAtomically(dir.filePath(QStringLiteral("missing")), target).has_value());
    QCOMPARE(StateFile::read(target).data, QByteArray("old"));
    QCOMPARE(QDir(dir.filePath(QStringLiteral("deep/b"))).entryList(QDir::Files).size(), 1);
}

void StateFileTest::readUtf8_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");
    // The two bytes C3 A9 are é in UTF-8.
    QTest::newRow("text") << QByteArray("caf\xc3\xa9\n") << int(StateFile::TextStatus::Ok) << QStringLiteral("caf\u00e9\n");
    // A leading byte-order mark is kept as U+FEFF rather than stripped.
    QTest::newRow("bom kept") << QByteArray("\xef\xbb\xbfhi") << int(StateFile::TextStatus::Ok) << QStringLiteral("\ufeffhi");
    // A lone E9 byte is not valid UTF-8, so the whole file is NotText and the text is empty.
    QTest::newRow("latin-1") << QByteArray("caf\xe9") << int(StateFile::TextStatus::NotText) << QString();
    // C3 starts a two-byte sequence, but the file ends before it is complete.
    QTest::newRow("cut sequence") << QByteArray("ab\xc3") << int(StateFile::TextStatus::NotText) << QString();
}

void StateFileTest::readUtf8()
{
    QFETCH(QByteArray, content);
    QFETCH(int, status);
    QFETCH(QString, text);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("f.md"));
    // Before anything is written, the file reads as Missing.
    QCOMPARE(StateFile::readUtf8(file).status, StateFile::TextStatus::Missing);
    QVERIFY(StateFile::writeAtomically(file, content).has_value());
    const auto r = StateFile::readUtf8(file);
    QCOMPARE(int(r.status), status);
    QCOMPARE(r.text, text);
    // Accepted text must encode back to exactly the bytes on disk.
    if (r.status == StateFile::TextStatus::Ok)
        QCOMPARE(r.text.toUtf8(), content);
}

void StateFileTest::readJsonSetsAsideWrongShapes_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("shape");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("object ok") << QByteArray("{\"a\":1}") << int(StateFile::JsonShape::Object) << true;
    // Asking for an Object rejects an array, even though the JSON itself is valid.
    QTest::newRow("array wanted object") << QByteArray("[1]") << int(StateFile::JsonShape::Object) << false;
    QTest::newRow("truncated") << QByteArray("{\"a\":") << int(StateFile::JsonShape::Any) << false;
    // An empty file is not valid JSON of any shape.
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
    // When readJson rejects a file, it reports through this out parameter where it moved the file.
    const auto doc = StateFile::readJson(file, StateFile::JsonShape(shape), &aside);
    QCOMPARE(doc.has_value(), accepted);
    // A rejected file must be gone from its path; an accepted file stays where it is.
    QCOMPARE(QFile::exists(file), accepted);
    if (!accepted) {
        // The moved file's name is the original path followed by ".corrupt-" and a suffix, and it
        // keeps the exact bytes.
        QVERIFY(aside.startsWith(file + QStringLiteral(".corrupt-")));
        QCOMPARE(StateFile::read(aside).data, content);
    }
}

void StateFileTest::readJsonFileLeavesTheFile_data()
{
    // An absent content means no file at all; "folder" puts a folder where the file would be.
    QTest::addColumn<std::optional<QByteArray>>("content");
    QTest::addColumn<int>("shape");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("document");
    using S = StateFile::JsonStatus;
    const int object = int(StateFile::JsonShape::Object);
    QTest::newRow("object") << std::optional<QByteArray>(R"({"a":[1]})") << object << int(S::Ok)
                            << QByteArray(R"({"a":[1]})");
    // Whitespace around a valid object is accepted, and the result is compared after compact
    // re-serialisation, so " {} \n" becomes "{}".
    QTest::newRow("empty object") << std::optional<QByteArray>(" {} \n") << object << int(S::Ok)
                                  << QByteArray("{}");
    QTest::newRow("array for an object")
        << std::optional<QByteArray>("[{}]") << object << int(S::Malformed) << QByteArray();
    QTest::newRow("truncated") << std::optional<QByteArray>(R"({"a":)") << object << int(S::Malformed)
                               << QByteArray();
    // Two objects back to back are Malformed, so content after the first value is not ignored.
    QTest::newRow("two objects") << std::optional<QByteArray>("{}{}") << object << int(S::Malformed)
                                 << QByteArray();
    QTest::newRow("empty file") << std::optional<QByteArray>("") << object << int(S::Malformed)
                                << QByteArray();
    QTest::newRow("missing") << std::optional<QByteArray>() << object << int(S::Missing) << QByteArray();
    // A folder in place of the file is Unreadable rather than Malformed.
    QTest::newRow("folder") << std::optional<QByteArray>("folder") << object << int(S::Unreadable)
                            << QByteArray();
    QTest::newRow("array") << std::optional<QByteArray>("[1,2]") << int(StateFile::JsonShape::Array)
                           << int(S::Ok) << QByteArray("[1,2]");
}

void StateFileTest::readJsonFileLeavesTheFile()
{
    QFETCH(std::optional<QByteArray>, content);
    QFETCH(int, shape);
    QFETCH(int, status);
    QFETCH(QByteArray, document);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("settings.json"));
    // The content "folder" stands for a folder in place of the file, not for file content.
    if (content == QByteArray("folder"))
        QVERIFY(QDir().mkdir(file));
    else if (content)
        QVERIFY(StateFile::writeAtomically(file, *content).has_value());

    const StateFile::JsonReadResult read = StateFile::readJsonFile(file, StateFile::JsonShape(shape));
    QCOMPARE(int(read.status), status);
    // An empty expected document means the result must hold a null QJsonDocument.
    if (document.isEmpty())
        QVERIFY(read.document.isNull());
    else
        QCOMPARE(read.document.toJson(QJsonDocument::Compact), document);
    // Nothing is moved aside: the file belongs to someone else.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             content ? QStringList{QStringLiteral("settings.json")} : QStringList());
}

void StateFileTest::runtimeFolderIsPrivate()
{
    const auto dir = RuntimeDirectory::path();
    QVERIFY2(dir.has_value(), dir ? "" : qPrintable(dir.error().message));
    // The folder is corvane-lite under XDG_RUNTIME_DIR, so the test environment must set that
    // variable.
    QCOMPARE(*dir, qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/corvane-lite"));
    struct stat st{};
    QCOMPARE(::stat(QFile::encodeName(*dir).constData(), &st), 0);
    QCOMPARE(st.st_mode & 0777, mode_t(0700));
    // A true third argument asks for an executable file, which gets mode 0700; without it, the
    // file gets 0600.
    const auto script = RuntimeDirectory::writePrivateFile(QStringLiteral("hook.sh"), "#!/bin/sh\n", true);
    QVERIFY(script.has_value());
    QCOMPARE(::stat(QFile::encodeName(*script).constData(), &st), 0);
    QCOMPARE(st.st_mode & 0777, mode_t(0700));
    const auto data = RuntimeDirectory::writePrivateFile(QStringLiteral("ctx.md"), "secret");
    QVERIFY(data.has_value());
    QCOMPARE(::stat(QFile::encodeName(*data).constData(), &st), 0);
    QCOMPARE(st.st_mode & 0777, mode_t(0600));
}

// A symbolic link named corvane-lite in a substitute XDG_RUNTIME_DIR must make path() fail instead
// of being followed. The variable is restored before the check, so a failing QVERIFY cannot leave
// it changed for later tests.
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
    // Names that would put the file outside the runtime folder are refused.
    QVERIFY(!RuntimeDirectory::writePrivateFile(QStringLiteral("../x"), "x").has_value());
    QVERIFY(!RuntimeDirectory::writePrivateFile(QStringLiteral(".."), "x").has_value());
}

// The generated .moc file included after this line is needed because the Q_OBJECT class is
// declared in this .cpp file rather than in a header.
CORVANE_TEST_MAIN(StateFileTest)
#include "StateFileTest.moc"
