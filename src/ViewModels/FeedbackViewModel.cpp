/*
 * Holds the feedback form's fields and checks them before submission. Each setter stores and
 * signals only a real change, except the image list. Submitting runs a chain of callbacks:
 * uploadNext encodes and uploads the selected images one at a time, collecting their addresses,
 * then fileIssue creates the issue with them. Any failed step goes through fail, which clears the
 * submitting flag and keeps the form as it was. previewMarkdown builds the same issue text
 * locally, with numbered placeholders where the image addresses will go.
 */
#include "ViewModels/FeedbackViewModel.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QRegularExpression>

#include "Services/LinearServiceFeedback.h"

namespace corvane {

namespace {

// Stores the value and emits the signal, given as a member-function pointer, only when the value
// differs, so setting an unchanged value notifies no one.
template <typename T, typename Signal> void assign(FeedbackViewModel *model, T &field, const T &value, Signal changed)
{
    if (field == value)
        return;
    field = value;
    Q_EMIT(model->*changed)();
}

// Encodes the image as PNG into memory. A null image, a failed write or an empty result gives no
// data, which uploadNext treats as an image to skip.
std::optional<QByteArray> pngData(const QImage &image)
{
    if (image.isNull())
        return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image) || bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

} // namespace

FeedbackViewModel::FeedbackViewModel(QObject *parent) : QObject(parent) {}

void FeedbackViewModel::setFeedbackType(FeedbackType type)
{
    assign(this, m_feedbackType, type, &FeedbackViewModel::feedbackTypeChanged);
}

void FeedbackViewModel::setTitle(const QString &title)
{
    assign(this, m_title, title, &FeedbackViewModel::titleChanged);
}

void FeedbackViewModel::setDescription(const QString &description)
{
    assign(this, m_description, description, &FeedbackViewModel::descriptionChanged);
}

void FeedbackViewModel::setIncludeSystemInfo(bool include)
{
    assign(this, m_includeSystemInfo, include, &FeedbackViewModel::includeSystemInfoChanged);
}

void FeedbackViewModel::setUserEmail(const QString &email)
{
    assign(this, m_userEmail, email, &FeedbackViewModel::userEmailChanged);
}

void FeedbackViewModel::setWantsUpdates(bool wants)
{
    assign(this, m_wantsUpdates, wants, &FeedbackViewModel::wantsUpdatesChanged);
}

void FeedbackViewModel::setShowPreview(bool show)
{
    assign(this, m_showPreview, show, &FeedbackViewModel::showPreviewChanged);
}

void FeedbackViewModel::setSubmitting(bool submitting)
{
    assign(this, m_isSubmitting, submitting, &FeedbackViewModel::isSubmittingChanged);
}

void FeedbackViewModel::setErrorMessage(const std::optional<QString> &message)
{
    assign(this, m_errorMessage, message, &FeedbackViewModel::errorMessageChanged);
}

void FeedbackViewModel::setImages(const QList<QImage> &images)
{
    // Images compare by pixels: a count or identity change is what matters here.
    m_selectedImages = images;
    // Emits even for an equal list, so a caller that must stay quiet, such as resetForNewReport,
    // checks first.
    Q_EMIT selectedImagesChanged();
}

bool FeedbackViewModel::isValid() const
{
    return !m_title.trimmed().isEmpty() && !m_description.trimmed().isEmpty();
}

bool FeedbackViewModel::isValidEmail() const
{
    // An empty address counts as valid because the e-mail is optional; shouldIncludeEmail still
    // leaves it out.
    if (m_userEmail.isEmpty())
        return true;
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral(R"([A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,64})")));
    return pattern.match(m_userEmail).hasMatch();
}

bool FeedbackViewModel::shouldIncludeEmail() const
{
    return m_wantsUpdates && !m_userEmail.isEmpty() && isValidEmail();
}

QString FeedbackViewModel::previewMarkdown() const
{
    QStringList placeholders;
    // Numbered from 1 in list order, so two images give "[Image 1 will be uploaded]" and "[Image 2
    // will be uploaded]".
    for (qsizetype i = 0; i < m_selectedImages.size(); ++i)
        placeholders << QStringLiteral("[Image %1 will be uploaded]").arg(i + 1);
    return LinearService::formatPreview(m_feedbackType, m_description,
                                        m_includeSystemInfo ? std::optional(systemInfo()) : std::nullopt,
                                        placeholders, shouldIncludeEmail() ? std::optional(m_userEmail) : std::nullopt);
}

