/*
 * A window-modal dialog that collects a name, description, visibility and optional organization,
 * then passes them to GitViewModel::publishToGitHub. Each time it is shown, it fills the name from
 * the last component of the repository path and asks GitHubService for the organizations, whose
 * reply rebuilds the owner menu. Publish is enabled only while the trimmed name is non-empty and
 * no publish is running. Pressing it sets the running flag, swaps the button's icon for a loader
 * and accepts the dialog after m_closeDelayMs, without waiting for the view model to finish.
 */
#include "Views/Git/PublishRepositorySheet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "Services/GitHubService.h"
#include "ViewModels/GitViewModel.h"
#include "Views/Components/AnimationLoaderView.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/SymbolIcon.h"
#include "Views/Git/GitScreenParts.h"
#include "Platform/MainThread.h"

namespace corvane {

namespace {

using W = CVDesignTokens::Weight;
namespace Parts = GitScreenParts;

// The checkbox toggle swaps between these two notes; the sheet starts private, so the label starts
// with the private note.
const QString kPrivateNote = QStringLiteral("Only you and collaborators you invite can see this repository.");
const QString kPublicNote = QStringLiteral("Anyone on the internet can see this repository.");

} // namespace

PublishRepositorySheet::PublishRepositorySheet(std::shared_ptr<GitViewModel> gitVM, const AppTheme &theme,
                                               QWidget *parent)
    : QDialog(parent), m_gitVM(std::move(gitVM))
{
    setObjectName(QStringLiteral("publishRepositorySheet"));
    setWindowTitle(QStringLiteral("Publish Repository"));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(420);
    const QColor accent = theme.accentColor.color();
    const QColor secondary = Parts::secondaryText(theme);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(20);

    auto *header = new QVBoxLayout;
    header->setSpacing(8);
    header->addWidget(Parts::symbolLabel(QStringLiteral("arrow.up.circle.fill"), accent, 36, this), 0, Qt::AlignHCenter);
    auto *title = new QLabel(QStringLiteral("Publish Repository"), this);
    title->setFont(CVDesignTokens::zoomedFont(16, W::semibold));
    header->addWidget(title, 0, Qt::AlignHCenter);
    auto *subtitle = new QLabel(QStringLiteral("Create a repository on GitHub and push your local code."), this);
    subtitle->setFont(CVDesignTokens::zoomedFont(12, W::regular));
    subtitle->setWordWrap(true);
    subtitle->setAlignment(Qt::AlignCenter);
    Parts::setTextColor(subtitle, secondary);
    header->addWidget(subtitle);
    column->addLayout(header);

    auto *form = new QVBoxLayout;
    form->setSpacing(12);
    // Both helpers capture by reference and are used only while the constructor runs, because
    // `form` is a local.
    const auto caption = [&](const QString &text) {
        auto *label = new QLabel(text, this);
        label->setFont(CVDesignTokens::zoomedFont(11, W::medium));
        Parts::setTextColor(label, secondary);
        return label;
    };
    // Builds a captioned line edit and adds it to the form; the id becomes its object name and the
    // caption its accessible name.
    const auto field = [&](const QString &id, const QString &label, const QString &placeholder) {
        auto *group = new QVBoxLayout;
        group->setSpacing(4);
        group->addWidget(caption(label));
        auto *edit = new QLineEdit(this);
        edit->setObjectName(id);
        edit->setAccessibleName(label);
        edit->setPlaceholderText(placeholder);
        edit->setFont(CVDesignTokens::zoomedFont(12, W::regular));
        group->addWidget(edit);
        form->addLayout(group);
        return edit;
    };
    m_name = field(QStringLiteral("publishName"), QStringLiteral("Name"), QStringLiteral("my-awesome-project"));
    m_description = field(QStringLiteral("publishDescription"), QStringLiteral("Description"),
                          QStringLiteral("Optional description"));
    form->addWidget(Parts::divider(this));
    auto *visibility = new QHBoxLayout;
    auto *lines = new QVBoxLayout;
    lines->setSpacing(2);
    auto *keep = new QLabel(QStringLiteral("Keep this code private"), this);
    keep->setFont(CVDesignTokens::zoomedFont(12, W::medium));
    lines->addWidget(keep);
    m_visibilityNote = new QLabel(kPrivateNote, this);
    m_visibilityNote->setObjectName(QStringLiteral("publishVisibilityNote"));
    m_visibilityNote->setFont(CVDesignTokens::zoomedFont(10, W::regular));
    m_visibilityNote->setWordWrap(true);
    Parts::setTextColor(m_visibilityNote, secondary);
    lines->addWidget(m_visibilityNote);
    visibility->addLayout(lines, 1);
    // Checked from the start, in line with the private note already shown above.
    m_private = new QCheckBox(this);
    m_private->setObjectName(QStringLiteral("publishPrivate"));
    m_private->setAccessibleName(QStringLiteral("Keep this code private"));
    m_private->setChecked(true);
    visibility->addWidget(m_private);
    form->addLayout(visibility);
    form->addWidget(Parts::divider(this));
    auto *owner = new QVBoxLayout;
    owner->setSpacing(4);
    owner->addWidget(caption(QStringLiteral("Organization")));
    m_organization = new QComboBox(this);
    m_organization->setObjectName(QStringLiteral("publishOrganization"));
    m_organization->setAccessibleName(QStringLiteral("Organization"));
    // The first entry has empty data; loadOrganizations keeps it across reloads and publish()
    // turns empty data into no organization, meaning the personal account.
    m_organization->addItem(QStringLiteral("None (personal account)"), QString());
    owner->addWidget(m_organization);
    form->addLayout(owner);
    column->addLayout(form);

    auto *buttons = new QHBoxLayout;
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("publishCancel"));
    m_cancel->setAccessibleName(m_cancel->text());
    // With auto-default off, Cancel never becomes the default button when it has focus, so Enter
    // still triggers Publish.
    m_cancel->setAutoDefault(false);
    buttons->addWidget(m_cancel);
    buttons->addStretch(1);
    m_publish = new QPushButton(QStringLiteral("Publish"), this);
    m_publish->setObjectName(QStringLiteral("publishButton"));
    m_publish->setAccessibleName(m_publish->text());
    m_publish->setDefault(true);
    m_publish->setIcon(SymbolIcon::icon(QStringLiteral("arrow.up.circle"), Qt::white));
    // The disabled background is the accent darkened by a factor of 170, so a disabled Publish
    // stands out from an enabled one.
    m_publish->setStyleSheet(QStringLiteral("QPushButton { color: white; background: %1; border-radius: 5px;"
                                            " padding: 4px 14px; } QPushButton:disabled { background: %2; }")
                                 .arg(accent.name(), accent.darker(170).name()));
    // The loader is a child of the Publish button, placed where the icon sits, and stays hidden
    // until a publish starts; updateControls removes the icon while it shows.
    m_loader = new AnimationLoaderView(std::nullopt, 14, false, m_publish);
    m_loader->setObjectName(QStringLiteral("publishLoader"));
    m_loader->move(10, 5);
    m_loader->hide();
    buttons->addWidget(m_publish);
    column->addLayout(buttons);

