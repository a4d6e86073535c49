/*
 * Checks the notes store. Each note is its own Markdown file in one notes folder, and a hidden
 * JSON index lists ids, file names, dates and languages in display order. The tests cover how a
 * title and preview are derived from the text, and how create, save and delete keep the index
 * order. They also cover how a loose or partly bad index is read, how an unreadable index is set
 * aside and rebuilt, and how file names outside the folder are refused. init empties the folder
 * and drains the recovery notice before every test, so no test sees another's files or notice.
 */
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include "Platform/ReferenceDate.h"
#include "Services/NotesService.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using namespace Qt::StringLiterals;

// Notes as files of their own beside one ordered index.
class NotesServiceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void titleAndPreview_data();
    void titleAndPreview();
    void createSaveDeleteKeepIndexOrder();
    void readsIndexLeniencyAndSkipsBadFiles();
    void unreadableIndexIsRebuiltNotOverwritten();
    void namesOutsideTheFolderAreRefused();

private:
    // Writes raw bytes straight into the notes folder, bypassing the service, to plant files and
    // indexes the service must cope with.
    static void writeFile(const QString &name, const QByteArray &bytes)
    {
        QDir().mkpath(NotesService::notesDirectory());
        QFile file(QDir(NotesService::notesDirectory()).filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // Reads back the index as the service left it. A missing or unopenable file gives an empty
    // array.
    static QJsonArray index()
    {
        QFile file(NotesService::metadataFilePath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).array();
    }
};

void NotesServiceTest::init()
{
    // takeRecoveryNotice is called only to clear any notice left by an earlier test. This way the
    // rebuild test sees only its own notice.
    QDir(NotesService::notesDirectory()).removeRecursively();
    (void)NotesService::takeRecoveryNotice();
}

// The title is the first non-blank line with its leading hashes and outer whitespace removed, or
// "Untitled" when there is none; a line of hashes alone gives an empty title. The preview joins
// the following non-blank, trimmed lines with single spaces, but keeps spaces inside a line. It
// stops after 80 grapheme clusters, so a sequence joined by U+200D counts once: 79 a's plus that
// sequence make 80, and "zz" is dropped.
void NotesServiceTest::titleAndPreview_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("preview");
    QTest::newRow("empty") << u""_s << u"Untitled"_s << u""_s;
    QTest::newRow("blank lines") << u" \t\n\u00A0\n"_s << u"Untitled"_s << u""_s;
    QTest::newRow("heading and lines") << u"  ## Two words  \n\nthird fourth\n  fifth  sixth \t"_s << u"Two words"_s
                                       << u"third fourth fifth  sixth"_s;
    QTest::newRow("hash then word") << u"#word"_s << u"word"_s << u""_s;
    QTest::newRow("plain line") << u"  plain # line "_s << u"plain # line"_s << u""_s;
    QTest::newRow("only hashes") << u"###\nnext"_s << u""_s << u"next"_s;
    QTest::newRow("new note") << Note::create().content << u"New Note"_s << u""_s;
    QTest::newRow("CR LF") << u"Title\r\nbody\r\n"_s << u"Title"_s << u"body"_s;
    QTest::newRow("cut at 80 graphemes") << u"t\n"_s + QString(79, u'a') + u"\U0001F469\u200D\U0001F4BBzz"_s << u"t"_s
                                         << QString(79, u'a') + u"\U0001F469\u200D\U0001F4BB"_s;
}

void NotesServiceTest::titleAndPreview()
{
    QFETCH(QString, content);
    QFETCH(QString, title);
    QFETCH(QString, preview);
    Note note;
    note.content = content;
    QCOMPARE(note.title(), title);
    QCOMPARE(note.preview(), preview);
}

