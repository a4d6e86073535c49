/*
 * Tests MCPServerSheet on its own. It covers when Save is enabled, how the saved MCPServer is
 * built from trimmed fields, argument lines and environment rows, how an existing server fills the
 * form, and which locations are offered with or without a current repository. Every test function
 * builds its own AppState and sheet. Where a save callback is given, it copies the built server
 * into a local optional that the test then inspects. init makes any "no icon mapped" warning fail
 * the test.
 */
#include <QRegularExpression>
#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "ViewModels/AppState.h"
#include "Views/MCP/MCPServerSheet.h"
#include "support/TestEnvironment.h"

using namespace corvane;

namespace {

// Looks up a named child and warns when it is missing, so the missing control is named in the log
// before the null pointer is used.
template <typename T> T *child(QWidget &sheet, const QString &name)
{
    T *found = sheet.findChild<T *>(name);
    if (!found)
        qWarning("missing %s", qPrintable(name));
    return found;
}

QPushButton *saveButton(QWidget &sheet)
{
    return child<QPushButton>(sheet, "mcpServerSaveButton");
}

} // namespace

class MCPServerSheetTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void completeness_data();
    void completeness();
    void builtServer();
    void environmentRows();
    void editFill();
    void locations();
};

void MCPServerSheetTest::init()
{
    // Every symbol these screens draw is in the icon table.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("^no icon mapped")));
}

// Each row gives the name, the chosen type, both field texts and whether Save should be enabled;
// only the field for the chosen type counts.
void MCPServerSheetTest::completeness_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("url");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("complete");
    QTest::newRow("all empty") << "" << false << ""
                               << "" << false;
    QTest::newRow("blank name") << "   " << false << "npx"
                                << "" << false;
    QTest::newRow("command") << "a" << false << "npx"
                             << "" << true;
    // A whitespace-only command counts as empty even though a URL is filled in, because the URL
    // field does not count in command mode.
    QTest::newRow("command blank, URL hidden") << "a" << false << " \t"
                                               << "https://x" << false;
    QTest::newRow("URL blank, command hidden") << "a" << true << "npx"
                                               << "  " << false;
    QTest::newRow("URL") << "a" << true << ""
                         << "https://x" << true;
}

void MCPServerSheetTest::completeness()
{
    QFETCH(QString, name);
    QFETCH(bool, url);
    QFETCH(QString, command);
    QFETCH(QString, address);
    QFETCH(bool, complete);
    AppState state;
    // No existing server and no save callback.
    MCPServerSheet sheet(state, std::nullopt, {});
    child<QLineEdit>(sheet, "mcpServerNameField")->setText(name);
    child<QLineEdit>(sheet, "mcpServerCommandField")->setText(command);
    child<QLineEdit>(sheet, "mcpServerUrlField")->setText(address);
    // The type button is clicked after all the text is set, so enablement is read after the switch
    // itself.
    child<QPushButton>(sheet, url ? "mcpServerType-URL" : "mcpServerType-Command")->click();
    QCOMPARE(saveButton(sheet)->isEnabled(), complete);
}

void MCPServerSheetTest::builtServer()
{
    AppState state;
    std::optional<MCPServer> saved;
    MCPServerSheet sheet(state, std::nullopt, [&](const MCPServer &s) { saved = s; });
    // Name and command are trimmed when the server is built.
    child<QLineEdit>(sheet, "mcpServerNameField")->setText("  srv ");
    child<QLineEdit>(sheet, "mcpServerCommandField")->setText(" npx ");
    // Empty and whitespace-only lines are dropped, and "\r\n" counts as one line break. Kept lines
    // are not trimmed, so " pkg " keeps its spaces.
    child<QPlainTextEdit>(sheet, "mcpServerArgsField")->setPlainText("-y\n\n   \n pkg \r\nlast");
    saveButton(sheet)->click();
    QVERIFY(saved);
    QCOMPARE(saved->name, QString("srv"));
    QCOMPARE(saved->command, QString("npx"));
    QCOMPARE(saved->args, (QStringList{"-y", " pkg ", "last"}));
    QCOMPARE(saved->url, std::nullopt);
    QCOMPARE(saved->source, MCPSource::global); // no repository

    // Switching to URL keeps the hidden fields, and they stay out of the saved server.
    child<QPushButton>(sheet, "mcpServerType-URL")->click();
    // The URL is trimmed too.
    child<QLineEdit>(sheet, "mcpServerUrlField")->setText(" https://mcp.example ");
    saveButton(sheet)->click();
    // In URL mode the command and arguments are left out of the saved server, even though their
    // fields still hold text.
    QCOMPARE(saved->command, QString());
    QVERIFY(saved->args.isEmpty());
    QCOMPARE(saved->url, std::optional<QString>("https://mcp.example"));
    child<QPushButton>(sheet, "mcpServerType-Command")->click();
    // Back in command mode, the field still holds its untrimmed text.
    QCOMPARE(child<QLineEdit>(sheet, "mcpServerCommandField")->text(), QString(" npx "));
}

