#pragma once

#include <functional>

#include <QDialog>
#include <QMap>

#include "Models/CustomItem.h"
#include "Models/SkillModels.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;
class QHBoxLayout;
class QListWidget;

namespace corvane {

class SkillsHubStore;

// The frame the team sheets share: a title row with a close button, a body and a button row.
// Failures show in red in the body ("<name>Error"); the sheet stays open.
class TeamSheetFrame : public QDialog
{
    Q_OBJECT
public:
    TeamSheetFrame(const QString &name, const QString &title, QWidget *parent);

    QLabel *errorLabel() const { return m_error; }
    QString errorText() const;
    void showError(const QString &text);
    void clearError();

protected:
    QVBoxLayout *body() const { return m_body; }
    QHBoxLayout *buttons() const { return m_buttons; }
    QPushButton *addButton(const QString &name, const QString &text, bool isDefault = false);
    QLabel *m_titleLabel = nullptr;

private:
    QVBoxLayout *m_body = nullptr;
    QHBoxLayout *m_buttons = nullptr;
    QLabel *m_error = nullptr;
};

// Join a team by its key. Kept by the hub: the typed key and the last error stay when it closes.
class JoinTeamSheet : public TeamSheetFrame
{
    Q_OBJECT
public:
    JoinTeamSheet(SkillsHubStore &store, QWidget *parent);
    QLineEdit *keyField() const { return m_key; }
    QPushButton *joinButton() const { return m_join; }
    bool isJoining() const { return m_joining; }
    void join();

Q_SIGNALS:
    void joined();

private:
    void updateButtons();
    SkillsHubStore &m_store;
    QLineEdit *m_key = nullptr;
    QPushButton *m_join = nullptr;
    bool m_joining = false;
};

// Create a team owned by the user; its key goes to the clipboard.
class CreateTeamSheet : public TeamSheetFrame
{
    Q_OBJECT
public:
    CreateTeamSheet(SkillsHubStore &store, QWidget *parent);
    QLineEdit *nameField() const { return m_name; }
    QPushButton *createButton() const { return m_create; }
    QPushButton *cancelButton() const { return m_cancel; }
    bool isCreating() const { return m_creating; }
    void create();

Q_SIGNALS:
    void created(const corvane::Team &team);

private:
    void setCreating(bool creating);
    void updateButtons();
    SkillsHubStore &m_store;
    QLineEdit *m_name = nullptr;
    QPushButton *m_create = nullptr;
    QPushButton *m_cancel = nullptr;
    QLabel *m_progress = nullptr;
    bool m_creating = false;
};

// One team's key, members and the way out: regenerate and remove for the owner, delete (owner)
// or leave (everyone else), each change awaited; a failure shows and the sheet stays.
class TeamAdminSheet : public TeamSheetFrame
{
    Q_OBJECT
public:
    TeamAdminSheet(const Team &team, const QList<TeamMember> &members, QWidget *parent);
    void setTeam(const Team &team, const QList<TeamMember> &members);
    bool isOwner() const;
    const Team &team() const { return m_team; }

    QLabel *keyLabel() const { return m_keyLabel; }
    QPushButton *copyButton() const { return m_copy; }
    QPushButton *regenerateButton() const { return m_regenerate; }
    QPushButton *deleteButton() const { return m_delete; }
    QPushButton *leaveButton() const { return m_leave; }
    QList<QPushButton *> removeButtons() const { return m_removeButtons; }

    void copyKey();
    void regenerate();
    void removeMember(const TeamMember &member);
    // After the confirmation.
    void deleteTeam();
    void leaveTeam();
    // The confirmation answers itself in tests.
    void setConfirm(std::function<bool(const QString &title, const QString &text)> confirm)
    {
        m_confirm = std::move(confirm);
    }

Q_SIGNALS:
    void refreshRequested();
    void dismissed();

private:
    void rebuild();
    void ask(const QString &title, const QString &text, const QString &confirmTitle, std::function<void()> then);
    Team m_team;
    QList<TeamMember> m_members;
    QLabel *m_keyLabel = nullptr;
    QPushButton *m_copy = nullptr;
    QPushButton *m_regenerate = nullptr;
    QPushButton *m_delete = nullptr;
    QPushButton *m_leave = nullptr;
    QVBoxLayout *m_memberRows = nullptr;
    QLabel *m_memberCount = nullptr;
    QList<QPushButton *> m_removeButtons;
    std::function<bool(const QString &, const QString &)> m_confirm;
};

// Shares a local skill with one team: the files that go along are listed before "Share".
class ShareToTeamSheet : public TeamSheetFrame
{
    Q_OBJECT
public:
    ShareToTeamSheet(const CustomItem &item, const QList<Team> &teams, QWidget *parent);
    const CustomItem &item() const { return m_item; }
    QList<QPushButton *> teamRows() const { return m_rows; }
    QPushButton *shareButton() const { return m_share; }
    std::optional<QString> selectedTeamId() const { return m_selected; }
    void selectTeam(int row);
    // The companion files found (names), once listed.
    QStringList fileNames() const { return m_files.keys(); }
    bool filesListed() const { return m_filesListed; }
    bool isSharing() const { return m_sharing; }
    void share();

Q_SIGNALS:
    void shared();
    void filesReady();

private:
    void updateButtons();
    CustomItem m_item;
    QList<Team> m_teams;
    QList<QPushButton *> m_rows;
    QPushButton *m_share = nullptr;
    QLabel *m_filesLabel = nullptr;
    std::optional<QString> m_selected;
    QMap<QString, QString> m_files;
    bool m_filesListed = false;
    bool m_sharing = false;
};

// Edits a team skill (or, read-only, shows a changed one for review with "Use this version").
class TeamSkillEditSheet : public TeamSheetFrame
{
    Q_OBJECT
public:
    enum class Mode
    {
        edit,
        review
    };
    TeamSkillEditSheet(const Skill &skill, const QString &teamId, Mode mode, QWidget *parent);
    QLineEdit *nameField() const { return m_name; }
    QLineEdit *descriptionField() const { return m_description; }
    QPlainTextEdit *instructionsField() const { return m_instructions; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *deleteButton() const { return m_delete; }
    bool isSaving() const { return m_saving; }
    void save();
    void deleteSkill();

Q_SIGNALS:
    void saved();
    void deleted();
    void accepted(const corvane::Skill &skill);

private:
    void updateButtons();
    Skill m_skill;
    QString m_teamId;
    Mode m_mode;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_description = nullptr;
    QPlainTextEdit *m_instructions = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_delete = nullptr;
    QLabel *m_progress = nullptr;
    bool m_saving = false;
};

} // namespace corvane
