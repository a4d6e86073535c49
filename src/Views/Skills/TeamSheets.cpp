/*
 * Builds the frame shared by the team dialogs, plus the two sheets that join an existing team by
 * key or create a new one. TeamSheetFrame lays out a title row whose close button rejects, a body
 * layout, a hidden red error label and a button row. Subclasses fill body() and buttons() and
 * report failures through showError. Each sheet keeps a busy flag that, together with the trimmed
 * text of its one field, decides whether its main button is enabled. Its Firebase calls run as
 * chained continuations through MainThread::anchor() and MainThread::guarded(this, ...). On
 * success a sheet hides, reloads the SkillsHubStore and emits its signal; on failure it shows the
 * error and stays open.
 */
#include "Views/Skills/TeamSheets.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "Platform/TextTools.h"
#include "Platform/MainThread.h"
#include "Services/FirebaseService.h"
#include "ViewModels/SkillsHubStore.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/SymbolIcon.h"
#include "Views/Components/ThemeStyle.h"

namespace corvane {

TeamSheetFrame::TeamSheetFrame(const QString &name, const QString &title, QWidget *parent) : QDialog(parent)
{
    setObjectName(name);
    setAccessibleName(title);
    setWindowTitle(title);
    // Window-modal: the sheet blocks input only to its parent window, not to the whole
    // application.
    setWindowModality(Qt::WindowModal);
    const CVDesignTokens &t = CVDesignTokens::shared();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(t.px(20), t.px(16), t.px(20), t.px(12));
    m_titleLabel = new QLabel(title, this);
    m_titleLabel->setObjectName(name + QStringLiteral("Title"));
    m_titleLabel->setFont(CVDesignTokens::systemFont(14, CVDesignTokens::Weight::semibold, false, t.zoom()));
    titleRow->addWidget(m_titleLabel);
    titleRow->addStretch(1);
    auto *close = new QToolButton(this);
    close->setObjectName(name + QStringLiteral("CloseButton"));
    close->setAccessibleName(QStringLiteral("Close"));
    close->setAutoRaise(true);
    close->setIcon(SymbolIcon::icon(QStringLiteral("xmark.circle.fill"), QColor(128, 128, 128)));
    // Closing from the title row is a reject, the same as the Cancel buttons the subclasses
    // connect.
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    titleRow->addWidget(close);
    column->addLayout(titleRow);
    column->addWidget(ThemeStyle::divider(this));
    m_body = new QVBoxLayout;
    m_body->setContentsMargins(t.px(20), t.px(16), t.px(20), t.px(16));
    m_body->setSpacing(t.px(12));
    column->addLayout(m_body, 1);
    // The error label is parented to the dialog but put in no layout here. showError appends it to
    // the body on first use, so it lands below whatever rows the subclass added after this
    // constructor ran.
    m_error = new QLabel(this);
    m_error->setObjectName(name + QStringLiteral("Error"));
    m_error->setWordWrap(true);
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_error->setFont(CVDesignTokens::systemFont(11, CVDesignTokens::Weight::regular, false, t.zoom()));
    ThemeStyle::setTextColor(m_error, QColor(255, 59, 48));
    m_error->hide();
    column->addWidget(ThemeStyle::divider(this));
    m_buttons = new QHBoxLayout;
    m_buttons->setContentsMargins(t.px(20), t.px(12), t.px(20), t.px(12));
    column->addLayout(m_buttons);
}

QString TeamSheetFrame::errorText() const
{
    // A hidden label reports no error, even if it still holds text.
    return m_error->isHidden() ? QString() : m_error->text();
}

void TeamSheetFrame::showError(const QString &text)
{
    // The error sits at the end of the body, wherever the body's own rows went.
    if (m_body->indexOf(m_error) < 0)
        m_body->addWidget(m_error);
    m_error->setText(text);
    m_error->show();
}

void TeamSheetFrame::clearError()
{
    m_error->clear();
    m_error->hide();
}

QPushButton *TeamSheetFrame::addButton(const QString &name, const QString &text, bool isDefault)
{
    auto *button = new QPushButton(text, this);
    button->setObjectName(name);
    button->setAccessibleName(text);
    // Setting both autoDefault and default makes this the button that Enter presses in the dialog;
    // the other buttons get neither.
    button->setAutoDefault(isDefault);
    button->setDefault(isDefault);
    // Buttons are appended in call order, so a subclass adds its stretch first to push them to the
    // right.
    m_buttons->addWidget(button);
    return button;
}

namespace {

// Helper for the grey, word-wrapped hint lines placed under a sheet's title.
QLabel *secondaryText(const QString &text, QWidget *parent, const QString &name)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setFont(CVDesignTokens::systemFont(12, CVDesignTokens::Weight::regular, false, CVDesignTokens::shared().zoom()));
    ThemeStyle::setTextColor(label, QColor(128, 128, 128));
    return label;
}

} // namespace

