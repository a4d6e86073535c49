/*
 * Mirrors the Claude Code permission settings in settings.json, plus this app's own stored
 * preferences, on one screen. loadPermissions reads the allow list and default mode from the file.
 * Known tool ids go into m_permissions and every other rule into m_extraAllowEntries. refresh then
 * redraws all controls from that state together with the stored preset, hooked tools and
 * switched-off rules. Each user action changes the state in memory, writes it through
 * ClaudeCodeService or UserDefaults, then reloads or refreshes. The file is read again each time
 * the app becomes active, and on every change reported while the view is shown.
 */
#include "Views/Settings/PermissionsSettingsView.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "Models/AppTheme.h"
#include "Platform/FileManager.h"
#include "Platform/StateFile.h"
#include "Platform/UserDefaults.h"
#include "Services/ClaudeCodeService.h"
#include "Services/PermissionHookService.h"
#include "Services/SettingsFileWatcher.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/SymbolIcon.h"

namespace corvane {

namespace {
// currentDerivedPreset leaves this rule out of the comparison, so its presence alone does not turn
// a Default setup into Custom.
const QString kCoordinationRule = QStringLiteral("mcp__corvane-coordination");

// A QSet has no order; sorting keeps the written file and the stored preferences the same for the
// same set.
QStringList sortedList(const QSet<QString> &set)
{
    QStringList list(set.cbegin(), set.cend());
    std::sort(list.begin(), list.end()); // code point order: upper case first
    return list;
}

// Gives nullopt both when nothing is stored and when any entry is not a string, so callers fall
// back to their defaults instead of using a partly read list. A stored empty list gives an empty
// list, not nullopt.
std::optional<QStringList> storedTextList(const QString &key)
{
    const auto stored = UserDefaults::standard().list(key);
    if (!stored)
        return std::nullopt;
    QStringList texts;
    for (const QVariant &entry : *stored) {
        if (entry.typeId() != QMetaType::QString)
            return std::nullopt;
        texts << entry.toString();
    }
    return texts;
}

void storeTextList(const QString &key, const QStringList &list)
{
    // Converted to a QVariantList of strings, the shape storedTextList accepts when reading it
    // back.
    UserDefaults::standard().setValue(key, QVariant(list).toList());
}

QColor secondaryText(const QWidget *widget)
{
    QColor color = widget->palette().color(QPalette::WindowText);
    // Secondary text is the window text colour at 60 % opacity.
    color.setAlphaF(0.6f);
    return color;
}

QWidget *infoLine(const QString &text, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *icon = new QLabel(row);
    icon->setPixmap(SymbolIcon::icon(QStringLiteral("info.circle"), secondaryText(parent)).pixmap(12, 12));
    auto *label = new QLabel(text, row);
    label->setWordWrap(true);
    label->setFont(CVFont::caption());
    label->setStyleSheet(QStringLiteral("color: %1;").arg(secondaryText(parent).name(QColor::HexArgb)));
    layout->addWidget(icon, 0, Qt::AlignTop);
    layout->addWidget(label, 1);
    return row;
}

QCheckBox *toggle(const QString &objectName, const QString &label, const QString &icon, QWidget *parent)
{
    auto *box = new QCheckBox(label, parent);
    box->setObjectName(objectName);
    box->setAccessibleName(label);
    box->setIcon(SymbolIcon::icon(icon, parent->palette().color(QPalette::WindowText)));
    return box;
}
} // namespace

// ---- tables ----

const QList<PermissionsSettingsView::ToolGroup> &PermissionsSettingsView::toolGroups()
{
    // The tool id is what loadPermissions matches exactly against allow rules. The label and
    // symbol name are shown on the switch. There are 14 ids in all: 7 + 3 + 2 + 2.
    static const QList<ToolGroup> groups{
        {QStringLiteral("File Access"),
         {{QStringLiteral("Read"), QStringLiteral("Read Files"), QStringLiteral("doc.text")},
          {QStringLiteral("Edit"), QStringLiteral("Edit Files"), QStringLiteral("pencil")},
          {QStringLiteral("MultiEdit"), QStringLiteral("Multi-Edit"), QStringLiteral("pencil.and.list.clipboard")},
          {QStringLiteral("Write"), QStringLiteral("Write Files"), QStringLiteral("doc.badge.plus")},
          {QStringLiteral("Glob"), QStringLiteral("Find Files"), QStringLiteral("doc.text.magnifyingglass")},
          {QStringLiteral("Grep"), QStringLiteral("Search Content"), QStringLiteral("magnifyingglass")},
          {QStringLiteral("LS"), QStringLiteral("List Directories"), QStringLiteral("folder")}}},
        {QStringLiteral("Execution"),
         {{QStringLiteral("Bash"), QStringLiteral("Run Commands"), QStringLiteral("terminal")},
          {QStringLiteral("WebFetch"), QStringLiteral("Fetch URLs"), QStringLiteral("globe")},
          {QStringLiteral("WebSearch"), QStringLiteral("Web Search"), QStringLiteral("magnifyingglass.circle")}}},
        {QStringLiteral("Notebooks"),
         {{QStringLiteral("NotebookRead"), QStringLiteral("Read Notebooks"), QStringLiteral("book")},
          {QStringLiteral("NotebookEdit"), QStringLiteral("Edit Notebooks"), QStringLiteral("book.and.wrench")}}},
        {QStringLiteral("Tasks"),
         {{QStringLiteral("TodoRead"), QStringLiteral("Read Tasks"), QStringLiteral("checklist")},
          {QStringLiteral("TodoWrite"), QStringLiteral("Write Tasks"), QStringLiteral("checklist.checked")}}},
    };
    return groups;
}

QStringList PermissionsSettingsView::allToolIds()
{
    // Flattened in group order. loadPermissions uses it to split rules into switches and extras;
    // pressPreset uses it as the Full Trust set.
    QStringList ids;
    for (const ToolGroup &group : toolGroups()) {
        for (const Tool &tool : group.tools)
            ids << tool.id;
    }
    return ids;
}

const QList<PermissionsSettingsView::Tool> &PermissionsSettingsView::hookableTools()
{
    // Interactive Approvals switches are built from this list only.
    static const QList<Tool> tools{
        {QStringLiteral("Bash"), QStringLiteral("Run Commands"), QStringLiteral("terminal")},
        {QStringLiteral("Write"), QStringLiteral("Write Files"), QStringLiteral("doc.badge.plus")},
        {QStringLiteral("Edit"), QStringLiteral("Edit Files"), QStringLiteral("pencil")},
        {QStringLiteral("MultiEdit"), QStringLiteral("Multi-Edit"), QStringLiteral("pencil.and.list.clipboard")},
        {QStringLiteral("NotebookEdit"), QStringLiteral("Edit Notebooks"), QStringLiteral("book.and.wrench")},
    };
    return tools;
}

QSet<QString> PermissionsSettingsView::defaultHookedTools()
{
    // Any hooked set other than exactly these three makes derivedPreset answer Custom.
    return {QStringLiteral("Bash"), QStringLiteral("Write"), QStringLiteral("Edit")};
}

// These strings are what gets stored under selectedPresetKey. They also form the preset buttons'
// object names, for example "preset.Full Trust".
QString PermissionsSettingsView::rawValue(Preset preset)
{
    switch (preset) {
    case Preset::fullTrust:
        return QStringLiteral("Full Trust");
    case Preset::defaultMode:
        return QStringLiteral("Default");
    case Preset::custom:
        break;
    }
    return QStringLiteral("Custom");
}

// An empty or unknown string gives nullopt, so the preset is derived instead. Storing an empty
// string is how the code clears a chosen preset.
std::optional<PermissionsSettingsView::Preset> PermissionsSettingsView::presetFromRawValue(const QString &raw)
{
    for (Preset preset : allPresets()) {
        if (rawValue(preset) == raw)
            return preset;
    }
    return std::nullopt;
}

QString PermissionsSettingsView::description(Preset preset)
{
    switch (preset) {
    case Preset::fullTrust:
        return QStringLiteral("Allow all tools without prompting");
    case Preset::defaultMode:
        return QStringLiteral("Ask before every action");
    case Preset::custom:
        break;
    }
    return QStringLiteral("Your saved configuration");
}

PermissionsSettingsView::Preset PermissionsSettingsView::derivedPreset(const QSet<QString> &permissions,
                                                                       const QStringList &extraAllowEntries,
                                                                       const std::optional<ClaudePermissionMode> &mode,
                                                                       const QSet<QString> &hookedTools)
{
    using K = ClaudePermissionMode::Kind;
    // Example: hooked Bash, Write and Edit, all 14 ids allowed and mode bypassPermissions gives
    // Full Trust. No ids, no mode or manual, and no extra rules gives Default. Hooking MultiEdit
    // as well gives Custom whatever else is set.
    if (hookedTools != defaultHookedTools())
        return Preset::custom;
    const QStringList all = allToolIds();
    if (permissions == QSet<QString>(all.cbegin(), all.cend()) && mode && mode->kind() == K::bypassPermissions)
        return Preset::fullTrust;
    // Default also needs no extra rules, while Full Trust ignores them.
    if (permissions.isEmpty() && (!mode || mode->kind() == K::manual) && extraAllowEntries.isEmpty())
        return Preset::defaultMode;
    return Preset::custom;
}

PermissionsSettingsView::Preset
PermissionsSettingsView::effectivePreset(const QString &stored, const QSet<QString> &permissions,
                                         const QStringList &extraAllowEntries,
                                         const std::optional<ClaudePermissionMode> &mode, const QSet<QString> &hookedTools)
{
    // A stored preset name wins over the derived one.
    if (const auto preset = presetFromRawValue(stored))
        return *preset;
    return derivedPreset(permissions, extraAllowEntries, mode, hookedTools);
}

QString PermissionsSettingsView::extraRuleIcon(const QString &rule)
{
    // Prefixes are checked in order and the first match picks the icon; anything unmatched gets
    // the shield.
    if (rule.startsWith(QLatin1String("mcp__")))
        return QStringLiteral("puzzlepiece.extension");
    if (rule.startsWith(QLatin1String("Bash(")))
        return QStringLiteral("terminal");
    if (rule.startsWith(QLatin1String("Edit(")) || rule.startsWith(QLatin1String("Write(")) ||
        rule.startsWith(QLatin1String("MultiEdit(")))
        return QStringLiteral("pencil");
    if (rule.startsWith(QLatin1String("Read(")))
        return QStringLiteral("doc.text");
    return QStringLiteral("shield.lefthalf.filled");
}

std::optional<QJsonObject> PermissionsSettingsView::readSettingsFile(const QString &path)
{
    // A missing file counts as empty settings, so a first run shows defaults. An unreadable or
    // malformed file gives nullopt, so readAllowList returns nothing.
    const StateFile::JsonReadResult read = StateFile::readJsonFile(path, StateFile::JsonShape::Object);
    switch (read.status) {
    case StateFile::JsonStatus::Ok:
        return read.document.object();
    case StateFile::JsonStatus::Missing:
        return QJsonObject(); // no settings yet
    case StateFile::JsonStatus::Unreadable:
    case StateFile::JsonStatus::Malformed:
        break;
    }
    return std::nullopt;
}

QStringList PermissionsSettingsView::readAllowList(const QString &path)
{
    const auto settings = readSettingsFile(path);
    if (!settings)
        return {};
    // A missing permissions object or allow key gives an undefined value, which is not an array,
    // so the list is empty.
    const QJsonValue allow = settings->value(QLatin1String("permissions")).toObject().value(QLatin1String("allow"));
    if (!allow.isArray())
        return {};
    QStringList rules;
    for (const QJsonValue &entry : allow.toArray()) {
        // A single non-string entry discards the whole list rather than keeping part of it.
        if (!entry.isString())
            return {};
        rules << entry.toString();
    }
    return rules;
}

// ---- state ----

PermissionsSettingsView::PermissionsSettingsView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("permissionsSettings"));
    setAccessibleName(QStringLiteral("Permissions"));
    // Falls back to the default hooked tools when nothing valid is stored. A stored empty list
    // means no tool is hooked.
    const auto stored = storedTextList(PermissionHookService::hookedToolsKey);
    m_hookedTools = stored ? QSet<QString>(stored->cbegin(), stored->cend()) : defaultHookedTools();
    buildInterface();
    // Reading the file again on activation picks up edits made in another program while the app
    // was in the background.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            loadPermissions();
    });
    // Draws before any file has been read; the first load happens in showEvent.
    refresh();
}

