/*
 * Checks the attachment thumbnail pipeline and the grid that shows it. decode scales a picture to
 * cover a square cell and gives a null image for anything it cannot read. request answers
 * asynchronously, and decodeCount shows that each version of a file is decoded only once. The grid
 * lays attachments out in fixed-width columns, shortens long names, and turns clicks into open or
 * remove signals. The helper functions write fixture files into temporary directories that go away
 * with each test.
 */
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "Services/TodoAttachmentsService.h"
#include "Views/Notes/AttachmentGrid.h"
#include "support/AccessibleNames.h"
#include "support/TestEnvironment.h"

using namespace corvane;

class AttachmentGridTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void decodesToCoverTheCell();
    void decodedOncePerFileVersion();
    void gridCellsColumnsAndActions();
};

namespace {

// A picture whose left half is red and right half blue.
QString writeHalves(const QString &path, const QSize &size)
{
    // RGB32 has no alpha channel, so the picture stays opaque. The loop paints columns 0 up to
    // width/2 red over the blue fill; for a width of 400 that is columns 0 to 199.
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::blue);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width() / 2; ++x)
            image.setPixelColor(x, y, Qt::red);
    // The format follows the file's suffix, so this one helper makes both the PNG and the JPEG
    // cases. The result of save is not checked.
    image.save(path);
    return path;
}

QString writeText(const QString &path, const QByteArray &text)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(text);
    return path;
}

} // namespace

void AttachmentGridTest::decodesToCoverTheCell()
{
    QTemporaryDir dir;
    // Wide and tall pictures fill the square, cropped about the centre.
    const struct
    {
        QSize size;
        const char *file;
    } cases[] = {{{400, 200}, "wide.png"}, {{100, 300}, "tall.jpg"}, {{20, 20}, "small.png"}};
    for (const auto &c : cases) {
        // Covering a 72x72 cell scales a 400x200 picture by 0.36 to 144x72 and crops the centre 72
        // columns. That leaves 36 red columns and 36 blue ones, so column 4 is red and column 67
        // is blue. The tall case crops rows instead, and the small case is scaled up.
        const QImage image = AttachmentThumbnails::decode(writeHalves(dir.filePath(c.file), c.size), {72, 72});
        QCOMPARE(image.size(), QSize(72, 72));
        QCOMPARE(image.pixelColor(4, 36).red() > 200, true);
        QCOMPARE(image.pixelColor(67, 36).blue() > 200, true);
    }
    // Plain text, a .png file whose bytes are not a valid picture, and a path that was never
    // written all give a null image, not a placeholder.
    QVERIFY(AttachmentThumbnails::decode(writeText(dir.filePath("notes.txt"), "plain"), {72, 72}).isNull());
    QVERIFY(AttachmentThumbnails::decode(writeText(dir.filePath("broken.png"), "\x89PNG broken"), {72, 72}).isNull());
    QVERIFY(AttachmentThumbnails::decode(dir.filePath("gone.png"), {72, 72}).isNull());
}

void AttachmentGridTest::decodedOncePerFileVersion()
{
    QTemporaryDir dir;
    QObject context;
    const QString path = writeHalves(dir.filePath("photo.png"), {300, 300});
    // fetch spins the event loop until the callback runs. A timeout after 20 s returns a null
    // image, which then fails the size comparison.
    const auto fetch = [&] {
        QImage got;
        bool answered = false;
        AttachmentThumbnails::request(path, {72, 72}, &context, [&](const QImage &image) {
            got = image;
            answered = true;
        });
        if (!QTest::qWaitFor([&] { return answered; }, 20000))
            return QImage();
        return got;
    };
    // The count is compared with its value at this point, not with zero, so decodes done earlier
    // in the run do not matter.
    const int before = AttachmentThumbnails::decodeCount();
    QCOMPARE(fetch().size(), QSize(72, 72));
    QCOMPARE(fetch().size(), QSize(72, 72));
    // Two fetches of the same unchanged file cost one decode; the second answer comes from the
    // cache.
    QCOMPARE(AttachmentThumbnails::decodeCount(), before + 1);
    // Rewriting the file with a new width makes it a new version, so the next fetch must decode
    // again and the count rises to two.
    writeHalves(path, {310, 300}); // a new version of the file
    QCOMPARE(fetch().size(), QSize(72, 72));
    QCOMPARE(AttachmentThumbnails::decodeCount(), before + 2);
}

