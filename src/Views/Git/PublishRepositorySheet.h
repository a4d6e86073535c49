#pragma once

#include <memory>

#include <QDialog>
#include <QStringList>

#include "Models/AppTheme.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace corvane {

class AnimationLoaderView;
class GitViewModel;

// Publishes a local-only repository as a new hosted repository: name (the folder's name to
// begin with), description, visibility and owner. The view model does the work and reports it;
// the sheet closes a moment after Publish whatever the outcome.
class PublishRepositorySheet : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kCloseDelayMs = 1000;

    PublishRepositorySheet(std::shared_ptr<GitViewModel> gitVM, const AppTheme &theme, QWidget *parent = nullptr);

    QLineEdit *nameField() const { return m_name; }
    QLineEdit *descriptionField() const { return m_description; }
    QCheckBox *privateSwitch() const { return m_private; }
    QLabel *visibilityNote() const { return m_visibilityNote; }
    QComboBox *organizationMenu() const { return m_organization; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *publishButton() const { return m_publish; }
    bool isPublishing() const { return m_isPublishing; }
    QStringList organizations() const { return m_organizations; }
    // Tests shorten the delay between Publish and the closing.
    void setCloseDelay(int milliseconds) { m_closeDelayMs = milliseconds; }

    void publish();

Q_SIGNALS:
    void organizationsLoaded();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void loadOrganizations();
    void updateControls();

    std::shared_ptr<GitViewModel> m_gitVM;
    bool m_isPublishing = false;
    QStringList m_organizations;
    int m_closeDelayMs = kCloseDelayMs;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_description = nullptr;
    QCheckBox *m_private = nullptr;
    QLabel *m_visibilityNote = nullptr;
    QComboBox *m_organization = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_publish = nullptr;
    AnimationLoaderView *m_loader = nullptr;
};

} // namespace corvane