    // Each edit of the name re-checks Publish. The final updateControls call sets the starting
    // state: with an empty name, Publish is disabled until showEvent fills the name in.
    connect(m_name, &QLineEdit::textChanged, this, &PublishRepositorySheet::updateControls);
    connect(m_private, &QCheckBox::toggled, this, [this](bool on) {
        m_visibilityNote->setText(on ? kPrivateNote : kPublicNote);
    });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_publish, &QPushButton::clicked, this, &PublishRepositorySheet::publish);
    updateControls();
}

void PublishRepositorySheet::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // This runs on every show, so any typed name is replaced whenever the repository path is
    // non-empty.
    const QString repo = m_gitVM->repoURL();
    if (!repo.isEmpty())
        m_name->setText(QFileInfo(QDir::cleanPath(repo)).fileName());
    loadOrganizations();
}

void PublishRepositorySheet::loadOrganizations()
{
    GitHubService::listOrgs().then(MainThread::anchor(),
                                   MainThread::guarded(this, [this](QStringList logins) {
                                       // The current choice is read by its data before the list is
                                       // rebuilt, so that it can be selected again afterwards.
                                       const QString chosen = m_organization->currentData().toString();
                                       m_organizations = logins;
                                       // Removes everything except the personal-account entry at
                                       // index 0.
                                       while (m_organization->count() > 1)
                                           m_organization->removeItem(1);
                                       for (const QString &login : logins)
                                           m_organization->addItem(login, login);
                                       // If the earlier choice is still in the new list, for
                                       // example "org-a" before and after, it is selected again;
                                       // if not, the index stays wherever the combo box left it.
                                       if (const int index = m_organization->findData(chosen); index >= 0)
                                           m_organization->setCurrentIndex(index);
                                       Q_EMIT organizationsLoaded();
                                   }));
}

void PublishRepositorySheet::updateControls()
{
    // Trimming keeps a name of spaces only, such as "  ", from enabling Publish.
    m_publish->setEnabled(!m_name->text().trimmed().isEmpty() && !m_isPublishing);
    m_loader->setVisible(m_isPublishing);
    // The icon is removed while the loader is showing and put back afterwards, so the two never
    // overlap.
    m_publish->setIcon(m_isPublishing ? QIcon() : SymbolIcon::icon(QStringLiteral("arrow.up.circle"), Qt::white));
}

void PublishRepositorySheet::publish()
{
    const QString name = m_name->text().trimmed();
    // publish() is public, so it repeats the button's enabled rule: a blank name or a publish
    // already running does nothing.
    if (name.isEmpty() || m_isPublishing)
        return;
    m_isPublishing = true;
    updateControls();
    // Empty item data (the personal account) is passed as std::nullopt; any other login is passed
    // as the owner.
    const QString org = m_organization->currentData().toString();
    m_gitVM->publishToGitHub(name, m_description->text().trimmed(), m_private->isChecked(),
                             org.isEmpty() ? std::nullopt : std::optional(org));
    // The close is timed and does not depend on the outcome; because the timer's context is this
    // dialog, it does not fire after the dialog has been destroyed.
    QTimer::singleShot(m_closeDelayMs, this, &QDialog::accept);
}

} // namespace corvane