void AttachmentGridTest::gridCellsColumnsAndActions()
{
    QTemporaryDir sources;
    QList<TodoAttachment> attachments;
    for (const QString &source :
         {writeHalves(sources.filePath("holiday.png"), {200, 100}), writeText(sources.filePath("plan.txt"), "x"),
          writeText(sources.filePath("a-very-long-file-name-of-the-quarterly-report-final.pdf"), "%PDF")}) {
        // The grid gets whatever the service returns for each source, and a failed store stops the
        // test here.
        const std::optional<TodoAttachment> stored = TodoAttachmentsService::store(source);
        QVERIFY(stored);
        attachments << *stored;
    }
    AttachmentGrid grid(AppTheme::defaultDark());
    QVERIFY(grid.isHidden());
    grid.setAttachments(attachments);
    // The height comes from heightForWidth, so all three cells fit at 300 px, which the column
    // table below gives as three columns.
    grid.resize(300, grid.heightForWidth(300));
    grid.show();
    QVERIFY(test::unnamedControls(&grid).isEmpty());
    const QList<AttachmentThumbnail *> squares = grid.thumbnails();
    QCOMPARE(squares.size(), 3);
    // The picture arrives asynchronously, so this check is retried for up to 20 s.
    QTRY_VERIFY_WITH_TIMEOUT(squares[0]->showsPicture(), 20000);
    QVERIFY(!squares[1]->showsPicture()); // a text file shows its type's icon
    QCOMPARE(squares[2]->accessibleName(),
             QStringLiteral("Open a-very-long-file-name-of-the-quarterly-report-final.pdf"));
    // The third name label keeps its start and its extension with an ellipsis between them, while
    // the accessible name keeps the full file name.
    const QString shortened = grid.findChildren<QLabel *>("attachmentName").at(2)->text();
    QVERIFY(shortened.contains(QChar(0x2026)));
    QVERIFY(shortened.startsWith("a-") && shortened.endsWith(".pdf"));

    // Columns: as many 72-wide cells as fit with 6 between them.
    const struct
    {
        int width, columns;
    } widths[] = {{72, 1}, {149, 1}, {150, 2}, {300, 3}, {500, 6}};
    // n cells need 72n + 6(n-1) px. 150 = 2*72 + 6 fits two cells and 149 does not. 500 fits six
    // (462 px) but not seven (540 px).
    for (const auto &w : widths)
        QCOMPARE(grid.columnCount(w.width), w.columns);
    // At 72 px the three cells stack as three rows against one row at 300 px, so the height is
    // more than twice as large.
    QVERIFY(grid.heightForWidth(72) > 2 * grid.heightForWidth(300));

    QSignalSpy opened(&grid, &AttachmentGrid::openRequested);
    QSignalSpy removed(&grid, &AttachmentGrid::removeRequested);
    // A click inside the second cell, away from its corner, opens plan.txt. The remove button on
    // the first cell then emits only removeRequested.
    QTest::mouseClick(squares[1], Qt::LeftButton, {}, QPoint(20, 50));
    QCOMPARE(opened.size(), 1);
    QCOMPARE(opened.first().first().value<TodoAttachment>().name, QStringLiteral("plan.txt"));
    grid.findChildren<QToolButton *>("attachmentRemoveButton").at(0)->click();
    QCOMPARE(removed.size(), 1);
    QCOMPARE(opened.size(), 1); // the corner button opens nothing
    QCOMPARE(removed.first().first().value<TodoAttachment>().name, QStringLiteral("holiday.png"));

    grid.setAttachments({});
    QVERIFY(grid.isHidden());
    QVERIFY(grid.thumbnails().isEmpty());
}

CORVANE_TEST_MAIN(AttachmentGridTest)
#include "AttachmentGridTest.moc"
