/*
 * Declares the pull-request dialog, its read-only accessors for the loaded lists, busy flags and
 * inner widgets, and its actions. createPR, generateTitleAndDescription and toggle can be called
 * directly as well as through the dialog's buttons and menus.
 */
#pragma once

#include <functional>
#include <optional>

#include <QDialog>
#include <QSet>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace corvane {

class AnimationLoaderView;
class AppState;

// Opens a pull request for the checked-out branch of the current repository: base branch,
// title, description, reviewers, assignees, labels and draft. The title and description can
// be written by the text generator from the branch's diff summary.
class CreatePRSheet : public QDialog
{
    Q_OBJECT
public:
    // onCreated gets the new pull request's title (with the follow-up warnings, if any).
    CreatePRSheet(AppState &appState, std::function<void(const QString &)> onCreated, QWidget *parent = nullptr);

    QString currentBranch() const { return m_currentBranch; }
    // The combo's current text, or "main" or the last chosen base while the combo shows nothing.
    QString baseBranch() const;
    QStringList availableBranches() const { return m_availableBranches; }
    QStringList availableCollaborators() const { return m_collaborators; }
    QStringList availableLabels() const { return m_labels; }
    // The message currently shown in the error label; nullopt while that label is hidden.
    std::optional<QString> error() const { return m_error; }
    bool isCreating() const { return m_isCreating; }
    bool isGenerating() const { return m_isGenerating; }
    // The git reads and both lists have arrived.
    bool isLoaded() const { return m_loaded; }

    QLineEdit *titleField() const { return m_title; }
    QPlainTextEdit *descriptionField() const { return m_description; }
    QComboBox *basePicker() const { return m_base; }
    QCheckBox *draftToggle() const { return m_draft; }
    QPushButton *createButton() const { return m_create; }
    QPushButton *generateButton() const { return m_generate; }
    QToolButton *reviewersMenu() const { return m_reviewersMenu; }
    QToolButton *assigneesMenu() const { return m_assigneesMenu; }
    QToolButton *labelsMenu() const { return m_labelsMenu; }
    QSet<QString> selectedReviewers() const { return m_reviewers; }

    void createPR();
    void generateTitleAndDescription();
    // Adds option when absent and removes it when present, then refreshes all three menu labels.
    void toggle(QSet<QString> &selection, const QString &option);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void loadInfo();
    QToolButton *multiSelectMenu(const QString &objectName, const QString &placeholder, const QStringList *options,
                                 QSet<QString> *selected);
    void updateMenuLabel(QToolButton *menu, const QString &placeholder, const QSet<QString> &selected);
    void setError(const std::optional<QString> &error);
    void updateButtons();

    AppState &m_appState;
    std::function<void(const QString &)> m_onCreated;
    // Ensures showEvent starts loadInfo only once.
    bool m_loadStarted = false;
    bool m_loaded = false;
    QString m_currentBranch;
    // Stays empty until the branch list loads, and keeps its earlier value when a load yields no
    // choices.
    QStringList m_availableBranches;
    // Shared by the reviewers and assignees menus, which hold a pointer to this member.
    QStringList m_collaborators;
    QStringList m_labels;
    QSet<QString> m_reviewers;
    QSet<QString> m_assignees;
    QSet<QString> m_selectedLabels;
    std::optional<QString> m_error;
    // Set for the whole create request; blocks re-entry and switches the Create button to the
    // loader.
    bool m_isCreating = false;
    bool m_isGenerating = false;

    QLabel *m_from = nullptr;
    QComboBox *m_base = nullptr;
    QLineEdit *m_title = nullptr;
    QPlainTextEdit *m_description = nullptr;
    QToolButton *m_reviewersMenu = nullptr;
    QToolButton *m_assigneesMenu = nullptr;
    QToolButton *m_labelsMenu = nullptr;
    QCheckBox *m_draft = nullptr;
    QLabel *m_errorLabel = nullptr;
    QPushButton *m_generate = nullptr;
    QPushButton *m_create = nullptr;
    AnimationLoaderView *m_loader = nullptr;
};

} // namespace corvane
