/*
 * Shows the selected file: a header with its symbol, name, repository-relative path, a
 * rendered/raw switch for markdown and an unsaved mark with a Save button, over a stack holding
 * the text preview, a markdown page made on first need and a can't-preview page. AppState's
 * selection drives it: onSelectionChanged settles unsaved edits first, then showFile resets the
 * per-file state, and updateHeader and updateContentPage pick what shows. One scroll fraction is
 * shared by the text preview and the markdown page, so switching between them keeps the place.
 */
#include "Views/Files/FileEditorPanel.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QStackedWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "Platform/AppNotifications.h"
#include "Services/FileIconHelper.h"
#include "ViewModels/AppState.h"
#include "Views/Components/SymbolIcon.h"
#include "Views/Files/FileLoading.h"
#include "Views/Files/FilePreviewView.h"
#include "Views/Files/MarkdownPreviewView.h"

namespace corvane {

namespace {

// An auto-raised tool button whose accessible name doubles as its tooltip.
QToolButton *toolButton(const QString &name, const QString &accessible, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAccessibleName(accessible);
    button->setToolTip(accessible);
    button->setAutoRaise(true);
    return button;
}

} // namespace

FileEditorPanel::FileEditorPanel(AppState &appState, QWidget *parent) : QWidget(parent), m_appState(appState)
{
    setObjectName(QStringLiteral("fileEditorPanel"));
    const AppTheme &theme = appState.currentTheme();
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    outer->addWidget(m_stack);

    m_noFile = new QWidget(m_stack);
    m_noFile->setObjectName(QStringLiteral("noFileSelected"));
    auto *noFileLayout = new QVBoxLayout(m_noFile);
    noFileLayout->addStretch();
    auto *noFileIcon = new QLabel(m_noFile);
    noFileIcon->setPixmap(SymbolIcon::icon(QStringLiteral("doc.text"), theme.mutedIcon()).pixmap(48, 48));
    noFileIcon->setAlignment(Qt::AlignCenter);
    noFileLayout->addWidget(noFileIcon);
    auto *noFileText = new QLabel(tr("Select a file to view"), m_noFile);
    noFileText->setAlignment(Qt::AlignCenter);
    noFileLayout->addWidget(noFileText);
    noFileLayout->addStretch();
    m_stack->addWidget(m_noFile);

    m_fileView = new QWidget(m_stack);
    auto *fileLayout = new QVBoxLayout(m_fileView);
    fileLayout->setContentsMargins(0, 0, 0, 0);
    fileLayout->setSpacing(0);
    auto *header = new QWidget(m_fileView);
    header->setObjectName(QStringLiteral("fileTabHeader"));
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(12, 8, 12, 8);
    headerLayout->setSpacing(8);
    m_icon = new QLabel(header);
    headerLayout->addWidget(m_icon);
    m_name = new QLabel(header);
    m_name->setObjectName(QStringLiteral("fileName"));
    QFont nameFont = m_name->font();
    nameFont.setWeight(QFont::Medium);
    m_name->setFont(nameFont);
    headerLayout->addWidget(m_name);
    // Shown by updateHeader only while the preview holds unsaved edits.
    m_dirtyDot = new QLabel(QStringLiteral("●"), header);
    m_dirtyDot->setObjectName(QStringLiteral("unsavedMark"));
    m_dirtyDot->setAccessibleName(tr("Unsaved changes"));
    m_dirtyDot->setStyleSheet(QStringLiteral("color: orange; font-size: 8px;"));
    headerLayout->addWidget(m_dirtyDot);
    headerLayout->addStretch();
    m_path = new QLabel(header);
    m_path->setObjectName(QStringLiteral("filePath"));
    headerLayout->addWidget(m_path);
    m_switch = new QWidget(header);
    auto *switchLayout = new QHBoxLayout(m_switch);
    switchLayout->setContentsMargins(2, 2, 2, 2);
    switchLayout->setSpacing(0);
    // The two switch buttons are checkable but not grouped: updateHeader sets both check states
    // from m_showMarkdownPreview.
    m_renderedButton = toolButton(QStringLiteral("markdownRenderedButton"), tr("Preview"), m_switch);
    m_renderedButton->setIcon(SymbolIcon::icon(QStringLiteral("eye"), theme.accentColor.color()));
    m_renderedButton->setCheckable(true);
    m_rawButton = toolButton(QStringLiteral("markdownRawButton"), tr("Raw markdown"), m_switch);
    m_rawButton->setIcon(SymbolIcon::icon(QStringLiteral("chevron.left.forwardslash.chevron.right"),
                                          theme.accentColor.color()));
    m_rawButton->setCheckable(true);
    switchLayout->addWidget(m_renderedButton);
    switchLayout->addWidget(m_rawButton);
    headerLayout->addWidget(m_switch);
    m_saveButton = toolButton(QStringLiteral("fileSaveButton"), tr("Save"), header);
    m_saveButton->setText(tr("Save"));
    m_saveButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_saveButton->setIcon(SymbolIcon::icon(QStringLiteral("square.and.arrow.down"), theme.accentColor.color()));
    headerLayout->addWidget(m_saveButton);
    fileLayout->addWidget(header);
    auto *divider = new QFrame(m_fileView);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    fileLayout->addWidget(divider);

    // The markdown page joins this stack later, in ensureMarkdownPreview.
    m_content = new QStackedWidget(m_fileView);
    // Starts with the theme and zoom of the moment the panel is built.
    m_preview = new FilePreviewView(theme, appState.zoomLevel(), m_content);
    m_content->addWidget(m_preview);
    m_unsupported = new QWidget(m_content);
    m_unsupported->setObjectName(QStringLiteral("unsupportedFile"));
    auto *unsupportedLayout = new QVBoxLayout(m_unsupported);
    unsupportedLayout->addStretch();
    auto *unsupportedIcon = new QLabel(m_unsupported);
    unsupportedIcon->setPixmap(SymbolIcon::icon(QStringLiteral("doc.questionmark"), theme.mutedIcon()).pixmap(36, 36));
    unsupportedIcon->setAlignment(Qt::AlignCenter);
    unsupportedLayout->addWidget(unsupportedIcon);
    auto *unsupportedText = new QLabel(tr("Can't preview this file"), m_unsupported);
    unsupportedText->setAlignment(Qt::AlignCenter);
    unsupportedLayout->addWidget(unsupportedText);
    m_unsupportedName = new QLabel(m_unsupported);
    m_unsupportedName->setAlignment(Qt::AlignCenter);
    unsupportedLayout->addWidget(m_unsupportedName);
    auto *openButton = toolButton(QStringLiteral("openWithDefaultApp"), tr("Open with Default App"), m_unsupported);
    openButton->setText(tr("Open with Default App"));
    openButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    openButton->setIcon(SymbolIcon::icon(QStringLiteral("arrow.up.right.square"), theme.accentColor.color()));
    unsupportedLayout->addWidget(openButton, 0, Qt::AlignHCenter);
    unsupportedLayout->addStretch();
    m_content->addWidget(m_unsupported);
    fileLayout->addWidget(m_content, 1);
    m_stack->addWidget(m_fileView);

    // Opens m_file with the system's default application for it.
    connect(openButton, &QToolButton::clicked, this,
            [this] { QDesktopServices::openUrl(QUrl::fromLocalFile(m_file)); });
    connect(m_renderedButton, &QToolButton::clicked, this, [this] { setShowMarkdownPreview(true); });
    connect(m_rawButton, &QToolButton::clicked, this, [this] { setShowMarkdownPreview(false); });
    // Nothing is saved here directly: the button posts the same notification as the keyboard and
    // menu save.
    connect(m_saveButton, &QToolButton::clicked, this,
            [] { AppNotifications::instance().post(AppNotifications::saveFile); });
    // The unsaved mark and the Save button follow the preview's dirty state.
    connect(m_preview, &FilePreviewView::dirtyChanged, this, &FileEditorPanel::updateHeader);
    // Keeps the markdown page in step with edits made in the text; an equal text is not set again.
    connect(m_preview, &FilePreviewView::contentChanged, this, [this](const QString &text) {
        if (m_markdown && m_markdown->markdownText() != text)
            m_markdown->setMarkdownText(text);
    });
    // Once the text has loaded, the markdown page takes the stored place.
    connect(m_preview, &FilePreviewView::loaded, this, [this] {
        if (m_markdown)
            m_markdown->setScrollFraction(m_scrollFraction);
    });
    // The text preview's scroll is stored only while it is the display in use: any non-markdown
    // file, or a markdown file shown raw.
    connect(m_preview, &FilePreviewView::scrollFractionChanged, this, [this](double fraction) {
        if (!m_showMarkdownPreview || !FileLoading::isMarkdownFile(m_file))
            m_scrollFraction = fraction;
    });
    connect(&appState, &AppState::selectedFileURLChanged, this, &FileEditorPanel::onSelectionChanged);
    // Shows the file already selected, or the no-file page when none is.
    showFile(appState.selectedFileURL());
}

// Saves any unsaved edits when the panel is destroyed; the save's result is not checked.
FileEditorPanel::~FileEditorPanel()
{
    // Leaving the screen or quitting never drops edits.
    if (m_preview->isDirty())
        m_preview->save();
}

// Names the page showing, one of "none", "markdown", "preview" or "unsupported".
QString FileEditorPanel::contentPage() const
{
    if (m_stack->currentWidget() == m_noFile)
        return QStringLiteral("none");
    if (m_markdown && m_content->currentWidget() == m_markdown)
        return QStringLiteral("markdown");
    return m_content->currentWidget() == m_preview ? QStringLiteral("preview") : QStringLiteral("unsupported");
}

// A preset answer skips the dialog. Save is the default button; any close other than Save or
// Discard, Escape included, counts as cancel.
FileEditorPanel::UnsavedAnswer FileEditorPanel::askAboutUnsavedEdits()
{
    if (m_unsavedAnswer)
        return *m_unsavedAnswer;
    QMessageBox box(QMessageBox::Warning, tr("Unsaved Changes"),
                    tr("Do you want to save the changes you made to \"%1\"?").arg(QFileInfo(m_file).fileName()),
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, window());
    box.setObjectName(QStringLiteral("unsavedChangesAlert"));
    box.setDefaultButton(QMessageBox::Save);
    const int answer = box.exec();
    return answer == QMessageBox::Save ? UnsavedAnswer::save
         : answer == QMessageBox::Discard ? UnsavedAnswer::discard
                                          : UnsavedAnswer::cancel;
}

// Runs on every selection change. A clean preview, a discard or a successful save lets the new
// file show; a cancel or a failed save puts the selection back on the edited file.
void FileEditorPanel::onSelectionChanged()
{
    // Set while this method restores the selection itself: selectFile(m_file) emits the signal
    // again, and this return keeps that nested call from asking a second time.
    if (m_reverting)
        return;
    const QString selected = m_appState.selectedFileURL();
    // Selecting the file already shown does nothing.
    if (selected == m_file)
        return;
    if (m_preview->isDirty()) {
        const UnsavedAnswer answer = askAboutUnsavedEdits();
        if (answer == UnsavedAnswer::cancel || (answer == UnsavedAnswer::save && !m_preview->save())) {
            // Stay on the edited file.
            m_reverting = true;
            m_appState.selectFile(m_file);
            m_reverting = false;
            return;
        }
    }
    showFile(selected);
}

// Resets every per-file setting before showing: markdown files start rendered, the scroll at 0. An
// empty path shows the no-file page; otherwise the header is filled and the content page chosen.
void FileEditorPanel::showFile(const QString &path)
{
    m_file = path;
    m_showMarkdownPreview = FileLoading::isMarkdownFile(path);
    m_scrollFraction = 0;
    // Images and files the text test accepts can be previewed; an empty path never can.
    m_canPreview = !path.isEmpty() && (FileLoading::isImageFile(path) || FileLoading::canPreviewFile(path));
    // The markdown page is emptied, so an earlier file's text never shows under the new name.
    if (m_markdown) {
        m_markdown->setMarkdownText(QString());
        m_markdown->setScrollFraction(0);
    }
    // Relative pictures and links of a markdown file resolve inside its repository.
    if (FileLoading::isMarkdownFile(path))
        ensureMarkdownPreview()->setDocumentLocation(path, m_appState.currentRepoPath());
    // The text preview always starts at the top of the new file.
    m_preview->setScrollFraction(0);
    // A file the text test refuses is never read.
    m_preview->setFile(m_canPreview ? path : QString());
    if (path.isEmpty()) {
        m_stack->setCurrentWidget(m_noFile);
        Q_EMIT contentPageChanged();
        return;
    }
    const QString name = QFileInfo(path).fileName();
    const AppTheme &theme = m_appState.currentTheme();
    m_icon->setPixmap(SymbolIcon::icon(FileIconHelper::icon(name),
                                       FileIconHelper::iconColor(name, theme.accentColor.color(), palette().color(QPalette::PlaceholderText)))
                          .pixmap(12, 12));
    m_name->setText(name);
    const QString root = m_appState.currentRepoPath();
    // The path is shown relative to the repository: with root "/r", "/r/src/a.c" shows as
    // "src/a.c", while "/rx/a.c" fails the "/r/" prefix and shows whole.
    m_path->setText(!root.isEmpty() && path.startsWith(root + QLatin1Char('/')) ? path.mid(root.size() + 1) : path);
    m_unsupportedName->setText(name);
    m_stack->setCurrentWidget(m_fileView);
    updateHeader();
    updateContentPage();
}

// Switches a markdown file between rendered and raw; setting the current value does nothing.
void FileEditorPanel::setShowMarkdownPreview(bool rendered)
{
    if (m_showMarkdownPreview == rendered)
        return;
    m_showMarkdownPreview = rendered;
    // The place carries over between the two displays.
    if (rendered && m_markdown)
        m_markdown->setScrollFraction(m_scrollFraction);
    else
        m_preview->setScrollFraction(m_scrollFraction);
    // Runs after the place is passed on, so the display shown next opens at it.
    updateHeader();
    updateContentPage();
}

// Creates the markdown page once and returns it; later calls return the same page.
MarkdownPreviewView *FileEditorPanel::ensureMarkdownPreview()
{
    // Made with the first markdown file: the web engine starts only when a page is needed.
    if (!m_markdown) {
        m_markdown = new MarkdownPreviewView(QString(), m_appState.currentTheme(), m_appState.zoomLevel(), m_content);
        m_content->addWidget(m_markdown);
        // The markdown page's scroll is stored only while it is the display in use.
        connect(m_markdown, &MarkdownPreviewView::scrollFractionChanged, this, [this](double fraction) {
            if (m_showMarkdownPreview)
                m_scrollFraction = fraction;
        });
    }
    return m_markdown;
}

// A rendered markdown file gets the markdown page, otherwise the text preview if the file can be
// previewed, else the can't-preview page. showFile makes the markdown page for every markdown
// file, so the first choice never falls on a null page. contentPageChanged fires only when the
// page really changes.
void FileEditorPanel::updateContentPage()
{
    const bool markdown = FileLoading::isMarkdownFile(m_file);
    QWidget *page = markdown && m_showMarkdownPreview ? static_cast<QWidget *>(m_markdown)
                  : m_canPreview                      ? static_cast<QWidget *>(m_preview)
                                                      : m_unsupported;
    if (m_content->currentWidget() != page) {
        m_content->setCurrentWidget(page);
        Q_EMIT contentPageChanged();
    }
}

// The rendered/raw switch shows only for markdown files; the unsaved mark and the Save button only
// while the preview is dirty.
void FileEditorPanel::updateHeader()
{
    const bool markdown = FileLoading::isMarkdownFile(m_file);
    m_switch->setVisible(markdown);
    m_renderedButton->setChecked(m_showMarkdownPreview);
    m_rawButton->setChecked(!m_showMarkdownPreview);
    m_dirtyDot->setVisible(m_preview->isDirty());
    m_saveButton->setVisible(m_preview->isDirty());
}

} // namespace corvane