PermissionsSettingsView::~PermissionsSettingsView() = default;

QString PermissionsSettingsView::storedPreset() const
{
    return UserDefaults::standard().stringValue(selectedPresetKey);
}

void PermissionsSettingsView::setStoredPreset(const QString &raw)
{
    UserDefaults::standard().setValue(selectedPresetKey, raw);
}

QStringList PermissionsSettingsView::disabledExtraRules() const
{
    return storedTextList(disabledExtraRulesKey).value_or(QStringList());
}

ClaudePermissionMode PermissionsSettingsView::displayedMode() const
{
    // A file with no default mode is shown as manual.
    return m_fileMode.value_or(ClaudePermissionMode::fixed(ClaudePermissionMode::Kind::manual));
}

PermissionsSettingsView::Preset PermissionsSettingsView::currentDerivedPreset() const
{
    QStringList extra = m_extraAllowEntries;
    extra.removeAll(kCoordinationRule);
    return derivedPreset(m_permissions, extra, m_fileMode, m_hookedTools);
}

PermissionsSettingsView::Preset PermissionsSettingsView::currentPreset() const
{
    if (const auto preset = presetFromRawValue(storedPreset()))
        return *preset;
    return currentDerivedPreset();
}

QStringList PermissionsSettingsView::allExtraRules() const
{
    // Active extras and those switched off here are merged, deduplicated and sorted, so a rule
    // removed from the file keeps its row and can be switched back on.
    QStringList all = m_extraAllowEntries + disabledExtraRules();
    all.removeDuplicates();
    std::sort(all.begin(), all.end());
    return all;
}

