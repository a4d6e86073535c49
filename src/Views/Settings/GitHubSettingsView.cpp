/*
 * Builds the GitHub settings page as a QStackedWidget of four pages: checking, login, device code
 * and profile. showState picks the page from the view's flags, GitHubAuth's signed-in state and
 * the GitHubDeviceLogin state. Sign-in runs through GitHubDeviceLogin, whose signals fill in the
 * user code or the error, switch pages and, on completion, fetch the profile and avatar. Each
 * fetch is numbered so that only the latest one applies. Showing the page re-checks authentication
 * through lookAgain, which either fetches at once or leaves the fetch to GitHubAuth's settled
 * signal. Hiding the page cancels a running sign-in, and logging out looks again, because the gh
 * tool may still sign the app in.
 */
#include "Views/Settings/GitHubSettingsView.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QStackedWidget>
#include <QUrlQuery>
#include <QVBoxLayout>

#include "Platform/HttpClient.h"
#include "Platform/UserDefaults.h"
#include "Services/GitHubAuth.h"
#include "Services/GitHubService.h"
#include "ViewModels/NotificationsStore.h"
#include "Views/Components/AnimationLoaderView.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/CorvaneButtonStyles.h"
#include "Views/Components/SymbolIcon.h"
#include "Views/GitHubDeviceLogin.h"
#include "Views/Settings/SettingsForm.h"
#include "Views/Settings/SettingsView.h"
#include "Platform/MainThread.h"

