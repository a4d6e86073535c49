/*
 * Builds the finish-review dialog and carries out the submission for the changed-files screen. The
 * sheet keeps no review state of its own: its text editor and verdict rows write straight into the
 * screen's review session. refresh() reads the session and the screen's running flag back into the
 * controls, so it runs when the sheet opens, on every session change and around each submission.
 * Submit calls the screen's submit(), which sends the pending comments and the verdict through
 * GitHubService and passes the result to finishSubmit(). On success finishSubmit() closes the
 * sheet, empties the session, and then plays confetti or shows a toast.
 */
#include "Views/PullRequests/PRFinishReviewSheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <QTimer>

#include "Platform/AppNotifications.h"
#include "Platform/MainThread.h"
#include "Services/GitHubService.h"
#include "ViewModels/ToastManager.h"
#include "Views/Components/AnimationLoaderView.h"
#include "Views/Components/ConfettiOverlay.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/FlatButton.h"
#include "Views/Components/HoverBrighten.h"
#include "Views/Components/SymbolIcon.h"
#include "Views/Components/ThemeStyle.h"
#include "Views/Git/GitColors.h"
#include "Views/PullRequests/PRFilesChangedView.h"
#include "Views/PullRequests/PRFileTreeSidebar.h"
#include "Views/Git/DiffContentView.h"

namespace corvane {

namespace {

// One verdict choice. The event string is stored on its row and written into the session; the
// title and description are only shown.
struct Verdict
{
    const char *event;
    const char *title;
    const char *description;
};

// The three verdict rows, in the order they appear in the sheet. refresh() and submit() compare
// these event strings with the session's review event.
constexpr Verdict kVerdicts[] = {
    {"COMMENT", "Comment", "Submit general feedback without explicit approval."},
    {"APPROVE", "Approve", "Submit feedback and approve merging these changes."},
    {"REQUEST_CHANGES", "Request changes", "Submit feedback suggesting changes."},
};

// Secondary text colour for the theme's light or dark mode. It is used for the descriptions, the
// close and cancel buttons and the unchosen radio mark.
QColor secondary(const AppTheme &theme)
{
    return CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, theme.isDark);
}

// A verdict: its radio mark, title and description on two lines. The button's own size is
// its layout's, which a plain button of two-line text does not have.
class VerdictRow : public FlatButton
{
public:
    // The mark is aligned to the top so it stays beside the title when the description wraps onto
    // more lines.
    VerdictRow(const QString &title, const QString &description, const AppTheme &theme, QWidget *parent)
        : FlatButton(parent)
    {
        setLook({{}, {}, 6, false, QMargins(), {}, 1});
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(8, 6, 8, 6);
        row->setSpacing(8);
        m_mark = new QLabel(this);
        m_mark->setFixedSize(14, 14);
        row->addWidget(m_mark, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *name = new QLabel(title, this);
        name->setFont(CVFont::smallMedium());
        texts->addWidget(name);
        auto *detail = new QLabel(description, this);
        detail->setFont(CVFont::tiny());
        detail->setWordWrap(true);
        ThemeStyle::setTextColor(detail, secondary(theme));
        texts->addWidget(detail);
        row->addLayout(texts, 1);
        // The whole row is the button.
        for (QLabel *label : {m_mark, name, detail})
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // Called again on every refresh() with the filled or the empty circle, drawn at the label's
    // fixed 14 by 14 size.
    void setMark(const QIcon &icon) { m_mark->setPixmap(icon.pixmap(14, 14)); }
    QSize sizeHint() const override { return layout()->sizeHint(); }
    QSize minimumSizeHint() const override { return layout()->minimumSize(); }
    // With height-for-width set, the parent layout asks heightForWidth() for the width the row
    // really gets. A narrower sheet gives more description lines and so a taller row.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return layout()->totalHeightForWidth(width); }

private:
    QLabel *m_mark = nullptr;
};

} // namespace

// Builds the header, body and footer from top to bottom, then ends with refresh() so the controls
// show the session's state at once. The session is read through the screen each time rather than
// kept.
PRFinishReviewSheet::PRFinishReviewSheet(PRFilesChangedView &screen, const AppTheme &theme)
    : QDialog(&screen), m_screen(screen), m_theme(theme)
{
    setObjectName(QStringLiteral("prFinishReviewSheet"));
    setAccessibleName(QStringLiteral("Finish your review"));
    setWindowTitle(QStringLiteral("Finish your review"));
    // Window modal: it blocks the screen's window while open, not the whole application.
    setWindowModality(Qt::WindowModal);
    setFixedWidth(kWidth);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(16, 16, 16, 16);
    auto *title = new QLabel(QStringLiteral("Finish your review"), this);
    title->setFont(CVFont::heading());
    header->addWidget(title);
    header->addStretch(1);
    auto *close = new FlatButton(this);
    close->setObjectName(QStringLiteral("prFinishClose"));
    close->setAccessibleName(QStringLiteral("Close"));
    close->setIcon(SymbolIcon::icon(QStringLiteral("xmark"), secondary(theme)));
    close->setIconSize(QSize(10, 10));
    new HoverBrighten(0.08, 1.0, close);
    // Both the close button and Cancel only reject the dialog. The text and verdict already sit in
    // the session, so opening the sheet again shows them.
    connect(close, &QAbstractButton::clicked, this, &QDialog::reject);
    header->addWidget(close);
    layout->addLayout(header);
    layout->addWidget(ThemeStyle::divider(this));

    auto *body = new QVBoxLayout;
    body->setContentsMargins(16, 16, 16, 16);
    body->setSpacing(12);
    PRReviewSession *session = screen.session();
    // Starts with the session's text; each edit is written back at once by the textChanged
    // connection below.
    m_body = new QPlainTextEdit(session->reviewBody(), this);
    m_body->setObjectName(QStringLiteral("prReviewBody"));
    m_body->setAccessibleName(QStringLiteral("Review text"));
    m_body->setFont(CVFont::small());
    m_body->setTabChangesFocus(true);
    m_body->setMinimumHeight(90);
    m_body->setMaximumHeight(160);
    m_body->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; border: 1px solid %2; border-radius: 6px; "
                                         "padding: 4px; }")
                              .arg(GitColors::cssColor(theme.surfacePrimary()),
                                   GitColors::cssColor(theme.borderSubtle())));
    // If the session then signals a change, refresh() finds the same text and leaves the editor
    // and its cursor alone.
    connect(m_body, &QPlainTextEdit::textChanged, this,
            [this] { m_screen.session()->setReviewBody(m_body->toPlainText()); });
    body->addWidget(m_body);
    // One checkable row per verdict, in table order. reviewOption() also records each row in
    // m_options for option() and refresh().
    for (const Verdict &verdict : kVerdicts)
        body->addWidget(reviewOption(QLatin1String(verdict.event), QLatin1String(verdict.title),
                                     QLatin1String(verdict.description)));
    layout->addLayout(body);
    layout->addWidget(ThemeStyle::divider(this));

    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(16, 16, 16, 16);
    footer->addStretch(1);
    auto *cancel = new FlatButton(this);
    cancel->setObjectName(QStringLiteral("prFinishCancel"));
    cancel->setAccessibleName(QStringLiteral("Cancel"));
    cancel->setText(QStringLiteral("Cancel"));
    cancel->setToolButtonStyle(Qt::ToolButtonTextOnly);
    cancel->setLook({secondary(theme), {}, 0, false, QMargins(8, 4, 8, 4), {}, 1});
    new HoverBrighten(0.08, 1.0, cancel);
    connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    footer->addWidget(cancel);
    m_submit = new FlatButton(this);
    m_submit->setObjectName(QStringLiteral("prSubmitReview"));
    m_submit->setAccessibleName(QStringLiteral("Submit review"));
    m_submit->setText(QStringLiteral("Submit review"));
    m_submit->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_submit->setFont(CVFont::smallMedium());
    m_submit->setLook({Qt::white, GitColors::green(), 6, false, QMargins(12, 5, 12, 5), {}, 1});
    new HoverBrighten(0.08, 1.0, m_submit);
    // The screen's submit() repeats the running and blank-request checks, so the button's enabled
    // state is not the only guard.
    connect(m_submit, &QAbstractButton::clicked, &m_screen, &PRFilesChangedView::submit);
    // Spinner beside the submit button, shown by refresh() only while the screen is submitting.
    m_loader = new AnimationLoaderView(std::nullopt, 16, false, this);
    m_loader->setFixedSize(16, 16);
    footer->addWidget(m_loader);
    footer->addWidget(m_submit);
    layout->addLayout(footer);
    refresh();
}