QList<ClaudePermissionMode> PermissionsSettingsView::pickerItems() const
{
    // A mode from the file that the picker does not offer is put first, so the combo can still
    // show it as current.
    QList<ClaudePermissionMode> items = ClaudePermissionMode::pickerModes();
    if (!displayedMode().isPickerSelectable())
        items.prepend(displayedMode());
    return items;
}

void PermissionsSettingsView::loadPermissions()
{
    const QString path = ClaudeCodeService::settingsFilePath();
    const QStringList known = allToolIds();
    m_permissions.clear();
    m_extraAllowEntries.clear();
    // Split by exact match: "Bash" goes to m_permissions, while "Bash(git:*)" becomes an extra
    // rule.
    for (const QString &rule : readAllowList(path)) {
        if (known.contains(rule))
            m_permissions.insert(rule);
        else
            m_extraAllowEntries << rule;
    }
    const auto mode = ClaudeCodeService::defaultPermissionMode(path);
    m_fileMode = mode ? std::optional(ClaudePermissionMode::fromConfigValue(*mode)) : std::nullopt;
    const auto stored = presetFromRawValue(storedPreset());
    // A stored Full Trust or Default is cleared once the file no longer matches it, for example
    // after a tool is switched off in another editor, or once hooked tools differ from the
    // defaults. A stored Custom is never cleared here.
    if (stored && *stored != Preset::custom) {
        const bool fullTrust = *stored == Preset::fullTrust;
        const QSet<QString> wanted = fullTrust ? QSet<QString>(known.cbegin(), known.cend()) : QSet<QString>();
        const ClaudePermissionMode wantedMode = ClaudePermissionMode::fixed(
            fullTrust ? ClaudePermissionMode::Kind::bypassPermissions : ClaudePermissionMode::Kind::manual);
        if (m_permissions != wanted || !(displayedMode() == wantedMode) || m_hookedTools != defaultHookedTools())
            setStoredPreset(QString());
    }
    refresh();
}

