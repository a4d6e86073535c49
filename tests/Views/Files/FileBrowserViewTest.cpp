/*
 * Checks the file browser from its parts up. FileTree and FileTreeModel turn a flat list of paths
 * under a root into rows with a depth, using a set of expanded folders. FileIconHelper maps names
 * to symbols and colours, and FileLoading decides what can be shown as text. FilePreviewView
 * loads, edits and saves one file, while FileBrowserView and FileEditorPanel tie all of these to
 * AppState's repository files and selected file. The later tests use real files in temporary
 * folders and wait on asynchronous loads, folder scans and web-page rendering with long timeouts.
 * Questions to the user are answered in advance through setters such as setDeleteAnswer, so no
 * dialog stops the run.
 */
#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProcess>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include "Platform/AppNotifications.h"
#include "Services/FileIconHelper.h"
#include "ViewModels/AppState.h"
#include "Views/Components/SymbolIcon.h"
#include "Views/Files/CodeEditorView.h"
#include "Views/Files/FileBrowserView.h"
#include "Views/Files/FileEditorPanel.h"
#include "Views/Files/FileLoading.h"
#include "Views/Files/FilePreviewView.h"
#include "Views/Files/FileTreeModel.h"
#include "Views/Files/MarkdownPreviewView.h"
#include "support/PageScript.h"
#include "support/AccessibleNames.h"
#include "support/TestEnvironment.h"

using namespace corvane;

namespace {

// Creates the parent folders first; QVERIFY here records a failure and returns from this helper
// only, so the calling test goes on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A file that cannot be opened reads as empty, so a deleted file compares equal to an empty one.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The visible rows as "depth:name".
QStringList rowsOf(const QAbstractItemModel &model)
{
    QStringList rows;
    // Only column 0 is read; DepthRole is 0 for top-level rows and one more for each open folder
    // level.
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex index = model.index(row, 0);
        rows << QStringLiteral("%1:%2").arg(index.data(FileTreeModel::DepthRole).toInt()).arg(index.data().toString());
    }
    return rows;
}

} // namespace

class FileBrowserViewTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void treeBuildAndFlatten();
    void togglingTouchesOnlyThatFolder();
    void fileIcons_data();
    void fileIcons();
    void everyFileSymbolHasAnIcon();
    void textTest_data();
    void textTest();
    void previewLoadsEditsAndSaves();
    void previewSaveRefusalsAndConflicts();
    void browserListsFiltersSelectsAndDeletes();
    void markdownKeepsThePlaceAndUnsavedEditsAsk();
    void colouringIsNoEdit();
};