void FeedbackViewModel::submitFeedback()
{
    if (!isValid()) {
        setErrorMessage(QStringLiteral("Please provide both a title and description"));
        return;
    }
    setErrorMessage(std::nullopt);
    setSubmitting(true);
    // Starts the upload chain at the first image with no addresses; with no images it goes
    // straight to filing the issue.
    uploadNext(m_selectedImages, 0, {});
}

void FeedbackViewModel::uploadNext(QList<QImage> images, qsizetype position, QStringList urls)
{
    // An image that does not encode is left out; its number is not reused.
    while (position < images.size() && !pngData(images.at(position)))
        ++position;
    // Past the last image, the collected addresses go to fileIssue. Example: images [unencodable,
    // good] skip position 0, upload position 1 as screenshot_2.png, then arrive here with one
    // address.
    if (position >= images.size())
        return fileIssue(urls);
    // The chosen image is encoded a second time here, since the loop above kept only whether it
    // encoded.
    const QByteArray png = *pngData(images.at(position));
    const QString filename = QStringLiteral("screenshot_%1.png").arg(position + 1);
    // The callback carries its own copies of the images, position and addresses, so later steps
    // never read m_selectedImages, and only one upload is in flight at a time.
    LinearService::uploadImage(png, filename, this,
                               [this, images, position, urls](LinearService::FeedbackResult<QString> result) mutable {
                                   // A failed upload ends the chain: the images after it are not
                                   // sent and no issue is filed.
                                   if (!result)
                                       return fail(result.error().description());
                                   urls << *result;
                                   uploadNext(std::move(images), position + 1, std::move(urls));
                               });
}

void FeedbackViewModel::fileIssue(const QStringList &urls)
{
    LinearService::createIssue(
        m_feedbackType, m_title, m_description, m_includeSystemInfo ? std::optional(systemInfo()) : std::nullopt,
        urls, shouldIncludeEmail() ? std::optional(m_userEmail) : std::nullopt, this,
        [this](LinearService::FeedbackResult<CreatedIssue> result) {
            if (!result)
                return fail(result.error().description());
            // The identifier and confirmation are set before submitting is cleared, so the outcome
            // is already in place when isSubmitting turns false.
            assign(this, m_createdIssueIdentifier, std::optional(result->identifier),
                   &FeedbackViewModel::createdIssueIdentifierChanged);
            assign(this, m_showSuccessConfirmation, true, &FeedbackViewModel::showSuccessConfirmationChanged);
            setSubmitting(false);
        });
}

void FeedbackViewModel::fail(const QString &message)
{
    setErrorMessage(message);
    setSubmitting(false);
}

void FeedbackViewModel::reset()
{
    // Clears the report itself first, then restores the other choices; wantsUpdates ends up false
    // here.
    resetForNewReport();
    setFeedbackType(FeedbackType::bug);
    setIncludeSystemInfo(true);
    setUserEmail(QString());
    setWantsUpdates(false);
}

void FeedbackViewModel::resetForNewReport()
{
    setTitle(QString());
    setDescription(QString());
    // Guarded because setImages always emits, so an already empty list stays quiet.
    if (!m_selectedImages.isEmpty())
        setImages({});
    setErrorMessage(std::nullopt);
    setShowPreview(false);
    assign(this, m_createdIssueIdentifier, std::optional<QString>(), &FeedbackViewModel::createdIssueIdentifierChanged);
    assign(this, m_showSuccessConfirmation, false, &FeedbackViewModel::showSuccessConfirmationChanged);
}

void FeedbackViewModel::removeImage(qsizetype index)
{
    // An index out of range changes nothing and emits nothing.
    if (index < 0 || index >= m_selectedImages.size())
        return;
    QList<QImage> images = m_selectedImages;
    images.removeAt(index);
    setImages(images);
}

void FeedbackViewModel::addImage(const QImage &image)
{
    QList<QImage> images = m_selectedImages;
    images << image;
    setImages(images);
}

void FeedbackViewModel::addImageFiles(const QStringList &paths)
{
    QList<QImage> images = m_selectedImages;
    for (const QString &path : paths) {
        QImageReader reader(path);
        // Applies any orientation stored in the file, so a rotated photo is read upright.
        reader.setAutoTransform(true);
        const QImage image = reader.read();
        if (!image.isNull())
            images << image;
    }
    // The list is set only if it grew, so when every path fails to load no signal is emitted.
    if (images.size() != m_selectedImages.size())
        setImages(images);
}

} // namespace corvane
