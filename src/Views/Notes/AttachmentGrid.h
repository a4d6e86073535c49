#pragma once

#include <functional>

#include <QAbstractButton>
#include <QImage>
#include <QList>
#include <QWidget>

#include "Models/AppTheme.h"
#include "Models/TodoModels.h"

class QLabel;
class QToolButton;

namespace corvane {

// Thumbnails of attached files, decoded once at the cell's pixel size on a worker (only as much
// of the picture as the cell needs) and kept for the run; a file that is no picture gives a null
// image and its cell shows the file type's icon. A changed file (size or time) is decoded again.
namespace AttachmentThumbnails {

// Answers at once from the cache, else later on the main thread unless `context` is gone.
void request(const QString &path, const QSize &pixels, QObject *context, std::function<void(const QImage &)> done);
// The picture scaled to cover `pixels` and cropped to it, centred; null when it is no picture.
QImage decode(const QString &path, const QSize &pixels);
// Cached decodes so far (tests: a second request is not decoded again).
int decodeCount();

} // namespace AttachmentThumbnails

// One square of the grid: the thumbnail filling it (a picture) or fitted into it (an icon), on
// the theme's secondary surface, rounded and outlined. A click opens the attachment.
class AttachmentThumbnail : public QAbstractButton
{
    Q_OBJECT
public:
    AttachmentThumbnail(const AppTheme &theme, int side, QWidget *parent = nullptr);
    void setPicture(const QImage &picture);
    void setIcon(const QIcon &icon);
    bool showsPicture() const { return !m_picture.isNull(); }
    QSize sizeHint() const override { return {m_side, m_side}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AppTheme m_theme;
    int m_side;
    QImage m_picture;
    QIcon m_icon;
};

// The task's attachments as a grid of cells: as many columns as fit, each 72 to 100 wide, 6
// apart; under each square the file's name, shortened in the middle. Each square opens its file,
// its corner button removes it.
class AttachmentGrid : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kCellSize = 72;
    static constexpr int kMaxColumnWidth = 100;
    static constexpr int kSpacing = 6;

    AttachmentGrid(const AppTheme &theme, QWidget *parent = nullptr);
    // Rebuilds the cells when the list changed.
    void setAttachments(const QList<TodoAttachment> &attachments);
    const QList<TodoAttachment> &attachments() const { return m_attachments; }
    QList<AttachmentThumbnail *> thumbnails() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {kCellSize, heightForWidth(kCellSize)}; }
    int columnCount(int width) const;

Q_SIGNALS:
    void openRequested(const TodoAttachment &attachment);
    void removeRequested(const TodoAttachment &attachment);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutCells();
    int cellHeight() const;

    AppTheme m_theme;
    QList<TodoAttachment> m_attachments;
    QList<QWidget *> m_cells;
};

} // namespace corvane