void PermissionsSettingsView::savePermissions()
{
    const QStringList known = allToolIds();
    // Passes the chosen ids and the whole known set. On success the file is read again, so the
    // view shows what is really stored. On failure the state stays in memory and the error row
    // appears.
    if (ClaudeCodeService::setManagedAllowRules(sortedList(m_permissions), QSet<QString>(known.cbegin(), known.cend()),
                                                ClaudeCodeService::settingsFilePath())) {
        m_saveError.reset();
        loadPermissions();
    } else {
        m_saveError = QStringLiteral("Could not read settings.json. Changes not saved.");
        refresh();
    }
}

void PermissionsSettingsView::userPicked(const ClaudePermissionMode &mode)
{
    // Choosing the mode already shown writes nothing and leaves any error as it is.
    if (mode == displayedMode())
        return;
    // On failure m_fileMode keeps the old mode, so the picker returns to it at the next refresh.
    if (ClaudeCodeService::saveDefaultPermissionMode(mode.configValue(), ClaudeCodeService::settingsFilePath())) {
        m_fileMode = mode;
        m_saveError.reset();
    } else {
        m_saveError = QStringLiteral("Could not read settings.json. Mode change not saved.");
    }
    refresh();
}

void PermissionsSettingsView::writeHookedTools()
{
    storeTextList(PermissionHookService::hookedToolsKey, sortedList(m_hookedTools));
}

