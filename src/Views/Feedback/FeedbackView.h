#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class QWidget;

namespace corvane {

class FeedbackViewModel;

// The feedback sheet: a bug report or feature request with title, description, system
// information, e-mail for updates, screenshots and a preview of the issue text; after a
// successful submission, the confirmation. A thin layer over the main window's model.
class FeedbackView : public QDialog
{
    Q_OBJECT
public:
    explicit FeedbackView(FeedbackViewModel &model, QWidget *parent = nullptr);

    // Adds images as the "Add Images" dialog would (tests and drops).
    void addImageFiles(const QStringList &paths);

protected:
    void reject() override;

private:
    QWidget *buildForm();
    QWidget *buildConfirmation();
    void refresh();
    void refreshImages();
    void refreshConfirmation();
    void chooseImages();
    void cancel();

    FeedbackViewModel &m_model;
    QStackedWidget *m_pages = nullptr;
    QLabel *m_headerEmoji = nullptr;
    QLabel *m_headerTitle = nullptr;
    QComboBox *m_type = nullptr;
    QLineEdit *m_title = nullptr;
    QLabel *m_descriptionHint = nullptr;
    QPlainTextEdit *m_description = nullptr;
    QCheckBox *m_systemInfo = nullptr;
    QWidget *m_systemInfoBox = nullptr;
    QCheckBox *m_updates = nullptr;
    QLabel *m_updatesHint = nullptr;
    QWidget *m_emailBlock = nullptr;
    QLineEdit *m_email = nullptr;
    QWidget *m_emailInvalid = nullptr;
    QWidget *m_emailValid = nullptr;
    QLabel *m_noImages = nullptr;
    QWidget *m_thumbnails = nullptr;
    QHBoxLayout *m_thumbnailLayout = nullptr;
    QWidget *m_previewSection = nullptr;
    QPlainTextEdit *m_preview = nullptr;
    QLabel *m_error = nullptr;
    QPushButton *m_previewToggle = nullptr;
    QPushButton *m_submit = nullptr;
    QLabel *m_issueLine = nullptr;
    QVBoxLayout *m_summary = nullptr;
};

} // namespace corvane
