/*
 * Builds a window-modal dialog that opens a pull request for the repository's checked-out branch.
 * On the first show, loadInfo reads the current branch and the branch list on a background task.
 * Back on the main thread it fills the From label, the base picker and an empty title, then
 * fetches collaborators and labels together. createPR and generateTitleAndDescription each set a
 * busy flag and run their work asynchronously; updateButtons turns those flags and the title into
 * the state of the two buttons. Results come back through MainThread::anchor(). Most callbacks are
 * wrapped in MainThread::guarded with this, while the create callback holds a QPointer so it can
 * still report a creation after the sheet has gone.
 */
#include "Views/PullRequests/CreatePRSheet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "Models/PRCreationText.h"
#include "Platform/AppNotifications.h"
#include "Platform/MainThread.h"
#include "Platform/TextTools.h"
#include "Services/AIGenerationService.h"
#include "Services/GitHubService.h"
#include "Services/GitService.h"
#include "ViewModels/AppState.h"
#include "Views/Components/AnimationLoaderView.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/CorvaneButtonStyles.h"
#include "Views/Components/SymbolIcon.h"

namespace corvane {

namespace {

using W = CVDesignTokens::Weight;

// Returns a size-10 caption whose text takes the secondary text colour for the theme, set through
// the label's WindowText palette role rather than a style sheet.
QLabel *captionLabel(const QString &text, bool dark, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(CVDesignTokens::zoomedFont(10, W::regular));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, dark));
    label->setPalette(palette);
    return label;
}

// Stacks a caption 4px above a control in a margin-free column. Adding the control to the box's
// layout reparents it to the box, so the returned box owns both widgets.
QWidget *captioned(const QString &caption, QWidget *control, bool dark, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(captionLabel(caption, dark, box));
    column->addWidget(control);
    return box;
}

// Carries the background git read to the main thread. current is "unknown" when no branch could be
// read, and branches is empty when listing the branches failed.
struct Loaded
{
    QString current;
    std::optional<QList<GitBranch>> branches;
};

} // namespace

