#pragma once

#include <optional>

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>

#include "Models/Feedback.h"

namespace corvane {

// The state of the feedback form: kind, title, description, system information, images and
// the e-mail for updates; validation, the issue preview and the submission. Main thread.
class FeedbackViewModel : public QObject
{
    Q_OBJECT
public:
    explicit FeedbackViewModel(QObject *parent = nullptr);

    FeedbackType feedbackType() const { return m_feedbackType; }
    QString title() const { return m_title; }
    QString description() const { return m_description; }
    bool includeSystemInfo() const { return m_includeSystemInfo; }
    QList<QImage> selectedImages() const { return m_selectedImages; }
    QString userEmail() const { return m_userEmail; }
    bool wantsUpdates() const { return m_wantsUpdates; }
    bool isSubmitting() const { return m_isSubmitting; }
    std::optional<QString> errorMessage() const { return m_errorMessage; }
    bool showPreview() const { return m_showPreview; }
    std::optional<QString> createdIssueIdentifier() const { return m_createdIssueIdentifier; }
    bool showSuccessConfirmation() const { return m_showSuccessConfirmation; }

    void setFeedbackType(FeedbackType type);
    void setTitle(const QString &title);
    void setDescription(const QString &description);
    void setIncludeSystemInfo(bool include);
    void setUserEmail(const QString &email);
    void setWantsUpdates(bool wants);
    void setShowPreview(bool show);

    // Title and description both hold more than white space.
    bool isValid() const;
    bool hasImages() const { return !m_selectedImages.isEmpty(); }
    SystemInfo systemInfo() const { return SystemInfo::current(); }
    // Empty, or the whole text is an e-mail address.
    bool isValidEmail() const;
    bool shouldIncludeEmail() const;
    // The issue text with "[Image n will be uploaded]" for each image.
    QString previewMarkdown() const;

    // Uploads the images one after the other, then files the issue; the outcome lands in the
    // properties. A failure stops at once and keeps every field.
    void submitFeedback();
    void reset();
    void resetForNewReport();
    void removeImage(qsizetype index);
    void addImage(const QImage &image);
    // Adds each file that loads as an image, in order; the others are skipped.
    void addImageFiles(const QStringList &paths);

Q_SIGNALS:
    void feedbackTypeChanged();
    void titleChanged();
    void descriptionChanged();
    void includeSystemInfoChanged();
    void selectedImagesChanged();
    void userEmailChanged();
    void wantsUpdatesChanged();
    void isSubmittingChanged();
    void errorMessageChanged();
    void showPreviewChanged();
    void createdIssueIdentifierChanged();
    void showSuccessConfirmationChanged();

private:
    void uploadNext(QList<QImage> images, qsizetype position, QStringList urls);
    void fileIssue(const QStringList &urls);
    void fail(const QString &message);
    void setSubmitting(bool submitting);
    void setErrorMessage(const std::optional<QString> &message);
    void setImages(const QList<QImage> &images);

    FeedbackType m_feedbackType = FeedbackType::bug;
    QString m_title;
    QString m_description;
    bool m_includeSystemInfo = true;
    QList<QImage> m_selectedImages;
    QString m_userEmail;
    bool m_wantsUpdates = true;
    bool m_isSubmitting = false;
    std::optional<QString> m_errorMessage;
    bool m_showPreview = false;
    std::optional<QString> m_createdIssueIdentifier;
    bool m_showSuccessConfirmation = false;
};

} // namespace corvane
