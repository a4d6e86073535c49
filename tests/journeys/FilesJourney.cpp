/*
 * Builds a repository of 2403 files, installs an https handler, then drives the real window
 * through one test slot in steps, each waiting with JOURNEY_TRY for the screen or the disk to
 * catch up. The anonymous helpers read the Files list by name, click rows after scrolling them
 * into view, check highlighting through text layouts and read saved files back. The list pointer
 * found after filtering is reused by every later step. The URL handler is set before the window
 * starts and removed at the end. The Trash step arms a menu poll and a dialog answer before it
 * sends the context-menu event.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QAbstractItemView>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <QWebEngineView>

#include "support/Journey.h"
#include "support/PageScript.h"
#include "support/TempGitRepo.h"
#include "support/TestEnvironment.h"

using namespace corvane::test;

// The Files section as a new user meets it, on a repository of a few thousand files: the user
// opens the repository there, sees the tree, filters it down to a C++ file that shows coloured,
// types into it and saves with Ctrl+S; reads the README rendered, switches to its raw text and
// back at the same place, follows a web link (it opens outside the app); moves a file to the
// Trash through its row's menu.
class FilesJourney : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs each private slot as one test function; the whole journey lives in this one.
    void files();
};

namespace {

// Receives the links the app hands to the desktop.
class LinkRecorder : public QObject
{
    Q_OBJECT
public:
    // Every URL handed over, in the order received; the link step expects exactly one.
    QList<QUrl> opened;
public Q_SLOTS:
    // QDesktopServices calls this slot by the name given to setUrlHandler, so the name and the
    // QUrl parameter must stay as they are.
    void open(const QUrl &url) { opened << url; }
};

// Reads the rows of the view named "Files", looked up fresh on each call.
QStringList rowsOf(const Journey &j)
{
    return Journey::rowsOf(j.find<QAbstractItemView>(QStringLiteral("Files")));
}

int rowNamed(QAbstractItemView *list, const QString &name)
{
    // Compares column 0's display text only, top-level rows only; returns -1 when no row matches,
    // so callers wait for a non-negative row before clicking.
    for (int row = 0; row < list->model()->rowCount(); ++row) {
        if (list->model()->index(row, 0).data().toString() == name)
            return row;
    }
    return -1;
}

void clickRow(QAbstractItemView *list, int row)
{
    // visualRect is only useful for a row inside the viewport, so the row is scrolled to first.
    list->scrollTo(list->model()->index(row, 0));
    const QRect rect = list->visualRect(list->model()->index(row, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
}

// Whether a line holding `text` carries colours.
bool lineColoured(const QPlainTextEdit *editor, const QString &text)
{
    // Only the first block containing `text` is judged; a highlighter's formats live in the block
    // layout's additional formats, which stay empty until it has run.
    for (QTextBlock block = editor->document()->begin(); block.isValid(); block = block.next()) {
        if (block.text().contains(text))
            return !block.layout()->formats().isEmpty();
    }
    return false;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // An unreadable file gives an empty array, which never equals the expected bytes, so the wait
    // keeps polling.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString readme()
{
    // The link's label and target are matched later when the link is clicked in the rendered page.
    QString text = QStringLiteral("# Ledger\n\nSee [the site](https://example.com/ledger) for more.\n\n");
    // 200 paragraphs make the page and the raw text tall enough to scroll, and "Paragraph 199" is
    // the last one, so its presence means the whole page rendered.
    for (int i = 0; i < 200; ++i)
        text += QStringLiteral("Paragraph %1 of the long readme.\n\n").arg(i);
    return text;
}

} // namespace

void FilesJourney::files()
{
    TempGitRepo repo;
    // Tracked files: README.md and src/main.cpp.
    repo.commitFiles({{QStringLiteral("README.md"), readme().toUtf8()},
                      {QStringLiteral("src/main.cpp"), QByteArray("int main()\n{\n    return 0;\n}\n")}},
                     QStringLiteral("First"));
    // A few thousand more, untracked: the browser lists them too.
    for (int folder = 0; folder < 40; ++folder) {
        // 40 folders of 60 files make 2400, plus README.md, src/main.cpp and old-notes.txt, which
        // gives the 2403 checked below.
        QDir().mkpath(repo.path() + QStringLiteral("/generated/part%1").arg(folder));
        for (int file = 0; file < 60; ++file) {
            QFile out(repo.path() + QStringLiteral("/generated/part%1/data%2.txt").arg(folder).arg(file));
            // QVERIFY returns from the test function here, so a failed write ends the journey
            // before the window starts.
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write("x\n");
        }
    }
    // The file the Trash step removes.
    repo.writeFile(QStringLiteral("old-notes.txt"), "remove me\n");
    LinkRecorder links;
    // https links now reach `links` instead of a browser; the handler is unset at the end.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &links, "open");

    Journey j(QStringLiteral("files"));
    QVERIFY2(j.start(), qPrintable(j.failure(QStringLiteral("the window never showed"))));

    j.step(QStringLiteral("open the repository from the Files section"));
    JOURNEY_VERIFY(j, j.openRepository(QStringLiteral("Files"), repo.path()));

    j.step(QStringLiteral("the tree and the count"));
    // The count includes untracked files: 2 committed, 2400 generated, 1 note.
    JOURNEY_TRY(j, j.shows(QStringLiteral("2403 files")), 20000);
    JOURNEY_TRY(j, rowsOf(j).mid(0, 3) == (QStringList{QStringLiteral("generated"), QStringLiteral("part0"),
                                                       QStringLiteral("part1")}),
                10000);
    JOURNEY_VERIFY(j, rowsOf(j).contains(QStringLiteral("README.md")));

    j.step(QStringLiteral("filter down to the C++ file; it shows coloured"));
    JOURNEY_FIND(j, filter, QLineEdit, QStringLiteral("Filter files"));
    // Only src/main.cpp matches "main", so the list narrows to one row; the label wording "1
    // files" is what the screen shows.
    j.type(filter, QStringLiteral("main"));
    JOURNEY_TRY(j, rowsOf(j) == QStringList{QStringLiteral("main.cpp")}, 10000);
    JOURNEY_TRY(j, j.shows(QStringLiteral("1 files")), 5000);
    auto *list = j.find<QAbstractItemView>(QStringLiteral("Files"));
    clickRow(list, 0);
    QPlainTextEdit *editor = nullptr;
    JOURNEY_TRY(j, (editor = j.find<QPlainTextEdit>(QStringLiteral("Editor"))) &&
                       editor->toPlainText().startsWith(QStringLiteral("int main()")),
                15000);
    // Highlighting may arrive after the text, so it gets its own longer wait.
    JOURNEY_TRY(j, lineColoured(editor, QStringLiteral("return 0;")), 30000);

    j.step(QStringLiteral("type and save with Ctrl+S"));
    // The user's window has the keyboard.
    editor->window()->activateWindow();
    // The keys and the Ctrl+S press below assume the editor's window is the active one, so this
    // waits until the application reports it.
    JOURNEY_TRY(j, QApplication::activeWindow() == editor->window(), 10000);
    editor->setFocus(Qt::MouseFocusReason);
    // Ctrl+End puts the cursor after the final newline, so the typed line is appended; the file
    // must then read the original text plus "// saved\n".
    QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
    j.type(editor, QStringLiteral("// saved\n"));
    // The marker shows the edit registered before saving; its disappearance below shows the save
    // cleared it.
    JOURNEY_TRY(j, j.find(QStringLiteral("Unsaved changes")), 5000);
    j.press(QKeySequence(QStringLiteral("Ctrl+S")));
    const QString mainFile = repo.path() + QStringLiteral("/src/main.cpp");
    JOURNEY_TRY(j, readFile(mainFile) == QByteArray("int main()\n{\n    return 0;\n}\n// saved\n"), 10000);
    JOURNEY_TRY(j, !j.find(QStringLiteral("Unsaved changes")), 5000);

    j.step(QStringLiteral("the README rendered, raw and back at the same place"));
    JOURNEY_FIND(j, clear, QAbstractButton, QStringLiteral("Clear filter"));
    // The "main" filter still hides README.md, so it is cleared before looking for that row.
    j.click(clear);
    JOURNEY_TRY(j, rowNamed(list, QStringLiteral("README.md")) >= 0, 10000);
    clickRow(list, rowNamed(list, QStringLiteral("README.md")));
    QWebEngineView *preview = nullptr;
    JOURNEY_TRY(j, (preview = j.find<QWebEngineView>(QStringLiteral("Markdown preview"))) &&
                       pageText(preview).contains(QStringLiteral("Paragraph 199")),
                30000);
    // Fraction of the scrollable height; e.g. scrollHeight 5000, innerHeight 1000, scrollY 2000
    // gives 2000/4000 = 0.5, and -1 when the page cannot scroll.
    const QString fractionScript = QStringLiteral(
        "(function() { var max = document.documentElement.scrollHeight - window.innerHeight;"
        " return max > 0 ? window.scrollY / max : -1; })()");
    // As the user scrolls; the preview reports its place to the screen.
    QSignalSpy place(preview, SIGNAL(scrollFractionChanged(double)));
    evaluate(preview, QStringLiteral("window.scrollTo(0, (document.documentElement.scrollHeight - window.innerHeight) / 2)"));
    // The spy's last emission carries the preview's own reported place, which must land within
    // 0.02 of halfway.
    JOURNEY_TRY(j, !place.isEmpty() && std::abs(place.last().first().toDouble() - 0.5) < 0.02, 10000);
    JOURNEY_FIND(j, raw, QAbstractButton, QStringLiteral("Raw markdown"));
    j.click(raw);
    JOURNEY_TRY(j, (editor = j.find<QPlainTextEdit>(QStringLiteral("Editor"))) &&
                       editor->toPlainText().startsWith(QStringLiteral("# Ledger")),
                10000);
    const auto middle = [](const QScrollBar *b) {
        // maximum() > 0 keeps a non-scrolling editor from passing; e.g. maximum 800 and value 430
        // give 0.5375, inside 0.06 of 0.5, while 460 gives 0.575 and fails.
        return b->maximum() > 0 && std::abs(double(b->value()) / b->maximum() - 0.5) < 0.06;
    };
    JOURNEY_TRY(j, middle(editor->verticalScrollBar()), 10000);
    JOURNEY_FIND(j, rendered, QAbstractButton, QStringLiteral("Preview"));
    j.click(rendered);
    // The preview is looked up again after switching back instead of reusing the earlier pointer.
    JOURNEY_TRY(j, (preview = j.find<QWebEngineView>(QStringLiteral("Markdown preview"))) &&
                       std::abs(evaluate(preview, fractionScript).toDouble() - 0.5) < 0.06,
                10000);

    j.step(QStringLiteral("a web link opens outside"));
    // Scrolling to the top keeps the link on screen, since getBoundingClientRect is relative to
    // the viewport.
    evaluate(preview, QStringLiteral("window.scrollTo(0, 0)"));
    const QVariantList centre =
        evaluate(preview, QStringLiteral("(function() { var a = Array.prototype.find.call(document.querySelectorAll('a'),"
                                         " function(e) { return e.textContent == 'the site'; });"
                                         " if (!a) return []; var r = a.getBoundingClientRect();"
                                         " return [r.left + r.width / 2, r.top + r.height / 2]; })()"))
            .toList();
    // The script returns an empty list when no anchor reads "the site".
    JOURNEY_VERIFY(j, centre.size() == 2);
    // Input goes to the view's focus proxy when it has one, else to the view itself.
    QWidget *surface = preview->focusProxy() ? preview->focusProxy() : preview;
    // The page gives CSS pixels; scaling by the zoom factor maps them to widget pixels, e.g. a
    // centre at (100, 40) at zoom 1.5 is clicked at (150, 60).
    const qreal zoom = preview->zoomFactor();
    QTest::mouseClick(surface, Qt::LeftButton, Qt::NoModifier,
                      QPoint(qRound(centre.at(0).toDouble() * zoom), qRound(centre.at(1).toDouble() * zoom)));
    // Exactly one URL, the README's link, must have reached the handler.
    JOURNEY_TRY(j, links.opened == QList<QUrl>{QUrl(QStringLiteral("https://example.com/ledger"))}, 10000);

    j.step(QStringLiteral("a file goes to the Trash through its row's menu"));
    JOURNEY_TRY(j, rowNamed(list, QStringLiteral("old-notes.txt")) >= 0, 10000);
    const int row = rowNamed(list, QStringLiteral("old-notes.txt"));
    list->scrollTo(list->model()->index(row, 0));
    const QPoint rowPoint = list->visualRect(list->model()->index(row, 0)).center();
    bool chose = false;
    QTimer menuPoll;
    menuPoll.setInterval(20);
    // The poll is armed before the menu opens because sendEvent delivers synchronously and a menu
    // run with its own event loop would hold control until an item is picked; the timer still
    // fires inside that loop.
    connect(&menuPoll, &QTimer::timeout, this, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible())
            return;
        for (QAction *action : menu->actions()) {
            if (action->text() == QStringLiteral("Delete File")) {
                menuPoll.stop();
                chose = true;
                QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(action).center());
            }
        }
    });
    menuPoll.start();
    // Registered before the menu opens, so the confirmation is answered with its Delete button
    // when it appears.
    j.whenDialog([](QWidget *dialog) { Journey::pressButton(dialog, QStringLiteral("Delete")); }, 20000);
    // Reason Mouse with the row's centre in viewport and global coordinates.
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, rowPoint, list->viewport()->mapToGlobal(rowPoint));
    QApplication::sendEvent(list->viewport(), &menuEvent);
    // Both the menu pick and the confirmation must have happened.
    JOURNEY_TRY(j, chose && j.dialogAnswered(), 20000);
    JOURNEY_TRY(j, !QFileInfo::exists(repo.path() + QStringLiteral("/old-notes.txt")), 10000);
    // The home trash under the XDG data location, as the freedesktop.org trash layout places it.
    const QString trash =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash/files");
    JOURNEY_VERIFY(j, QFileInfo::exists(trash + QStringLiteral("/old-notes.txt")));
    JOURNEY_TRY(j, rowNamed(list, QStringLiteral("old-notes.txt")) < 0, 15000);
    // One file fewer: 2403 - 1 = 2402.
    JOURNEY_TRY(j, j.shows(QStringLiteral("2402 files")), 15000);

    JOURNEY_CHECK_STALLS(j);
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
}

CORVANE_TEST_MAIN(FilesJourney)
#include "FilesJourney.moc"