CreatePRSheet::CreatePRSheet(AppState &appState, std::function<void(const QString &)> onCreated, QWidget *parent)
    : QDialog(parent), m_appState(appState), m_onCreated(std::move(onCreated))
{
    setObjectName(QStringLiteral("createPRSheet"));
    setAccessibleName(QStringLiteral("Create Pull Request"));
    setWindowTitle(QStringLiteral("Create Pull Request"));
    // Window-modal blocks input only to the parent window, not to the whole application.
    setWindowModality(Qt::WindowModal);
    setMinimumSize(500, 500);
    resize(500, 560);
    const AppTheme &theme = m_appState.currentTheme();
    const bool dark = theme.isDark;

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(16, 16, 16, 16);
    header->setSpacing(8);
    auto *icon = new QLabel(this);
    icon->setPixmap(SymbolIcon::icon(QStringLiteral("pr"), theme.accentColor.color()).pixmap(16, 16));
    header->addWidget(icon);
    auto *heading = new QLabel(QStringLiteral("Create Pull Request"), this);
    heading->setFont(CVFont::heading());
    header->addWidget(heading, 1);
    auto *close = new QToolButton(this);
    close->setObjectName(QStringLiteral("prCreateClose"));
    close->setAccessibleName(QStringLiteral("Close"));
    close->setAutoRaise(true);
    close->setIcon(SymbolIcon::icon(QStringLiteral("xmark"), Qt::gray));
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    header->addWidget(close);
    outer->addLayout(header);

    // Only the form scrolls; the header above it and the footer below it stay in place.
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *form = new QWidget(scroll);
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);

    auto *branches = new QHBoxLayout;
    branches->setSpacing(8);
    m_from = new QLabel(form);
    m_from->setObjectName(QStringLiteral("prHeadBranch"));
    m_from->setContentsMargins(8, 4, 8, 4);
    m_from->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 5px; }")
                              .arg(theme.surfaceSecondary().name(QColor::HexArgb)));
    branches->addWidget(captioned(QStringLiteral("From"), m_from, dark, form));
    auto *arrow = new QLabel(form);
    arrow->setPixmap(SymbolIcon::icon(QStringLiteral("arrow.right"), Qt::gray).pixmap(10, 10));
    branches->addWidget(arrow, 0, Qt::AlignBottom);
    m_base = new QComboBox(form);
    m_base->setObjectName(QStringLiteral("prBaseBranch"));
    m_base->setAccessibleName(QStringLiteral("Base branch"));
    m_base->setFixedWidth(140);
    m_base->setEditable(false);
    // Fallback base that baseBranch returns while the combo shows no text. Before loadInfo has
    // run, or when the base is not in the list, baseBranch therefore yields "main".
    m_base->setProperty("chosenBase", QStringLiteral("main"));
    branches->addWidget(captioned(QStringLiteral("Into"), m_base, dark, form));
    branches->addStretch(1);
    column->addLayout(branches);

    auto *titleRow = new QHBoxLayout;
    titleRow->addWidget(captionLabel(QStringLiteral("Title"), dark, form));
    titleRow->addStretch(1);
    m_generate = new QPushButton(QStringLiteral("Generate title and description"), form);
    m_generate->setObjectName(QStringLiteral("prGenerate"));
    m_generate->setAccessibleName(QStringLiteral("Generate title and description"));
    m_generate->setIcon(SymbolIcon::icon(QStringLiteral("sparkles"), QColor(175, 82, 222)));
    m_generate->setStyleSheet(QStringLiteral("QPushButton { color: rgb(175, 82, 222); background: rgba(175, 82, 222, 38); "
                                             "border: none; border-radius: 5px; padding: 4px 8px; }"));
    connect(m_generate, &QPushButton::clicked, this, &CreatePRSheet::generateTitleAndDescription);
    titleRow->addWidget(m_generate);
    column->addLayout(titleRow);
    m_title = new QLineEdit(form);
    m_title->setObjectName(QStringLiteral("prTitleField"));
    m_title->setAccessibleName(QStringLiteral("Title"));
    m_title->setPlaceholderText(QStringLiteral("Pull request title"));
    connect(m_title, &QLineEdit::textChanged, this, &CreatePRSheet::updateButtons);
    column->addWidget(m_title);

    m_description = new QPlainTextEdit(form);
    m_description->setObjectName(QStringLiteral("prDescriptionField"));
    m_description->setAccessibleName(QStringLiteral("Description"));
    m_description->setMinimumHeight(80);
    m_description->setMaximumHeight(150);
    column->addWidget(captioned(QStringLiteral("Description"), m_description, dark, form));

    // Reviewers and assignees both read m_collaborators. Each menu holds pointers to members, not
    // copies, so lists that arrive after construction appear the next time a menu opens.
    m_reviewersMenu = multiSelectMenu(QStringLiteral("prReviewersMenu"), QStringLiteral("Add reviewers..."),
                                      &m_collaborators, &m_reviewers);
    column->addWidget(captioned(QStringLiteral("Reviewers"), m_reviewersMenu, dark, form));
    m_assigneesMenu = multiSelectMenu(QStringLiteral("prAssigneesMenu"), QStringLiteral("Add assignees..."),
                                      &m_collaborators, &m_assignees);
    column->addWidget(captioned(QStringLiteral("Assignees"), m_assigneesMenu, dark, form));
    m_labelsMenu = multiSelectMenu(QStringLiteral("prLabelsMenu"), QStringLiteral("Add labels..."), &m_labels,
                                   &m_selectedLabels);
    column->addWidget(captioned(QStringLiteral("Labels"), m_labelsMenu, dark, form));

    auto *draftRow = new QHBoxLayout;
    draftRow->setSpacing(6);
    m_draft = new QCheckBox(QStringLiteral("Submit as draft"), form);
    m_draft->setObjectName(QStringLiteral("prDraftToggle"));
    m_draft->setAccessibleName(QStringLiteral("Submit as draft"));
    draftRow->addWidget(m_draft);
    auto *help = new QLabel(form);
    help->setPixmap(SymbolIcon::icon(QStringLiteral("questionmark.circle"), Qt::gray).pixmap(10, 10));
    help->setToolTip(QStringLiteral("Draft PRs cannot be merged until marked as ready for review"));
    draftRow->addWidget(help);
    draftRow->addStretch(1);
    column->addLayout(draftRow);

    m_errorLabel = new QLabel(form);
    m_errorLabel->setObjectName(QStringLiteral("prCreateError"));
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setStyleSheet(QStringLiteral("QLabel { color: rgb(255, 59, 48); }"));
    m_errorLabel->hide();
    column->addWidget(m_errorLabel);
    column->addStretch(1);
    scroll->setWidget(form);
    outer->addWidget(scroll, 1);

    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(16, 16, 16, 16);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("prCreateCancel"));
    cancel->setAccessibleName(QStringLiteral("Cancel"));
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    footer->addWidget(cancel);
    footer->addStretch(1);
    // Hidden until a create is running; updateButtons then shows it and blanks the Create button's
    // text.
    m_loader = new AnimationLoaderView(std::nullopt, 18, false, this);
    m_loader->hide();
    footer->addWidget(m_loader);
    m_create = new QPushButton(QStringLiteral("Create Pull Request"), this);
    m_create->setObjectName(QStringLiteral("prCreateButton"));
    m_create->setAccessibleName(QStringLiteral("Create Pull Request"));
    m_create->setDefault(true);
    cvPrimaryButton(m_create, theme, false);
    connect(m_create, &QPushButton::clicked, this, &CreatePRSheet::createPR);
    footer->addWidget(m_create);
    outer->addLayout(footer);
    // The title starts empty, so this first call leaves Create disabled.
    updateButtons();
}

