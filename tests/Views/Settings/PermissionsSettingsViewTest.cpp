/*
 * Drives the permissions settings pane offscreen against the real settings file and the real user
 * defaults. Each test checks one part: how the pane derives a preset from the file's allow list
 * and mode, and how clicks on presets, the mode picker, tool, rule and hook switches write back to
 * the file or to stored defaults. Other tests cover broken files, import and export, and changes
 * made to the file from outside. The helpers at the top write and read the file at the service's
 * path. init deletes that file and every stored key before each test or data row. Controls are
 * found by object name with "preset.", "tool.", "rule." and "hook." prefixes, so those names are
 * what the tests rely on.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "Platform/UserDefaults.h"
#include "Services/ClaudeCodeService.h"
#include "Services/PermissionHookService.h"
#include "Views/Settings/PermissionsSettingsView.h"
#include "Views/Settings/SettingsWindow.h"
#include "support/AccessibleNames.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using View = PermissionsSettingsView;

namespace {
// Sorted tool ids, which must stay sorted: derivedPresets sorts the switched-on tools before
// comparing them with this list, and the Full Trust test expects the tools written in this order,
// ahead of any extra rule.
const QStringList kAllTools{"Bash", "Edit", "Glob", "Grep", "LS", "MultiEdit", "NotebookEdit", "NotebookRead",
                            "Read", "TodoRead", "TodoWrite", "WebFetch", "WebSearch", "Write"};

// Every helper goes through the service's path, so the tests read and write the same file the pane
// reads.
QString settingsPath()
{
    return ClaudeCodeService::settingsFilePath();
}

void writeSettings(const QByteArray &text)
{
    // QFile::open does not create directories, so the parent folder is made first in case it does
    // not exist yet.
    QDir().mkpath(QFileInfo(settingsPath()).path());
    QFile file(settingsPath());
    // On failure QVERIFY records the failure and returns from this helper only; the calling test
    // keeps running.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

void writeSettings(const QJsonObject &object)
{
    // QJsonDocument::toJson defaults to indented output, so files written this way are multi-line
    // JSON.
    writeSettings(QJsonDocument(object).toJson());
}

// Builds {"permissions":{"allow":[...],"defaultMode":mode}}; an empty mode leaves defaultMode out,
// e.g. permissionsWith({"Read"}) gives {"permissions":{"allow":["Read"]}}.
QJsonObject permissionsWith(const QStringList &allow, const QString &mode = QString())
{
    QJsonObject permissions{{"allow", QJsonArray::fromStringList(allow)}};
    if (!mode.isEmpty())
        permissions.insert("defaultMode", mode);
    return QJsonObject{{"permissions", permissions}};
}

QByteArray fileBytes()
{
    QFile file(settingsPath());
    // A missing file reads as empty bytes, so comparing against a saved "before" also catches a
    // write that creates the file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QJsonObject fileObject()
{
    // Bytes that do not parse, or an absent file, give an empty object.
    return QJsonDocument::fromJson(fileBytes()).object();
}

QStringList fileAllow()
{
    QStringList out;
    // Missing keys fall through to empty values, so an absent file or section gives an empty list;
    // file order is kept so tests can check the order of writes.
    for (const QJsonValue &v : fileObject().value("permissions").toObject().value("allow").toArray())
        out << v.toString();
    return out;
}

QString stored(const QString &key)
{
    return UserDefaults::standard().stringValue(key);
}

QStringList storedList(const QString &key)
{
    // value_or turns a missing key into an empty list, so an unset key compares equal to
    // QStringList{}.
    return QVariant(UserDefaults::standard().list(key).value_or(QVariantList())).toStringList();
}
} // namespace

// The pane offscreen on a real settings file and the real user defaults.
class PermissionsSettingsViewTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void derivedPresets_data();
    void derivedPresets();
    void fullTrustDefaultAndCustom();
    void storedPresetClearedByOutsideChange();
    void pickerAndModes();
    void otherRulesSwitch();
    void hookTogglesLeaveTheFile();
    void importExport();
    void unreadableFileShowsTheError();
    void outsideWritesAreReread();
    void controlsAreNamed();
    void fitsTheSettingsWindow();

private:
    void show(View &view)
    {
        // Waiting for exposure lets the show events run first, so isVisible checks and
        // visibility-dependent layout hold afterwards.
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
    }
    QToolButton *presetButton(View &view, const QString &raw)
    {
        // Preset buttons are named "preset." plus the preset's raw value, e.g. "preset.Full
        // Trust"; an absent name gives nullptr.
        return view.findChild<QToolButton *>("preset." + raw);
    }
};

void PermissionsSettingsViewTest::init()
{
    // Runs before each test function and each data row, so state stored by one row cannot change
    // the preset derived in the next; storedPresetClearedByOutsideChange also calls it directly to
    // reset midway.
    QFile::remove(settingsPath());
    for (const QString &key : {View::selectedPresetKey, View::customPresetKey, View::customModeKey,
                               View::customHookedKey, View::disabledExtraRulesKey, PermissionHookService::hookedToolsKey})
        UserDefaults::standard().remove(key);
}

void PermissionsSettingsViewTest::derivedPresets_data()
{
    // Each row holds the file bytes, the expected preset's raw value, the "rule|icon" pairs in the
    // order allExtraRules returns them, and the switched-on tools in sorted order.
    QTest::addColumn<QByteArray>("file"); // empty: none
    QTest::addColumn<QString>("preset");
    QTest::addColumn<QStringList>("rules"); // "rule|icon" under Other Rules
    QTest::addColumn<QStringList>("on");    // tool switches on
    QTest::newRow("no file") << QByteArray() << "Default" << QStringList{} << QStringList{};
    QTest::newRow("no permissions") << QByteArray(R"({"theme":"dark"})") << "Default" << QStringList{} << QStringList{};
    // The coordination rule alone still reads as Default; the next row adds "Bash(git:*)" and the
    // result becomes Custom.
    QTest::newRow("coordination rule only") << QByteArray(R"({"permissions":{"allow":["mcp__corvane-coordination"]}})")
                                            << "Default"
                                            << QStringList{"mcp__corvane-coordination|puzzlepiece.extension"}
                                            << QStringList{};
    QTest::newRow("and a command rule")
        << QByteArray(R"J({"permissions":{"allow":["mcp__corvane-coordination","Bash(git:*)"]}})J") << "Custom"
        << QStringList{"Bash(git:*)|terminal", "mcp__corvane-coordination|puzzlepiece.extension"} << QStringList{};
    // The duplicate "Read" gives one switched-on tool; "Zap" and lowercase "read" match no tool
    // id, so they are listed under Other Rules with the same icon and make the preset Custom.
    QTest::newRow("read twice, unknown, case")
        << QByteArray(R"({"permissions":{"allow":["Read","Read","Zap","read"]}})") << "Custom"
        << QStringList{"Zap|shield.lefthalf.filled", "read|shield.lefthalf.filled"} << QStringList{"Read"};
    // Every known tool plus bypassPermissions reads as Full Trust; the path-limited Write rule
    // does not change that and appears under Other Rules.
    QTest::newRow("all tools, bypass")
        << QJsonDocument(permissionsWith(kAllTools + QStringList{"Write(//a/**)"}, "bypassPermissions")).toJson()
        << "Full Trust" << QStringList{"Write(//a/**)|pencil"} << kAllTools;
}

void PermissionsSettingsViewTest::derivedPresets()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, preset);
    QFETCH(QStringList, rules);
    QFETCH(QStringList, on);
    // An empty file column writes nothing, and init has already removed any file.
    if (!file.isEmpty())
        writeSettings(file);
    View view;
    show(view);
    QCOMPARE(View::rawValue(view.currentPreset()), preset);
    QVERIFY(presetButton(view, preset)->isChecked());
    QStringList shown;
    // Each listed extra rule needs a checked switch named "rule." plus the rule; the null check
    // fails first if the switch is missing.
    for (const QString &rule : view.allExtraRules()) {
        auto *ruleSwitch = view.findChild<QCheckBox *>("rule." + rule);
        QVERIFY(ruleSwitch && ruleSwitch->isChecked());
        shown << rule + "|" + View::extraRuleIcon(rule);
    }
    QCOMPARE(shown, rules);
    QCOMPARE(view.findChild<QWidget *>("otherRules")->isVisible(), !rules.isEmpty());
    QStringList switchedOn;
    for (const QString &tool : View::allToolIds()) {
        if (view.findChild<QCheckBox *>("tool." + tool)->isChecked())
            switchedOn << tool;
    }
    // Sorting makes the compare independent of the order allToolIds returns.
    std::sort(switchedOn.begin(), switchedOn.end());
    QCOMPARE(switchedOn, on);
}

void PermissionsSettingsViewTest::fullTrustDefaultAndCustom()
{
    // The unrelated "model" key checks that preset writes keep keys outside "permissions".
    QJsonObject file = permissionsWith({"Bash(npm:*)", "Read"}, "acceptEdits");
    file.insert("model", "opus");
    writeSettings(file);
    // Hooks start as Bash only, so Full Trust's default hooks can be told apart from them.
    UserDefaults::standard().setValue(PermissionHookService::hookedToolsKey, QVariantList{"Bash"});
    View view;
    show(view);
    QCOMPARE(view.currentPreset(), View::Preset::custom);

    // Full Trust: every tool, bypass, default hooks; the rule and other keys stay.
    QTest::mouseClick(presetButton(view, "Full Trust"), Qt::LeftButton);
    // Known tools are written first and the extra rule after them; the custom "Read" is covered by
    // the full list.
    QCOMPARE(fileAllow(), kAllTools + QStringList{"Bash(npm:*)"});
    QCOMPARE(fileObject().value("permissions").toObject().value("defaultMode").toString(), "bypassPermissions");
    QCOMPARE(fileObject().value("model").toString(), "opus");
    // Full Trust replaces the stored hooks with its defaults Bash, Edit and Write.
    QCOMPARE(storedList(PermissionHookService::hookedToolsKey), (QStringList{"Bash", "Edit", "Write"}));
    QCOMPARE(stored(View::selectedPresetKey), "Full Trust");
    // The hand-made combination was kept first.
    QCOMPARE(storedList(View::customPresetKey), QStringList{"Read"});
    QCOMPARE(stored(View::customModeKey), "acceptEdits");
    QCOMPARE(storedList(View::customHookedKey), QStringList{"Bash"});

    // Custom restores the hand-made tools, mode and hooks.
    QTest::mouseClick(presetButton(view, "Custom"), Qt::LeftButton);
    // The saved tools come back first, followed by the extra rule the presets kept.
    QCOMPARE(fileAllow(), (QStringList{"Read", "Bash(npm:*)"}));
    QCOMPARE(view.displayedMode().configValue(), "acceptEdits");
    QCOMPARE(view.hookedTools(), QSet<QString>{"Bash"});
    QCOMPARE(storedList(PermissionHookService::hookedToolsKey), QStringList{"Bash"});
    QCOMPARE(view.currentPreset(), View::Preset::custom);

    // Default keeps the rule and stays highlighted, though the file alone reads as Custom.
    QTest::mouseClick(presetButton(view, "Default"), Qt::LeftButton);
    // Default writes no tools and mode "default", but keeps the extra rule.
    QCOMPARE(fileAllow(), QStringList{"Bash(npm:*)"});
    QCOMPARE(fileObject().value("permissions").toObject().value("defaultMode").toString(), "default");
    QCOMPARE(view.currentPreset(), View::Preset::defaultMode);
    QVERIFY(presetButton(view, "Default")->isChecked());
}

void PermissionsSettingsViewTest::storedPresetClearedByOutsideChange()
{
    {
        View view;
        show(view);
        QTest::mouseClick(presetButton(view, "Full Trust"), Qt::LeftButton);
        QCOMPARE(stored(View::selectedPresetKey), "Full Trust");
    }
    QJsonObject file = fileObject();
    QJsonObject permissions = file.value("permissions").toObject();
    // A mode other than the bypassPermissions written by Full Trust makes the file match no
    // preset, so the new pane blanks the stored choice and shows Custom.
    permissions.insert("defaultMode", "acceptEdits");
    file.insert("permissions", permissions);
    writeSettings(file);
    View view;
    show(view);
    QCOMPARE(stored(View::selectedPresetKey), "");
    QCOMPARE(view.currentPreset(), View::Preset::custom);

    // Custom with nothing saved keeps the present state as the saved one.
    init();
    View fresh;
    show(fresh);
    QTest::mouseClick(presetButton(fresh, "Custom"), Qt::LeftButton);
    QCOMPARE(fresh.currentPreset(), View::Preset::custom);
    // With no file, the present state is no tools and mode "default", and that state is stored as
    // the custom combination.
    QCOMPARE(storedList(View::customPresetKey), QStringList{});
    QCOMPARE(stored(View::customModeKey), "default");
}

void PermissionsSettingsViewTest::pickerAndModes()
{
    writeSettings(QByteArray(R"({"other": true})"));
    const QByteArray before = fileBytes();
    View view;
    show(view);
    auto *picker = view.findChild<QComboBox *>("permissionLevel");
    // With no mode in the file the picker has five entries and shows "Manual".
    QCOMPARE(picker->count(), 5);
    QCOMPARE(picker->currentText(), "Manual");
    // Manual while the file has no mode: nothing written.
    picker->setCurrentIndex(0);
    // setCurrentIndex does not emit activated; the signal is emitted by hand as a user's choice
    // would emit it.
    Q_EMIT picker->activated(0);
    QCOMPARE(fileBytes(), before);
    // Index 1 writes acceptEdits and updates the help label below the picker.
    Q_EMIT picker->activated(1);
    QCOMPARE(fileObject().value("permissions").toObject().value("defaultMode").toString(), "acceptEdits");
    QCOMPARE(view.findChild<QLabel *>("permissionLevelHelp")->text(), "Auto-approve file changes, ask for commands");

    // For these modes the picker grows to six entries, with the file's mode at index 0, named by
    // its display name and selected.
    for (const char *mode : {"plan", "yolo"}) {
        writeSettings(permissionsWith({}, QString::fromUtf8(mode)));
        View other;
        show(other);
        auto *items = other.findChild<QComboBox *>("permissionLevel");
        QCOMPARE(items->count(), 6);
        QCOMPARE(items->itemText(0), ClaudePermissionMode::fromConfigValue(mode).displayName());
        QCOMPARE(items->currentIndex(), 0);
    }
}

void PermissionsSettingsViewTest::otherRulesSwitch()
{
    // Only "Read" is a known tool; "Bash(git:*)" and "mcp__x" become Other Rules.
    writeSettings(permissionsWith({"Bash(git:*)", "Read", "mcp__x"}));
    View view;
    show(view);
    // Switching a rule off removes it from the file and records it under disabledExtraRulesKey, so
    // the row stays listed, unchecked.
    view.findChild<QCheckBox *>("rule.Bash(git:*)")->click();
    QCOMPARE(fileAllow(), (QStringList{"Read", "mcp__x"}));
    QCOMPARE(storedList(View::disabledExtraRulesKey), QStringList{"Bash(git:*)"});
    // QTRY_VERIFY runs the event loop until the switch is found again; the pointer is looked up
    // afresh after each change rather than kept.
    QTRY_VERIFY(view.findChild<QCheckBox *>("rule.Bash(git:*)")); // listed, switched off
    QVERIFY(!view.findChild<QCheckBox *>("rule.Bash(git:*)")->isChecked());
    view.findChild<QCheckBox *>("rule.Bash(git:*)")->click();
    // Switching it back on appends the rule at the end of the allow list and clears the record.
    QCOMPARE(fileAllow(), (QStringList{"Read", "mcp__x", "Bash(git:*)"}));
    QCOMPARE(storedList(View::disabledExtraRulesKey), QStringList{});
}

void PermissionsSettingsViewTest::hookTogglesLeaveTheFile()
{
    writeSettings(permissionsWith({"Read"}));
    const QByteArray before = fileBytes();
    View view;
    show(view);
    // Hook switches change only the stored list; the file bytes must stay the same.
    view.findChild<QCheckBox *>("hook.NotebookEdit")->click();
    view.findChild<QCheckBox *>("hook.Bash")->click();
    QCOMPARE(fileBytes(), before);
    // Starting from the defaults Bash, Edit and Write, turning NotebookEdit on and Bash off leaves
    // Edit, NotebookEdit and Write.
    QCOMPARE(storedList(PermissionHookService::hookedToolsKey), (QStringList{"Edit", "NotebookEdit", "Write"}));
    QCOMPARE(PermissionHookService::hookedTools(), (QStringList{"Edit", "NotebookEdit", "Write"}));
    // Any hook change makes the preset Custom.
    QCOMPARE(view.currentPreset(), View::Preset::custom);
    // A tool switch writes the sorted known tools first, other entries after.
    view.findChild<QCheckBox *>("tool.Bash")->click();
    QCOMPARE(fileAllow(), (QStringList{"Bash", "Read"}));
}

void PermissionsSettingsViewTest::importExport()
{
    QTemporaryDir dir;
    // The file holds only an extra rule, so the export's allow list is empty.
    writeSettings(permissionsWith({"Bash(x:*)"}));
    View view;
    show(view);
    view.exportPermissions(dir.filePath("claude-permissions.json"));
    QFile exported(dir.filePath("claude-permissions.json"));
    QVERIFY(exported.open(QIODevice::ReadOnly));
    // The export holds just an "allow" list of known tools.
    QCOMPARE(QJsonDocument::fromJson(exported.readAll()).object(), (QJsonObject{{"allow", QJsonArray{}}}));

    // A stored preset is set beforehand to check that an import clears it.
    UserDefaults::standard().setValue(View::selectedPresetKey, "Default");
    QFile incoming(dir.filePath("in.json"));
    QVERIFY(incoming.open(QIODevice::WriteOnly));
    incoming.write(R"({"allow":["Read","Nope"],"deny":["Bash"]})");
    incoming.close();
    // Only known tools are taken ("Nope" is dropped), "deny" is ignored, and the existing extra
    // rule stays after the imported tools.
    view.importPermissions(incoming.fileName());
    QCOMPARE(view.permissions(), QSet<QString>{"Read"});
    QCOMPARE(fileAllow(), (QStringList{"Read", "Bash(x:*)"}));
    QCOMPARE(stored(View::selectedPresetKey), "");

    // Not an object with an "allow" list of texts: nothing changes.
    QVERIFY(incoming.open(QIODevice::WriteOnly | QIODevice::Truncate));
    incoming.write(R"({"allow":"Read"})");
    incoming.close();
    const QByteArray before = fileBytes();
    view.importPermissions(incoming.fileName());
    QCOMPARE(fileBytes(), before);
}

void PermissionsSettingsViewTest::unreadableFileShowsTheError()
{
    // Broken JSON gives no tools, and no error shows until a change is tried.
    writeSettings(QByteArray("{ broken"));
    View view;
    show(view);
    QCOMPARE(view.permissions(), QSet<QString>{});
    QCOMPARE(view.findChild<QLabel *>("permissionsSaveError")->isVisible(), false);
    Q_EMIT view.findChild<QComboBox *>("permissionLevel")->activated(1);
    // saveError is optional; value_or makes an absent error an empty string, so the compare fails
    // if nothing was reported.
    QCOMPARE(view.saveError().value_or(QString()), "Could not read settings.json. Mode change not saved.");
    view.findChild<QCheckBox *>("tool.Read")->click();
    // The wording depends on the control: the mode picker reports a mode change, the tool switch
    // reports changes.
    QCOMPARE(view.saveError().value_or(QString()), "Could not read settings.json. Changes not saved.");
    QVERIFY(view.findChild<QLabel *>("permissionsSaveError")->isVisible());
    QCOMPARE(view.findChild<QLabel *>("permissionsSaveError")->text(), "Could not read settings.json. Changes not saved.");
    // After both failed saves the broken bytes are still in place.
    QCOMPARE(fileBytes(), QByteArray("{ broken"));
}

void PermissionsSettingsViewTest::outsideWritesAreReread()
{
    writeSettings(permissionsWith({}));
    View view;
    show(view);
    QCOMPARE(view.permissions(), QSet<QString>{});
    // An always-allow of the broker, say, while the pane is shown.
    QVERIFY(ClaudeCodeService::addAllowRule("Bash(make:*)", settingsPath()));
    QVERIFY(ClaudeCodeService::addAllowRule("Grep", settingsPath()));
    // The pane rereads on its own, so the check polls for up to 10 s; Grep is a known tool and
    // becomes a permission, while the Bash rule goes under Other Rules.
    QTRY_COMPARE_WITH_TIMEOUT(view.permissions(), QSet<QString>{"Grep"}, 10000);
    QTRY_VERIFY(view.findChild<QCheckBox *>("rule.Bash(make:*)"));
    QVERIFY(view.findChild<QCheckBox *>("tool.Grep")->isChecked());
    // A change while hidden is read when the pane is shown again.
    view.hide();
    QVERIFY(ClaudeCodeService::removeAllowRule("Grep", settingsPath()));
    view.show();
    QCOMPARE(view.permissions(), QSet<QString>{});
}

void PermissionsSettingsViewTest::controlsAreNamed()
{
    View pane;
    show(pane);
    QWidget *view = &pane;
    const QStringList unnamed = test::unnamedControls(view);
    // On failure the message lists the offending controls, separated by commas.
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(u", ")));
}

// The pane sits in the fixed-size settings window: every control, Import and Export included,
// shows without scrolling sideways.
void PermissionsSettingsViewTest::fitsTheSettingsWindow()
{
    View pane;
    // The pane is given exactly the settings window's fixed size.
    pane.resize(SettingsWindow::kWidth, SettingsWindow::kHeight);
    show(pane);
    auto *scroll = pane.findChild<QScrollArea *>();
    QVERIFY(scroll);
    // A maximum of 0 means no horizontal scrolling range; QTRY waits for the layout to settle
    // after show.
    QTRY_COMPARE(scroll->horizontalScrollBar()->maximum(), 0);
    for (const char *name : {"exportPermissions", "importPermissions", "revealSettings", "preset.Custom"}) {
        auto *control = pane.findChild<QWidget *>(QLatin1String(name));
        QVERIFY2(control, name);
        // The control's top-left is mapped into viewport coordinates; in a viewport 480 wide,
        // right() must be at most 479.
        const QRect shown(control->mapTo(scroll->viewport(), QPoint(0, 0)), control->size());
        QVERIFY2(shown.right() < scroll->viewport()->width(), name);
    }
}

CORVANE_TEST_MAIN(PermissionsSettingsViewTest)
#include "PermissionsSettingsViewTest.moc"