// The event string is kept as the button's "event" property, which option() and refresh() use to
// find and check rows. A click only writes the session; the marks follow on the next refresh().
QWidget *PRFinishReviewSheet::reviewOption(const QString &event, const QString &title, const QString &description)
{
    auto *button = new VerdictRow(title, description, m_theme, this);
    button->setObjectName(QStringLiteral("prVerdict|") + event);
    button->setAccessibleName(title);
    button->setAccessibleDescription(description);
    button->setProperty("event", event);
    button->setCheckable(true);
    // Expanding width with height-for-width, so the row fills the sheet and its height follows the
    // wrapped description.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    button->setSizePolicy(policy);
    new HoverBrighten(0.08, 1.0, button);
    connect(button, &QAbstractButton::clicked, this, [this, event] { m_screen.session()->setReviewEvent(event); });
    m_options << button;
    return button;
}

// Linear search by the "event" property; returns nullptr for an event that has no row.
QAbstractButton *PRFinishReviewSheet::option(const QString &event) const
{
    for (QAbstractButton *button : m_options) {
        if (button->property("event").toString() == event)
            return button;
    }
    return nullptr;
}

void PRFinishReviewSheet::refresh()
{
    PRReviewSession *session = m_screen.session();
    // Only a differing text is written back, so a refresh raised by typing leaves the editor
    // untouched.
    if (m_body->toPlainText() != session->reviewBody())
        m_body->setPlainText(session->reviewBody());
    // One row is checked when the session's event matches one of the three; none is checked when
    // the event is empty or unknown.
    for (QAbstractButton *button : std::as_const(m_options)) {
        const bool chosen = button->property("event").toString() == session->reviewEvent();
        button->setChecked(chosen);
        // Every entry of m_options is a VerdictRow made by reviewOption(), so the static cast
        // holds.
        static_cast<VerdictRow *>(button)->setMark(
            SymbolIcon::icon(chosen ? QStringLiteral("largecircle.fill.circle") : QStringLiteral("circle"),
                             chosen ? m_theme.accentColor.color() : secondary(m_theme)));
    }
    const bool running = m_screen.isSubmitting();
    m_loader->setVisible(running);
    // Submit is disabled while running, and also for a request for changes whose text is blank
    // after trimming (for example REQUEST_CHANGES with body "  "). Comment and approve may be sent
    // without text.
    m_submit->setEnabled(!running && !(session->reviewEvent() == QStringLiteral("REQUEST_CHANGES") &&
                                       session->reviewBody().trimmed().isEmpty()));
}