void FileBrowserViewTest::treeBuildAndFlatten()
{
    const QString root = u"/r"_qs;
    const QStringList files{u"/r/README.md"_qs, u"/r/src/b.c"_qs, u"/r/src/a/c.c"_qs, u"/r/Zeta/x.txt"_qs,
                            u"/r/file10.txt"_qs, u"/r/file2.txt"_qs, u"/r/src/a/b.c"_qs};
    // Ids carry a dir: or file: prefix. Folders come first, and names compare ignoring case with
    // numbers taken by value: src sorts before Zeta although Z comes before s in ASCII, and file2
    // sorts before file10.
    const FileTree tree = FileTree::build(files, root);
    QStringList top;
    for (const int node : tree.topLevel)
        top << tree.nodes[size_t(node)].id;
    QCOMPARE(top, (QStringList{u"dir:src"_qs, u"dir:Zeta"_qs, u"file:file2.txt"_qs, u"file:file10.txt"_qs,
                               u"file:README.md"_qs}));
    // An empty root or an empty file list gives no top-level nodes.
    QVERIFY(FileTree::build(files, QString()).topLevel.empty());
    QVERIFY(FileTree::build({}, root).topLevel.empty());

    // Expansion is looked up per folder: an inner folder stays open inside a closed one.
    struct Case
    {
        QSet<QString> expanded;
        QStringList rows;
    };
    // With only src/a expanded nothing changes, since its parent is closed. With both expanded,
    // a's files appear at depth 2 before src's own b.c at depth 1, folders again first.
    const QList<Case> cases{
        {{}, {u"0:src"_qs, u"0:Zeta"_qs, u"0:file2.txt"_qs, u"0:file10.txt"_qs, u"0:README.md"_qs}},
        {{u"dir:src"_qs},
         {u"0:src"_qs, u"1:a"_qs, u"1:b.c"_qs, u"0:Zeta"_qs, u"0:file2.txt"_qs, u"0:file10.txt"_qs, u"0:README.md"_qs}},
        {{u"dir:src/a"_qs}, {u"0:src"_qs, u"0:Zeta"_qs, u"0:file2.txt"_qs, u"0:file10.txt"_qs, u"0:README.md"_qs}},
        {{u"dir:src/a"_qs, u"dir:src"_qs},
         {u"0:src"_qs, u"1:a"_qs, u"2:b.c"_qs, u"2:c.c"_qs, u"1:b.c"_qs, u"0:Zeta"_qs, u"0:file2.txt"_qs,
          u"0:file10.txt"_qs, u"0:README.md"_qs}},
    };
    FileTreeModel model;
    model.setFiles(files, root);
    for (const Case &test : cases) {
        model.setExpandedFolders(test.expanded);
        QCOMPARE(rowsOf(model), test.rows);
    }
    // While filtering the list is flat, and clearing the filter brings the tree back as it was.
    model.setFilter(u"b"_qs, {u"/r/src/b.c"_qs, u"/r/src/a/b.c"_qs});
    QCOMPARE(rowsOf(model), (QStringList{u"0:b.c"_qs, u"0:b.c"_qs}));
    model.setFilter(QString(), {});
    // The expected rows are the last case's, because that expansion set is still in force from the
    // loop.
    QCOMPARE(rowsOf(model), cases.last().rows);
}

void FileBrowserViewTest::togglingTouchesOnlyThatFolder()
{
    FileTreeModel model;
    // Expanded a and a/x give six rows: a, x, 1, 2, y, b.
    model.setFiles({u"/r/a/x/1"_qs, u"/r/a/x/2"_qs, u"/r/a/y"_qs, u"/r/b/z"_qs}, u"/r"_qs);
    model.setExpandedFolders({u"dir:a"_qs, u"dir:a/x"_qs});
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    // Closing a must remove rows 1 to 4 (x, 1, 2, y) in a single rowsRemoved signal instead of a
    // model reset.
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    model.toggleFolder(0); // close a
    QCOMPARE(rowsOf(model), (QStringList{u"0:a"_qs, u"0:b"_qs}));
    QCOMPARE(removed.count(), 1);
    QCOMPARE(removed.at(0).at(1).toInt(), 1);
    QCOMPARE(removed.at(0).at(2).toInt(), 4);
    // a/x stayed in the expansion set while a was closed, so reopening a brings back x's files
    // too, in one insert.
    model.toggleFolder(0); // open again: x still open
    QCOMPARE(rowsOf(model), (QStringList{u"0:a"_qs, u"1:x"_qs, u"2:1"_qs, u"2:2"_qs, u"1:y"_qs, u"0:b"_qs}));
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(reset.count(), 0);
    // A model built from scratch with the same expansion set must give the same rows as the
    // step-by-step toggles.
    QCOMPARE(rowsOf(model), [&] {
        FileTreeModel fresh;
        fresh.setFiles({u"/r/a/x/1"_qs, u"/r/a/x/2"_qs, u"/r/a/y"_qs, u"/r/b/z"_qs}, u"/r"_qs);
        fresh.setExpandedFolders(model.expandedFolders());
        return rowsOf(fresh);
    }());
}