// Takes the combo's current text, or the stored chosenBase property when that text is empty.
QString CreatePRSheet::baseBranch() const
{
    return m_base->currentText().isEmpty() ? m_base->property("chosenBase").toString() : m_base->currentText();
}

// options and selected must outlive the button; every caller passes members of this sheet. The
// menu is rebuilt on every aboutToShow, so its items and check marks always reflect the current
// lists and selections.
QToolButton *CreatePRSheet::multiSelectMenu(const QString &objectName, const QString &placeholder,
                                            const QStringList *options, QSet<QString> *selected)
{
    auto *button = new QToolButton(this);
    button->setObjectName(objectName);
    button->setAccessibleName(placeholder);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *menu = new QMenu(button);
    button->setMenu(menu);
    connect(menu, &QMenu::aboutToShow, this, [this, menu, options, selected, button, placeholder] {
        menu->clear();
        // With nothing to pick, the menu shows one disabled entry instead of an empty popup.
        if (options->isEmpty()) {
            menu->addAction(QStringLiteral("None available"))->setEnabled(false);
            return;
        }
        for (const QString &option : *options) {
            QAction *item = menu->addAction(option);
            item->setCheckable(true);
            item->setChecked(selected->contains(option));
            // Each action captures its option by value, so the toggle still works after the
            // options list is replaced by a later load.
            connect(item, &QAction::triggered, this, [this, selected, option, button, placeholder] {
                toggle(*selected, option);
                updateMenuLabel(button, placeholder, *selected);
            });
        }
    });
    updateMenuLabel(button, placeholder, *selected);
    return button;
}

// remove returns false when the option was absent, so one call flips membership and two calls
// restore the original set. All three labels are refreshed because the caller can pass any of the
// three sets.
void CreatePRSheet::toggle(QSet<QString> &selection, const QString &option)
{
    if (!selection.remove(option))
        selection.insert(option);
    updateMenuLabel(m_reviewersMenu, QStringLiteral("Add reviewers..."), m_reviewers);
    updateMenuLabel(m_assigneesMenu, QStringLiteral("Add assignees..."), m_assignees);
    updateMenuLabel(m_labelsMenu, QStringLiteral("Add labels..."), m_selectedLabels);
}

void CreatePRSheet::updateMenuLabel(QToolButton *menu, const QString &placeholder, const QSet<QString> &selected)
{
    // A null button is skipped, so a refresh that finds a menu not yet assigned does nothing.
    if (!menu)
        return;
    // QSet has no order, so the values are sorted to give a stable label: {"bob", "alice"} shows
    // as "alice, bob".
    QStringList values(selected.cbegin(), selected.cend());
    std::sort(values.begin(), values.end());
    menu->setText(values.isEmpty() ? placeholder : values.join(QStringLiteral(", ")));
}

