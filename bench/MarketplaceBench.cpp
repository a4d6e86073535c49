// The MCP panel on a catalogue of 2,000 plug-ins and settings files holding 500 servers: its
// reload (servers, catalogue and the marketplace list) and one search keystroke (filter plus the
// rows in view painted), against a QListView over a QSortFilterProxyModel of the same names read
// from the same catalogue file.
#include <cstdio>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListView>
#include <QSortFilterProxyModel>
#include <QStringListModel>
#include <QTemporaryDir>

#include "BenchSupport.h"
#include "Services/MCPService.h"
#include "ViewModels/AppState.h"
#include "Views/MCP/MarketplaceTab.h"

using namespace corvane;

namespace {

// Creates the parent folder first, because paths such as .claude/settings.json live in a folder
// that does not exist yet under the fresh home.
void writeJson(const QString &path, const QJsonDocument &document)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(document.toJson());
}

// Converts the timer's nanoseconds to fractional milliseconds, so sub-millisecond keystrokes still
// register.
double msSince(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    // The home is set up before QApplication is constructed and before any file is written. Every
    // path below then falls under the temporary folder, which is removed on exit.
    QTemporaryDir home;
    bench::usePrivateOffscreenHome(home);
    QApplication app(argc, argv);
    const QString repo = home.filePath(QStringLiteral("repo"));
    QDir().mkpath(repo);

    QJsonArray plugins;
    QJsonArray counts;
    // Plug-in i gets category i % 3, so the three categories are spread evenly over the 2,000
    // entries.
    const QStringList categories{QStringLiteral("development"), QStringLiteral("testing"),
                                 QStringLiteral("design")};
    for (int i = 0; i < 2000; ++i) {
        const QString name = QStringLiteral("plugin-%1").arg(i);
        plugins.append(
            QJsonObject{{QStringLiteral("name"), name},
                        {QStringLiteral("description"), QStringLiteral("Does thing number %1").arg(i)},
                        {QStringLiteral("category"), categories.at(i % 3)}});
        // Install counts are keyed by name plus the marketplace suffix; plugin-3, for example,
        // gets 21 installs (i * 7).
        counts.append(QJsonObject{
            {QStringLiteral("plugin"), QString(name + QStringLiteral("@claude-plugins-official"))},
            {QStringLiteral("unique_installs"), qint64(i) * 7}});
    }
    writeJson(MCPService::marketplacePath(),
              QJsonDocument(QJsonObject{{QStringLiteral("plugins"), plugins}}));
    writeJson(MCPService::installCountsPath(), QJsonDocument(counts));
    QJsonObject servers;
    // The same 125 servers go into each of the four settings files below, which gives the 500 that
    // the reload check expects.
    for (int i = 0; i < 125; ++i)
        servers.insert(
            QStringLiteral("server%1").arg(i),
            QJsonObject{{QStringLiteral("command"), QStringLiteral("npx")},
                        {QStringLiteral("args"), QJsonArray{QStringLiteral("-y"), QStringLiteral("pkg")}}});
    const QJsonDocument settings(QJsonObject{{QStringLiteral("mcpServers"), servers}});
    writeJson(repo + QStringLiteral("/.mcp.json"), settings);
    writeJson(repo + QStringLiteral("/.claude/settings.json"), settings);
    writeJson(home.filePath(QStringLiteral(".claude.json")), settings);
    writeJson(home.filePath(QStringLiteral(".claude/settings.local.json")), settings);

    // Both lists are shown at the same 900×700 size, so each repaint paints a full screen of real
    // rows.
    AppState state;
    MarketplaceTab tab(state);
    tab.resize(900, 700);
    tab.show();
    QStringListModel baseModel;
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&baseModel);
    proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
    QListView baseList;
    baseList.setModel(&proxy);
    baseList.setUniformItemSizes(true);
    baseList.resize(900, 700);
    baseList.show();
    // Lets the first show and layout finish before any timing begins.
    QCoreApplication::processEvents();

    std::vector<double> reload, baseReload, key, baseKey;
    // Seven rounds are run, and the printed figures are medians over them.
    for (int round = 0; round < 7; ++round) {
        QElapsedTimer t;
        t.start();
        // A reload is timed as listing the servers, loading the catalogue into the tab, and a
        // synchronous repaint of the visible rows.
        const qsizetype listed = MCPService::listServers(repo).size();
        tab.setCatalog(MCPService::loadMarketplace());
        tab.list()->viewport()->repaint();
        reload.push_back(msSince(t));
        // A different count means the settings files were not read as written, so the timing is
        // not comparable.
        if (listed != 500)
            std::printf("unexpected: %lld servers\n", static_cast<long long>(listed));
        // The baseline reload is timed the same way: reading the file, parsing the JSON, setting
        // the model and a synchronous repaint.
        t.restart();
        // The baseline reads and parses the same catalogue for its names.
        QFile catalogue(MCPService::marketplacePath());
        catalogue.open(QIODevice::ReadOnly);
        QStringList read;
        for (const QJsonValue &entry :
             QJsonDocument::fromJson(catalogue.readAll()).object().value(QStringLiteral("plugins")).toArray())
            read << entry.toObject().value(QStringLiteral("name")).toString();
        baseModel.setStringList(read);
        baseList.viewport()->repaint();
        baseReload.push_back(msSince(t));

        t.restart();
        // Both sides get the same query string, and each keystroke is timed up to a synchronous
        // repaint.
        tab.setSearchQuery(QStringLiteral("ing 1"));
        tab.list()->viewport()->repaint();
        key.push_back(msSince(t));
        t.restart();
        proxy.setFilterFixedString(QStringLiteral("ing 1"));
        baseList.viewport()->repaint();
        baseKey.push_back(msSince(t));
        // Clearing both filters outside the timed spans makes every round start unfiltered.
        tab.setSearchQuery({});
        proxy.setFilterFixedString({});
    }
    const double r = bench::median(reload), rb = bench::median(baseReload);
    const double k = bench::median(key), kb = bench::median(baseKey);
    std::printf("MCP panel, 2000 plug-ins and 500 servers (load %s)\n", qPrintable(bench::loadAverage()));
    // A baseline of 0 ms would make the division meaningless, so 0 is printed as the ratio
    // instead.
    std::printf("  reload %.2f ms, QListView + proxy %.2f ms: ratio %.2fx (goal under 3x)\n", r, rb,
                rb > 0 ? r / rb : 0.0);
    std::printf("  keystroke %.2f ms, QListView + proxy %.2f ms: ratio %.2fx (goal under 3x)\n", k, kb,
                kb > 0 ? k / kb : 0.0);
    return 0;
}