void FileBrowserViewTest::fileIcons_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QString>("colour"); // a name, "accent" or "secondary"
    // Names match ignoring case (.GITIGNORE, NOTES.MD), and .env.local counts as an env file while
    // .envrc does not.
    QTest::newRow(".GITIGNORE") << u".GITIGNORE"_qs << u"arrow.triangle.branch"_qs << u"gray"_qs;
    QTest::newRow(".gitkeep") << u".gitkeep"_qs << u"doc"_qs << u"gray"_qs;
    QTest::newRow(".env.local") << u".env.local"_qs << u"lock.fill"_qs << u"orange"_qs;
    QTest::newRow(".envrc") << u".envrc"_qs << u"doc"_qs << u"secondary"_qs;
    QTest::newRow("Dockerfile") << u"Dockerfile"_qs << u"shippingbox"_qs << u"secondary"_qs;
    QTest::newRow("Makefile") << u"Makefile"_qs << u"gearshape.2"_qs << u"secondary"_qs;
    QTest::newRow("package.json") << u"package.json"_qs << u"shippingbox"_qs << u"purple"_qs;
    QTest::newRow("tsconfig.json") << u"tsconfig.json"_qs << u"gearshape"_qs << u"purple"_qs;
    QTest::newRow("NOTES.MD") << u"NOTES.MD"_qs << u"doc.richtext"_qs << u"accent"_qs;
    QTest::newRow("main.cpp") << u"main.cpp"_qs << u"c.square"_qs << u"blue"_qs;
    QTest::newRow("run.ps1") << u"run.ps1"_qs << u"terminal"_qs << u"secondary"_qs;
    QTest::newRow("LICENSE") << u"LICENSE"_qs << u"doc"_qs << u"secondary"_qs;
}

void FileBrowserViewTest::fileIcons()
{
    QFETCH(QString, name);
    QFETCH(QString, symbol);
    QFETCH(QString, colour);
    // Distinct colours, so an equal result shows which argument came back.
    const QColor accent(1, 2, 3), secondary(4, 5, 6);
    QCOMPARE(FileIconHelper::icon(name), symbol);
    const QColor got = FileIconHelper::iconColor(name, accent, secondary);
    if (colour == u"accent"_qs)
        QCOMPARE(got, accent);
    else if (colour == u"secondary"_qs)
        QCOMPARE(got, secondary);
    else
        QCOMPARE(got, FileIconHelper::iconColor(colour == u"gray"_qs ? u"a.toml"_qs : colour == u"orange"_qs ? u"a.rs"_qs : colour == u"purple"_qs ? u"a.json"_qs : u"a.c"_qs, accent, secondary));
}

void FileBrowserViewTest::everyFileSymbolHasAnIcon()
{
    const QStringList names{u".gitignore"_qs, u".env"_qs, u"Dockerfile"_qs, u"Makefile"_qs, u"tsconfig.json"_qs,
                            u"a.md"_qs, u"a.txt"_qs, u"a.pdf"_qs, u"a.swift"_qs, u"a.c"_qs, u"a.js"_qs, u"a.html"_qs,
                            u"a.css"_qs, u"a.vue"_qs, u"a.rs"_qs, u"a.go"_qs, u"a.py"_qs, u"a.rb"_qs, u"a.java"_qs,
                            u"a.cs"_qs, u"a.php"_qs, u"a.json"_qs, u"a.yml"_qs, u"a.toml"_qs, u"a.sql"_qs, u"a.sh"_qs,
                            u"a.png"_qs, u"a.svg"_qs, u"a.zip"_qs, u"a.iso"_qs, u"a.mp3"_qs, u"a.mp4"_qs, u"a.ttf"_qs,
                            u"plain"_qs};
    for (const QString &name : names) {
        const QString symbol = FileIconHelper::icon(name);
        // Every symbol these names map to, including the one for a bare name like plain, must
        // render as a non-null 16x16 pixmap; the symbol name is printed on failure.
        QVERIFY2(!SymbolIcon::icon(symbol, Qt::red).pixmap(16, 16).isNull(), qPrintable(symbol));
    }
}

