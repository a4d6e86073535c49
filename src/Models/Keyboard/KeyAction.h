#pragma once

#include <QList>
#include <QString>

#include <optional>

#include "Models/AppModels.h"
#include "Models/Keyboard/KeyChord.h"

namespace corvane {

enum class KeyActionCategory
{
    sections,
    git,
    workspaces,
    panes,
    global,
    terminalInput
};

// "Sections", "Git", "Workspaces", "Panes", "Global", "Agent input": raw value and title.
QString rawValue(KeyActionCategory category);
std::optional<KeyActionCategory> keyActionCategoryFromRawValue(const QString &raw);
QList<KeyActionCategory> allKeyActionCategories();

// Where the key monitor takes an action's chord: global never (the menu road does), panes in the
// agent and terminal sections, chatPanes in the agent section; never while a Git view shows.
enum class KeyScope
{
    global,
    panes,
    chatPanes
};

// An action the user reaches by a chord. Holds nothing but its case.
struct KeyAction
{
    enum class Kind
    {
        section,
        gitSection,
        sectionCyclePrev,
        sectionCycleNext,
        commandPalette,
        cheatSheet,
        toggleTerminal,
        zoomIn,
        zoomOut,
        zoomReset,
        save,
        newWorkspace,
        closeWorkspace,
        workspacePrev,
        workspaceNext,
        newPane,
        newPaneVertical,
        focusPanePrev,
        focusPaneNext,
        closePane,
        togglePaneAxis,
        restartPane
    };

    Kind kind = Kind::save;
    SidebarSection section = SidebarSection::chat; // only for Kind::section
    GitSection git = GitSection::changes;          // only for Kind::gitSection

    static KeyAction plain(Kind kind) { return KeyAction{kind}; }
    static KeyAction forSection(SidebarSection s) { return KeyAction{Kind::section, s}; }
    static KeyAction forGit(GitSection g) { return KeyAction{Kind::gitSection, SidebarSection::chat, g}; }

    bool operator==(const KeyAction &other) const;

    QString id() const;
    QString title() const;
    KeyActionCategory category() const;
    KeyScope scope() const;
    std::optional<KeyChord> defaultChord() const;

    // Eight sections, seven Git views, then the twenty plain actions.
    static QList<KeyAction> allCases();
    // Those of allCases with a default chord.
    static QList<KeyAction> remappable();
    static std::optional<KeyAction> fromId(const QString &id);
    // The fixed chord of the menu's plain "Terminal" command; no action's.
    static KeyChord terminalAliasChord();
    // The fixed chord of the toolbar's "Search" button, which opens the palette.
    static KeyChord searchChord();
    // The sections that carry a chord, in the order that numbers them.
    static QList<SidebarSection> chordSections();
};

size_t qHash(const KeyAction &action, size_t seed = 0);

} // namespace corvane