void CreatePRSheet::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Show events can arrive more than once, for example after a hide and a re-show; the flag
    // limits loading to the first.
    if (!m_loadStarted) {
        m_loadStarted = true;
        loadInfo();
    }
}

void CreatePRSheet::loadInfo()
{
    // With no repository nothing loads: the base picker stays empty, isLoaded stays false, and
    // baseBranch falls back to "main".
    if (!m_appState.hasRepo())
        return;
    const QString repo = m_appState.currentRepoPath();
    // Both git reads run off the GUI thread; only their combined result crosses back through
    // MainThread::anchor().
    GitService::async([repo] {
        const std::optional<QString> current = GitService::currentBranch(repo);
        const auto branches = GitService::listBranches(repo);
        return Loaded{current.value_or(QStringLiteral("unknown")),
                      branches ? std::optional(*branches) : std::nullopt};
    }).then(MainThread::anchor(), MainThread::guarded(this, [this, repo](const Loaded &loaded) {
                m_currentBranch = loaded.current;
                m_from->setText(m_currentBranch);
                // The default title is written only into an empty field, so anything typed before
                // the load finished is kept.
                if (m_title->text().isEmpty())
                    m_title->setText(PRCreationText::defaultTitle(m_currentBranch));
                // When listing failed or produced no choices, the earlier m_availableBranches
                // (empty at first) stays. chooseBase then picks from that list, with "main" passed
                // as the second argument.
                QString base = QStringLiteral("main");
                if (loaded.branches) {
                    const QStringList choices = PRCreationText::baseBranches(*loaded.branches, m_currentBranch);
                    if (!choices.isEmpty())
                        m_availableBranches = choices;
                    base = PRCreationText::chooseBase(m_availableBranches, base);
                }
                m_base->clear();
                m_base->addItems(m_availableBranches);
                m_base->setProperty("chosenBase", base);
                // indexOf gives -1 when base is not in the list. That clears the combo's
                // selection, so currentText is empty and baseBranch returns the chosenBase
                // property set just above.
                m_base->setCurrentIndex(int(m_availableBranches.indexOf(base)));
                QFuture<QStringList> collaborators = GitHubService::fetchCollaborators(repo);
                QFuture<QStringList> labels = GitHubService::fetchLabels(repo);
                using Lists = std::pair<QStringList, QStringList>;
                // Both asked at once; applied together when both have answered.
                collaborators
                    .then([labels](const QStringList &people) {
                        // The labels future is chained inside the collaborators continuation.
                        // unwrap then flattens the resulting future-of-future into one QFuture of
                        // the pair.
                        return QFuture<QStringList>(labels).then([people](const QStringList &names) {
                            return Lists{people, names};
                        });
                    })
                    .unwrap()
                    .then(MainThread::anchor(), MainThread::guarded(this, [this](const Lists &lists) {
                              m_collaborators = lists.first;
                              m_labels = lists.second;
                              // This is the only place m_loaded becomes true, so it needs the git
                              // read and both GitHub lists to have completed.
                              m_loaded = true;
                          }));
            }));
}

// nullopt clears and hides the label; any value, even an empty string, shows it.
void CreatePRSheet::setError(const std::optional<QString> &error)
{
    m_error = error;
    m_errorLabel->setText(error.value_or(QString()));
    m_errorLabel->setVisible(error.has_value());
}

void CreatePRSheet::updateButtons()
{
    // The title is trimmed of spaces and tabs first, so a title of "  " keeps Create disabled.
    // Create is also disabled while a creation is running.
    m_create->setEnabled(!TextTools::trimSpacesAndTabs(m_title->text()).isEmpty() && !m_isCreating);
    // The text is blanked while creating so the loader next to the button carries the busy state.
    m_create->setText(m_isCreating ? QString() : QStringLiteral("Create Pull Request"));
    m_loader->setVisible(m_isCreating);
    m_generate->setEnabled(!m_isGenerating);
    m_generate->setText(m_isGenerating ? QStringLiteral("Generating\u2026") : QStringLiteral("Generate title and description"));
}