void FileBrowserViewTest::textTest_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("text");
    // 511 ASCII bytes, then a two-byte UTF-8 character at bytes 511 and 512 (counting from 0), so
    // a 512-byte prefix would end inside it; the file must still count as text.
    QByteArray cut = QByteArray(511, 'a') + QByteArray("\xC3\xA9 more");
    QTest::newRow("empty") << u"empty.txt"_qs << QByteArray() << true;
    QTest::newRow("utf-8") << u"a.cpp"_qs << QByteArray("int main() { return 0; } // \xC3\xA9") << true;
    QTest::newRow("character cut at 512") << u"cut.txt"_qs << cut << true;
    // UTF-16 holds zero bytes and is refused, and so is a file that is not valid UTF-8, as in the
    // latin-1 row.
    QTest::newRow("utf-16") << u"wide.txt"_qs << QByteArray("h\0i\0", 4) << false;
    QTest::newRow("latin-1") << u"old.txt"_qs << QByteArray("caf\xE9 au lait") << false;
    // Archives and .DS_Store files are refused by name whatever they contain, with the extension
    // compared ignoring case.
    QTest::newRow("zip, never opened") << u"a.ZIP"_qs << QByteArray("plain text") << false;
    QTest::newRow("DS_Store") << u"x.ds_store"_qs << QByteArray("plain") << false;
}

void FileBrowserViewTest::textTest()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, text);
    QTemporaryDir dir;
    writeFile(dir.filePath(name), bytes);
    QCOMPARE(FileLoading::canPreviewFile(dir.filePath(name)), text);
    // A missing file is never previewable; markdown and image detection go by the extension,
    // ignoring case.
    QVERIFY(!FileLoading::canPreviewFile(dir.filePath(u"missing.txt"_qs)));
    QVERIFY(FileLoading::isMarkdownFile(u"NOTES.MD"_qs));
    QVERIFY(FileLoading::isImageFile(u"x.PNG"_qs));
}

void FileBrowserViewTest::previewLoadsEditsAndSaves()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"crlf.cpp"_qs);
    const QByteArray original("int a;\r\nint b;\r\n\xC2\xA0x\r\n");
    writeFile(path, original);
    // The content and the owner execute bit set here are both checked again after the save.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString link = dir.filePath(u"link.cpp"_qs);
    // The view is given the symbolic link, not the file itself.
    QVERIFY(QFile::link(path, link));

    FilePreviewView view(AppTheme::defaultDark(), 1.0);
    view.resize(600, 400);
    QSignalSpy loaded(&view, &FilePreviewView::loaded);
    view.setFile(link);
    // setFile returns before the text is read; loaded fires when loading ends, whether with text
    // or with an error.
    QVERIFY(view.isLoading());
    QVERIFY(loaded.wait(30000));
    // The CR characters survive loading: the text equals the file's bytes decoded as UTF-8.
    QCOMPARE(view.content(), QString::fromUtf8(original));
    QVERIFY(!view.isDirty());

    // An edit and its reverse: dirty, then clean again; "saveFile" writes only when dirty.
    CodeEditorView *editor = view.editor();
    QTextCursor cursor(editor->document());
    cursor.movePosition(QTextCursor::End);
    editor->setTextCursor(cursor);
    QTest::keyClicks(editor, u"z"_qs);
    QVERIFY(view.isDirty());
    QTest::keyClick(editor, Qt::Key_Backspace);
    // Dirtiness compares against the loaded text, so typing z and deleting it leaves the view
    // clean.
    QVERIFY(!view.isDirty());
    QSignalSpy saved(&view, &FilePreviewView::saved);
    AppNotifications::instance().post(AppNotifications::saveFile);
    // A clean view ignores the save notification.
    QCOMPARE(saved.count(), 0);

    QTest::keyClicks(editor, u"z"_qs);
    AppNotifications::instance().post(AppNotifications::saveFile);
    // The save completes inside post, so the count is checked without waiting.
    QCOMPARE(saved.count(), 1);
    QVERIFY(!view.isDirty());
    // CR LF and the no-break space kept, written through the link, mode kept.
    QCOMPARE(readFile(path), original + "z");
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(QFile::permissions(path) & QFileDevice::ExeOwner, QFileDevice::ExeOwner);

    // A non-UTF-8 file: the error, nothing to save.
    writeFile(dir.filePath(u"latin.txt"_qs), "caf\xE9");
    // The byte after caf is not valid UTF-8, so loading ends with an error message instead of
    // text.
    view.setFile(dir.filePath(u"latin.txt"_qs));
    QVERIFY(loaded.wait(30000));
    QVERIFY(view.error().startsWith(u"Failed to load file: "_qs));
}