void NotesServiceTest::createSaveDeleteKeepIndexOrder()
{
    const Note first = NotesService::createNote();
    // A new note is named after its id, as an upper-case UUID without braces plus .md.
    QCOMPARE(first.filename, first.id.toString(QUuid::WithoutBraces).toUpper() + u".md"_s);
    Note second = NotesService::createNote();
    second.content = u"# Second\nbody ✓"_s;
    second.language = u"python"_s;
    // A millisecond date shows that modifiedAt survives the round trip through the index's seconds
    // value, since loaded.at(1) must equal second.
    second.modifiedAt = QDateTime::fromMSecsSinceEpoch(1'800'000'000'123, Qt::UTC);
    NotesService::save(second);
    // Saving a listed note keeps its place; the file holds exactly the text.
    QList<Note> loaded = NotesService::loadAll();
    // Both notes come back in creation order, with the saved one still second.
    QCOMPARE(loaded.size(), 2);
    QCOMPARE(loaded.at(0), first);
    QCOMPARE(loaded.at(1), second);
    QFile file(QDir(NotesService::notesDirectory()).filePath(second.filename));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), second.content.toUtf8());
    // The index stores the id in the same upper-case form, and stores dates as ReferenceDate
    // seconds rather than text.
    const QJsonObject entry = index().at(1).toObject();
    QCOMPARE(entry.value(u"id"_s).toString(), second.id.toString(QUuid::WithoutBraces).toUpper());
    QCOMPARE(entry.value(u"modifiedAt"_s).toDouble(), ReferenceDate::toSeconds(second.modifiedAt));
    // Keys in the record's order, not sorted.
    QFile raw(NotesService::metadataFilePath());
    // Read as raw text, because a parsed QJsonObject sorts its keys and would hide the order they
    // were written in.
    QVERIFY(raw.open(QIODevice::ReadOnly));
    const QByteArray text = raw.readAll();
    QVERIFY(text.indexOf("\"id\"") < text.indexOf("\"filename\""));
    QVERIFY(text.indexOf("\"filename\"") < text.indexOf("\"createdAt\""));

    // deleteNote removes both the index entry and the note's file.
    NotesService::deleteNote(first);
    QCOMPARE(NotesService::loadAll(), QList<Note>{second});
    QVERIFY(!QFile::exists(QDir(NotesService::notesDirectory()).filePath(first.filename)));
}

void NotesServiceTest::readsIndexLeniencyAndSkipsBadFiles()
{
    // Real UUIDs keep the index itself parseable, so only the details of its entries vary.
    const QString a = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QString b = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    writeFile(u"a.md"_s, "alpha");
    writeFile(u"b.md"_s, "\xff\xfe bad");
    writeFile(u"stray.md"_s, "not listed");
    // The index mixes a fractional date, a null language, integer dates, a repeated id with an
    // extra key, and a file that is not valid UTF-8. stray.md is left unlisted. All of this must
    // load without a rebuild.
    writeFile(u".notes-metadata.json"_s,
              QJsonDocument(QJsonArray{
                                QJsonObject{{u"id"_s, a}, {u"filename"_s, u"a.md"_s}, {u"createdAt"_s, 1.5},
                                            {u"modifiedAt"_s, 2.25}, {u"language"_s, QJsonValue()}},
                                QJsonObject{{u"id"_s, b}, {u"filename"_s, u"b.md"_s}, {u"createdAt"_s, 1},
                                            {u"modifiedAt"_s, 2}},
                                QJsonObject{{u"id"_s, a}, {u"filename"_s, u"a.md"_s}, {u"createdAt"_s, 3},
                                            {u"modifiedAt"_s, 4}, {u"extra"_s, true}}})
                  .toJson());
    const QList<Note> notes = NotesService::loadAll();
    QCOMPARE(notes.size(), 2); // the duplicate id twice, the non-UTF-8 file skipped
    QCOMPARE(notes.at(0).content, u"alpha"_s);
    // A null language falls back to markdown.
    QCOMPARE(notes.at(0).language, u"markdown"_s);
    QCOMPARE(notes.at(0).modifiedAt, ReferenceDate::fromSeconds(2.25));
    // A save replaces only the first entry of the id, and writes the language.
    Note changed = notes.at(0);
    changed.content = u"alpha 2"_s;
    NotesService::save(changed);
    QCOMPARE(index().size(), 3);
    QCOMPARE(index().at(0).toObject().value(u"language"_s).toString(), u"markdown"_s);
    QCOMPARE(index().at(2).toObject().value(u"createdAt"_s).toDouble(), 3.0);
    // Deleting drops every entry of the id, duplicate included, which leaves only b's entry.
    // stray.md was never listed, so it stays on disk.
    NotesService::deleteNote(changed);
    QCOMPARE(index().size(), 1);
    QVERIFY(QFile::exists(QDir(NotesService::notesDirectory()).filePath(u"stray.md"_s)));
    // A lenient read is not a recovery, so no notice is raised.
    QVERIFY(NotesService::takeRecoveryNotice().isEmpty());
}

