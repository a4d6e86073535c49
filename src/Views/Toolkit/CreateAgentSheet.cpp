/*
 * Builds a dialog form for a new agent definition (name, description, model, instructions, tool
 * toggles, optional skills and scope) and writes the agent file in the background through
 * ClaudeCustomizeService. The constructor lays out the sections with CreateSheetParts, draws the
 * skills grid empty at once and redraws it when the background skill list arrives. updateState
 * recomputes the Create button, the All/None label and the scope caption after each input change.
 * createAgent builds the text with fileText and sets m_busy, so further attempts are ignored until
 * the result comes back.
 */
#include "Views/Toolkit/CreateAgentSheet.h"

#include <algorithm>

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "Platform/TextTools.h"
#include "Services/ClaudeCustomizeService.h"
#include "ViewModels/AppState.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/SymbolIcon.h"
#include "Views/Components/ThemeStyle.h"
#include "Views/Toolkit/CreateSheetParts.h"
#include "Views/Toolkit/ToolkitWork.h"

namespace corvane {

namespace {
// Tools and skills both flow into rows of three: index i goes to row i / 3 and column i % 3, so
// the seventh tool (index 6) starts the third row.
constexpr int kGridColumns = 3;
const QColor kPurple(175, 82, 222);

// Compares UCS-4 code point sequences, so the order follows raw code points rather than locale;
// for example, "WebFetch" sorts before "bash" because uppercase letters come first.
QStringList sortedByCodePoint(QStringList list)
{
    std::sort(list.begin(), list.end(), [](const QString &a, const QString &b) {
        return a.toUcs4() < b.toUcs4();
    });
    return list;
}
} // namespace

const QList<CreateAgentSheet::Tool> &CreateAgentSheet::tools()
{
    // Each entry holds a name, a symbol icon and whether its toggle starts checked; the first six
    // start on, and list order sets grid position.
    static const QList<Tool> list = {
        {"Read", "doc.text", true},       {"Write", "doc.badge.plus", true},
        {"Edit", "pencil", true},         {"Bash", "terminal", true},
        {"Grep", "magnifyingglass", true}, {"Glob", "folder.badge.magnifyingglass.ar", true},
        {"Agent", "person.2", false},     {"NotebookEdit", "book", false},
        {"WebFetch", "globe", false},     {"WebSearch", "magnifyingglass.circle", false},
    };
    return list;
}

// sonnet breaks out to the return after the switch, so any value outside the three cases also
// yields "sonnet".
QString CreateAgentSheet::modelRawValue(AgentModel model)
{
    switch (model) {
    case AgentModel::haiku:
        return QStringLiteral("haiku");
    case AgentModel::opus:
        return QStringLiteral("opus");
    case AgentModel::sonnet:
        break;
    }
    return QStringLiteral("sonnet");
}

QString CreateAgentSheet::fileText(const QString &name, const QString &description, AgentModel model,
                                   const QStringList &toolNames, const QStringList &skills,
                                   const QString &instructions)
{
    // Example: name "rev", description "x", model opus, tools {Write, Read} gives "---\nname:
    // rev\ndescription: x\nmodel: opus\ntools: Read, Write". The tools line is always written,
    // even when no tool is selected.
    QString text = QStringLiteral("---\nname: ") + name + QStringLiteral("\ndescription: ") + description
                   + QStringLiteral("\nmodel: ") + modelRawValue(model) + QStringLiteral("\ntools: ")
                   + sortedByCodePoint(toolNames).join(QStringLiteral(", "));
    // The skills line is left out when no skill is chosen.
    if (!skills.isEmpty())
        text += QStringLiteral("\nskills: ") + sortedByCodePoint(skills).join(QStringLiteral(", "));
    text += QStringLiteral("\n---\n\n");
    // Empty instructions are replaced by a stock role sentence, so the body after the front matter
    // is never empty.
    text += instructions.isEmpty()
                ? QStringLiteral("You are a specialized agent. Describe your role and behavior here.")
                : instructions;
    return text;
}

CreateAgentSheet::CreateAgentSheet(AppState &appState, std::function<void(const CustomItem &)> onCreated,
                                   std::function<void()> onDismiss, QWidget *parent)
    : QDialog(parent), m_appState(appState), m_onCreated(std::move(onCreated)), m_onDismiss(std::move(onDismiss))
{
    const CVDesignTokens &t = CVDesignTokens::shared();
    const QColor accent = appState.currentTheme().accentColor.color();
    const CreateSheetParts::Frame frame = CreateSheetParts::frame(this, QStringLiteral("createAgent"),
                                                                  QStringLiteral("person.crop.circle.badge.plus"), accent,
                                                                  QStringLiteral("New Agent"));
    QWidget *form = frame.form;
    QVBoxLayout *sections = frame.sections;
    // Each gap adds 12 design-token pixels between sections.
    const auto gap = [&] { sections->addSpacing(t.px(12)); };

    sections->addWidget(CreateSheetParts::sectionLabel(QStringLiteral("Name"), form));
    m_name = new QLineEdit(form);
    m_name->setObjectName(QStringLiteral("agentNameField"));
    m_name->setAccessibleName(QStringLiteral("Name"));
    m_name->setPlaceholderText(QStringLiteral("code-reviewer"));
    sections->addWidget(m_name);
    sections->addWidget(CreateSheetParts::sectionLabel(QStringLiteral("Description"), form));
    m_description = new QLineEdit(form);
    m_description->setObjectName(QStringLiteral("agentDescriptionField"));
    m_description->setAccessibleName(QStringLiteral("Description"));
    m_description->setPlaceholderText(QStringLiteral("What this agent specializes in..."));
    sections->addWidget(m_description);
    gap();

    sections->addWidget(CreateSheetParts::sectionLabel(QStringLiteral("Model"), form));
    auto *models = new QHBoxLayout;
    m_models = new QButtonGroup(this);
    const struct
    {
        AgentModel model;
        const char *label;
        const char *icon;
    } modelRows[] = {{AgentModel::haiku, "Haiku", "hare"},
                     {AgentModel::sonnet, "Sonnet", "circle.hexagongrid"},
                     {AgentModel::opus, "Opus", "brain.head.profile"}};
    for (const auto &m : modelRows) {
        auto *button = new QPushButton(SymbolIcon::icon(QString::fromLatin1(m.icon), accent),
                                       QString::fromLatin1(m.label), form);
        button->setObjectName(QStringLiteral("agentModel") + QString::fromLatin1(m.label));
        button->setAccessibleName(QString::fromLatin1(m.label));
        button->setCheckable(true);
        // Sonnet starts selected. The button id is the enum value, so createAgent casts
        // checkedId() straight back to AgentModel.
        button->setChecked(m.model == AgentModel::sonnet);
        m_models->addButton(button, int(m.model));
        models->addWidget(button, 1);
    }
    sections->addLayout(models);
    gap();

    sections->addWidget(CreateSheetParts::sectionLabel(QStringLiteral("Instructions"), form));
    m_instructions = CreateSheetParts::textEditor(
        QStringLiteral("agentInstructionsField"), QStringLiteral("Instructions"),
        QStringLiteral("You are a specialized agent that...\n\nDescribe what this agent does, how it should behave, "
                       "and any constraints."),
        100, true, form);
    sections->addWidget(m_instructions);
    gap();

    auto *toolsHeader = new QHBoxLayout;
    toolsHeader->addWidget(CreateSheetParts::sectionLabel(QStringLiteral("Tools"), form));
    toolsHeader->addStretch(1);
    m_allTools = new QPushButton(form);
    m_allTools->setObjectName(QStringLiteral("agentToolsAllButton"));
    m_allTools->setFlat(true);
    toolsHeader->addWidget(m_allTools);
    sections->addLayout(toolsHeader);
    auto *toolGrid = new QGridLayout;
    toolGrid->setSpacing(t.px(6));
    for (int i = 0; i < tools().size(); ++i) {
        const Tool &tool = tools().at(i);
        const QString name = QString::fromLatin1(tool.name);
        QPushButton *cell = CreateSheetParts::toggleCell(QStringLiteral("agentTool") + name, name,
                                                         QString::fromLatin1(tool.icon), accent, form);
        cell->setChecked(tool.byDefault);
        // Any tool toggle refreshes the All/None label through updateState.
        connect(cell, &QPushButton::toggled, this, &CreateAgentSheet::updateState);
        m_toolCells << cell;
        toolGrid->addWidget(cell, i / kGridColumns, i % kGridColumns);
    }
    sections->addLayout(toolGrid);
    gap();

    sections->addWidget(CreateSheetParts::sectionLabel(QStringLiteral("Skills (optional)"), form));
    m_noSkills = CreateSheetParts::caption(QStringLiteral("No skills available — create skills first"), form);
    m_noSkills->setObjectName(QStringLiteral("agentNoSkills"));
    sections->addWidget(m_noSkills);
    m_skillsBox = new QWidget(form);
    m_skillsGrid = new QGridLayout(m_skillsBox);
    m_skillsGrid->setContentsMargins(0, 0, 0, 0);
    m_skillsGrid->setSpacing(t.px(6));
    sections->addWidget(m_skillsBox);
    gap();

    sections->addWidget(CreateSheetParts::sectionLabel(QStringLiteral("Scope"), form));
    m_scope = CreateSheetParts::scopePicker(QStringLiteral("agent"), CustomItem::Scope::project, form, sections);
    m_scopeCaption = CreateSheetParts::caption(QString(), form);
    m_scopeCaption->setObjectName(QStringLiteral("agentScopeCaption"));
    sections->addWidget(m_scopeCaption);
    const CreateSheetParts::Actions actions =
        CreateSheetParts::actionBar(this, frame, QStringLiteral("createAgent"), QStringLiteral("Create Agent"));
    m_error = actions.error;
    m_create = actions.create;

    connect(m_create, &QPushButton::clicked, this, &CreateAgentSheet::createAgent);
    // Name edits decide whether Create is enabled; scope clicks switch the storage caption.
    connect(m_name, &QLineEdit::textChanged, this, &CreateAgentSheet::updateState);
    connect(m_scope, &QButtonGroup::idClicked, this, &CreateAgentSheet::updateState);
    // If every tool is checked, a click unchecks them all; otherwise it checks them all. Each
    // setChecked fires toggled, so updateState runs once per cell that changes.
    connect(m_allTools, &QPushButton::clicked, this, [this] {
        const bool all = selectedTools().size() == tools().size();
        for (QPushButton *cell : std::as_const(m_toolCells))
            cell->setChecked(!all);
    });
    // All widgets exist by now, so updateState can read them. fillSkills with the empty list shows
    // the no-skills caption until loadSkills delivers names.
    updateState();
    fillSkills();
    loadSkills();
}

QStringList CreateAgentSheet::selectedTools() const
{
    QStringList names;
    // Names come from button text, which is the tool name, so they follow tools() order; fileText
    // sorts them later.
    for (QPushButton *cell : m_toolCells) {
        if (cell->isChecked())
            names << cell->text();
    }
    return names;
}

// Only m_onDismiss runs here; QDialog::reject is not called, so the dialog does not close on its
// own.
void CreateAgentSheet::reject()
{
    if (m_onDismiss)
        m_onDismiss();
}

void CreateAgentSheet::loadSkills()
{
    // The repo path is read now and copied into the work lambda.
    const QString repo = m_appState.currentRepoPath();
    ToolkitWork::run(this, [repo] { return ClaudeCustomizeService::listSkills(repo); },
                     [this](const QList<CustomItem> &skills) {
                         // The new list replaces the old one, but m_selectedSkills is kept, so
                         // fillSkills re-checks earlier choices by name.
                         m_availableSkills.clear();
                         for (const CustomItem &skill : skills)
                             m_availableSkills << skill.name;
                         fillSkills();
                         Q_EMIT skillsLoaded();
                     });
}

void CreateAgentSheet::fillSkills()
{
    // The old buttons are deleted outright, which also removes them from the grid.
    qDeleteAll(m_skillCells);
    m_skillCells.clear();
    m_noSkills->setVisible(m_availableSkills.isEmpty());
    m_skillsBox->setVisible(!m_availableSkills.isEmpty());
    // A name in both scopes gets two cells; the choice is by name, so both show it.
    for (int i = 0; i < m_availableSkills.size(); ++i) {
        const QString name = m_availableSkills.at(i);
        // Object names use the index, not the skill name, because the same name can appear twice.
        QPushButton *cell = CreateSheetParts::toggleCell(QStringLiteral("agentSkill-%1").arg(i), name,
                                                         QStringLiteral("terminal"), kPurple, m_skillsBox);
        cell->setChecked(m_selectedSkills.contains(name));
        // clicked fires only on user interaction, so the setChecked calls on same-named cells
        // below do not re-enter this handler.
        connect(cell, &QPushButton::clicked, this, [this, name](bool on) {
            if (on)
                m_selectedSkills.insert(name);
            else
                m_selectedSkills.remove(name);
            for (QPushButton *other : std::as_const(m_skillCells)) {
                if (other->text() == name)
                    other->setChecked(on);
            }
        });
        m_skillCells << cell;
        m_skillsGrid->addWidget(cell, i / kGridColumns, i % kGridColumns);
    }
}

void CreateAgentSheet::updateState()
{
    // A name that is empty after trimSpacesAndTabs, or a save in progress, keeps Create disabled.
    m_create->setEnabled(!m_busy && !TextTools::trimSpacesAndTabs(m_name->text()).isEmpty());
    m_allTools->setText(selectedTools().size() == tools().size() ? QStringLiteral("None") : QStringLiteral("All"));
    m_allTools->setAccessibleName(m_allTools->text());
    m_scopeCaption->setText(m_scope->checkedId() == int(CustomItem::Scope::global)
                                ? QStringLiteral("Stored in ~/.claude/agents/ (available everywhere)")
                                : QStringLiteral("Stored in .claude/agents/ in your repo"));
}

void CreateAgentSheet::createAgent()
{
    // Same guard as the button state, so a call while busy or with a blank name does nothing.
    if (m_busy || TextTools::trimSpacesAndTabs(m_name->text()).isEmpty())
        return;
    // The name is passed on as typed; trimming is used only for the emptiness check.
    const QString name = m_name->text();
    const auto scope = CustomItem::Scope(m_scope->checkedId());
    // m_selectedSkills is a set with no fixed order; fileText sorts the skills, so the written
    // file is the same for the same choice.
    const QString text = fileText(name, m_description->text(), AgentModel(m_models->checkedId()), selectedTools(),
                                  QStringList(m_selectedSkills.begin(), m_selectedSkills.end()),
                                  m_instructions->toPlainText());
    const QString repo = m_appState.currentRepoPath();
    // m_busy is set before updateState, so Create is disabled while the work runs.
    m_busy = true;
    m_error->hide();
    updateState();
    ToolkitWork::run(
        this,
        [name, scope, repo, text] {
            return ClaudeCustomizeService::createItemWithText(name, CustomItem::ItemType::agent, scope, repo, text);
        },
        [this](const std::expected<CustomItem, StateFile::Error> &created) {
            // m_busy is cleared before the result is looked at, so Create becomes usable again
            // after both success and failure.
            m_busy = false;
            updateState();
            if (!created) {
                m_error->setText(created.error().description());
                m_error->show();
                Q_EMIT creationFinished(false);
                return;
            }
            // creationFinished(true) is emitted before m_onCreated receives the new item.
            Q_EMIT creationFinished(true);
            if (m_onCreated)
                m_onCreated(*created);
        });
}

} // namespace corvane
