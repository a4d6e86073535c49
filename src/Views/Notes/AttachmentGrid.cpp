/*
 * Builds a task's attachment grid from three parts: a thumbnail cache shared by every grid, the
 * square button that paints one thumbnail, and the widget that places cells in rows.
 * setAttachments rebuilds every cell and asks AttachmentThumbnails::request for the picture of
 * each owned copy, at the screen's pixel size. The square shows the file type's icon until the
 * image arrives, and keeps that icon if the file is no picture. Workers decode and fill the
 * process-wide cache under cacheLock. The grid's height follows its width through columnCount and
 * cellHeight.
 */
#include "Views/Notes/AttachmentGrid.h"

#include <atomic>

#include <QCache>
#include <QFileInfo>
#include <QFontMetrics>
#include <QImageReader>
#include <QLabel>
#include <QMimeDatabase>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QtConcurrent/QtConcurrentRun>

#include "Platform/MainThread.h"
#include "Services/TodoAttachmentsService.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/SymbolIcon.h"

namespace corvane {

namespace AttachmentThumbnails {

namespace {

// Guards cache(), which the main thread reads and worker threads fill.
QMutex cacheLock;
// Atomic because decode runs on pool threads while decodeCount reads the value on the main thread.
std::atomic<int> decodes{0};

QCache<QString, QImage> &cache()
{
    // QCache's capacity is a total cost, and each entry costs its image's bytes, so about 64 MiB
    // of thumbnails stay before the least recently used are dropped.
    static QCache<QString, QImage> images(64 * 1024 * 1024); // bytes
    return images;
}

// The key carries the file's size and modification time besides the path and pixel size, so a
// rewritten file or a different screen scale misses the cache and is decoded anew.
QString cacheKey(const QString &path, const QSize &pixels)
{
    const QFileInfo info(path);
    return QStringLiteral("%1|%2|%3|%4x%5")
        .arg(path)
        .arg(info.size())
        .arg(info.lastModified().toMSecsSinceEpoch())
        .arg(pixels.width())
        .arg(pixels.height());
}

} // namespace

QImage decode(const QString &path, const QSize &pixels)
{
    ++decodes;
    QImageReader reader(path);
    reader.setAutoTransform(true);
    // The size comes from the header. When it is invalid, the reduced decode is skipped and the
    // image is read at full size.
    QSize size = reader.size();
    if (size.isValid() && !size.isEmpty()) {
        // Decoded only as large as the cell needs (JPEG decodes at a fraction of its size).
        size.scale(pixels, Qt::KeepAspectRatioByExpanding);
        reader.setScaledSize(size);
    }
    QImage image = reader.read();
    // An unreadable or non-picture file gives a null image, which request still caches and hands
    // to its callback.
    if (image.isNull())
        return {};
    // Scaling here makes the image cover `pixels` even when it was read at full size. For a
    // 4000×3000 picture and 144×144 pixels, the reader decodes 192×144 and the copy below starts
    // at x 24, y 0, leaving the centred 144×144.
    image = image.scaled(pixels, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    return image.copy(QRect(QPoint((image.width() - pixels.width()) / 2, (image.height() - pixels.height()) / 2),
                            pixels));
}

int decodeCount()
{
    return decodes.load();
}

void request(const QString &path, const QSize &pixels, QObject *context, std::function<void(const QImage &)> done)
{
    // The key is built on the calling thread, which reads the file's size and time from disk.
    const QString key = cacheKey(path, pixels);
    {
        QMutexLocker locker(&cacheLock);
        // On a hit, done runs synchronously before request returns.
        if (const QImage *found = cache().object(key)) {
            done(*found);
            return;
        }
    }
    // Captures are copies because the task outlives this call.
    QtConcurrent::run([path, pixels, key] {
        QImage image = decode(path, pixels);
        QMutexLocker locker(&cacheLock);
        // A null result is cached too, with a cost of at least 1, so a file that is no picture is
        // not decoded again while its entry lasts. The cache owns the new QImage.
        cache().insert(key, new QImage(image), std::max<qsizetype>(1, image.sizeInBytes()));
        return image;
    }).then(MainThread::anchor(), MainThread::guarded(context, [done = std::move(done)](const QImage &image) {
        done(image);
    }));
}

} // namespace AttachmentThumbnails

AttachmentThumbnail::AttachmentThumbnail(const AppTheme &theme, int side, QWidget *parent)
    : QAbstractButton(parent), m_theme(theme), m_side(side)
{
    // A fixed side × side square; the grid positions it inside its cell.
    setFixedSize(side, side);
    setCursor(Qt::PointingHandCursor);
}

void AttachmentThumbnail::setPicture(const QImage &picture)
{
    m_picture = picture;
    update();
}

void AttachmentThumbnail::setIcon(const QIcon &icon)
{
    m_icon = icon;
    update();
}

void AttachmentThumbnail::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The quarter-pixel inset keeps the 0.5-wide outline drawn on this path inside the widget.
    const QRectF square = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    QPainterPath rounded;
    rounded.addRoundedRect(square, 6, 6);
    p.fillPath(rounded, m_theme.surfaceSecondary());
    p.save();
    // Clipping to the rounded path makes the picture's corners follow the rounding.
    p.setClipPath(rounded);
    if (!m_picture.isNull()) {
        p.drawImage(rect(), m_picture); // decoded at this size and cropped to it
    } else if (!m_icon.isNull()) {
        // The icon takes three fifths of the side, centred: a side of 72 gives 43, placed at
        // 14,14.
        const int side = m_side * 3 / 5;
        m_icon.paint(&p, QRect((m_side - side) / 2, (m_side - side) / 2, side, side));
    }
    // The outline is drawn after restore so the clip does not cut it.
    p.restore();
    p.setPen(QPen(m_theme.borderSubtle(), 0.5));
    p.drawPath(rounded);
    if (hasFocus()) {
        p.setPen(QPen(m_theme.accentColor.color(), 2));
        // The focus ring is 2 wide and inset by 1, so it lies wholly within the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
    }
}

namespace {

QIcon fileTypeIcon(const QString &path, const QColor &fallback)
{
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
    // Looks up a theme icon by the type's specific name, then its generic name, and falls back to
    // the "doc" symbol in the fallback colour.
    QIcon icon = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
    return icon.isNull() ? SymbolIcon::icon(QStringLiteral("doc"), fallback) : icon;
}

} // namespace

AttachmentGrid::AttachmentGrid(const AppTheme &theme, QWidget *parent) : QWidget(parent), m_theme(theme)
{
    setObjectName(QStringLiteral("attachmentsGrid"));
    setAccessibleName(tr("Attachments"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Height for width makes layouts ask heightForWidth for the number of rows a width needs.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Hidden until setAttachments receives a non-empty list.
    hide();
}

void AttachmentGrid::setAttachments(const QList<TodoAttachment> &attachments)
{
    // The same list with one cell per entry leaves nothing to rebuild.
    if (attachments == m_attachments && m_cells.size() == attachments.size())
        return;
    // Deleting a cell deletes its square, which is the context of any outstanding request, so a
    // late thumbnail for an old square is not delivered.
    qDeleteAll(m_cells);
    m_cells.clear();
    m_attachments = attachments;
    const qreal ratio = devicePixelRatioF();
    // Device pixels are rounded up: 72 at ratio 1.25 gives 90, and at ratio 2 gives 144.
    const QSize pixels(qCeil(kCellSize * ratio), qCeil(kCellSize * ratio));
    for (const TodoAttachment &attachment : attachments) {
        auto *cell = new QWidget(this);
        cell->setObjectName(QStringLiteral("attachmentCell"));
        auto *square = new AttachmentThumbnail(m_theme, kCellSize, cell);
        square->setObjectName(QStringLiteral("attachmentOpenButton"));
        square->setAccessibleName(tr("Open %1").arg(attachment.name));
        square->setToolTip(attachment.name);
        // Only our own copy is read, never a hand-edited path.
        const QString path = TodoAttachmentsService::ownedCopyPath(attachment);
        // The icon is set first so the square shows something before or without a picture. With no
        // owned copy, the type comes from the name alone.
        square->setIcon(fileTypeIcon(path.isEmpty() ? attachment.name : path, m_theme.mutedIcon()));
        connect(square, &QAbstractButton::clicked, this, [this, attachment] { Q_EMIT openRequested(attachment); });
        if (!path.isEmpty()) {
            AttachmentThumbnails::request(path, pixels, square, [square](const QImage &image) {
                if (!image.isNull())
                    square->setPicture(image);
            });
        }
        auto *remove = new QToolButton(cell);
        remove->setObjectName(QStringLiteral("attachmentRemoveButton"));
        remove->setAccessibleName(tr("Remove %1").arg(attachment.name));
        remove->setToolTip(tr("Remove attachment"));
        remove->setAutoRaise(true);
        remove->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; background: transparent; }"));
        remove->setIcon(SymbolIcon::icon(QStringLiteral("xmark.circle.fill"), QColor(0, 0, 0, 140)));
        remove->setIconSize(QSize(16, 16));
        // Top-right corner, 3 in from the edges: x = 72 − 16 − 3 = 53.
        remove->setGeometry(kCellSize - 16 - 3, 3, 16, 16);
        connect(remove, &QToolButton::clicked, this, [this, attachment] { Q_EMIT removeRequested(attachment); });
        auto *name = new QLabel(cell);
        name->setObjectName(QStringLiteral("attachmentName"));
        name->setFont(CVDesignTokens::systemFont(10, CVDesignTokens::Weight::regular));
        name->setForegroundRole(QPalette::PlaceholderText);
        name->setTextFormat(Qt::PlainText);
        name->setAlignment(Qt::AlignHCenter);
        name->setText(QFontMetrics(name->font()).elidedText(attachment.name, Qt::ElideMiddle, kCellSize));
        // The name sits 4 below the square and is one line of this font tall, which is exactly
        // what cellHeight reserves.
        name->setGeometry(0, kCellSize + 4, kCellSize, QFontMetrics(name->font()).height());
        cell->setFixedSize(kCellSize, cellHeight());
        cell->show();
        m_cells << cell;
    }
    setVisible(!attachments.isEmpty());
    updateGeometry();
    layoutCells();
}

QList<AttachmentThumbnail *> AttachmentGrid::thumbnails() const
{
    QList<AttachmentThumbnail *> squares;
    for (QWidget *cell : m_cells)
        squares << cell->findChild<AttachmentThumbnail *>();
    return squares;
}

int AttachmentGrid::cellHeight() const
{
    return kCellSize + 4 + QFontMetrics(CVDesignTokens::systemFont(10, CVDesignTokens::Weight::regular)).height();
}

int AttachmentGrid::columnCount(int width) const
{
    // For example, a width of 228 gives (228 + 6) / 78 = 3 columns and 227 gives 2. Any width too
    // narrow for one cell still gets 1.
    return std::max(1, (width + kSpacing) / (kCellSize + kSpacing));
}

int AttachmentGrid::heightForWidth(int width) const
{
    if (m_attachments.isEmpty())
        return 0;
    const int columns = columnCount(width);
    // Rows are rounded up: 5 attachments in 3 columns take 2 rows, so the height is 4 + 2 cell
    // heights + 6 + 4.
    const int rows = int((m_attachments.size() + columns - 1) / columns);
    return 4 + rows * cellHeight() + (rows - 1) * kSpacing + 4;
}

QSize AttachmentGrid::sizeHint() const
{
    // Wide enough for three columns: 3 × 72 + 2 × 6 = 228.
    return {kCellSize * 3 + kSpacing * 2, heightForWidth(kCellSize * 3 + kSpacing * 2)};
}

void AttachmentGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A new width can change the column count, so the cells are placed again.
    layoutCells();
}

void AttachmentGrid::layoutCells()
{
    const int columns = columnCount(width());
    // Columns share the width, each at most 100; a cell sits at its column's leading edge.
    const int columnWidth =
        std::clamp((width() - (columns - 1) * kSpacing) / columns, int(kCellSize), int(kMaxColumnWidth));
    for (int i = 0; i < m_cells.size(); ++i) {
        const int row = i / columns, column = i % columns;
        m_cells.at(i)->move(column * (columnWidth + kSpacing), 4 + row * (cellHeight() + kSpacing));
    }
}

} // namespace corvane