void NotesServiceTest::unreadableIndexIsRebuiltNotOverwritten()
{
    const Note kept = NotesService::createNote();
    writeFile(u"Ideas.md"_s, "# Ideas");
    // An entry holding only a non-UUID id makes the whole index unusable.
    writeFile(u".notes-metadata.json"_s, "[{\"id\": \"broken\"}]");
    // Loading rebuilds the list from the .md files on disk, so both the created note and the
    // planted Ideas.md come back.
    const QList<Note> notes = NotesService::loadAll();
    QCOMPARE(notes.size(), 2);
    QVERIFY(std::any_of(notes.begin(), notes.end(), [&](const Note &n) { return n.id == kept.id; }));
    QVERIFY(std::any_of(notes.begin(), notes.end(), [](const Note &n) { return n.title() == u"Ideas"_s; }));
    QVERIFY(NotesService::takeRecoveryNotice().contains(u"rebuilt"_s));
    // The broken index is renamed aside with a .corrupt- suffix instead of being overwritten, so
    // its bytes are kept.
    const QStringList aside = QDir(NotesService::notesDirectory())
                                  .entryList({u".notes-metadata.json.corrupt-*"_s}, QDir::Files | QDir::Hidden);
    QCOMPARE(aside.size(), 1);
    // The next save keeps both.
    NotesService::save(notes.at(0));
    QCOMPARE(NotesService::loadAll().size(), 2);
}

void NotesServiceTest::namesOutsideTheFolderAreRefused()
{
    // A file one level above the notes folder stands for data that no note's filename may reach.
    const QString outside = QDir(NotesService::notesDirectory()).filePath(u"../outside.txt"_s);
    QDir().mkpath(NotesService::notesDirectory());
    QFile victim(outside);
    QVERIFY(victim.open(QIODevice::WriteOnly));
    victim.write("keep me");
    victim.close();
    // Parent references, the index's own name and a subfolder path are each tried through both
    // save and delete.
    for (const QString &name : {u"../outside.txt"_s, u".."_s, u".notes-metadata.json"_s, u"a/b"_s}) {
        Note note = Note::create();
        note.filename = name;
        NotesService::save(note);
        NotesService::deleteNote(note);
    }
    QVERIFY(victim.open(QIODevice::ReadOnly));
    QCOMPARE(victim.readAll(), QByteArray("keep me"));
    // The notes folder itself survives as well, so ".." did not remove it.
    QVERIFY(QDir(NotesService::notesDirectory()).exists());
    // An index entry naming a file outside the folder is dropped on load instead of being read.
    writeFile(u".notes-metadata.json"_s,
              QJsonDocument(QJsonArray{QJsonObject{{u"id"_s, QUuid::createUuid().toString()},
                                                   {u"filename"_s, u"../outside.txt"_s},
                                                   {u"createdAt"_s, 1},
                                                   {u"modifiedAt"_s, 1}}})
                  .toJson());
    QVERIFY(NotesService::loadAll().isEmpty());
}

CORVANE_TEST_MAIN(NotesServiceTest)
#include "NotesServiceTest.moc"