namespace corvane {

namespace {

using W = CVDesignTokens::Weight;
// The avatar label's side in pixels; avatarRequestUrl asks the server for twice this size.
constexpr int kAvatarSize = 52;
// Shared by the sign-in error text and the Logout button.
const QColor kRed(255, 59, 48);

QLabel *textLabel(const QString &text, double points, W weight, QWidget *parent, bool secondary = false)
{
    auto *label = new QLabel(text, parent);
    label->setFont(CVDesignTokens::systemFont(points, weight));
    label->setWordWrap(true);
    if (secondary)
        label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

QPushButton *button(const QString &objectName, const QString &title, QWidget *parent)
{
    auto *b = new QPushButton(title, parent);
    b->setObjectName(objectName);
    b->setAccessibleName(title);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

QLabel *symbol(const QString &name, const QColor &colour, int size, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setPixmap(SymbolIcon::icon(name, colour).pixmap(QSize(size, size)));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// A centred column inside one section.
QVBoxLayout *centredColumn(QWidget *section, int spacing, int padding)
{
    auto *column = new QVBoxLayout;
    column->setSpacing(spacing);
    column->setContentsMargins(0, padding, 0, padding);
    // Centres the column's widgets horizontally within the section.
    column->setAlignment(Qt::AlignHCenter);
    SettingsForm::rows(section)->addLayout(column);
    return column;
}

// Draws a round avatar. With an image, the image is clipped to the circle. With no image, the
// circle is tinted with the accent and shows the login's first letter in upper case: "octocat"
// gives "O", "?" gives "?", and an empty login gives no letter.
QPixmap circleAvatar(const QPixmap &image, const QString &login, const QColor &accent)
{
    QPixmap result(kAvatarSize, kAvatarSize);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath circle;
    circle.addEllipse(QRectF(0, 0, kAvatarSize, kAvatarSize));
    if (!image.isNull()) {
        painter.setClipPath(circle);
        painter.drawPixmap(result.rect(), image.scaled(result.size(), Qt::KeepAspectRatioByExpanding,
                                                       Qt::SmoothTransformation));
        return result;
    }
    painter.fillPath(circle, CVDesignTokens::withOpacity(accent, 0.2));
    painter.setPen(accent);
    painter.setFont(CVDesignTokens::systemFont(22, W::semibold));
    painter.drawText(result.rect(), Qt::AlignCenter, login.left(1).toUpper());
    return result;
}

} // namespace

// m_login is parented to this view, and every page created below refers to it.
GitHubSettingsView::GitHubSettingsView(QWidget *parent) : QWidget(parent), m_login(new GitHubDeviceLogin(this))
{
    setObjectName(QStringLiteral("githubSettings"));
    setAccessibleName(QStringLiteral("GitHub"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The pages are added in the same order as the Page enum, because showState sets the index
    // from int(page) and page() casts the index back.
    m_pages = new QStackedWidget(this);
    m_pages->addWidget(makeCheckingPage());
    m_pages->addWidget(makeLoginPage());
    m_pages->addWidget(makeDeviceFlowPage());
    m_pages->addWidget(makeProfilePage());
    layout->addWidget(m_pages);

    // Shows the new code, then showState moves to the device-flow page while the login is still
    // running.
    connect(m_login, &GitHubDeviceLogin::codeReceived, this, [this](const DeviceCodeResponse &code) {
        m_userCode->setText(code.userCode);
        showState();
    });
    // A failed login shows its error on the login page.
    connect(m_login, &GitHubDeviceLogin::failed, this, [this] {
        showLoginError();
        showState();
    });
    connect(m_login, &GitHubDeviceLogin::completed, this, [this] {
        showState();
        fetchProfile();
    });
    // Only a change that happens while the page is visible marks the profile as wanted. The
    // settled handler then fetches it once.
    connect(&GitHubAuth::shared(), &GitHubAuth::changed, this, [this] {
        if (isVisible())
            m_profileWanted = true;
    });
    // Suppressed while lookAgain is running a refresh, because lookAgain decides for itself
    // whether to fetch; otherwise a synchronous settle would fetch twice.
    connect(&GitHubAuth::shared(), &GitHubAuth::settled, this, [this] {
        if (m_lookingAgain || !m_profileWanted || !isVisible())
            return;
        m_profileWanted = false;
        fetchProfile();
    });
    // Picks the first page before any look-up has run.
    showState();
}

void GitHubSettingsView::setUrlOpener(std::function<void(const QUrl &)> opener)
{
    m_login->setUrlOpener(std::move(opener));
}

QWidget *GitHubSettingsView::makeCheckingPage()
{
    auto *form = new SettingsForm(QStringLiteral("githubChecking"), this);
    QWidget *section = form->addSection();
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    row->addStretch(1);
    row->addWidget(new AnimationLoaderView(std::nullopt, 16, false, section));
    row->addWidget(textLabel(QStringLiteral("Checking..."), 13, W::regular, section, true));
    row->addStretch(1);
    SettingsForm::rows(section)->addLayout(row);
    form->finish();
    return form;
}

QWidget *GitHubSettingsView::makeLoginPage()
{
    auto *form = new SettingsForm(QStringLiteral("githubLogin"), this);
    QWidget *section = form->addSection();
    QVBoxLayout *column = centredColumn(section, 12, 8);
    column->addWidget(symbol(QStringLiteral("person.crop.circle.badge.xmark"),
                             palette().color(QPalette::PlaceholderText), 32, section));
    auto *title = textLabel(QStringLiteral("Not connected to GitHub"), 13, W::regular, section, true);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    m_loginErrorLabel = textLabel({}, 11, W::regular, section);
    m_loginErrorLabel->setObjectName(QStringLiteral("githubLoginError"));
    m_loginErrorLabel->setAccessibleName(QStringLiteral("Sign-in error"));
    m_loginErrorLabel->setAlignment(Qt::AlignCenter);
    m_loginErrorLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPalette red = m_loginErrorLabel->palette();
    red.setColor(QPalette::WindowText, kRed);
    m_loginErrorLabel->setPalette(red);
    // Hidden until showLoginError finds an error.
    m_loginErrorLabel->hide();
    column->addWidget(m_loginErrorLabel);
    m_loginButton = button(QStringLiteral("githubLoginButton"), QStringLiteral("Login with GitHub"), section);
    cvPrimaryButton(m_loginButton, SettingsView::theme(), false);
    connect(m_loginButton, &QPushButton::clicked, this, &GitHubSettingsView::startLogin);
    column->addWidget(m_loginButton, 0, Qt::AlignHCenter);

    // Sign-in needs an OAuth App of the user's own: no client id ships with the app.
    // No section header: the whole block hides once an id is set.
    m_clientIdSection = form->addSection();
    m_clientIdSection->setObjectName(QStringLiteral("githubClientIdSection"));
    SettingsForm::rows(m_clientIdSection)
        ->addWidget(textLabel(QStringLiteral("OAuth App client ID"), 12, W::semibold, m_clientIdSection));
    m_clientId = new QLineEdit(m_clientIdSection);
    m_clientId->setObjectName(QStringLiteral("githubClientId"));
    m_clientId->setAccessibleName(QStringLiteral("OAuth App client ID"));
    m_clientId->setPlaceholderText(QStringLiteral("Ov23li…"));
    m_clientId->setText(GitHubService::oauthClientId());
    // Stores on every keystroke with surrounding spaces removed, so " abc " is saved as "abc".
    connect(m_clientId, &QLineEdit::textEdited, this, [](const QString &text) {
        UserDefaults::standard().setValue(GitHubService::oauthClientIdKey, text.trimmed());
    });
    SettingsForm::rows(m_clientIdSection)->addWidget(m_clientId);
    // The client id block appears only while no client id is set.
    m_clientIdSection->setVisible(GitHubService::oauthClientId().isEmpty());
    SettingsForm::addHelp(m_clientIdSection,
                          QStringLiteral("Register an OAuth App on GitHub (Settings → Developer settings → OAuth "
                                         "Apps), tick \"Enable Device Flow\", and paste its client ID here. Or "
                                         "sign in with the gh tool (gh auth login): the app uses its login."));
    form->finish();
    return form;
}

QWidget *GitHubSettingsView::makeDeviceFlowPage()
{
    auto *form = new SettingsForm(QStringLiteral("githubDeviceFlow"), this);
    QWidget *section = form->addSection();
    QVBoxLayout *column = centredColumn(section, 16, 12);
    column->addWidget(symbol(QStringLiteral("link.circle.fill"), QColor(0, 122, 255), 36, section));
    auto *prompt = textLabel(QStringLiteral("Enter this code on GitHub:"), 13, W::regular, section, true);
    prompt->setAlignment(Qt::AlignCenter);
    column->addWidget(prompt);
    m_userCode = new QLabel(section);
    m_userCode->setObjectName(QStringLiteral("githubUserCode"));
    m_userCode->setAccessibleName(QStringLiteral("User code"));
    m_userCode->setFont(CVDesignTokens::systemFont(28, W::bold, true));
    m_userCode->setAlignment(Qt::AlignCenter);
    m_userCode->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_userCode);
    auto *open = button(QStringLiteral("githubOpenButton"), QStringLiteral("Open GitHub"), section);
    cvPrimaryButton(open, SettingsView::theme(), false);
    connect(open, &QPushButton::clicked, m_login, &GitHubDeviceLogin::openVerificationPage);
    column->addWidget(open, 0, Qt::AlignHCenter);
    auto *copy = button(QStringLiteral("githubCopyCodeButton"), QStringLiteral("Copy Code"), section);
    connect(copy, &QPushButton::clicked, m_login, &GitHubDeviceLogin::copyCode);
    column->addWidget(copy, 0, Qt::AlignHCenter);
    auto *waiting = new QHBoxLayout;
    waiting->setSpacing(6);
    waiting->addStretch(1);
    auto *spinner = new QProgressBar(section);
    spinner->setRange(0, 0); // indeterminate
    spinner->setTextVisible(false);
    spinner->setFixedSize(40, 6);
    spinner->setAccessibleName(QStringLiteral("Waiting for authorization"));
    waiting->addWidget(spinner);
    waiting->addWidget(textLabel(QStringLiteral("Waiting for authorization..."), 11, W::regular, section, true));
    waiting->addStretch(1);
    column->addLayout(waiting);
    auto *cancel = button(QStringLiteral("githubCancelButton"), QStringLiteral("Cancel"), section);
    cancel->setFlat(true);
    cancel->setFont(CVDesignTokens::systemFont(11, W::regular));
    cancel->setForegroundRole(QPalette::PlaceholderText);
    connect(cancel, &QPushButton::clicked, this, &GitHubSettingsView::cancelLogin);
    column->addWidget(cancel, 0, Qt::AlignHCenter);
    form->finish();
    return form;
}

QWidget *GitHubSettingsView::makeProfilePage()
{
    auto *form = new SettingsForm(QStringLiteral("githubProfile"), this);
    QWidget *profile = form->addSection();
    auto *row = new QHBoxLayout;
    row->setSpacing(14);
    m_avatar = new QLabel(profile);
    m_avatar->setObjectName(QStringLiteral("githubAvatar"));
    m_avatar->setFixedSize(kAvatarSize, kAvatarSize);
    row->addWidget(m_avatar);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    m_name = textLabel({}, 14, W::semibold, profile);
    m_name->setObjectName(QStringLiteral("githubName"));
    m_loginText = textLabel({}, 12, W::regular, profile, true);
    m_loginText->setObjectName(QStringLiteral("githubLogin"));
    m_bio = textLabel({}, 11, W::regular, profile);
    m_bio->setObjectName(QStringLiteral("githubBio"));
    // Caps the bio at two lines of its font.
    m_bio->setMaximumHeight(QFontMetrics(m_bio->font()).lineSpacing() * 2);
    QPalette tertiary = m_bio->palette();
    // The tertiary colour depends on whether the settings theme is dark.
    tertiary.setColor(QPalette::WindowText, CVDesignTokens::textColor(CVDesignTokens::TextStyle::tertiary,
                                                                     SettingsView::theme().isDark));
    m_bio->setPalette(tertiary);
    texts->addStretch(1);
    texts->addWidget(m_name);
    texts->addWidget(m_loginText);
    texts->addWidget(m_bio);
    texts->addStretch(1);
    row->addLayout(texts, 1);
    row->addWidget(symbol(QStringLiteral("checkmark.seal.fill"), QColor(52, 199, 89), 16, profile));
    SettingsForm::rows(profile)->addLayout(row);

    QWidget *details = form->addSection(QStringLiteral("Details"));
    auto *pairs = new QFormLayout;
    pairs->setLabelAlignment(Qt::AlignLeft);
    pairs->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    // The lambda captures pairs and details by reference and is used only while this function
    // runs.
    const auto detail = [&](const QString &title, const QString &value, const QString &objectName) {
        auto *field = textLabel(value, 12, W::regular, details, true);
        field->setObjectName(objectName);
        field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        pairs->addRow(textLabel(title, 12, W::regular, details), field);
    };
    detail(QStringLiteral("Git Protocol"), QStringLiteral("HTTPS (token)"), QStringLiteral("githubProtocol"));
    detail(QStringLiteral("Host"), GitHubService::webBaseUrl().host(), QStringLiteral("githubHost"));
    SettingsForm::rows(details)->addLayout(pairs);

    QWidget *inbox = form->addSection(QStringLiteral("Inbox"));
    SettingsForm::addHelp(inbox, QStringLiteral("Choose which notification types appear in the toolbar inbox. Whether "
                                                "new items also post a desktop notification is in Settings → "
                                                "Notifications."),
                          10);
    // Adds one toggle per filterable reason, keyed by the store's reasonKey, named "toggle." plus
    // that key, and on by default.
    for (GitHubNotificationReason reason : filterableGitHubNotificationReasons()) {
        const QString key = NotificationsStore::reasonKey(reason);
        SettingsForm::bindToggle(SettingsForm::addToggle(inbox, QStringLiteral("toggle.") + key, label(reason)), key,
                                 true);
    }

    QWidget *logoutSection = form->addSection();
    m_logoutButton = button(QStringLiteral("githubLogoutButton"), QStringLiteral("Logout"), logoutSection);
    m_logoutButton->setFlat(true);
    QPalette red = m_logoutButton->palette();
    red.setColor(QPalette::ButtonText, kRed);
    m_logoutButton->setPalette(red);
    connect(m_logoutButton, &QPushButton::clicked, this, &GitHubSettingsView::logout);
    SettingsForm::rows(logoutSection)->addWidget(m_logoutButton, 0, Qt::AlignLeft);
    // Signed in with the gh tool's token: signing out is the tool's business.
    m_sourceNote = SettingsForm::addHelp(logoutSection, QStringLiteral("Signed in through the gh tool"));
    m_sourceNote->setObjectName(QStringLiteral("githubSourceNote"));
    // The logout error row starts out hidden; logout fills it in and shows it.
    m_logoutError = SettingsForm::addError(logoutSection, QStringLiteral("githubLogoutError"));
    form->finish();
    return form;
}

GitHubSettingsView::Page GitHubSettingsView::page() const
{
    // This is only valid because the page order matches the Page enum.
    return Page(m_pages->currentIndex());
}

bool GitHubSettingsView::isLoggingIn() const
{
    return m_login->isRunning();
}

bool GitHubSettingsView::isPolling() const
{
    return m_login->isPolling();
}

void GitHubSettingsView::showState()
{
    const GitHubAuth &auth = GitHubAuth::shared();
    // Pages are chosen in priority order: checking, then profile, then device code, then login.
    // For example, being signed in while a device flow is still running shows the profile page.
    Page page = Page::login;
    if (m_isChecking)
        page = Page::checking;
    else if (m_user || auth.isSignedIn())
        page = Page::profile;
    else if (m_login->isRunning() && m_login->deviceCode())
        page = Page::deviceFlow;
    m_pages->setCurrentIndex(int(page));
    // With a gh token, the Logout button is replaced by the note.
    const bool throughGh = auth.source() == GitHubAuth::Source::ghTool;
    m_sourceNote->setVisible(throughGh);
    m_logoutButton->setVisible(!throughGh);
}

bool GitHubSettingsView::isClientIdOffered() const
{
    // isHidden reports the section's own hidden flag, so the answer holds even when the login page
    // is not the current page.
    return !m_clientIdSection->isHidden();
}

void GitHubSettingsView::showLoginError()
{
    const std::optional<QString> &error = m_login->error();
    // With no error, the label is cleared and hidden.
    m_loginErrorLabel->setText(error.value_or(QString()));
    m_loginErrorLabel->setVisible(error.has_value());
}

void GitHubSettingsView::startLogin()
{
    // Any error set synchronously by start is shown right away, before the page is chosen.
    m_login->start();
    showLoginError();
    showState();
}

void GitHubSettingsView::cancelLogin()
{
    m_login->cancel();
    showState();
}

std::optional<QUrl> GitHubSettingsView::avatarRequestUrl(const QString &avatarUrl)
{
    // Only a valid http or https URL with a host is accepted; anything else yields no avatar
    // request.
    QUrl url(avatarUrl, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QStringLiteral("https") && scheme != QStringLiteral("http")))
        return std::nullopt;
    QUrlQuery query(url);
    // Any existing size query is replaced. For example, "?v=4&s=40" becomes "?v=4&s=104".
    query.removeAllQueryItems(QStringLiteral("s"));
    query.addQueryItem(QStringLiteral("s"), QString::number(2 * kAvatarSize));
    url.setQuery(query);
    return url;
}

void GitHubSettingsView::fetchProfile()
{
    // The checking page stays up until apply runs for this fetch.
    m_isChecking = true;
    showState();
    // A fetch started later raises m_profileFetch, and apply then ignores this fetch's result.
    const quint64 fetch = ++m_profileFetch;
    const auto apply = [this, fetch](const std::optional<GitHubUser> &user, const QByteArray &image) {
        if (fetch != m_profileFetch)
            return;
        m_user = user;
        // The old avatar is dropped on every apply. If the data fails to load, the pixmap stays
        // null and circleAvatar draws the initial.
        m_avatarImage = QPixmap();
        if (!image.isEmpty())
            m_avatarImage.loadFromData(image);
        m_isChecking = false;
        showProfile();
        showState();
    };
    GitHubService::fetchCurrentUser().then(
        MainThread::anchor(), MainThread::guarded(this, [this, apply](const std::optional<GitHubUser> &user) {
            const std::optional<QUrl> avatar =
                user && user->avatarUrl ? avatarRequestUrl(*user->avatarUrl) : std::nullopt;
            // With no user, or no usable avatar URL, the profile is applied at once with no image.
            if (!avatar)
                return apply(user, {});
            HttpClient client;
            client.setTimeoutMs(15000);
            client.send("GET", avatar->toString())
                .then(MainThread::anchor(),
                      MainThread::guarded(this, [apply, user](const HttpResult<HttpResponse> &reply) {
                          // A failed request applies the user with an empty body, which leads to
                          // the initial-letter avatar.
                          apply(user, reply ? reply->body : QByteArray());
                      }));
        }));
}

void GitHubSettingsView::showProfile()
{
    m_logoutError->hide();
    // There is no account to show, so a placeholder avatar and message take its place.
    if (!m_user) {
        // Signed in, yet the account did not load (offline, or a refused token).
        m_avatar->setPixmap(circleAvatar({}, QStringLiteral("?"), palette().color(QPalette::Highlight)));
        m_name->setText(QStringLiteral("Signed in"));
        m_name->show();
        m_loginText->setText(QStringLiteral("The account could not be loaded."));
        m_bio->hide();
        return;
    }
    m_avatar->setPixmap(circleAvatar(m_avatarImage, m_user->login, palette().color(QPalette::Highlight)));
    m_name->setText(m_user->name.value_or(QString()));
    // The name line hides when the account has no name; the login line always shows.
    m_name->setVisible(m_user->name.has_value());
    m_loginText->setText(QStringLiteral("@") + m_user->login);
    const QString bio = m_user->bio.value_or(QString());
    m_bio->setText(bio);
    // An empty bio is hidden so that it takes no space.
    m_bio->setVisible(!bio.isEmpty());
}

void GitHubSettingsView::logout()
{
    // Disabled while the request is in flight so a second logout cannot start; it is re-enabled on
    // every reply.
    m_logoutButton->setEnabled(false);
    GitHubService::logout().then(MainThread::anchor(),
                                 MainThread::guarded(this, [this](const std::optional<QString> &error) {
                                     m_logoutButton->setEnabled(true);
                                     if (error) {
                                         // The token is still stored: the account stays, and the reason
                                         // shows.
                                         m_logoutError->setText(*error);
                                         m_logoutError->show();
                                         return;
                                     }
                                     // The gh tool's login may still sign the app in: look again.
                                     m_user.reset();
                                     m_avatarImage = QPixmap();
                                     // Shows the checking page and re-reads the sign-in state,
                                     // which may now come from the gh tool.
                                     lookAgain();
                                 }));
}

void GitHubSettingsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A spontaneous show comes from the window system, for example restoring the window. Only a
    // show of the page itself re-checks and resets the client id block.
    if (!event->spontaneous()) {
        // Offered while no client id is set; once the user types one it stays until next time.
        m_clientIdSection->setVisible(GitHubService::oauthClientId().isEmpty());
        lookAgain();
    }
}

void GitHubSettingsView::lookAgain()
{
    m_isChecking = true;
    showState();
    // A look-up that answers at once loads the account here, once; one that goes to a worker
    // loads it when it settles.
    m_lookingAgain = true;
    // While this flag is set, a settled signal emitted inside refresh is ignored by the settled
    // handler.
    GitHubAuth::shared().refresh();
    m_lookingAgain = false;
    // If the refresh is still running, the settled handler fetches later; otherwise the fetch
    // happens here, exactly once.
    m_profileWanted = GitHubAuth::shared().isRefreshing();
    if (!m_profileWanted)
        fetchProfile();
}

void GitHubSettingsView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A spontaneous hide, such as minimising, keeps a running sign-in alive; leaving the page
    // cancels it.
    if (event->spontaneous())
        return;
    m_login->cancel();
    showState();
}

} // namespace corvane