void FileBrowserViewTest::previewSaveRefusalsAndConflicts()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"a.txt"_qs);
    writeFile(path, "one\n");
    FilePreviewView view(AppTheme::defaultLight(), 1.0);
    QSignalSpy loaded(&view, &FilePreviewView::loaded);
    view.setFile(path);
    QVERIFY(loaded.wait(30000));
    // setContent changes the text as an edit would, so the view turns dirty.
    view.setContent(u"two\n"_qs);
    QVERIFY(view.isDirty());

    // Changed on disk since read: not overwritten unless the user agrees.
    writeFile(path, "changed elsewhere, longer\n");
    view.setOverwriteAnswer(false);
    // The file changed on disk after it was read; with the answer no, save returns false, leaves
    // the disk as it is and keeps the edit.
    QVERIFY(!view.save());
    QCOMPARE(readFile(path), QByteArray("changed elsewhere, longer\n"));
    QVERIFY(view.isDirty());
    view.setOverwriteAnswer(true);
    QVERIFY(view.save());
    QCOMPARE(readFile(path), QByteArray("two\n"));

    // A read-only file is not replaced; the edits stay.
    view.setContent(u"three\n"_qs);
    QFile::setPermissions(path, QFileDevice::ReadOwner);
    // If the file is still writable after losing write permission, the user's rights override
    // permissions and the rest cannot be tested.
    if (QFileInfo(path).isWritable())
        QSKIP("running with rights that ignore file permissions");
    // Saving over a read-only file fails without replacing it and without losing the edit.
    QVERIFY(!view.save());
    QVERIFY(view.isDirty());
    QCOMPARE(readFile(path), QByteArray("two\n"));
}