// ---- Finishing the review (members of the screen) ----

void PRFilesChangedView::openFinish()
{
    // m_finish is a QPointer, which turns null when the sheet deletes itself on close, so the next
    // call builds a fresh sheet.
    if (!m_finish) {
        m_finish = new PRFinishReviewSheet(*this, m_theme);
        m_finish->setAttribute(Qt::WA_DeleteOnClose);
        // Session changes from any screen sharing this session reach the sheet; the connection
        // ends when the sheet is deleted.
        connect(m_session, &PRReviewSession::changed, m_finish, &PRFinishReviewSheet::refresh);
    }
    // Refreshed before showing so that a reused sheet reflects the current session.
    m_finish->refresh();
    m_finish->show();
    m_finish->raise();
}

void PRFilesChangedView::submit()
{
    // A second submit while one is running is dropped.
    if (m_isSubmitting)
        return;
    PRReviewSession *current = session();
    const QString event = current->reviewEvent();
    // The same rule that disables the sheet's submit button.
    if (event == QStringLiteral("REQUEST_CHANGES") && current->reviewBody().trimmed().isEmpty())
        return;
    // Set before the refresh so the sheet shows the spinner and disables submit.
    m_isSubmitting = true;
    if (m_finish)
        m_finish->refresh();
    // The comments and the verdict as they stand now; later edits do not reach this request.
    const QJsonArray comments = reviewComments(current->pending());
    // The result comes back through MainThread::anchor(), guarded on this screen; finishSubmit()
    // then clears the running flag.
    GitHubService::submitReview(m_repoPath, m_prNumber, event, current->reviewBody(), comments, m_commitId)
        .then(MainThread::anchor(), MainThread::guarded(this, [this, event](const GitHubService::GhResult &result) {
                  finishSubmit(result.success, result.error, event);
              }));
}

void PRFilesChangedView::finishSubmit(bool success, const std::optional<QString> &error, const QString &event)
{
    // Cleared first on both paths so a failed review can be sent again.
    m_isSubmitting = false;
    if (!success) {
        if (m_finish)
            m_finish->refresh();
        // On failure the session is left as it was, so the text, verdict and pending comments stay
        // for a retry.
        ToastManager::shared().show(QStringLiteral("Review failed"), error.value_or(QStringLiteral("Unknown error")),
                                    ToastManager::Style::error);
        Q_EMIT submitFinished(false);
        return;
    }
    if (m_finish)
        m_finish->close();
    AppNotifications::instance().post(AppNotifications::pullRequestsChanged);
    // Every screen of this review sees the empty session: the old one is emptied before it goes.
    if (m_session)
        m_session->clear();
    // The store drops this pull request and commit's session. session() is asked again after that,
    // and the session it returns is cleared as well.
    PRReviewSessionStore::shared().discard(m_repoPath, m_prNumber, m_commitId);
    session()->clear();
    // Approve plays confetti for confettiDuration() milliseconds, then removes it. A screen shown
    // alone then asks to close; an embedded one stays.
    if (event == QStringLiteral("APPROVE")) {
        // Each approval starts its own timer. Whichever timer fires first deletes the overlay and
        // nulls the QPointer, so a later delete does nothing.
        if (!m_confetti) {
            m_confetti = new ConfettiOverlay(this);
            m_confetti->show();
        }
        QTimer::singleShot(confettiDuration(), this, [this] {
            delete m_confetti.data();
            if (!m_embedded)
                Q_EMIT dismissRequested();
        });
    } else {
        // Other verdicts get a toast instead, worded for a request for changes or for any other
        // review.
        ToastManager::shared().show(event == QStringLiteral("REQUEST_CHANGES") ? QStringLiteral("Requested changes")
                                                                               : QStringLiteral("Review submitted"),
                                    std::nullopt, ToastManager::Style::success);
        if (!m_embedded)
            Q_EMIT dismissRequested();
    }
    // Emitted on success after the session is emptied and after any dismissRequested(); the
    // failure path above emits false.
    Q_EMIT submitFinished(true);
}

} // namespace corvane