void PermissionsSettingsView::pressPreset(Preset preset)
{
    if (preset == Preset::custom) {
        applyCustomPreset();
        return;
    }
    if (currentDerivedPreset() == Preset::custom)
        saveCustomSnapshot(); // the hand-made combination is kept before it is overwritten
    const QStringList known = allToolIds();
    const bool fullTrust = preset == Preset::fullTrust;
    m_permissions = fullTrust ? QSet<QString>(known.cbegin(), known.cend()) : QSet<QString>();
    // userPicked writes the mode first. The preset name is stored before savePermissions, whose
    // reload then checks the name against the new file. If the mode or the tool list did not save,
    // loadPermissions finds a mismatch and clears the name again.
    userPicked(ClaudePermissionMode::fixed(fullTrust ? ClaudePermissionMode::Kind::bypassPermissions
                                                     : ClaudePermissionMode::Kind::manual));
    m_hookedTools = defaultHookedTools();
    writeHookedTools();
    setStoredPreset(rawValue(preset));
    savePermissions();
}

void PermissionsSettingsView::applyCustomPreset()
{
    // Custom is stored first, so reloads later in this method keep it.
    setStoredPreset(rawValue(Preset::custom));
    // A hand-made combination is already on screen, so it simply becomes the snapshot.
    if (currentDerivedPreset() == Preset::custom) {
        saveCustomSnapshot();
        refresh();
        return;
    }
    const auto saved = storedTextList(customPresetKey);
    // No snapshot has ever been saved, so the current state becomes the first one.
    if (!saved) {
        saveCustomSnapshot();
        refresh();
        return;
    }
    // The snapshot replaces the tools, and its mode and hooked set are applied only if each was
    // stored; savePermissions then writes the tools and reloads.
    m_permissions = QSet<QString>(saved->cbegin(), saved->cend());
    if (const auto mode = UserDefaults::standard().string(customModeKey))
        userPicked(ClaudePermissionMode::fromConfigValue(*mode));
    if (const auto hooked = storedTextList(customHookedKey)) {
        m_hookedTools = QSet<QString>(hooked->cbegin(), hooked->cend());
        writeHookedTools();
    }
    savePermissions();
}

void PermissionsSettingsView::saveCustomSnapshot()
{
    storeTextList(customPresetKey, sortedList(m_permissions));
    UserDefaults::standard().setValue(customModeKey, displayedMode().configValue());
    storeTextList(customHookedKey, sortedList(m_hookedTools));
}

void PermissionsSettingsView::setTool(const QString &id, bool on)
{
    if (on)
        m_permissions.insert(id);
    else
        m_permissions.remove(id);
    // Any single tool change clears the stored preset, so the shown preset is derived. The
    // snapshot is taken after the save and reload, so it records what the file now holds.
    setStoredPreset(QString());
    savePermissions();
    if (currentDerivedPreset() == Preset::custom)
        saveCustomSnapshot();
}

void PermissionsSettingsView::setHooked(const QString &id, bool on)
{
    if (on)
        m_hookedTools.insert(id);
    else
        m_hookedTools.remove(id);
    writeHookedTools();
    // Hooked tools live only in preferences, so nothing is written to settings.json; a plain
    // refresh is enough.
    setStoredPreset(QString());
    if (currentDerivedPreset() == Preset::custom)
        saveCustomSnapshot();
    refresh();
}

void PermissionsSettingsView::setExtraRule(const QString &rule, bool on)
{
    // The switched-off list keeps each rule removed from the file visible under Other Rules.
    QStringList disabled = disabledExtraRules();
    const QString path = ClaudeCodeService::settingsFilePath();
    if (on) {
        ClaudeCodeService::addAllowRule(rule, path);
        disabled.removeAll(rule);
    } else {
        ClaudeCodeService::removeAllowRule(rule, path);
        disabled << rule;
    }
    // Goes through a set so that switching a rule off twice stores it only once.
    storeTextList(disabledExtraRulesKey, sortedList(QSet<QString>(disabled.cbegin(), disabled.cend())));
    loadPermissions();
}

void PermissionsSettingsView::exportPermissions(const QString &path)
{
    // Only the known-tool allow list is exported: no mode, hooked tools or extra rules. The write
    // result is ignored.
    const QJsonObject exported{{QStringLiteral("allow"), QJsonArray::fromStringList(sortedList(m_permissions))}};
    (void)StateFile::writeAtomically(path, QJsonDocument(exported).toJson(QJsonDocument::Indented));
}

