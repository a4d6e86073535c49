/*
 * Shows one file on a stack of four pages: loading, error, image, and the code editor. `setFile`
 * bumps a generation counter and loads in the thread pool. Its result is applied only while that
 * generation is still current. Edits, from the editor or through `setContent`, update `m_content`,
 * and the dirty flag is always recomputed against `m_savedContent`. `save` writes through
 * `StateFile` after a stamp check, then makes the written text the new baseline. `contentChanged`
 * lets other views of the same text follow.
 */
#include "Views/Files/FilePreviewView.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QtConcurrent>

#include "Platform/AppNotifications.h"
#include "Platform/MainThread.h"
#include "ViewModels/ToastManager.h"
#include "Views/Components/AnimationLoaderView.h"
#include "Views/Files/CodeEditorView.h"
#include "Views/Files/FileLoading.h"

namespace corvane {

FilePreviewView::FilePreviewView(const AppTheme &theme, double zoom, QWidget *parent)
    : QWidget(parent), m_theme(theme), m_zoom(zoom)
{
    setObjectName(QStringLiteral("filePreview"));
    setAccessibleName(QStringLiteral("File preview"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    layout->addWidget(m_stack);

    // Shown while a load runs.
    m_loadingPage = new AnimationLoaderView(std::nullopt, 80, true, m_stack);
    m_stack->addWidget(m_loadingPage);

    m_errorPage = new QWidget(m_stack);
    auto *errorLayout = new QVBoxLayout(m_errorPage);
    errorLayout->addStretch();
    m_errorLabel = new QLabel(m_errorPage);
    m_errorLabel->setObjectName(QStringLiteral("filePreviewError"));
    m_errorLabel->setAlignment(Qt::AlignCenter);
    m_errorLabel->setWordWrap(true);
    errorLayout->addWidget(m_errorLabel);
    errorLayout->addStretch();
    m_stack->addWidget(m_errorPage);

    m_imagePage = new QWidget(m_stack);
    auto *imageLayout = new QVBoxLayout(m_imagePage);
    imageLayout->setContentsMargins(0, 0, 0, 0);
    m_imageInfo = new QLabel(m_imagePage);
    m_imageInfo->setObjectName(QStringLiteral("imageInfo"));
    m_imageInfo->setContentsMargins(12, 6, 12, 6);
    imageLayout->addWidget(m_imageInfo);
    auto *scroll = new QScrollArea(m_imagePage);
    scroll->setObjectName(QStringLiteral("imageScroll"));
    scroll->setAccessibleName(QStringLiteral("Image"));
    scroll->setAlignment(Qt::AlignCenter);
    m_image = new QLabel(scroll);
    m_image->setObjectName(QStringLiteral("imageView"));
    m_image->setContentsMargins(20, 20, 20, 20);
    scroll->setWidget(m_image);
    // The label is sized with the scroll area, so the centre alignment centres images smaller than
    // the view.
    scroll->setWidgetResizable(true);
    m_image->setAlignment(Qt::AlignCenter);
    imageLayout->addWidget(scroll, 1);
    m_stack->addWidget(m_imagePage);

    m_editor = new CodeEditorView(QString(), theme, zoom, m_stack);
    m_stack->addWidget(m_editor);
    // Typed edits: dirty is compared against the saved text, so undoing back to it clears the
    // mark.
    connect(m_editor, &CodeEditorView::contentEdited, this, [this](const QString &text) {
        m_content = text;
        setDirty(m_content != m_savedContent);
        Q_EMIT contentChanged(text);
    });
    connect(m_editor, &CodeEditorView::scrollFractionChanged, this, &FilePreviewView::scrollFractionChanged);
    // Every preview reacts to the app-wide `saveFile` notice. `save` itself returns early when
    // nothing is dirty or a load is running.
    connect(&AppNotifications::instance(), &AppNotifications::posted, this, [this](const QString &name) {
        if (name == AppNotifications::saveFile)
            save();
    });
}

void FilePreviewView::setFile(const QString &path)
{
    // A load that finishes after another `setFile` sees a newer number and is dropped. For
    // example, picking a.txt then b.txt makes a.txt's result generation 1 against current 2.
    const quint64 generation = ++m_generation;
    m_path = path;
    m_content.clear();
    m_savedContent.clear();
    m_error.clear();
    // The state is cleared before loading, so `setContent` is ignored until the text arrives.
    setDirty(false);
    // With no path there is nothing to load; the stack keeps its current page.
    if (path.isEmpty()) {
        m_loading = false;
        return;
    }
    m_loading = true;
    m_stack->setCurrentWidget(m_loadingPage);
    // The path is captured by value for the pool thread. Widgets are touched only in the
    // continuation, after the generation check.
    QtConcurrent::run([path] { return FileLoading::load(path); })
        .then(MainThread::anchor(), MainThread::guarded(this, [this, generation](FileLoading::Loaded loaded) {
                  if (generation != m_generation)
                      return; // another file was chosen meanwhile
                  m_loading = false;
                  m_stamp = loaded.stamp;
                  m_error = loaded.error;
                  if (!m_error.isEmpty()) {
                      m_errorLabel->setText(m_error);
                      m_stack->setCurrentWidget(m_errorPage);
                  } else if (FileLoading::isImageFile(m_path) && !loaded.imageBytes.isEmpty() &&
                             !QImage::fromData(loaded.imageBytes).isNull()) {
                      showImage(loaded.imageBytes);
                  } else {
                      m_content = loaded.text;
                      m_savedContent = loaded.text;
                      m_editor->highlighter()->setFileExtension(QFileInfo(m_path).suffix());
                      m_editor->highlighter()->setEnabled(
                          CodeSyntaxHighlighter::supportsExtension(QFileInfo(m_path).suffix()));
                      m_editor->setContent(loaded.text);
                      // Otherwise undo could bring back the previous file's text.
                      m_editor->document()->clearUndoRedoStacks();
                      // Applies a fraction requested before the text existed.
                      m_editor->setScrollFraction(m_pendingFraction);
                      m_stack->setCurrentWidget(m_editor);
                  }
                  // Emitted for every outcome, the error case included with empty content, so
                  // listeners reset too.
                  Q_EMIT contentChanged(m_content);
                  Q_EMIT this->loaded();
              }));
}

void FilePreviewView::showImage(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QImage image = reader.read();
    m_image->setPixmap(QPixmap::fromImage(image));
    m_imageInfo->setText(QStringLiteral("%1 x %2    %3    %4")
                             .arg(image.width())
                             .arg(image.height())
                             .arg(QLocale().formattedDataSize(bytes.size()))
                             .arg(QFileInfo(m_path).suffix().toUpper()));
    m_stack->setCurrentWidget(m_imagePage);
}

void FilePreviewView::setContent(const QString &text)
{
    // Skipped while loading, since the arriving load would replace it. Identical text returns
    // without emitting.
    if (m_loading || text == m_content)
        return;
    m_content = text;
    m_editor->setContent(text);
    setDirty(m_content != m_savedContent);
    // The shared text changed: whoever shows it too (the rendered markdown) follows.
    Q_EMIT contentChanged(m_content);
}

void FilePreviewView::setDirty(bool dirty)
{
    // Emits only on a real change.
    if (m_dirty == dirty)
        return;
    m_dirty = dirty;
    Q_EMIT dirtyChanged(dirty);
}

bool FilePreviewView::confirmOverwrite()
{
    // When a test answer is set, it replaces the dialog.
    if (m_overwriteAnswer)
        return *m_overwriteAnswer;
    return QMessageBox::question(window(), tr("File Changed on Disk"),
                                 tr("\"%1\" was changed on disk since it was opened. Overwrite it with your edits?")
                                     .arg(QFileInfo(m_path).fileName()),
                                 QMessageBox::Save | QMessageBox::Cancel, QMessageBox::Cancel) == QMessageBox::Save;
}

bool FilePreviewView::save()
{
    // Not dirty gives true, since nothing is left unsaved. Dirty with no path or during a load
    // gives false.
    if (!m_dirty || m_path.isEmpty() || m_loading)
        return !m_dirty;
    // A stamp differing from the last load or save means the file changed on disk. Only then is
    // the user asked.
    if (StateFile::stampOf(m_path) != m_stamp && !confirmOverwrite())
        return false;
    const QString text = m_content;
    const QFileInfo info(m_path);
    // A missing file passes, and the write creates it.
    if (info.exists() && !info.isWritable()) {
        // The atomic replace would go around the file's own permission.
        ToastManager::shared().show(tr("Could not save %1").arg(info.fileName()), tr("The file is read-only."),
                                    ToastManager::Style::error);
        return false;
    }
    // Through a link to its target, keeping the file's mode (the atomic write does both).
    const auto written = StateFile::writeAtomically(m_path, text.toUtf8());
    if (!written) {
        ToastManager::shared().show(tr("Could not save %1").arg(QFileInfo(m_path).fileName()), written.error().description(),
                                    ToastManager::Style::error);
        return false;
    }
    // Restamped so the next save doesn't mistake this write for an outside change.
    m_stamp = StateFile::stampOf(m_path);
    m_savedContent = text;
    setDirty(m_content != m_savedContent);
    Q_EMIT saved();
    return true;
}

void FilePreviewView::setScrollFraction(double fraction)
{
    // Kept for a running load, which applies it once the text is shown.
    m_pendingFraction = fraction;
    m_editor->setScrollFraction(fraction);
}

double FilePreviewView::scrollFraction() const
{
    // Read from the editor: the current position, not the pending one.
    return m_editor->scrollFraction();
}

void FilePreviewView::setZoom(double zoom)
{
    m_zoom = zoom;
    m_editor->setZoom(zoom);
}

} // namespace corvane
