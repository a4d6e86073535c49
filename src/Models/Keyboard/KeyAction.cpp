/*
 * Describes every keyboard action and its default chord. Section and git-section actions are
 * derived from their enums. Every other action takes its id, title, category, scope and default
 * chord from one row of kPlain found by plainRow, whose result the accessors use without a null
 * check. allCases lists sections, then git sections, then the table's rows, and fromId and
 * remappable both search that list.
 */
#include "Models/Keyboard/KeyAction.h"

namespace corvane {

namespace {

// Modifier masks shared by the table rows and the numbered section chords.
constexpr int kCtrlShift = KeyChord::ctrl | KeyChord::shift;
constexpr int kCtrlAltShift = KeyChord::ctrl | KeyChord::alt | KeyChord::shift;

struct PlainRow
{
    KeyAction::Kind kind;
    const char *id;
    const char *title;
    KeyActionCategory category;
    KeyScope scope;
    const char *key;
    int mods;
};

using K = KeyAction::Kind;
using C = KeyActionCategory;
using S = KeyScope;

// The Linux defaults: none is a key a terminal program needs, but Save, which a terminal's
// focus lets through unless the user binds it there.
constexpr PlainRow kPlain[] = {
    {K::sectionCyclePrev, "section.cyclePrev", "Previous Section", C::sections, S::global, "up", kCtrlShift},
    {K::sectionCycleNext, "section.cycleNext", "Next Section", C::sections, S::global, "down", kCtrlShift},
    {K::commandPalette, "global.commandPalette", "Command Palette", C::global, S::global, "k", kCtrlShift},
    {K::cheatSheet, "global.cheatSheet", "Keyboard Shortcuts", C::global, S::global, "slash", kCtrlShift},
    {K::toggleTerminal, "global.toggleTerminal", "Toggle Terminal", C::global, S::global, "t", kCtrlAltShift},
    {K::zoomIn, "global.zoomIn", "Zoom In", C::global, S::global, "plus", kCtrlShift},
    {K::zoomOut, "global.zoomOut", "Zoom Out", C::global, S::global, "minus", kCtrlShift},
    {K::zoomReset, "global.zoomReset", "Actual Size", C::global, S::global, "0", kCtrlShift},
    {K::save, "global.save", "Save", C::global, S::global, "s", KeyChord::ctrl},
    {K::newWorkspace, "workspace.new", "New Workspace", C::workspaces, S::panes, "n", kCtrlShift},
    {K::closeWorkspace, "workspace.close", "Close Workspace", C::workspaces, S::panes, "w", kCtrlAltShift},
    {K::workspacePrev, "workspace.prev", "Previous Workspace", C::workspaces, S::panes, "pageup", kCtrlShift},
    {K::workspaceNext, "workspace.next", "Next Workspace", C::workspaces, S::panes, "pagedown", kCtrlShift},
    {K::newPane, "pane.new", "New Pane", C::panes, S::panes, "d", kCtrlShift},
    {K::newPaneVertical, "pane.newVertical", "New Pane (Vertical)", C::panes, S::panes, "d", kCtrlAltShift},
    {K::focusPanePrev, "pane.focusPrev", "Focus Previous Pane", C::panes, S::panes, "left", kCtrlShift},
    {K::focusPaneNext, "pane.focusNext", "Focus Next Pane", C::panes, S::panes, "right", kCtrlShift},
    {K::closePane, "pane.close", "Close Pane", C::panes, S::panes, "w", kCtrlShift},
    {K::togglePaneAxis, "pane.toggleAxis", "Toggle Pane Axis", C::panes, S::chatPanes, "backslash", kCtrlAltShift},
    {K::restartPane, "pane.restart", "Restart Chat", C::panes, S::chatPanes, "r", kCtrlShift},
};

// A linear search of the table. It returns nullptr for a kind without a row, and id, title,
// category, scope and defaultChord reach it only for kinds other than section and gitSection.
const PlainRow *plainRow(K kind)
{
    for (const PlainRow &row : kPlain) {
        if (row.kind == kind)
            return &row;
    }
    return nullptr;
}

} // namespace

QString rawValue(KeyActionCategory category)
{
    switch (category) {
    case C::sections:
        return QStringLiteral("Sections");
    case C::git:
        return QStringLiteral("Git");
    case C::workspaces:
        return QStringLiteral("Workspaces");
    case C::panes:
        return QStringLiteral("Panes");
    case C::global:
        return QStringLiteral("Global");
    case C::terminalInput:
        // terminalInput leaves the switch and takes the final return, as does any value outside
        // the listed cases; "Agent input" is its text.
        break;
    }
    return QStringLiteral("Agent input");
}

QList<KeyActionCategory> allKeyActionCategories()
{
    return {C::sections, C::git, C::workspaces, C::panes, C::global, C::terminalInput};
}

std::optional<KeyActionCategory> keyActionCategoryFromRawValue(const QString &raw)
{
    // The match is exact and case-sensitive: "git" gives none, "Git" gives C::git.
    for (KeyActionCategory category : allKeyActionCategories()) {
        if (rawValue(category) == raw)
            return category;
    }
    return std::nullopt;
}

bool KeyAction::operator==(const KeyAction &other) const
{
    // The payload fields are compared only for the kind that carries them, so two plain actions of
    // one kind are equal whatever their section and git fields hold.
    if (kind != other.kind)
        return false;
    if (kind == K::section)
        return section == other.section;
    if (kind == K::gitSection)
        return git == other.git;
    return true;
}

size_t qHash(const KeyAction &action, size_t seed)
{
    // The payload stays 0 for kinds other than section and gitSection, which matches operator== so
    // that equal actions hash alike.
    int payload = 0;
    if (action.kind == KeyAction::Kind::section)
        payload = int(action.section);
    else if (action.kind == KeyAction::Kind::gitSection)
        payload = int(action.git);
    return qHashMulti(seed, int(action.kind), payload);
}

QString KeyAction::id() const
{
    // Gives "section." or "git." followed by the enum's raw text, and the table's id otherwise.
    if (kind == K::section)
        return QStringLiteral("section.") + rawValue(section);
    if (kind == K::gitSection)
        return QStringLiteral("git.") + rawValue(git);
    return QLatin1String(plainRow(kind)->id);
}

QString KeyAction::title() const
{
    if (kind == K::section)
        return rawValue(section);
    if (kind == K::gitSection)
        return rawValue(git);
    return QLatin1String(plainRow(kind)->title);
}

KeyActionCategory KeyAction::category() const
{
    if (kind == K::section)
        return C::sections;
    if (kind == K::gitSection)
        return C::git;
    return plainRow(kind)->category;
}

KeyScope KeyAction::scope() const
{
    if (kind == K::section || kind == K::gitSection)
        return S::global;
    return plainRow(kind)->scope;
}

QList<SidebarSection> KeyAction::chordSections()
{
    // A section's place here sets its digit: chat is Ctrl+Shift+1 and customize is Ctrl+Shift+8.
    return {SidebarSection::chat,  SidebarSection::sessions, SidebarSection::cockpit,  SidebarSection::notes,
            SidebarSection::todos, SidebarSection::files,    SidebarSection::terminal, SidebarSection::customize};
}

std::optional<KeyChord> KeyAction::defaultChord() const
{
    if (kind == K::section) {
        // A section that is not in chordSections gets no chord, and therefore is not remappable
        // either.
        const qsizetype at = chordSections().indexOf(section);
        if (at < 0)
            return std::nullopt;
        return KeyChord::make(QString::number(at + 1), kCtrlShift);
    }
    if (kind == K::gitSection) {
        // Git sections use the same numbering with Ctrl+Alt+Shift: the first git section is
        // Ctrl+Alt+Shift+1.
        const qsizetype at = allGitSections().indexOf(git);
        if (at < 0)
            return std::nullopt;
        return KeyChord::make(QString::number(at + 1), kCtrlAltShift);
    }
    const PlainRow *row = plainRow(kind);
    return KeyChord::make(QLatin1String(row->key), row->mods);
}

QList<KeyAction> KeyAction::allCases()
{
    QList<KeyAction> actions;
    // Only the sections in chordSections become actions, so fromId finds no other section.
    for (SidebarSection section : chordSections())
        actions.append(forSection(section));
    for (GitSection git : allGitSections())
        actions.append(forGit(git));
    for (const PlainRow &row : kPlain)
        actions.append(plain(row.kind));
    return actions;
}

QList<KeyAction> KeyAction::remappable()
{
    QList<KeyAction> actions;
    for (const KeyAction &action : allCases()) {
        // Keeps the actions that have a default chord.
        if (action.defaultChord())
            actions.append(action);
    }
    return actions;
}

std::optional<KeyAction> KeyAction::fromId(const QString &id)
{
    // The full list is rebuilt on each call and searched in order, so the first action with a
    // matching id is returned.
    for (const KeyAction &action : allCases()) {
        if (action.id() == id)
            return action;
    }
    return std::nullopt;
}

KeyChord KeyAction::terminalAliasChord()
{
    return KeyChord::make(QStringLiteral("t"), kCtrlShift);
}

KeyChord KeyAction::searchChord()
{
    // The same keys as the command palette's default row.
    return KeyChord::make(QStringLiteral("k"), kCtrlShift);
}

} // namespace corvane