void PermissionsSettingsView::importPermissions(const QString &path)
{
    const StateFile::JsonReadResult read = StateFile::readJsonFile(path, StateFile::JsonShape::Object);
    const QJsonValue allow = read.document.object().value(QLatin1String("allow"));
    // For a failed read the document is empty, so allow is undefined; both conditions are checked
    // anyway. Any non-string entry aborts the import. Unknown ids are dropped without notice, and
    // the import replaces the current tools rather than merging with them.
    if (read.status != StateFile::JsonStatus::Ok || !allow.isArray())
        return;
    const QStringList known = allToolIds();
    QSet<QString> imported;
    for (const QJsonValue &entry : allow.toArray()) {
        if (!entry.isString())
            return;
        if (known.contains(entry.toString()))
            imported.insert(entry.toString());
    }
    m_permissions = imported;
    setStoredPreset(QString());
    savePermissions();
}

void PermissionsSettingsView::revealSettingsInFileManager()
{
    const QString path = ClaudeCodeService::settingsFilePath();
    if (QFileInfo::exists(path)) {
        FileManager::showItem(path);
        return;
    }
    // When there is no settings file, its folder is created so the file manager has something to
    // show.
    const QString folder = QFileInfo(path).path();
    QDir().mkpath(folder);
    FileManager::showItem(folder);
}

void PermissionsSettingsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    loadPermissions();
    // Reloading on show catches changes made while the view was hidden. A new watcher is made on
    // each show and dropped on hide, so nothing reloads while the view is off screen.
    m_watcher = std::make_unique<SettingsFileWatcher>(QFileInfo(ClaudeCodeService::settingsFilePath()).path(), 0.3,
                                                      [this] { loadPermissions(); });
    m_watcher->start();
}

void PermissionsSettingsView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_watcher.reset();
}

// ---- interface ----

