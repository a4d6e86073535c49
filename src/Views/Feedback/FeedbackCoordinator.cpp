/*
 * Owns the feedback model and the updater for a main window and turns app-wide notifications into
 * sheets: a feedback sheet, a release-notes sheet, and a message box for the result of a
 * user-started update check. Each sheet is built on first demand with the window as parent and set
 * to delete itself on close; while it is still held, a later request reuses it. The coordinator is
 * a child of the window, so the model and updater it parents live as long as the window.
 */
#include "Views/Feedback/FeedbackCoordinator.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include "Models/Feedback.h"
#include "Models/ReleaseNotes.h"
#include "Platform/AppNotifications.h"
#include "Services/UpdaterService.h"
#include "ViewModels/AppState.h"
#include "ViewModels/FeedbackViewModel.h"
#include "Views/Feedback/FeedbackView.h"
#include "Views/Feedback/UpdateBadge.h"
#include "Views/ReleaseNotes/ReleaseNotesView.h"
#include "app/MainMenus.h"

namespace corvane {

FeedbackCoordinator::FeedbackCoordinator(QWidget &window, AppState &appState, MainMenus &menus, QLabel *versionLabel)
    : QObject(&window), m_window(window), m_appState(appState)
{
    m_model = new FeedbackViewModel(this);
    m_updater = new UpdaterService(this);
    // The menus get the same updater, so checks started from the menus report here through
    // userCheckFinished.
    menus.setUpdater(*m_updater);
    // The update badge is attached only when a version label is given.
    if (versionLabel)
        UpdateBadge::attachBeside(versionLabel, *m_updater);
    connect(m_updater, &UpdaterService::userCheckFinished, this, &FeedbackCoordinator::showUpdateOutcome);
    connect(&AppNotifications::instance(), &AppNotifications::posted, this,
            [this](const QString &name, const QVariant &object) {
                if (name == AppNotifications::showFeedback)
                    showFeedback(object);
                else if (name == AppNotifications::showReleaseNotes)
                    showReleaseNotes();
            });
}

FeedbackView *FeedbackCoordinator::feedbackSheet() const
{
    // The stored pointer is set only in showFeedback, always to a FeedbackView, which is what
    // makes this downcast hold.
    return static_cast<FeedbackView *>(m_feedbackSheet.data());
}

ReleaseNotesView *FeedbackCoordinator::releaseNotesSheet() const
{
    return static_cast<ReleaseNotesView *>(m_releaseNotesSheet.data());
}

QWidget *FeedbackCoordinator::updateResultDialog() const
{
    return m_updateResult;
}

void FeedbackCoordinator::showFeedback(const QVariant &object)
{
    // The model is reset on every request, even when the sheet is already open, so it always
    // starts from a blank form. The type is applied only when the payload holds a FeedbackType;
    // any other payload leaves the reset default.
    m_model->reset();
    if (object.metaType() == QMetaType::fromType<FeedbackType>())
        m_model->setFeedbackType(object.value<FeedbackType>());
    FeedbackView *sheet = feedbackSheet();
    if (!sheet) {
        sheet = new FeedbackView(*m_model, &m_window);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        m_feedbackSheet = sheet;
    }
    sheet->open();
    sheet->raise();
}

void FeedbackCoordinator::showReleaseNotes()
{
    const QList<ReleaseNote> &notes = ReleaseNotes::all();
    // With no notes, an open notes sheet is closed and none is shown.
    if (notes.isEmpty()) {
        if (m_releaseNotesSheet)
            m_releaseNotesSheet->close();
        return;
    }
    ReleaseNotesView *sheet = releaseNotesSheet();
    if (!sheet) {
        sheet = new ReleaseNotesView(notes, m_appState.currentTheme(), &m_window);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        m_releaseNotesSheet = sheet;
    }
    sheet->open();
}

void FeedbackCoordinator::showUpdateOutcome(const UpdateCheckOutcome &outcome)
{
    // Any earlier result box is closed first, so at most one is on screen.
    if (m_updateResult)
        m_updateResult->close();
    auto *box = new QMessageBox(&m_window);
    box->setObjectName(QStringLiteral("updateCheckResult"));
    box->setAccessibleName(QStringLiteral("Software Update"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Window-modal and opened with open(), so it blocks input to the window without blocking this
    // call.
    box->setWindowModality(Qt::WindowModal);
    box->setWindowTitle(QStringLiteral("Software Update"));
    // Plain text keeps error messages and update notes from being read as rich text.
    box->setTextFormat(Qt::PlainText);
    if (!outcome.error.isEmpty()) {
        box->setIcon(QMessageBox::Warning);
        box->setText(QStringLiteral("The check for updates failed."));
        box->setInformativeText(outcome.error);
        box->addButton(QMessageBox::Ok);
    } else if (!outcome.update) {
        box->setText(QStringLiteral("You're up to date"));
        box->setInformativeText(QStringLiteral("Corvane Lite %1 is the newest version.").arg(QStringLiteral(CORVANE_VERSION)));
        box->addButton(QMessageBox::Ok);
    } else {
        const UpdateItem update = *outcome.update;
        box->setText(QStringLiteral("Corvane Lite %1 is available").arg(update.version));
        box->setInformativeText(update.notes);
        QPushButton *open = box->addButton(QStringLiteral("Open Download Page"), QMessageBox::AcceptRole);
        open->setObjectName(QStringLiteral("openDownloadPage"));
        open->setAccessibleName(QStringLiteral("Open Download Page"));
        // The button is enabled only for an http or https page; the scheme is lowercased first, so
        // "HTTPS" passes while "file" leaves it disabled.
        const QString scheme = update.downloadPage.scheme().toLower();
        open->setEnabled(scheme == QLatin1String("https") || scheme == QLatin1String("http"));
        box->addButton(QStringLiteral("Later"), QMessageBox::RejectRole)->setObjectName(QStringLiteral("updateLater"));
        // The updater and page are captured by value, with the updater as context, so the click
        // works without touching the message box.
        connect(open, &QPushButton::clicked, m_updater,
                [updater = m_updater, page = update.downloadPage] { updater->openDownloadPage(page); });
    }
    // Kept so the next outcome can close this box before showing its own.
    m_updateResult = box;
    box->open();
}

} // namespace corvane