JoinTeamSheet::JoinTeamSheet(SkillsHubStore &store, QWidget *parent)
    : TeamSheetFrame(QStringLiteral("joinTeamSheet"), QStringLiteral("Join Team"), parent), m_store(store)
{
    setFixedWidth(CVDesignTokens::shared().px(380));
    body()->addWidget(secondaryText(QStringLiteral("Enter the team key you received from your admin."), this,
                                    QStringLiteral("joinTeamHint")));
    m_key = new QLineEdit(this);
    m_key->setObjectName(QStringLiteral("joinTeamKeyField"));
    m_key->setAccessibleName(QStringLiteral("Team key"));
    m_key->setPlaceholderText(QStringLiteral("CVL-acme-a7f3x9"));
    m_key->setFont(CVDesignTokens::systemFont(13, CVDesignTokens::Weight::regular, true, CVDesignTokens::shared().zoom()));
    body()->addWidget(m_key);
    buttons()->addStretch(1);
    QPushButton *cancel = addButton(QStringLiteral("joinTeamCancelButton"), QStringLiteral("Cancel"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_join = addButton(QStringLiteral("joinTeamJoinButton"), QStringLiteral("Join"), true);
    connect(m_join, &QPushButton::clicked, this, &JoinTeamSheet::join);
    connect(m_key, &QLineEdit::textChanged, this, &JoinTeamSheet::updateButtons);
    // Enter in the key field goes through the same enabled check as the button, so it is ignored
    // when the key is empty or a join is in flight.
    connect(m_key, &QLineEdit::returnPressed, this, [this] {
        if (m_join->isEnabled())
            join();
    });
    // Run once so that Join starts disabled for the empty field.
    updateButtons();
}

void JoinTeamSheet::updateButtons()
{
    // Example: a key of "  \t" trims to empty, so Join stays disabled. Any visible character
    // enables it, unless a join is already running.
    m_join->setEnabled(!m_joining && !TextTools::trimSpacesAndTabs(m_key->text()).isEmpty());
}

void JoinTeamSheet::join()
{
    // Repeats updateButtons' checks because join() is public and can be called while the button is
    // disabled.
    if (m_joining || TextTools::trimSpacesAndTabs(m_key->text()).isEmpty())
        return;
    // The user id is checked before the flag is set or anything is sent, so a signed-out user gets
    // the error while the sheet stays idle.
    const auto userId = FirebaseService::currentUserId();
    if (!userId) {
        showError(QStringLiteral("Not signed in"));
        return;
    }
    m_joining = true;
    updateButtons();
    // The untrimmed field text is what gets sent; trimming only decides whether the field counts
    // as empty.
    const QString key = m_key->text();
    FirebaseService::currentLogin().then(MainThread::anchor(), MainThread::guarded(this, [this, key, userId = *userId](const std::optional<QString> &login) {
        // Each failure path clears the busy flag before calling updateButtons; otherwise Join
        // would stay disabled.
        if (!login) {
            m_joining = false;
            updateButtons();
            showError(QStringLiteral("Not signed in"));
            return;
        }
        FirebaseService::joinTeam(key, userId, *login).then(MainThread::anchor(), MainThread::guarded(this, [this](const FirebaseResult<Team> &result) {
            m_joining = false;
            if (!result) {
                updateButtons();
                showError(result.error().description());
                return;
            }
            // Clearing the field before updateButtons leaves Join disabled the next time the sheet
            // is shown.
            m_key->clear();
            clearError();
            updateButtons();
            // Uses hide() rather than accept(), so the sheet object lives on. The store is
            // reloaded so the joined team appears, and only then is joined() emitted.
            hide();
            m_store.load();
            Q_EMIT joined();
        }));
    }));
}

CreateTeamSheet::CreateTeamSheet(SkillsHubStore &store, QWidget *parent)
    : TeamSheetFrame(QStringLiteral("createTeamSheet"), QStringLiteral("Create Team"), parent), m_store(store)
{
    const CVDesignTokens &t = CVDesignTokens::shared();
    setFixedWidth(t.px(380));
    body()->addWidget(secondaryText(QStringLiteral("Create a team to share skills with your colleagues."), this,
                                    QStringLiteral("createTeamHint")));
    auto *caption = new QLabel(QStringLiteral("Name"), this);
    caption->setFont(CVDesignTokens::systemFont(11, CVDesignTokens::Weight::semibold, false, t.zoom()));
    body()->addWidget(caption);
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("createTeamNameField"));
    m_name->setAccessibleName(QStringLiteral("Team name"));
    m_name->setPlaceholderText(QStringLiteral("Acme AB"));
    body()->addWidget(m_name);
    auto *hint = secondaryText(QStringLiteral("You'll get a join key to share with your team."), this,
                               QStringLiteral("createTeamKeyHint"));
    body()->addWidget(hint);
    m_progress = secondaryText(QStringLiteral("Creating..."), this, QStringLiteral("createTeamProgress"));
    m_progress->hide();
    buttons()->addWidget(m_progress);
    buttons()->addStretch(1);
    m_cancel = addButton(QStringLiteral("createTeamCancelButton"), QStringLiteral("Cancel"));
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_create = addButton(QStringLiteral("createTeamCreateButton"), QStringLiteral("Create"), true);
    connect(m_create, &QPushButton::clicked, this, &CreateTeamSheet::create);
    connect(m_name, &QLineEdit::textChanged, this, &CreateTeamSheet::updateButtons);
    connect(m_name, &QLineEdit::returnPressed, this, [this] {
        if (m_create->isEnabled())
            create();
    });
    updateButtons();
}

void CreateTeamSheet::updateButtons()
{
    // Unlike the join sheet, Cancel is also disabled while creating, and the "Creating..." label
    // shows beside the buttons.
    m_create->setEnabled(!m_creating && !TextTools::trimSpacesAndTabs(m_name->text()).isEmpty());
    m_cancel->setEnabled(!m_creating);
    m_progress->setVisible(m_creating);
}

// The only place m_creating changes, so the buttons and the progress label always follow it.
void CreateTeamSheet::setCreating(bool creating)
{
    m_creating = creating;
    updateButtons();
}

void CreateTeamSheet::create()
{
    if (m_creating || TextTools::trimSpacesAndTabs(m_name->text()).isEmpty())
        return;
    setCreating(true);
    const QString name = m_name->text();
    // The work after authentication is held in a lambda. The signed-in path runs it at once, and
    // the signed-out path runs it after the GitHub sign-in succeeds.
    auto afterSignIn = [this, name] {
        const auto userId = FirebaseService::currentUserId();
        if (!userId) {
            showError(QStringLiteral("Could not get user ID. Try logging out and back in."));
            setCreating(false);
            return;
        }
        FirebaseService::currentLogin().then(MainThread::anchor(), MainThread::guarded(this, [this, name, userId = *userId](const std::optional<QString> &login) {
            // A missing login does not stop creation: the owner name falls back to the literal
            // "unknown".
            const QString owner = login.value_or(QStringLiteral("unknown"));
            FirebaseService::createTeam(name, userId, owner).then(MainThread::anchor(), MainThread::guarded(this, [this, userId, owner](const FirebaseResult<Team> &result) {
                if (!result) {
                    showError(result.error().description());
                    setCreating(false);
                    return;
                }
                // The store gets the new team, with the creator as its owner member, straight
                // away; load() then refreshes it from the backend.
                m_store.addCreatedTeam(*result, TeamMember{std::nullopt, userId, owner, TeamRole::owner,
                                                           QDateTime::currentDateTimeUtc()});
                hide();
                m_name->clear();
                clearError();
                setCreating(false);
                m_store.load();
                // The team's join key replaces the clipboard contents, as the sheet's hint
                // promises.
                QApplication::clipboard()->clear();
                QApplication::clipboard()->setText(result->joinKey);
                Q_EMIT created(*result);
            }));
        }));
    };
    // Already signed in, so there is no GitHub round-trip.
    if (FirebaseService::currentUserId()) {
        afterSignIn();
        return;
    }
    FirebaseService::signInWithGitHub().then(MainThread::anchor(), MainThread::guarded(this, [this, afterSignIn](const FirebaseResult<void> &signedIn) {
        if (!signedIn) {
            // A failed sign-in ends here with the flag reset; afterSignIn never runs.
            showError(QStringLiteral("Firebase auth failed: ") + signedIn.error().description());
            setCreating(false);
            return;
        }
        afterSignIn();
    }));
}

} // namespace corvane
