/*
 * Builds a fixed-width modal dialog that asks for a project name and a parent folder and shows the
 * path they form. On Create it hands the trimmed name and the folder to AppState::createNewProject
 * on the GitService thread pool. Every change to the name, folder, error or busy flag goes through
 * refresh, which sets visibility, button states and size from m_name, m_parentDirectory,
 * m_errorMessage and m_isCreating. While a creation runs, the name field is read-only and Choose
 * and Create are disabled. A failure shows its text and unlocks the form; a success emits created
 * with the returned folder.
 */
#include "Views/NewProjectSheet.h"
#include "Views/Components/ThemeStyle.h"

#include <QDir>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include "Services/GitService.h"
#include "ViewModels/AppState.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/ElidedLabel.h"
#include "Views/Components/SymbolIcon.h"
#include "Platform/MainThread.h"

namespace corvane {

namespace {

// Renders the symbol into a square pixmap of size by size pixels on a new label owned by parent;
// the caller places it in a layout.
QLabel *iconLabel(const QString &symbol, const QColor &colour, int size, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setPixmap(SymbolIcon::icon(symbol, colour).pixmap(QSize(size, size)));
    return label;
}

// The colour goes into the WindowText role of the label's own palette, and the font comes from
// CVDesignTokens::systemFont with the given points and weight.
QLabel *textLabel(const QString &text, double points, CVDesignTokens::Weight weight, const QColor &colour,
                  QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(CVDesignTokens::systemFont(points, weight));
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, colour);
    label->setPalette(pal);
    return label;
}

} // namespace