void FileBrowserViewTest::browserListsFiltersSelectsAndDeletes()
{
    QTemporaryDir home; // the Trash lives in the test's home
    QTemporaryDir repo;
    // The folder becomes a git repository before the files are written; none are committed, yet
    // they are listed.
    QProcess::execute(u"git"_qs, {u"init"_qs, u"-q"_qs, repo.path()});
    writeFile(repo.filePath(u"src/main.cpp"_qs), "int main() { return 0; }\n");
    writeFile(repo.filePath(u"src/util.h"_qs), "#pragma once\n");
    writeFile(repo.filePath(u"README.md"_qs), "# Title\n");
    writeFile(repo.filePath(u".hidden.txt"_qs), "x\n");
    writeFile(repo.filePath(u"wide.txt"_qs), QByteArray("h\0i\0", 4));
    AppState state;
    FileBrowserView view(state);
    // Before any folder is chosen, the no-repository page is the one shown.
    QCOMPARE(view.findChild<QWidget *>(u"noRepositoryView"_qs)->isVisibleTo(&view), true);
    view.setFolderPickerAnswer(repo.path());
    view.openFolderPicker();
    view.resize(1000, 700);
    view.show();
    // Four files, because .hidden.txt is left out until hidden files are switched on.
    QTRY_COMPARE_WITH_TIMEOUT(state.repoFiles().size(), 4, 30000);
    // Every control in the view must carry an accessible name.
    QVERIFY(test::unnamedControls(&view).isEmpty());
    // src opens expanded with its two files at depth 1, ahead of the top-level files.
    QTRY_COMPARE(rowsOf(*view.model()), (QStringList{u"0:src"_qs, u"1:main.cpp"_qs, u"1:util.h"_qs, u"0:README.md"_qs,
                                                      u"0:wide.txt"_qs}));
    QCOMPARE(view.countText(), u"4 files"_qs);

    // Hidden files: the switch lists them.
    view.findChild<QAbstractButton *>(u"hiddenFilesButton"_qs)->click();
    QTRY_COMPARE_WITH_TIMEOUT(state.repoFiles().size(), 5, 30000);
    view.findChild<QAbstractButton *>(u"hiddenFilesButton"_qs)->click();
    QTRY_COMPARE_WITH_TIMEOUT(state.repoFiles().size(), 4, 30000);

    // The filter: a flat list and the count of matches.
    view.findChild<QLineEdit *>(u"fileFilterField"_qs)->setText(u"MAIN"_qs);
    QCOMPARE(rowsOf(*view.model()), QStringList{u"0:main.cpp"_qs});
    // The filter ignores case, and the count text has no singular form.
    QCOMPARE(view.countText(), u"1 files"_qs);
    view.findChild<QAbstractButton *>(u"clearFileFilterButton"_qs)->click();
    QCOMPARE(view.countText(), u"4 files"_qs);

    // A click selects; the editor shows the text; UTF-16 is not shown as text.
    QListView *list = view.list();
    // Row 1 is main.cpp, row 0 being the src folder.
    const QRect mainRow = list->visualRect(view.model()->index(1, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, mainRow.center());
    // selectedFileURL holds a plain file path.
    QCOMPARE(state.selectedFileURL(), repo.filePath(u"src/main.cpp"_qs));
    FileEditorPanel *panel = view.editorPanel();
    QTRY_COMPARE_WITH_TIMEOUT(panel->preview()->content(), u"int main() { return 0; }\n"_qs, 30000);
    QCOMPARE(panel->contentPage(), u"preview"_qs);
    state.selectFile(repo.filePath(u"wide.txt"_qs));
    // wide.txt is UTF-16, so the panel switches to its unsupported page instead of the editor.
    QCOMPARE(panel->contentPage(), u"unsupported"_qs);

    // Delete: the question, then the Trash of the test's home; the selection goes.
    QCOMPARE(FileBrowserView::deleteQuestion(repo.filePath(u"wide.txt"_qs)),
             u"Are you sure you want to delete \"wide.txt\"? It will be moved to Trash."_qs);
    // Answering no to the question leaves the file where it is.
    view.setDeleteAnswer(false);
    view.deleteFile(repo.filePath(u"wide.txt"_qs));
    QVERIFY(QFileInfo::exists(repo.filePath(u"wide.txt"_qs)));
    view.setDeleteAnswer(true);
    view.deleteFile(repo.filePath(u"wide.txt"_qs));
    QVERIFY(!QFileInfo::exists(repo.filePath(u"wide.txt"_qs)));
    // Answering yes moves the file away, clears the selection and empties the panel; the
    // repository list drops to three after its rescan.
    QVERIFY(state.selectedFileURL().isEmpty());
    QCOMPARE(panel->contentPage(), u"none"_qs);
    // The freedesktop Trash layout: deleted files go to Trash/files under the generic data
    // location.
    const QString trash = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u"/Trash/files"_qs;
    QVERIFY(QDir(trash).entryList(QDir::Files).contains(u"wide.txt"_qs));
    QTRY_COMPARE_WITH_TIMEOUT(state.repoFiles().size(), 3, 30000);
}

void FileBrowserViewTest::markdownKeepsThePlaceAndUnsavedEditsAsk()
{
    QTemporaryDir repo;
    QString markdown;
    // 300 lines separated by blank lines, long enough for both the rendered and the raw view to
    // scroll.
    for (int i = 0; i < 300; ++i)
        markdown += QStringLiteral("Line %1 of a long readme\n\n").arg(i);
    writeFile(repo.filePath(u"NOTES.MD"_qs), markdown.toUtf8());
    writeFile(repo.filePath(u"a.txt"_qs), "a\n");
    AppState state;
    // The panel is built after the repository is connected and shows whatever file AppState
    // selects.
    state.connectRepo(repo.path());
    FileEditorPanel panel(state);
    panel.resize(800, 500);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    state.selectFile(repo.filePath(u"NOTES.MD"_qs));
    QCOMPARE(panel.contentPage(), u"markdown"_qs);
    MarkdownPreviewView *rendered = panel.markdownPreview();
    QTRY_VERIFY_WITH_TIMEOUT(rendered->markdownText() == markdown, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(rendered->isPageReady() && test::pageText(rendered).contains(u"Line 299"_qs), 60000);
    // As the user scrolls.
    test::evaluate(rendered, u"window.scrollTo(0, (document.documentElement.scrollHeight - window.innerHeight) / 2)"_qs);
    // Scrolling the rendered page to its middle updates the panel's fraction, checked within 0.05.
    QTRY_VERIFY_WITH_TIMEOUT(std::abs(panel.scrollFraction() - 0.5) < 0.05, 30000);
    panel.setShowMarkdownPreview(false);
    QCOMPARE(panel.contentPage(), u"preview"_qs);
    // Switching to the raw editor carries the same fraction over to it.
    QTRY_VERIFY(std::abs(panel.preview()->scrollFraction() - 0.5) < 0.05);
    test::evaluate(rendered, u"window.scrollTo(0, 0)"_qs); // the page is back at its place when shown
    panel.setShowMarkdownPreview(true);
    const char *place = "(function() { var max = document.documentElement.scrollHeight - window.innerHeight;"
                        " return window.scrollY / max; })()";
    // place computes scrollY divided by the scrollable height, the same fraction, which must come
    // back to about 0.5 once the page is shown again.
    QTRY_VERIFY_WITH_TIMEOUT(std::abs(test::evaluate(rendered, QString::fromLatin1(place)).toDouble() - 0.5) < 0.05, 30000);

    // Raw edits show rendered at once; choosing another file asks.
    panel.setShowMarkdownPreview(false);
    // Edits in the raw editor reach the rendered view without a save.
    panel.preview()->setContent(markdown + u"# Added\n"_qs);
    QTRY_COMPARE(panel.markdownPreview()->markdownText(), markdown + u"# Added\n"_qs);
    panel.setUnsavedAnswer(FileEditorPanel::UnsavedAnswer::cancel);
    state.selectFile(repo.filePath(u"a.txt"_qs));
    // With cancel the selection stays on NOTES.MD and the edit is kept.
    QCOMPARE(state.selectedFileURL(), repo.filePath(u"NOTES.MD"_qs));
    QVERIFY(panel.preview()->isDirty());
    panel.setUnsavedAnswer(FileEditorPanel::UnsavedAnswer::save);
    state.selectFile(repo.filePath(u"a.txt"_qs));
    // With save, the edited text is written to disk before the panel moves on to a.txt.
    QCOMPARE(readFile(repo.filePath(u"NOTES.MD"_qs)), (markdown + u"# Added\n"_qs).toUtf8());
    QCOMPARE(panel.shownFile(), repo.filePath(u"a.txt"_qs));
}

void FileBrowserViewTest::colouringIsNoEdit()
{
    // The document reports colours as changes; the editor must not pass them on as edits (each
    // reads the whole text: a long file took seconds to colour).
    QString text;
    for (int i = 0; i < 300; ++i)
        text += QStringLiteral("int value%1 = %1; // line\n").arg(i);
    CodeEditorView editor(u"/tmp/x.cpp"_qs, AppTheme::defaultDark());
    editor.resize(600, 400);
    editor.show();
    // contentEdited counts edits, and highlighted fires each time a colouring pass ends.
    QSignalSpy edits(&editor, &CodeEditorView::contentEdited);
    QSignalSpy coloured(editor.highlighter(), &CodeSyntaxHighlighter::highlighted);
    editor.setContent(text);
    QVERIFY(coloured.wait(30000));
    // No formats on the first line means nothing was coloured, so the counts below would prove
    // nothing.
    if (editor.document()->firstBlock().layout()->formats().isEmpty())
        QSKIP("the highlighter gives no colours here (node missing?)");
    // Setting the content and colouring it produce no edit signal.
    QCOMPARE(edits.size(), 0);
    QTextCursor cursor(editor.document());
    cursor.insertText(u"x"_qs);
    // One typed character is one edit, and the colouring it starts adds none; the signal carries
    // the whole new text.
    QCOMPARE(edits.size(), 1);
    QVERIFY(coloured.wait(30000));
    QCOMPARE(edits.size(), 1);
    QCOMPARE(edits.last().first().toString(), u"x"_qs + text);
}

CORVANE_TEST_MAIN(FileBrowserViewTest)
#include "FileBrowserViewTest.moc"
