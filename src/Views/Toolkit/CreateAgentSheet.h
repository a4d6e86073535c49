#pragma once

#include <functional>

#include <QDialog>
#include <QSet>
#include <QStringList>

#include "Models/CustomItem.h"

class QButtonGroup;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace corvane {

class AppState;

// The window-modal form that writes a new sub-agent file: name, description, model, tools,
// optional skills, instructions and scope. It never closes itself: Cancel, Escape and the close
// button call onDismiss; a creation hands the item read back to onCreated. A failed creation
// says why in the sheet and keeps the form.
class CreateAgentSheet : public QDialog
{
    Q_OBJECT
public:
    enum class AgentModel
    {
        haiku,
        sonnet,
        opus
    };
    struct Tool
    {
        const char *name;
        const char *icon;
        bool byDefault;
    };
    static const QList<Tool> &tools();

    CreateAgentSheet(AppState &appState, std::function<void(const CustomItem &)> onCreated,
                     std::function<void()> onDismiss, QWidget *parent = nullptr);

    static QString modelRawValue(AgentModel model);
    // The file's text, byte for byte; tools and skills are sorted by code point here.
    static QString fileText(const QString &name, const QString &description, AgentModel model,
                            const QStringList &tools, const QStringList &skills, const QString &instructions);

    QStringList availableSkills() const { return m_availableSkills; }
    QStringList selectedTools() const;
    bool isBusy() const { return m_busy; }

    void reject() override;

Q_SIGNALS:
    void skillsLoaded();
    // A creation attempt ended (created or refused).
    void creationFinished(bool created);

private:
    void loadSkills();
    void createAgent();
    void updateState();
    void fillSkills();

    AppState &m_appState;
    std::function<void(const CustomItem &)> m_onCreated;
    std::function<void()> m_onDismiss;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_description = nullptr;
    QPlainTextEdit *m_instructions = nullptr;
    QButtonGroup *m_models = nullptr;
    QList<QPushButton *> m_toolCells;
    QPushButton *m_allTools = nullptr;
    QWidget *m_skillsBox = nullptr;
    QGridLayout *m_skillsGrid = nullptr;
    QLabel *m_noSkills = nullptr;
    QList<QPushButton *> m_skillCells;
    QStringList m_availableSkills;
    QSet<QString> m_selectedSkills;
    QButtonGroup *m_scope = nullptr;
    QLabel *m_scopeCaption = nullptr;
    QLabel *m_error = nullptr;
    QPushButton *m_create = nullptr;
    bool m_busy = false;
};

} // namespace corvane