void PermissionsSettingsView::buildInterface()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto *content = new QWidget(scroll);
    auto *form = new QVBoxLayout(content);
    form->setSpacing(14);
    scroll->setWidget(content);

    auto *heading = new QLabel(QStringLiteral("Permissions"), content);
    heading->setFont(CVFont::heading());
    form->addWidget(heading);

    // Presets
    auto *presets = new QGroupBox(QStringLiteral("Presets"), content);
    auto *presetColumn = new QVBoxLayout(presets);
    // One above the other: side by side, the three descriptions are wider than the window.
    auto *presetRow = new QVBoxLayout;
    for (Preset preset : allPresets()) {
        auto *button = new QToolButton(presets);
        button->setObjectName(QStringLiteral("preset.") + rawValue(preset));
        button->setAccessibleName(rawValue(preset));
        // Each button shows two lines: the preset name, then its description.
        button->setText(rawValue(preset) + QLatin1Char('\n') + description(preset));
        button->setToolTip(description(preset));
        button->setCheckable(true);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // Clicking the preset already selected applies it again; checked states are put right by
        // refresh.
        connect(button, &QToolButton::clicked, this, [this, preset] { pressPreset(preset); });
        presetRow->addWidget(button, 1);
        m_presetButtons << button;
    }
    presetColumn->addLayout(presetRow);
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    const QColor secondary = secondaryText(this);
    const auto action = [&](const QString &name, const QString &title, const QString &icon) {
        auto *button = new QToolButton(presets);
        button->setObjectName(name);
        button->setAccessibleName(title);
        button->setText(title);
        button->setIcon(SymbolIcon::icon(icon, secondary));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setAutoRaise(true);
        actions->addWidget(button);
        return button;
    };
    QToolButton *reveal = action(QStringLiteral("revealSettings"), QStringLiteral("Show in File Manager"),
                                 QStringLiteral("folder"));
    reveal->setToolTip(QStringLiteral("Show settings.json in the file manager"));
    connect(reveal, &QToolButton::clicked, this, &PermissionsSettingsView::revealSettingsInFileManager);
    connect(action(QStringLiteral("importPermissions"), QStringLiteral("Import"), QStringLiteral("square.and.arrow.down")),
            &QToolButton::clicked, this, [this] {
                const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Import Permissions"), QDir::homePath(),
                                                                  QStringLiteral("JSON (*.json)"));
                if (!path.isEmpty())
                    importPermissions(path);
            });
    connect(action(QStringLiteral("exportPermissions"), QStringLiteral("Export"), QStringLiteral("square.and.arrow.up")),
            &QToolButton::clicked, this, [this] {
                const QString path = QFileDialog::getSaveFileName(
                    this, QStringLiteral("Export Permissions"),
                    QDir::home().filePath(QStringLiteral("claude-permissions.json")), QStringLiteral("JSON (*.json)"));
                if (!path.isEmpty())
                    exportPermissions(path);
            });
    presetColumn->addLayout(actions);
    form->addWidget(presets);

    // Build Mode
    auto *build = new QGroupBox(QStringLiteral("Build Mode"), content);
    auto *buildColumn = new QVBoxLayout(build);
    auto *pickerRow = new QHBoxLayout;
    auto *pickerLabel = new QLabel(QStringLiteral("Permission Level"), build);
    m_modePicker = new QComboBox(build);
    m_modePicker->setObjectName(QStringLiteral("permissionLevel"));
    m_modePicker->setAccessibleName(QStringLiteral("Permission Level"));
    pickerLabel->setBuddy(m_modePicker);
    pickerRow->addWidget(pickerLabel);
    pickerRow->addStretch(1);
    pickerRow->addWidget(m_modePicker);
    buildColumn->addLayout(pickerRow);
    m_modeHelp = new QLabel(build);
    m_modeHelp->setObjectName(QStringLiteral("permissionLevelHelp"));
    m_modeHelp->setWordWrap(true);
    m_modeHelp->setFont(CVFont::caption());
    buildColumn->addWidget(m_modeHelp);
    auto *applies = new QLabel(QStringLiteral("Applies when a session starts; resumed sessions keep the mode they last "
                                              "used (Shift+Tab in the pane changes it live)."),
                               build);
    applies->setWordWrap(true);
    applies->setFont(CVFont::caption());
    buildColumn->addWidget(applies);
    // activated fires only on a user's choice, not on the setCurrentIndex in refresh. The index is
    // checked against pickerItems, which is built the same way refresh fills the combo. The stored
    // preset is cleared before userPicked, so the refresh inside it shows the derived preset.
    connect(m_modePicker, &QComboBox::activated, this, [this](int index) {
        const QList<ClaudePermissionMode> items = pickerItems();
        if (index < 0 || index >= items.size())
            return;
        setStoredPreset(QString());
        userPicked(items[index]);
        if (currentPreset() == Preset::custom)
            saveCustomSnapshot();
    });
    form->addWidget(build);

    // Tool groups
    for (const ToolGroup &group : toolGroups()) {
        auto *box = new QGroupBox(group.name, content);
        auto *column = new QVBoxLayout(box);
        for (const Tool &tool : group.tools) {
            QCheckBox *toolSwitch = toggle(QStringLiteral("tool.") + tool.id, tool.label, tool.icon, box);
            // clicked, not toggled, is connected, so setChecked in refresh never loops back into
            // setTool; the same holds for the hook switches.
            connect(toolSwitch, &QCheckBox::clicked, this, [this, id = tool.id](bool on) { setTool(id, on); });
            column->addWidget(toolSwitch);
            m_toolSwitches << toolSwitch;
        }
        form->addWidget(box);
    }

    // Other Rules: rebuilt by refresh()
    m_otherRules = new QGroupBox(QStringLiteral("Other Rules"), content);
    m_otherRules->setObjectName(QStringLiteral("otherRules"));
    auto *otherColumn = new QVBoxLayout(m_otherRules);
    m_otherRulesList = new QVBoxLayout;
    otherColumn->addLayout(m_otherRulesList);
    otherColumn->addWidget(infoLine(
        QStringLiteral("Rules from settings.json the toggles above don't cover \u2014 MCP servers, command prefixes from "
                       "Always Allow, unknown tools. Switching one off removes it from the file; it can be switched "
                       "back on here."),
        m_otherRules));
    form->addWidget(m_otherRules);

    // Interactive Approvals
    auto *approvals = new QGroupBox(QStringLiteral("Interactive Approvals"), content);
    auto *approvalColumn = new QVBoxLayout(approvals);
    for (const Tool &tool : hookableTools()) {
        QCheckBox *hookSwitch = toggle(QStringLiteral("hook.") + tool.id, tool.label, tool.icon, approvals);
        connect(hookSwitch, &QCheckBox::clicked, this, [this, id = tool.id](bool on) { setHooked(id, on); });
        approvalColumn->addWidget(hookSwitch);
        m_hookSwitches << hookSwitch;
    }
    approvalColumn->addWidget(infoLine(
        QStringLiteral("When Claude asks for permission, enabled tools show the prompt in the app. Others use Claude's "
                       "own prompt in the terminal. Tools allowed above never ask."),
        approvals));
    form->addWidget(approvals);

    m_errorRow = new QWidget(content);
    auto *errorLayout = new QHBoxLayout(m_errorRow);
    auto *errorIcon = new QLabel(m_errorRow);
    errorIcon->setPixmap(SymbolIcon::icon(QStringLiteral("exclamationmark.triangle.fill"), Qt::red).pixmap(14, 14));
    m_errorText = new QLabel(m_errorRow);
    m_errorText->setObjectName(QStringLiteral("permissionsSaveError"));
    m_errorText->setStyleSheet(QStringLiteral("color: red;"));
    errorLayout->addWidget(errorIcon);
    errorLayout->addWidget(m_errorText, 1);
    form->addWidget(m_errorRow);

    form->addWidget(infoLine(QStringLiteral("Applies to Claude Code only \u2014 tools and Build Mode sync both ways with "
                                            "~/.claude/settings.json, so changes here also affect claude in a plain "
                                            "terminal. Other agents (Codex, Gemini, \u2026) manage their own permissions "
                                            "for now."),
                             content));
    form->addStretch(1);
}