void CreatePRSheet::createPR()
{
    // createPR is public, so it re-checks here what the button enforces: a repository, no creation
    // already running, and a title that updateButtons accepted.
    if (!m_appState.hasRepo() || m_isCreating || !m_create->isEnabled())
        return;
    m_isCreating = true;
    setError(std::nullopt);
    updateButtons();
    const QString title = TextTools::trimSpacesAndTabs(m_title->text());
    // The three sets are sent as lists whose order follows QSet iteration, which is unspecified.
    GitHubService::createPR(m_appState.currentRepoPath(), title, m_description->toPlainText(), baseBranch(),
                            QStringList(m_reviewers.cbegin(), m_reviewers.cend()),
                            QStringList(m_assignees.cbegin(), m_assignees.cend()),
                            QStringList(m_selectedLabels.cbegin(), m_selectedLabels.cend()), m_draft->isChecked())
        .then(MainThread::anchor(),
              [sheet = QPointer<CreatePRSheet>(this), onCreated = m_onCreated, title](const GitHubService::GhResult &result) {
                  if (sheet) {
                      sheet->m_isCreating = false;
                      sheet->updateButtons();
                  }
                  if (!result.success) {
                      if (sheet)
                          sheet->setError(result.error.value_or(QStringLiteral("Failed to create PR.")));
                      return;
                  }
                  // A creation that ends after the sheet closed still tells the app.
                  const QString current = sheet ? TextTools::trimSpacesAndTabs(sheet->m_title->text()) : title;
                  if (onCreated)
                      onCreated(PRCreationText::createdText(current, result.error));
                  AppNotifications::instance().post(AppNotifications::pullRequestsChanged);
                  if (sheet)
                      sheet->accept();
              });
}

void CreatePRSheet::generateTitleAndDescription()
{
    // A second click while generating does nothing; the button is also disabled in that state.
    if (!m_appState.hasRepo() || m_isGenerating)
        return;
    const QString repo = m_appState.currentRepoPath();
    // The base is read once here, so changing the picker during generation does not affect this
    // run.
    const QString base = baseBranch();
    m_isGenerating = true;
    updateButtons();
    GitService::async([repo, base]() -> QString {
        // The three-dot range compares HEAD with its merge base against base. --end-of-options
        // stops a branch name that starts with '-' from being read as a git option.
        const auto stat = GitService::run({QStringLiteral("diff"), QStringLiteral("--stat"), QStringLiteral("--end-of-options"),
                                           base + QStringLiteral("...HEAD")},
                                          repo);
        // A failed git run and a run with no differences both give an empty summary.
        return stat ? *stat : QString();
    }).then(MainThread::anchor(), MainThread::guarded(this, [this, repo, base](const QString &summary) {
                // An empty summary ends generation here with, for example, "No changes between
                // main and feature to summarise." The text generator is never called.
                if (summary.isEmpty()) {
                    m_isGenerating = false;
                    updateButtons();
                    setError(QStringLiteral("No changes between %1 and %2 to summarise.").arg(base, m_currentBranch));
                    return;
                }
                // m_isGenerating stays true across this second asynchronous step and is cleared
                // only when the generator answers.
                AIGenerationService::generate(PRCreationText::generationPrompt(summary), repo)
                    .then(MainThread::anchor(), MainThread::guarded(this, [this](const AIGenerationResult &result) {
                              m_isGenerating = false;
                              updateButtons();
                              // A failed generation keeps the current title and description and
                              // shows the service's error description.
                              if (!result) {
                                  setError(result.error().description());
                                  return;
                              }
                              // Title and description are applied separately, so a partial parse
                              // still fills whichever part it found and also shows the parse
                              // error.
                              const PRCreationText::Generated generated = PRCreationText::parseGenerated(*result);
                              if (generated.title)
                                  m_title->setText(*generated.title);
                              if (generated.description)
                                  m_description->setPlainText(*generated.description);
                              if (generated.error)
                                  setError(generated.error);
                          }));
            }));
}

} // namespace corvane
