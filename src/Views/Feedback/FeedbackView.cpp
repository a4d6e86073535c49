/*
 * Builds the feedback dialog as two stacked pages, a form and a submission confirmation, and keeps
 * every widget a mirror of FeedbackViewModel. Edits flow from widgets into the model's setters.
 * The model's change signals flow back into refresh, which rewrites every widget from model state
 * and picks the page. Text fields are compared before writing, so a round trip neither moves the
 * caret nor echoes the edit. Thumbnails and the confirmation summary are torn down and rebuilt
 * from the model on each change. Cancel, Escape and the confirmation's Close reset the model,
 * while the header's close button only hides the sheet.
 */
#include "Views/Feedback/FeedbackView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "Models/AppTheme.h"
#include "Platform/UserDefaults.h"
#include "ViewModels/FeedbackViewModel.h"

namespace corvane {

namespace {

// Bold label used for section headings; the header title and the confirmation title enlarge this
// bold font further.
QLabel *heading(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

// Small wrapped label in the palette's mid colour, used for hints and read-only detail lines.
QLabel *caption(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: palette(mid); font-size: 11px;"));
    return label;
}

// Sets both the object name and the accessible name and hands back the same typed pointer, so a
// widget can be created, named and stored in one expression.
template <typename W> W *named(W *widget, const QString &objectName, const QString &accessibleName)
{
    widget->setObjectName(objectName);
    widget->setAccessibleName(accessibleName);
    return widget;
}

// Every type other than bug reads as "feature request" here.
QString kindNoun(FeedbackType type)
{
    return type == FeedbackType::bug ? QStringLiteral("bug report") : QStringLiteral("feature request");
}

// Empties a layout from the front until takeAt returns null. Widgets are scheduled with
// deleteLater rather than deleted at once; stretches have no widget, so only their item is freed.
void clearLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
}

} // namespace

FeedbackView::FeedbackView(FeedbackViewModel &model, QWidget *parent) : QDialog(parent), m_model(model)
{
    setObjectName(QStringLiteral("feedbackSheet"));
    setAccessibleName(QStringLiteral("Feedback"));
    setWindowTitle(QStringLiteral("Feedback"));
    // Window modality blocks input only to the parent window chain, not to the whole application.
    setWindowModality(Qt::WindowModal);
    setFixedSize(600, 700);
    // The theme is read once from the "selectedTheme" default, falling back to "nord", so the
    // palette stays fixed for the life of this dialog.
    const AppTheme &theme =
        AppTheme::find(UserDefaults::standard().stringValue(QStringLiteral("selectedTheme"), QStringLiteral("nord")));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, theme.editorBackground.color());
    pal.setColor(QPalette::Base, theme.editorBackground.color());
    pal.setColor(QPalette::WindowText, theme.editorText.color());
    pal.setColor(QPalette::Text, theme.editorText.color());
    setPalette(pal);
    setAutoFillBackground(true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget(this);
    // Page order matters: refresh selects index 0 for the form and index 1 for the confirmation.
    m_pages->addWidget(buildForm());
    m_pages->addWidget(buildConfirmation());
    layout->addWidget(m_pages);

    // Each of these model changes triggers a full refresh, which rewrites every widget from the
    // model, so it does not matter which one fired.
    for (auto signal : {&FeedbackViewModel::feedbackTypeChanged, &FeedbackViewModel::titleChanged,
                        &FeedbackViewModel::descriptionChanged, &FeedbackViewModel::includeSystemInfoChanged,
                        &FeedbackViewModel::userEmailChanged, &FeedbackViewModel::wantsUpdatesChanged,
                        &FeedbackViewModel::isSubmittingChanged, &FeedbackViewModel::errorMessageChanged,
                        &FeedbackViewModel::showPreviewChanged, &FeedbackViewModel::showSuccessConfirmationChanged,
                        &FeedbackViewModel::createdIssueIdentifierChanged})
        connect(&m_model, signal, this, &FeedbackView::refresh);
    // Image changes need the thumbnail strip rebuilt as well as the rest of the form refreshed.
    connect(&m_model, &FeedbackViewModel::selectedImagesChanged, this, [this] {
        refreshImages();
        refresh();
    });
    // Fills the widgets from whatever the model already holds, since text kept after the header's
    // close button arrives with no change signal.
    refreshImages();
    refresh();
}

QWidget *FeedbackView::buildForm()
{
    auto *form = new QWidget(this);
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header.
    auto *header = new QHBoxLayout;
    header->setContentsMargins(12, 12, 12, 12);
    m_headerEmoji = new QLabel(form);
    m_headerEmoji->setObjectName(QStringLiteral("feedbackHeaderEmoji"));
    m_headerTitle = heading(QString(), form);
    m_headerTitle->setObjectName(QStringLiteral("feedbackHeaderTitle"));
    QFont big = m_headerTitle->font();
    // 1.5 times the base size, shared by the emoji and the title.
    big.setPointSizeF(big.pointSizeF() * 1.5);
    m_headerTitle->setFont(big);
    m_headerEmoji->setFont(big);
    auto *close = named(new QToolButton(form), QStringLiteral("feedbackClose"), QStringLiteral("Close"));
    close->setText(QStringLiteral("✕"));
    close->setToolTip(QStringLiteral("Close"));
    close->setAutoRaise(true);
    // Only dismisses: the model keeps what was typed.
    connect(close, &QToolButton::clicked, this, [this] { QDialog::reject(); });
    header->addWidget(m_headerEmoji);
    header->addWidget(m_headerTitle);
    header->addStretch(1);
    header->addWidget(close);
    column->addLayout(header);
    auto *divider = new QFrame(form);
    divider->setFrameShape(QFrame::HLine);
    column->addWidget(divider);

    // Only the middle sections scroll; the header and footer stay fixed.
    auto *scroll = new QScrollArea(form);
    scroll->setObjectName(QStringLiteral("feedbackScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget(scroll);
    auto *sections = new QVBoxLayout(content);
    sections->setContentsMargins(20, 20, 20, 20);
    sections->setSpacing(20);

    // Kind.
    auto *typeBox = new QVBoxLayout;
    typeBox->addWidget(heading(QStringLiteral("Feedback Type"), content));
    m_type = named(new QComboBox(content), QStringLiteral("feedbackType"), QStringLiteral("Feedback Type"));
    // Items are added in allCases order, so a combo index and a position in allCases are the same
    // number in both directions (see refresh).
    for (FeedbackType type : FeedbackTypes::allCases)
        m_type->addItem(FeedbackTypes::emoji(type) + u' ' + FeedbackTypes::rawValue(type));
    // value() gives a default-constructed type for an out-of-range index such as -1, instead of
    // reading past the list.
    connect(m_type, &QComboBox::currentIndexChanged, this,
            [this](int index) { m_model.setFeedbackType(FeedbackTypes::allCases.value(index)); });
    typeBox->addWidget(m_type);
    sections->addLayout(typeBox);

    // Title.
    auto *titleBox = new QVBoxLayout;
    titleBox->addWidget(heading(QStringLiteral("Title"), content));
    m_title = named(new QLineEdit(content), QStringLiteral("feedbackTitle"), QStringLiteral("Title"));
    // textEdited fires only for user edits, not for the setText in refresh, so writing the model's
    // title back does not loop.
    connect(m_title, &QLineEdit::textEdited, &m_model, &FeedbackViewModel::setTitle);
    titleBox->addWidget(m_title);
    sections->addLayout(titleBox);

    // Description.
    auto *descriptionBox = new QVBoxLayout;
    descriptionBox->addWidget(heading(QStringLiteral("Description"), content));
    m_descriptionHint = caption(QString(), content);
    m_descriptionHint->setObjectName(QStringLiteral("feedbackDescriptionHint"));
    descriptionBox->addWidget(m_descriptionHint);
    m_description = named(new QPlainTextEdit(content), QStringLiteral("feedbackDescription"), QStringLiteral("Description"));
    m_description->setMinimumHeight(200);
    // Tab moves focus to the next field instead of inserting a tab character.
    m_description->setTabChangesFocus(true);
    // textChanged also fires when refresh calls setPlainText, so comparing with the model first
    // stops the same text being sent back.
    connect(m_description, &QPlainTextEdit::textChanged, this, [this] {
        if (m_description->toPlainText() != m_model.description())
            m_model.setDescription(m_description->toPlainText());
    });
    descriptionBox->addWidget(m_description);
    sections->addLayout(descriptionBox);

    // System information.
    auto *infoBox = new QVBoxLayout;
    m_systemInfo = named(new QCheckBox(QStringLiteral("Include System Information"), content),
                         QStringLiteral("feedbackIncludeSystemInfo"), QStringLiteral("Include System Information"));
    // toggled fires only when the state actually changes; when refresh sets the box to the model's
    // value, the setter may be called back with that same value.
    connect(m_systemInfo, &QCheckBox::toggled, &m_model, &FeedbackViewModel::setIncludeSystemInfo);
    infoBox->addWidget(m_systemInfo);
    infoBox->addWidget(caption(QStringLiteral("Helps us diagnose issues faster"), content));
    m_systemInfoBox = new QWidget(content);
    m_systemInfoBox->setObjectName(QStringLiteral("feedbackSystemInfoBox"));
    auto *rows = new QVBoxLayout(m_systemInfoBox);
    // System information is read once, when the form is built; these rows are not updated
    // afterwards.
    const SystemInfo info = m_model.systemInfo();
    for (const auto &[label, value] : {std::pair{QStringLiteral("App Version"), info.appVersion},
                                       std::pair{QStringLiteral("OS"), info.osVersion},
                                       std::pair{QStringLiteral("Architecture"), info.architecture}})
        rows->addWidget(caption(label + QStringLiteral(": ") + value, m_systemInfoBox));
    infoBox->addWidget(m_systemInfoBox);
    sections->addLayout(infoBox);

    // Status updates.
    auto *updatesBox = new QVBoxLayout;
    m_updates = named(new QCheckBox(QStringLiteral("Get Status Updates"), content), QStringLiteral("feedbackWantsUpdates"),
                      QStringLiteral("Get Status Updates"));
    connect(m_updates, &QCheckBox::toggled, &m_model, &FeedbackViewModel::setWantsUpdates);
    updatesBox->addWidget(m_updates);
    m_updatesHint = caption(QString(), content);
    m_updatesHint->setObjectName(QStringLiteral("feedbackUpdatesHint"));
    updatesBox->addWidget(m_updatesHint);
    m_emailBlock = new QWidget(content);
    m_emailBlock->setObjectName(QStringLiteral("feedbackEmailBlock"));
    auto *emailLayout = new QVBoxLayout(m_emailBlock);
    emailLayout->setContentsMargins(0, 4, 0, 0);
    emailLayout->addWidget(caption(QStringLiteral("Email Address"), m_emailBlock));
    m_email = named(new QLineEdit(m_emailBlock), QStringLiteral("feedbackEmail"), QStringLiteral("Email Address"));
    m_email->setPlaceholderText(QStringLiteral("you@example.com"));
    // As with the title, only user edits reach the model.
    connect(m_email, &QLineEdit::textEdited, &m_model, &FeedbackViewModel::setUserEmail);
    emailLayout->addWidget(m_email);
    // The warning and the confirmation line both stay in the layout; refresh decides which of
    // them, if either, is visible.
    m_emailInvalid = new QLabel(QStringLiteral("⚠ Please enter a valid email address"), m_emailBlock);
    m_emailInvalid->setObjectName(QStringLiteral("feedbackEmailInvalid"));
    m_emailInvalid->setStyleSheet(QStringLiteral("color: orange; font-size: 11px;"));
    emailLayout->addWidget(m_emailInvalid);
    m_emailValid = caption(QStringLiteral("✓ You'll be notified when status changes"), m_emailBlock);
    m_emailValid->setObjectName(QStringLiteral("feedbackEmailValid"));
    emailLayout->addWidget(m_emailValid);
    updatesBox->addWidget(m_emailBlock);
    sections->addLayout(updatesBox);

    // Attachments.
    auto *attachHeader = new QHBoxLayout;
    attachHeader->addWidget(heading(QStringLiteral("Attachments"), content));
    attachHeader->addStretch(1);
    auto *addImages = named(new QPushButton(QStringLiteral("Add Images"), content), QStringLiteral("feedbackAddImages"),
                            QStringLiteral("Add Images"));
    addImages->setToolTip(QStringLiteral("Attach screenshots or images"));
    // Not auto-default, so Enter inside the form still presses Submit, the dialog's default
    // button, rather than this one.
    addImages->setAutoDefault(false);
    connect(addImages, &QPushButton::clicked, this, &FeedbackView::chooseImages);
    attachHeader->addWidget(addImages);
    auto *attachBox = new QVBoxLayout;
    attachBox->addLayout(attachHeader);
    m_noImages = caption(QStringLiteral("No images attached"), content);
    m_noImages->setObjectName(QStringLiteral("feedbackNoImages"));
    attachBox->addWidget(m_noImages);
    auto *strip = new QScrollArea(content);
    strip->setObjectName(QStringLiteral("feedbackThumbnailStrip"));
    // Each thumbnail is 100 pixels square under an 8-pixel top margin; the fixed 116-pixel height
    // and the absent vertical scroll bar keep attachments to one row that scrolls sideways.
    strip->setFixedHeight(116);
    strip->setFrameShape(QFrame::NoFrame);
    strip->setWidgetResizable(true);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_thumbnails = new QWidget(strip);
    m_thumbnailLayout = new QHBoxLayout(m_thumbnails);
    m_thumbnailLayout->setContentsMargins(0, 8, 8, 0);
    m_thumbnailLayout->setSpacing(8);
    strip->setWidget(m_thumbnails);
    attachBox->addWidget(strip);
    // From here m_thumbnails names the scroll area, not the inner widget, so refreshImages shows
    // and hides the whole strip; thumbnails are still parented to the inner widget through
    // m_thumbnailLayout.
    m_thumbnails = strip;
    sections->addLayout(attachBox);

    // Preview.
    m_previewSection = new QWidget(content);
    m_previewSection->setObjectName(QStringLiteral("feedbackPreviewSection"));
    auto *previewBox = new QVBoxLayout(m_previewSection);
    previewBox->setContentsMargins(0, 0, 0, 0);
    auto *previewHeader = new QHBoxLayout;
    previewHeader->addWidget(heading(QStringLiteral("Preview"), m_previewSection));
    previewHeader->addStretch(1);
    auto *hide = named(new QToolButton(m_previewSection), QStringLiteral("feedbackPreviewHide"),
                       QStringLiteral("Hide Preview"));
    hide->setText(QStringLiteral("⌃"));
    hide->setAutoRaise(true);
    // Only clears the model's flag; refresh hides the section once showPreview changes.
    connect(hide, &QToolButton::clicked, this, [this] { m_model.setShowPreview(false); });
    previewHeader->addWidget(hide);
    previewBox->addLayout(previewHeader);
    m_preview = named(new QPlainTextEdit(m_previewSection), QStringLiteral("feedbackPreview"), QStringLiteral("Preview"));
    m_preview->setReadOnly(true);
    m_preview->setMaximumHeight(200);
    // Generic monospace family with a style hint, at 85% of the edit's size, so the markdown
    // preview keeps its columns.
    QFont mono(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    mono.setPointSizeF(m_preview->font().pointSizeF() * 0.85);
    m_preview->setFont(mono);
    previewBox->addWidget(m_preview);
    sections->addWidget(m_previewSection);

    // Hidden until the model holds an error message.
    m_error = new QLabel(content);
    m_error->setObjectName(QStringLiteral("feedbackError"));
    m_error->setWordWrap(true);
    m_error->setStyleSheet(QStringLiteral("background: rgba(255,0,0,25); border-radius: 8px; padding: 12px;"));
    sections->addWidget(m_error);
    sections->addStretch(1);
    scroll->setWidget(content);
    column->addWidget(scroll, 1);

    auto *divider2 = new QFrame(form);
    divider2->setFrameShape(QFrame::HLine);
    column->addWidget(divider2);
    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(12, 12, 12, 12);
    footer->setSpacing(12);
    m_previewToggle = named(new QPushButton(form), QStringLiteral("feedbackPreviewToggle"), QStringLiteral("Show Preview"));
    m_previewToggle->setFlat(true);
    m_previewToggle->setAutoDefault(false);
    // Flips the model's flag; the button's own text follows in refresh from the new value.
    connect(m_previewToggle, &QPushButton::clicked, this, [this] { m_model.setShowPreview(!m_model.showPreview()); });
    footer->addWidget(m_previewToggle);
    footer->addStretch(1);
    auto *cancelButton = named(new QPushButton(QStringLiteral("Cancel"), form), QStringLiteral("feedbackCancel"),
                               QStringLiteral("Cancel"));
    cancelButton->setFlat(true);
    cancelButton->setAutoDefault(false);
    connect(cancelButton, &QPushButton::clicked, this, &FeedbackView::cancel);
    footer->addWidget(cancelButton);
    m_submit = named(new QPushButton(QStringLiteral("Submit"), form), QStringLiteral("feedbackSubmit"),
                     QStringLiteral("Submit"));
    // Default button, so Enter submits whenever refresh has left it enabled.
    m_submit->setDefault(true);
    // Goes straight to the model; the view learns of progress, failure or success only through
    // isSubmitting, errorMessage and showSuccessConfirmation.
    connect(m_submit, &QPushButton::clicked, &m_model, &FeedbackViewModel::submitFeedback);
    footer->addWidget(m_submit);
    column->addLayout(footer);
    return form;
}

QWidget *FeedbackView::buildConfirmation()
{
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("feedbackConfirmation"));
    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(40, 40, 40, 40);
    outer->setSpacing(32);
    outer->addStretch(1);
    auto *check = new QLabel(QStringLiteral("✔"), page);
    check->setAlignment(Qt::AlignCenter);
    check->setStyleSheet(QStringLiteral("color: #3fb950; font-size: 80px;"));
    outer->addWidget(check);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(8);
    auto *done = heading(QStringLiteral("Feedback Submitted!"), page);
    done->setObjectName(QStringLiteral("feedbackSubmittedTitle"));
    QFont big = done->font();
    big.setPointSizeF(big.pointSizeF() * 1.8);
    done->setFont(big);
    done->setAlignment(Qt::AlignCenter);
    titles->addWidget(done);
    m_issueLine = new QLabel(page);
    m_issueLine->setObjectName(QStringLiteral("feedbackIssueLine"));
    m_issueLine->setAlignment(Qt::AlignCenter);
    // The issue identifier can be selected and copied with the mouse.
    m_issueLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
    titles->addWidget(m_issueLine);
    outer->addLayout(titles);
    auto *summaryFrame = new QFrame(page);
    summaryFrame->setObjectName(QStringLiteral("feedbackSummary"));
    summaryFrame->setStyleSheet(QStringLiteral("#feedbackSummary { background: rgba(127,127,127,20); border-radius: 12px; }"));
    // These summary rows are rebuilt by refreshConfirmation each time the confirmation is shown.
    m_summary = new QVBoxLayout(summaryFrame);
    m_summary->setContentsMargins(24, 24, 24, 24);
    m_summary->setSpacing(16);
    outer->addWidget(summaryFrame);
    auto *buttons = new QVBoxLayout;
    buttons->setSpacing(12);
    auto *another = named(new QPushButton(QStringLiteral("⊕ Report Another Issue"), page),
                          QStringLiteral("feedbackReportAnother"), QStringLiteral("Report Another Issue"));
    another->setMaximumWidth(400);
    another->setAutoDefault(false);
    // The page shown follows showSuccessConfirmation in refresh, so the form returns only through
    // the model's state.
    connect(another, &QPushButton::clicked, &m_model, &FeedbackViewModel::resetForNewReport);
    auto *closeButton = named(new QPushButton(QStringLiteral("Close"), page), QStringLiteral("feedbackConfirmationClose"),
                              QStringLiteral("Close"));
    closeButton->setFlat(true);
    closeButton->setAutoDefault(false);
    // Unlike the header's close button, this resets the model as well as closing.
    connect(closeButton, &QPushButton::clicked, this, &FeedbackView::cancel);
    buttons->addWidget(another, 0, Qt::AlignHCenter);
    buttons->addWidget(closeButton, 0, Qt::AlignHCenter);
    outer->addLayout(buttons);
    outer->addStretch(1);
    return page;
}

void FeedbackView::refresh()
{
    const FeedbackType type = m_model.feedbackType();
    m_headerEmoji->setText(FeedbackTypes::emoji(type));
    m_headerTitle->setText(FeedbackTypes::rawValue(type));
    // Inverse of the combo's mapping: the type's position in allCases is its item index. An
    // unchanged index makes setCurrentIndex emit nothing.
    m_type->setCurrentIndex(int(FeedbackTypes::allCases.indexOf(type)));
    // Written only when different, because setText resets the caret and selection.
    if (m_title->text() != m_model.title())
        m_title->setText(m_model.title());
    m_title->setPlaceholderText(QStringLiteral("Brief summary of your ") +
                                (type == FeedbackType::bug ? QStringLiteral("bug") : QStringLiteral("feature request")));
    m_descriptionHint->setText(type == FeedbackType::bug
                                   ? QStringLiteral("Describe what happened, what you expected, and steps to reproduce")
                                   : QStringLiteral("Describe the feature you'd like to see and why it would be useful"));
    // Same guard for the description: setPlainText would otherwise reset the caret and the undo
    // history on every model signal.
    if (m_description->toPlainText() != m_model.description())
        m_description->setPlainText(m_model.description());
    m_systemInfo->setChecked(m_model.includeSystemInfo());
    m_systemInfoBox->setVisible(m_model.includeSystemInfo());
    m_updates->setChecked(m_model.wantsUpdates());
    m_updatesHint->setText(QStringLiteral("Receive notifications when we update your ") + kindNoun(type));
    m_emailBlock->setVisible(m_model.wantsUpdates());
    if (m_email->text() != m_model.userEmail())
        m_email->setText(m_model.userEmail());
    // An empty address shows no warning; a non-empty one that fails isValidEmail does. The success
    // line follows shouldIncludeEmail instead.
    m_emailInvalid->setVisible(!m_model.userEmail().isEmpty() && !m_model.isValidEmail());
    m_emailValid->setVisible(m_model.shouldIncludeEmail());
    m_previewSection->setVisible(m_model.showPreview());
    // The markdown is regenerated only while the preview is visible.
    if (m_model.showPreview())
        m_preview->setPlainText(m_model.previewMarkdown());
    m_previewToggle->setText(m_model.showPreview() ? QStringLiteral("Hide Preview") : QStringLiteral("Show Preview"));
    m_previewToggle->setAccessibleName(m_previewToggle->text());
    m_error->setVisible(m_model.errorMessage().has_value());
    // Text is set even while hidden; value_or leaves just the warning sign then.
    m_error->setText(QStringLiteral("⚠ ") + m_model.errorMessage().value_or(QString()));
    // Disabled while submitting, so a second click cannot start another submission.
    m_submit->setEnabled(m_model.isValid() && !m_model.isSubmitting());
    m_submit->setText(m_model.isSubmitting() ? QStringLiteral("Submitting…") : QStringLiteral("Submit"));
    m_pages->setCurrentIndex(m_model.showSuccessConfirmation() ? 1 : 0);
    if (m_model.showSuccessConfirmation())
        refreshConfirmation();
}

void FeedbackView::refreshImages()
{
    // Rebuilt from scratch rather than patched, so every remove button's captured index matches
    // its image's current position in the model's list.
    clearLayout(m_thumbnailLayout);
    const QList<QImage> images = m_model.selectedImages();
    m_noImages->setVisible(images.isEmpty());
    m_thumbnails->setVisible(!images.isEmpty());
    for (qsizetype i = 0; i < images.size(); ++i) {
        auto *thumb = new QLabel(m_thumbnailLayout->parentWidget());
        thumb->setObjectName(QStringLiteral("feedbackThumbnail%1").arg(i));
        thumb->setAccessibleName(QStringLiteral("Image %1").arg(i + 1));
        thumb->setFixedSize(100, 100);
        // A null image still takes a blank square, so positions keep lining up with the model's
        // list.
        if (!images.at(i).isNull())
            thumb->setPixmap(QPixmap::fromImage(images.at(i).scaled(100, 100, Qt::KeepAspectRatioByExpanding,
                                                                    Qt::SmoothTransformation)
                                                    .copy(0, 0, 100, 100)));
        auto *remove = named(new QToolButton(thumb), QStringLiteral("feedbackRemoveImage%1").arg(i),
                             QStringLiteral("Remove image %1").arg(i + 1));
        remove->setText(QStringLiteral("✕"));
        remove->setToolTip(QStringLiteral("Remove image"));
        remove->setStyleSheet(QStringLiteral("background: red; color: white; border-radius: 9px;"));
        remove->setFixedSize(18, 18);
        // Puts the 18-pixel button in the thumbnail's top-right corner, at x = 100 - 18 = 82.
        remove->move(100 - 18, 0);
        connect(remove, &QToolButton::clicked, this, [this, i] { m_model.removeImage(i); });
        m_thumbnailLayout->addWidget(thumb);
    }
    // The trailing stretch keeps thumbnails packed to the left; clearLayout removes it again on
    // the next rebuild.
    m_thumbnailLayout->addStretch(1);
}

void FeedbackView::refreshConfirmation()
{
    const auto identifier = m_model.createdIssueIdentifier();
    m_issueLine->setVisible(identifier.has_value());
    // Text is set even without an identifier; the line is hidden then.
    m_issueLine->setText(QStringLiteral("Issue ") + identifier.value_or(QString()) + QStringLiteral(" created"));
    // Drops rows from an earlier confirmation so the list matches the current submission.
    clearLayout(m_summary);
    const auto addItem = [this](const QString &name, const QString &icon, const QString &title, const QString &detail) {
        auto *item = new QLabel(m_summary->parentWidget());
        item->setObjectName(name);
        item->setTextFormat(Qt::RichText);
        // Title and detail are HTML-escaped because the label renders rich text, so an address
        // with angle brackets shows literally; the icon is inserted as is.
        item->setText(QStringLiteral("<span style='color:#3fb950'>%1</span>&nbsp;&nbsp;<b>%2</b><br/><small>%3</small>")
                          .arg(icon, title.toHtmlEscaped(), detail.toHtmlEscaped()));
        m_summary->addWidget(item);
    };
    // The report row always appears; the rows below depend on what was sent.
    addItem(QStringLiteral("confirmationReport"), QStringLiteral("▤"), QStringLiteral("Report submitted"),
            m_model.feedbackType() == FeedbackType::feature ? QStringLiteral("Feature request created")
                                                            : QStringLiteral("Bug report created"));
    if (m_model.hasImages()) {
        const qsizetype count = m_model.selectedImages().size();
        // Plural only from 2 upward: 1 gives "1 image attached", 3 gives "3 images attached".
        addItem(QStringLiteral("confirmationImages"), QStringLiteral("▣"),
                QStringLiteral("%1 image%2 attached").arg(count).arg(count >= 2 ? QStringLiteral("s") : QString()),
                QStringLiteral("Screenshots uploaded successfully"));
    }
    if (m_model.shouldIncludeEmail())
        addItem(QStringLiteral("confirmationEmail"), QStringLiteral("✉"), QStringLiteral("Email notifications enabled"),
                QStringLiteral("You'll receive updates at ") + m_model.userEmail());
    if (m_model.includeSystemInfo())
        addItem(QStringLiteral("confirmationSystemInfo"), QStringLiteral("ⓘ"), QStringLiteral("System info included"),
                QStringLiteral("Helps us diagnose and fix faster"));
}

void FeedbackView::chooseImages()
{
    // Only the listed extensions are offered; the chosen paths, none if the dialog is cancelled,
    // go on to addImageFiles.
    const QStringList paths = QFileDialog::getOpenFileNames(nullptr, QStringLiteral("Select images to attach"), QString(),
                                                            QStringLiteral("Images (*.png *.jpg *.jpeg *.gif)"));
    addImageFiles(paths);
}

void FeedbackView::addImageFiles(const QStringList &paths)
{
    // The view does not touch thumbnails here; they are rebuilt only when the model emits
    // selectedImagesChanged.
    m_model.addImageFiles(paths);
}

void FeedbackView::cancel()
{
    // Reset before closing, so the next opening starts from an empty form.
    m_model.reset();
    // The base class is named so this does not recurse into the reject override below.
    QDialog::reject();
}

void FeedbackView::reject()
{
    // Escape acts as "Cancel".
    cancel();
}

} // namespace corvane