// Lays out header, form and footer from top to bottom with dividers between them, then calls
// setParentDirectory so the location, preview and buttons start from one refresh.
NewProjectSheet::NewProjectSheet(const AppTheme &theme, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("newProjectSheet"));
    setWindowTitle(QStringLiteral("New Repository"));
    setAccessibleName(QStringLiteral("New Repository"));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(460);
    // The default parent is Documents under the home folder; nothing here checks that it exists.
    m_parentDirectory = QDir::home().filePath(QStringLiteral("Documents"));
    // QFileDialog::getExistingDirectory returns an empty string on cancel, which
    // pickParentDirectory treats as no change.
    m_folderPicker = [](QWidget *parent) {
        return QFileDialog::getExistingDirectory(parent, QStringLiteral("Choose Project Location"));
    };

    QPalette pal = palette();
    pal.setColor(QPalette::Window, theme.surfaceSecondary());
    setPalette(pal);
    setAutoFillBackground(true);
    const QColor accent = theme.accentColor.color();
    const QColor secondary = CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, theme.isDark);
    // A fixed red, the same in light and dark themes, used for the error icon and text.
    const QColor red(255, 59, 48);
    using W = CVDesignTokens::Weight;

    // Zero outer margins and spacing: each section brings its own 20-pixel margins, so the
    // dividers run edge to edge.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QWidget(this);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(20, 20, 20, 20);
    headerRow->setSpacing(12);
    headerRow->addWidget(iconLabel(QStringLiteral("plus.rectangle.on.folder.fill"), accent, 28, header));
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(textLabel(QStringLiteral("New Repository"), 16, W::semibold,
                                CVDesignTokens::textColor(CVDesignTokens::TextStyle::primary, theme.isDark), header));
    titles->addWidget(textLabel(QStringLiteral("Creates a folder and initializes a git repository"), 12, W::regular,
                                secondary, header));
    headerRow->addLayout(titles);
    headerRow->addStretch(1);
    layout->addWidget(header);
    layout->addWidget(ThemeStyle::divider(this));

    auto *form = new QWidget(this);
    auto *formColumn = new QVBoxLayout(form);
    formColumn->setContentsMargins(20, 20, 20, 20);
    formColumn->setSpacing(16);

    auto *nameGroup = new QVBoxLayout;
    nameGroup->setSpacing(6);
    nameGroup->addWidget(textLabel(QStringLiteral("Project Name"), 12, W::medium, secondary, form));
    m_name = new QLineEdit(form);
    m_name->setObjectName(QStringLiteral("projectNameField"));
    m_name->setAccessibleName(QStringLiteral("Project Name"));
    m_name->setPlaceholderText(QStringLiteral("my-project"));
    // Each keystroke runs refresh, so the preview and the Create button follow the name; refresh
    // does not clear m_errorMessage, so an earlier error stays until the next create.
    connect(m_name, &QLineEdit::textChanged, this, &NewProjectSheet::refresh);
    // Return creates only when Create would be enabled; if the default button also fires, the
    // second create returns early because m_isCreating is already set.
    connect(m_name, &QLineEdit::returnPressed, this, [this] {
        if (canCreate())
            create();
    });
    nameGroup->addWidget(m_name);
    formColumn->addLayout(nameGroup);

    auto *locationGroup = new QVBoxLayout;
    locationGroup->setSpacing(6);
    locationGroup->addWidget(textLabel(QStringLiteral("Location"), 12, W::medium, secondary, form));
    auto *locationRow = new QHBoxLayout;
    locationRow->setSpacing(8);
    // Eliding on the left keeps the end of a long location path visible.
    m_location = new ElidedLabel(Qt::ElideLeft, form);
    m_location->setObjectName(QStringLiteral("projectLocation"));
    m_location->setAccessibleName(QStringLiteral("Location"));
    m_location->setFont(CVDesignTokens::systemFont(12, W::regular, true));
    m_location->setContentsMargins(8, 6, 8, 6);
    QPalette locationPal = m_location->palette();
    locationPal.setColor(QPalette::Window, theme.surfacePrimary());
    m_location->setPalette(locationPal);
    m_location->setAutoFillBackground(true);
    m_location->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    locationRow->addWidget(m_location, 1);
    m_choose = new QPushButton(QStringLiteral("Choose..."), form);
    m_choose->setObjectName(QStringLiteral("chooseLocationButton"));
    m_choose->setAccessibleName(QStringLiteral("Choose location"));
    // Not auto-default, so Create stays the dialog's default button even when focus is on Choose.
    m_choose->setAutoDefault(false);
    connect(m_choose, &QPushButton::clicked, this, &NewProjectSheet::pickParentDirectory);
    locationRow->addWidget(m_choose);
    locationGroup->addLayout(locationRow);
    formColumn->addLayout(locationGroup);

    m_previewRow = new QWidget(form);
    m_previewRow->setObjectName(QStringLiteral("projectPreview"));
    auto *previewLayout = new QHBoxLayout(m_previewRow);
    previewLayout->setContentsMargins(0, 0, 0, 0);
    previewLayout->setSpacing(6);
    previewLayout->addWidget(iconLabel(QStringLiteral("folder.fill"), accent, 11, m_previewRow));
    // Eliding in the middle keeps both the start of the path and the project name at its end
    // visible.
    m_preview = new ElidedLabel(Qt::ElideMiddle, m_previewRow);
    m_preview->setFont(CVDesignTokens::systemFont(11, W::regular, true));
    previewLayout->addWidget(m_preview, 1);
    formColumn->addWidget(m_previewRow);

    m_errorRow = new QWidget(form);
    m_errorRow->setObjectName(QStringLiteral("projectErrorRow"));
    auto *errorLayout = new QHBoxLayout(m_errorRow);
    errorLayout->setContentsMargins(0, 0, 0, 0);
    errorLayout->setSpacing(6);
    errorLayout->addWidget(iconLabel(QStringLiteral("exclamationmark.triangle.fill"), red, 11, m_errorRow));
    m_error = textLabel(QString(), 12, W::regular, red, m_errorRow);
    m_error->setObjectName(QStringLiteral("projectError"));
    m_error->setWordWrap(true);
    // Selectable so the user can copy the error text.
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    errorLayout->addWidget(m_error, 1);
    formColumn->addWidget(m_errorRow);

    auto *resultGroup = new QVBoxLayout;
    resultGroup->setSpacing(8);
    resultGroup->addWidget(textLabel(QStringLiteral("This will create:"), 12, W::medium, secondary, form));
    auto *entry = new QHBoxLayout;
    entry->setSpacing(8);
    auto *entryIcon = iconLabel(QStringLiteral("point.3.connected.trianglepath.dotted"), accent, 10, form);
    entryIcon->setFixedWidth(16);
    entry->addWidget(entryIcon);
    auto *entryText = textLabel(QStringLiteral("Git repository"), 12, W::regular, secondary, form);
    entryText->setFont(CVDesignTokens::systemFont(12, W::regular, true));
    entry->addWidget(entryText, 1);
    resultGroup->addLayout(entry);
    formColumn->addLayout(resultGroup);
    layout->addWidget(form);
    layout->addWidget(ThemeStyle::divider(this));

    auto *footer = new QWidget(this);
    auto *footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(20, 20, 20, 20);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), footer);
    m_cancel->setObjectName(QStringLiteral("newProjectCancel"));
    m_cancel->setAccessibleName(QStringLiteral("Cancel"));
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    footerRow->addWidget(m_cancel);
    footerRow->addStretch(1);
    m_create = new QPushButton(QStringLiteral("Create Repository"), footer);
    m_create->setObjectName(QStringLiteral("newProjectCreate"));
    m_create->setAccessibleName(QStringLiteral("Create Repository"));
    // Create is the default button, so Return anywhere in the dialog presses it; create still
    // checks canCreate itself.
    m_create->setDefault(true);
    QPalette createPal = m_create->palette();
    createPal.setColor(QPalette::Button, accent);
    createPal.setColor(QPalette::ButtonText, Qt::white);
    m_create->setPalette(createPal);
    connect(m_create, &QPushButton::clicked, this, &NewProjectSheet::create);
    footerRow->addWidget(m_create);
    layout->addWidget(footer);

    // The name starts empty, so this first refresh hides the preview row and leaves Create
    // disabled.
    setParentDirectory(m_parentDirectory);
}