void MCPServerSheetTest::environmentRows()
{
    AppState state;
    std::optional<MCPServer> saved;
    MCPServerSheet sheet(state, std::nullopt, [&](const MCPServer &s) { saved = s; });
    child<QLineEdit>(sheet, "mcpServerNameField")->setText("a");
    child<QLineEdit>(sheet, "mcpServerCommandField")->setText("npx");
    // Four rows, numbered 0 to 3 in their object names.
    for (int i = 0; i < 4; ++i)
        child<QPushButton>(sheet, "mcpServerAddVariable")->click();
    const QList<std::pair<QString, QString>> rows{{"", "dropped"}, {" ", "space"}, {"K", "1"}, {"GONE", "x"}};
    for (int i = 0; i < rows.size(); ++i) {
        child<QLineEdit>(sheet, QString("mcpServerEnvKey-%1").arg(i))->setText(rows[i].first);
        child<QLineEdit>(sheet, QString("mcpServerEnvValue-%1").arg(i))->setText(rows[i].second);
    }
    child<QToolButton>(sheet, "mcpServerEnvRemove-3")->click();
    // Removing row 3 leaves the first three in order, blank keys included; envPairs reports rows
    // as typed, before any filtering.
    QCOMPARE(sheet.envPairs(),
             (QList<std::pair<QString, QString>>{{"", "dropped"}, {" ", "space"}, {"K", "1"}}));
    // Two rows with one name: saving waits until the user settles it, and both are marked.
    child<QPushButton>(sheet, "mcpServerAddVariable")->click();
    // The new row takes index 3 again after the removal, and reuses row 2's key.
    child<QLineEdit>(sheet, "mcpServerEnvKey-3")->setText("K");
    QVERIFY(!saveButton(sheet)->isEnabled());
    QVERIFY(!child<QWidget>(sheet, "mcpServerDuplicateKeys")->isHidden());
    QCOMPARE(child<QLineEdit>(sheet, "mcpServerEnvKey-2")->accessibleDescription(),
             QString("Used by another variable"));
    QCOMPARE(child<QLineEdit>(sheet, "mcpServerEnvKey-3")->accessibleDescription(),
             QString("Used by another variable"));
    child<QToolButton>(sheet, "mcpServerEnvRemove-3")->click();
    QVERIFY(saveButton(sheet)->isEnabled());
    saveButton(sheet)->click();
    // On save the row with an empty key is dropped, but the single-space key is kept as is: keys
    // are not trimmed.
    QCOMPARE(saved->env, (QMap<QString, QString>{{" ", "space"}, {"K", "1"}}));
}

void MCPServerSheetTest::editFill()
{
    AppState state;
    // A current repository makes the project locations available.
    state.setCurrentRepoPath(QDir::tempPath());
    MCPServer server;
    server.name = "both";
    server.command = "node";
    server.args = {"a.js", "--x"};
    server.url = "https://u";
    // Keys are out of order, and two of them differ only in case.
    server.env = {{"b", "3"}, {"A", "1"}, {"a", "2"}};
    server.source = MCPSource::projectLocal;
    std::optional<MCPServer> saved;
    MCPServerSheet sheet(state, server, [&](const MCPServer &s) { saved = s; });
    QCOMPARE(saveButton(sheet)->text(), QString("Save"));
    QCOMPARE(sheet.connectionType(), MCPServerSheet::ConnectionType::command); // a URL and a command
    QCOMPARE(child<QPlainTextEdit>(sheet, "mcpServerArgsField")->toPlainText(), QString("a.js\n--x"));
    QCOMPARE(child<QLineEdit>(sheet, "mcpServerUrlField")->text(), QString("https://u"));
    // Rows follow the map's case-sensitive key order, so "A" comes before "a", which comes before
    // "b".
    QCOMPARE(sheet.envPairs(), (QList<std::pair<QString, QString>>{{"A", "1"}, {"a", "2"}, {"b", "3"}}));
    // When editing, the location is checked but disabled so the server cannot be moved, and saving
    // keeps projectLocal.
    QVERIFY(!child<QPushButton>(sheet, "mcpServerLocation-Project (Local)")->isEnabled());
    QVERIFY(child<QPushButton>(sheet, "mcpServerLocation-Project (Local)")->isChecked());
    child<QLineEdit>(sheet, "mcpServerNameField")->setText("renamed");
    saveButton(sheet)->click();
    QCOMPARE(saved->name, QString("renamed"));
    QCOMPARE(saved->url, std::nullopt); // saved as a command server
    QCOMPARE(saved->source, MCPSource::projectLocal);
}

void MCPServerSheetTest::locations()
{
    AppState state;
    {
        // Without a repository no project location exists, and Global is preselected, pointing at
        // the home file.
        MCPServerSheet sheet(state, std::nullopt, {});
        QCOMPARE(sheet.source(), MCPSource::global);
        QVERIFY(!sheet.findChild<QPushButton *>("mcpServerLocation-Project"));
        QVERIFY(sheet.findChild<QPushButton *>("mcpServerLocation-Global")->isChecked());
        QCOMPARE(child<QLabel>(sheet, "mcpServerLocationFile")->text(), QString("~/.claude.json"));
    }
    state.setCurrentRepoPath(QDir::tempPath());
    MCPServerSheet sheet(state, std::nullopt, {});
    // With a repository the default becomes Project, stored in .mcp.json.
    QCOMPARE(sheet.source(), MCPSource::project);
    QCOMPARE(child<QLabel>(sheet, "mcpServerLocationFile")->text(), QString(".mcp.json"));
    QStringList offered;
    for (QPushButton *button : sheet.findChildren<QPushButton *>()) {
        if (button->objectName().startsWith("mcpServerLocation-"))
            offered << button->text();
    }
    QCOMPARE(offered, (QStringList{"Project", "Project (Local)", "Global"}));
    child<QPushButton>(sheet, "mcpServerLocation-Project (Local)")->click();
    QCOMPARE(sheet.source(), MCPSource::projectLocal);
    // argumentLines also splits on U+2028 and on the vertical tab 0x0B, giving three lines here.
    QCOMPARE(MCPServerSheet::argumentLines(QString("a") + QChar(0x2028) + "b" + QChar(0x0B) + "c"),
             (QStringList{"a", "b", "c"}));
}

CORVANE_TEST_MAIN(MCPServerSheetTest)
#include "MCPServerSheetTest.moc"
