/*
 * Seeds the agent's JSON configuration file with one MCP server and an unrelated key, drives the
 * window through the Toolkit's MCP screen, and checks the file after each edit. The
 * unnamed-namespace helpers read the file back from disk and look up a server's row and its labels
 * in the live window. Adding or removing a server is confirmed in two places: first the row
 * appears or goes away, then the server names stored in the file are compared.
 */
#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "support/Journey.h"
#include "support/TestEnvironment.h"

using namespace corvane::test;

// MCP servers: the agent's configuration names one server; the user opens Toolkit → MCP and
// finds it listed with its command, adds a second through the sheet and removes the first. The
// agent's configuration file follows each change and keeps what else it held.
class McpJourney : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void mcpServers();
};

namespace {

QString configPath()
{
    // The path depends on the home directory at call time, so the seed written before the app
    // starts and every later read refer to the same file.
    return QDir::homePath() + QStringLiteral("/.claude.json");
}

QJsonObject config()
{
    QFile file(configPath());
    // A missing or unreadable file yields an empty object, so configuredServers() returns an empty
    // list rather than failing.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

QStringList configuredServers()
{
    // QJsonObject keys come back sorted, which is why the later comparisons list "files" before
    // "weather" regardless of the order the servers were added.
    return config().value(QStringLiteral("mcpServers")).toObject().keys();
}

// The row of a server in the list, by the server's name.
QWidget *serverRow(const Journey &j, const QString &name)
{
    // A name can match several widgets, such as labels inside the row, so only one whose object
    // name carries the row prefix counts.
    for (QWidget *w : j.findAll(name))
        if (w->objectName().startsWith(QStringLiteral("mcpServerRow-")))
            return w;
    return nullptr;
}

bool rowShows(const Journey &j, QWidget *row, const QString &text)
{
    for (QLabel *label : j.visible<QLabel>(row))
        if (label->text() == text)
            return true;
    return false;
}

} // namespace

void McpJourney::mcpServers()
{
    {
        QFile file(configPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The file is written and closed before the Journey starts, so the app reads it at launch;
        // "numStartups" is the unrelated key checked at the end.
        file.write(R"({"numStartups": 3, "mcpServers": {"weather": {"command": "node", "args": ["weather.js"]}}})");
    }

    Journey j(QStringLiteral("mcp"));
    QVERIFY2(j.start(), qPrintable(j.failure(QStringLiteral("the window never showed"))));

    j.step(QStringLiteral("open Toolkit, MCP"));
    JOURNEY_VERIFY(j, j.openSection(QStringLiteral("Toolkit")));
    JOURNEY_FIND(j, mcp, QAbstractButton, QStringLiteral("MCP"));
    j.click(mcp);

    j.step(QStringLiteral("the configured server is listed with its command"));
    QWidget *weather = nullptr;
    // The row may appear only after the configuration has been read, hence the wait rather than a
    // single lookup; the pointer is kept for the next check.
    JOURNEY_TRY(j, (weather = serverRow(j, QStringLiteral("weather"))), 30000);
    // The command and its arguments are expected joined by a space into one label: "node" plus
    // ["weather.js"] gives "node weather.js".
    JOURNEY_TRY(j, rowShows(j, weather, QStringLiteral("node weather.js")), 10000);

    j.step(QStringLiteral("add a server through the sheet"));
    JOURNEY_FIND(j, add, QAbstractButton, QStringLiteral("Add Server"));
    j.click(add);
    JOURNEY_FIND(j, name, QLineEdit, QStringLiteral("Name"));
    j.type(name, QStringLiteral("files"));
    JOURNEY_FIND(j, command, QLineEdit, QStringLiteral("Command"));
    j.type(command, QStringLiteral("npx"));
    JOURNEY_FIND(j, save, QAbstractButton, QStringLiteral("Add"));
    // The button is clicked only after it reports enabled, that is, after both fields have been
    // filled.
    JOURNEY_TRY(j, save->isEnabled(), 5000);
    j.click(save);
    JOURNEY_TRY(j, serverRow(j, QStringLiteral("files")), 30000);
    // The Name field going away shows the sheet has closed, so the file is read only after the
    // save has finished.
    JOURNEY_TRY(j, !j.find<QLineEdit>(QStringLiteral("Name")), 10000);
    JOURNEY_VERIFY(j, configuredServers() == (QStringList{QStringLiteral("files"), QStringLiteral("weather")}));

    j.step(QStringLiteral("remove the first server"));
    // The row is looked up again rather than reusing the earlier pointer, since adding a server
    // may have rebuilt the list.
    JOURNEY_TRY(j, (weather = serverRow(j, QStringLiteral("weather"))), 10000);
    // The pointer is moved over the row before the Delete button is searched for inside that row.
    QTest::mouseMove(weather, weather->rect().center());
    QAbstractButton *remove = nullptr;
    JOURNEY_TRY(j, (remove = j.find<QAbstractButton>(QStringLiteral("Delete"), weather)), 10000);
    // The handler is registered before the click because the confirmation dialog opens as a result
    // of that click.
    j.whenDialog([](QWidget *dialog) { Journey::pressButton(dialog, QStringLiteral("Delete")); });
    j.click(remove);
    JOURNEY_TRY(j, j.dialogAnswered(), 10000);
    // Both conditions are checked together, so removing the wrong server, or losing the list, does
    // not pass.
    JOURNEY_TRY(j, !serverRow(j, QStringLiteral("weather")) && serverRow(j, QStringLiteral("files")), 30000);
    JOURNEY_VERIFY(j, configuredServers() == QStringList{QStringLiteral("files")});
    // What else the agent keeps in the file stays.
    JOURNEY_VERIFY(j, config().value(QStringLiteral("numStartups")).toInt() == 3);

    // Ends the journey by failing if any step recorded a stall.
    JOURNEY_CHECK_STALLS(j);
}

CORVANE_TEST_MAIN(McpJourney)
#include "McpJourney.moc"