QString NewProjectSheet::projectName() const
{
    return m_name->text();
}

void NewProjectSheet::setProjectName(const QString &name)
{
    m_name->setText(name);
}

// The folder is taken as given; refresh rebuilds the preview path from it.
void NewProjectSheet::setParentDirectory(const QString &folder)
{
    m_parentDirectory = folder;
    m_location->setFullText(folder);
    refresh();
}

// A name of only spaces counts as empty, and the busy flag blocks a second create while git runs.
bool NewProjectSheet::canCreate() const
{
    return !m_name->text().trimmed().isEmpty() && !m_isCreating;
}

// Joins the untrimmed name to the parent folder; for example, Documents and "app" give
// Documents/app. create itself uses the trimmed name.
QString NewProjectSheet::previewText() const
{
    return QDir(m_parentDirectory).filePath(m_name->text());
}

// A name of only spaces still shows the preview row but leaves Create disabled. adjustSize at the
// end lets the dialog grow or shrink as the preview and error rows appear or vanish.
void NewProjectSheet::refresh()
{
    m_previewRow->setVisible(!m_name->text().isEmpty());
    m_preview->setFullText(previewText());
    m_errorRow->setVisible(!m_errorMessage.isEmpty());
    m_error->setText(m_errorMessage);
    m_create->setEnabled(canCreate());
    m_create->setText(m_isCreating ? QStringLiteral("Creating…") : QStringLiteral("Create Repository"));
    m_name->setReadOnly(m_isCreating);
    m_choose->setEnabled(!m_isCreating);
    adjustSize();
}

void NewProjectSheet::create()
{
    if (!canCreate())
        return;
    // The old error is cleared and the busy flag set before refresh, so the form locks and shows
    // "Creating…" at once.
    m_errorMessage.clear();
    m_isCreating = true;
    refresh();
    // Name and folder are copied out now, so the background task never reads the widgets.
    const QString name = m_name->text().trimmed();
    const QString parent = m_parentDirectory;
    // git runs off the main thread; the sheet stays responsive and refuses a second press.
    QtConcurrent::run(GitService::threadPool(),
                      [name, parent] { return AppState::createNewProject(name, parent); })
        .then(MainThread::anchor(),
              MainThread::guarded(this, [this](const std::expected<QString, QString> &result) {
                  // The busy flag is cleared before either branch so that refresh unlocks the
                  // form; on failure the error string from the expected is shown and created is
                  // not emitted.
                  m_isCreating = false;
                  if (!result) {
                      m_errorMessage = result.error();
                      refresh();
                      return;
                  }
                  // On success the sheet refreshes, then emits created with the folder that
                  // createNewProject returned; the dialog is not closed here.
                  refresh();
                  Q_EMIT created(*result);
              }));
}

void NewProjectSheet::pickParentDirectory()
{
    // A null picker counts as a cancel, and an empty result leaves the current folder as it is.
    const QString folder = m_folderPicker ? m_folderPicker(this) : QString();
    if (!folder.isEmpty())
        setParentDirectory(folder);
}

} // namespace corvane
