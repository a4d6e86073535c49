/*
 * Checks the permission-mode value and the model enums. fromConfigValue maps settings text either
 * to a fixed Kind or, for any other text, to a custom mode that keeps the text as given. Each mode
 * supplies the text written back plus its picker label and help text. Equality and qHash must
 * agree so modes work in a QSet, and the picker list holds only selectable fixed modes. A last
 * slot checks the model list order, CLI names and raw-value round trips.
 */
#include <QApplication>
#include <QTest>

#include "Models/AppModels.h"
#include "Models/ClaudePermissionMode.h"
#include "support/TestEnvironment.h"

using namespace corvane;

class ClaudePermissionModeTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void configValueRoundTrip_data();
    void configValueRoundTrip();
    void customNeverEqualsFixed();
    void pickerTexts_data();
    void pickerTexts();
    void modelRawValues();
};

// Matching is exact: "default" and "manual" both give the manual kind, which writes back as
// "default". A capital, a leading blank or a prefix of a known word makes the text custom, and a
// custom mode writes its text back unchanged, empty text included.
void ClaudePermissionModeTest::configValueRoundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("configValue");
    using K = ClaudePermissionMode::Kind;
    QTest::newRow("default") << "default" << int(K::manual) << "default";
    QTest::newRow("manual") << "manual" << int(K::manual) << "default";
    QTest::newRow("acceptEdits") << "acceptEdits" << int(K::acceptEdits) << "acceptEdits";
    QTest::newRow("auto") << "auto" << int(K::autoMode) << "auto";
    QTest::newRow("dontAsk") << "dontAsk" << int(K::dontAsk) << "dontAsk";
    QTest::newRow("plan") << "plan" << int(K::plan) << "plan";
    QTest::newRow("bypass") << "bypassPermissions" << int(K::bypassPermissions) << "bypassPermissions";
    QTest::newRow("capitalised") << "Plan" << int(K::custom) << "Plan";
    QTest::newRow("leading blank") << " plan" << int(K::custom) << " plan";
    QTest::newRow("cut short") << "accept" << int(K::custom) << "accept";
    QTest::newRow("empty") << "" << int(K::custom) << "";
}

void ClaudePermissionModeTest::configValueRoundTrip()
{
    QFETCH(QString, text);
    QFETCH(int, kind);
    QFETCH(QString, configValue);
    const auto mode = ClaudePermissionMode::fromConfigValue(text);
    QCOMPARE(int(mode.kind()), kind);
    QCOMPARE(mode.configValue(), configValue);
}

void ClaudePermissionModeTest::customNeverEqualsFixed()
{
    using K = ClaudePermissionMode::Kind;
    // A custom mode never equals a fixed one, even when the text is the same.
    QVERIFY(!(ClaudePermissionMode::custom(QStringLiteral("plan")) == ClaudePermissionMode::fixed(K::plan)));
    // Custom text is compared after Unicode normalisation, so a precomposed é equals e followed by
    // a combining acute accent. The hashes must match too, or a QSet would keep both.
    QVERIFY(ClaudePermissionMode::custom(QStringLiteral("caf\u00e9")) ==
            ClaudePermissionMode::custom(QStringLiteral("cafe\u0301")));
    QCOMPARE(qHash(ClaudePermissionMode::custom(QStringLiteral("caf\u00e9"))),
             qHash(ClaudePermissionMode::custom(QStringLiteral("cafe\u0301"))));
    // The picker offers five modes from manual to bypassPermissions; plan and custom modes are not
    // among them.
    QCOMPARE(ClaudePermissionMode::pickerModes().size(), 5);
    QCOMPARE(ClaudePermissionMode::pickerModes().first(), ClaudePermissionMode::fixed(K::manual));
    QCOMPARE(ClaudePermissionMode::pickerModes().last(), ClaudePermissionMode::fixed(K::bypassPermissions));
    QVERIFY(ClaudePermissionMode::fromConfigValue(QStringLiteral("manual")) ==
            ClaudePermissionMode::fromConfigValue(QStringLiteral("default")));
}

// A custom mode shows its text inside "Custom (…)" with blanks kept, and its help text quotes that
// text. Only fixed modes other than plan are selectable.
void ClaudePermissionModeTest::pickerTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("displayName");
    QTest::addColumn<QString>("helpText");
    QTest::addColumn<bool>("selectable");
    QTest::newRow("manual") << "manual" << "Manual" << "Ask before every action" << true;
    QTest::newRow("accept") << "acceptEdits" << "Accept Edits" << "Auto-approve file changes, ask for commands" << true;
    QTest::newRow("auto") << "auto" << "Auto"
                          << "Claude approves routine actions with a safety review. Needs an eligible account; only "
                             "honored in user settings."
                          << true;
    QTest::newRow("dontAsk") << "dontAsk" << "Don't Ask" << "Auto-deny anything not covered by allow rules" << true;
    QTest::newRow("plan") << "plan" << "Plan" << "Read-only planning mode" << false;
    QTest::newRow("bypass") << "bypassPermissions" << "Full Access" << "Never ask, approve everything" << true;
    QTest::newRow("custom") << " Plan " << "Custom ( Plan )"
                            << "\" Plan \" is set in settings.json \u2014 shown as-is, never overwritten" << false;
    QTest::newRow("empty") << "" << "Custom ()" << "\"\" is set in settings.json \u2014 shown as-is, never overwritten"
                           << false;
}

void ClaudePermissionModeTest::pickerTexts()
{
    QFETCH(QString, text);
    QFETCH(QString, displayName);
    QFETCH(QString, helpText);
    QFETCH(bool, selectable);
    const auto mode = ClaudePermissionMode::fromConfigValue(text);
    QCOMPARE(mode.displayName(), displayName);
    QCOMPARE(mode.helpText(), helpText);
    QCOMPARE(mode.isPickerSelectable(), selectable);
    // For every row, selectability and membership in pickerModes must agree.
    QCOMPARE(ClaudePermissionMode::pickerModes().contains(mode), selectable);
    // Equal modes hash alike, so a set holds a mode once.
    QSet<ClaudePermissionMode> set{mode, ClaudePermissionMode::fromConfigValue(text)};
    QCOMPARE(set.size(), 1);
}

// Expects twelve models, with opus first and haiku35 last. Every raw value maps back to its model,
// and text that matches no raw value, such as "Sonnet", gives nullopt.
void ClaudePermissionModeTest::modelRawValues()
{
    const auto all = allClaudeModels();
    QCOMPARE(all.size(), 12);
    QCOMPARE(all.first(), ClaudeModel::opus);
    QCOMPARE(all.last(), ClaudeModel::haiku35);
    QCOMPARE(cliName(ClaudeModel::opus4), QStringLiteral("claude-opus-4-6"));
    QCOMPARE(cliName(ClaudeModel::haiku35), QStringLiteral("claude-haiku-4-5"));
    QCOMPARE(cliName(ClaudeModel::sonnet4_1m), QStringLiteral("claude-sonnet-4-6[1m]"));
    for (ClaudeModel m : all)
        QCOMPARE(claudeModelFromRawValue(rawValue(m)), std::optional<ClaudeModel>(m));
    QCOMPARE(claudeModelFromRawValue(QStringLiteral("Sonnet")), std::nullopt);
    QCOMPARE(claudeCodeModeFromRawValue(QStringLiteral("plan")), std::optional(ClaudeCodeMode::plan));
    QCOMPARE(rawValue(ClaudeCodeMode::build), QStringLiteral("build"));
}

CORVANE_TEST_MAIN(ClaudePermissionModeTest)
#include "ClaudePermissionModeTest.moc"