void PermissionsSettingsView::refresh()
{
    const AppTheme &theme = AppTheme::find(UserDefaults::standard().stringValue(QStringLiteral("selectedTheme"),
                                                                                QStringLiteral("nord")));
    const QColor accent = theme.accentColor.color();
    const Preset current = currentPreset();
    // Buttons were created in allPresets order, so index i matches preset i.
    for (qsizetype i = 0; i < m_presetButtons.size(); ++i) {
        QToolButton *button = m_presetButtons[i];
        const bool selected = allPresets().at(i) == current;
        button->setChecked(selected);
        QColor fill = selected ? accent : palette().color(QPalette::WindowText);
        // The selected preset gets a 15 % accent fill with a 1px accent border; the others get a 4
        // % text-colour fill and no border.
        fill.setAlphaF(selected ? 0.15f : 0.04f);
        button->setStyleSheet(QStringLiteral("QToolButton { background: %1; border-radius: 8px; padding: 8px; border: %2; }")
                                  .arg(fill.name(QColor::HexArgb),
                                       selected ? QStringLiteral("1px solid ") + accent.name() : QStringLiteral("none")));
    }

    const QList<ClaudePermissionMode> items = pickerItems();
    // The combo is rebuilt on every refresh, because the list changes when the file holds a mode
    // the picker does not offer.
    m_modePicker->clear();
    for (const ClaudePermissionMode &mode : items)
        m_modePicker->addItem(mode.displayName());
    m_modePicker->setCurrentIndex(int(items.indexOf(displayedMode())));
    m_modeHelp->setText(displayedMode().helpText());

    for (QCheckBox *toolSwitch : std::as_const(m_toolSwitches))
        toolSwitch->setChecked(m_permissions.contains(toolSwitch->objectName().mid(5)));
    for (QCheckBox *hookSwitch : std::as_const(m_hookSwitches))
        hookSwitch->setChecked(m_hookedTools.contains(hookSwitch->objectName().mid(5)));

    // Later: refresh may run inside the click of one of these switches.
    while (QLayoutItem *item = m_otherRulesList->takeAt(0)) {
        if (QWidget *old = item->widget()) {
            // Clearing the name and hiding the old switch means only the new rows can be found or
            // seen until the old ones are deleted.
            old->setObjectName(QString());
            old->hide();
            old->deleteLater();
        }
        delete item;
    }
    const QStringList rules = allExtraRules();
    QFont mono = CVFont::monoSmall();
    for (const QString &rule : rules) {
        QCheckBox *ruleSwitch = toggle(QStringLiteral("rule.") + rule, rule, extraRuleIcon(rule), m_otherRules);
        ruleSwitch->setFont(mono);
        // A rule is checked only while it is in the file; switched-off rules show unchecked.
        ruleSwitch->setChecked(m_extraAllowEntries.contains(rule));
        connect(ruleSwitch, &QCheckBox::clicked, this, [this, rule](bool on) { setExtraRule(rule, on); });
        m_otherRulesList->addWidget(ruleSwitch);
    }
    // The whole group is hidden when there are no extra rules, active or switched off.
    m_otherRules->setVisible(!rules.isEmpty());

    // The error row shows the last failed write until a later mode or tool save succeeds.
    m_errorRow->setVisible(m_saveError.has_value());
    m_errorText->setText(m_saveError.value_or(QString()));
}

} // namespace corvane
