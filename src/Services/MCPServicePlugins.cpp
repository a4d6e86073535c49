// The plug-in side of MCPService: the official marketplace catalogue and the agent's plug-in
// commands.
#include <algorithm>
#include <atomic>

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QtConcurrent>

#include "Platform/ProcessRunner.h"
#include "Services/ClaudeCodeService.h"
#include "Services/MCPService.h"

namespace corvane {

namespace {

// Passed to ProcessRunner as the output cap for one plug-in command: 4 << 20 bytes, which is 4
// MiB. runClaudePlugin tests outputLimitExceeded before succeeded(), so a run that goes past the
// cap is reported as a failure even when the tool itself succeeded.
constexpr qint64 kPluginOutputLimit = qint64(4) << 20;
// Atomic because setPluginTimeout can store it while runClaudePlugin loads it on a pool thread.
// The default, 5 * 60 * 1000, is 300000 ms, which is five minutes.
std::atomic<qint64> g_pluginTimeoutMs = 5 * 60 * 1000;

QString pluginsFolder()
{
    return QDir::homePath() + QStringLiteral("/.claude/plugins/");
}

// Any status other than Ok (a missing file, bad JSON, the wrong top-level shape) gives a null
// document. Its array() and object() are empty, so the loaders below simply see no entries and
// need no error path.
QJsonDocument readShaped(const QString &path, StateFile::JsonShape shape)
{
    const StateFile::JsonReadResult read = StateFile::readJsonFile(path, shape);
    return read.status == StateFile::JsonStatus::Ok ? read.document : QJsonDocument();
}

// True for an empty array. Callers drop the whole array when a single element is not an object;
// they do not skip just that element.
bool allObjects(const QJsonArray &array)
{
    return std::all_of(array.begin(), array.end(), [](const QJsonValue &v) { return v.isObject(); });
}

// For a name "foo" this gives "foo@" followed by kMarketplace. The install-count and
// installed-plugin files key their entries by this form, and it is the argument the tool receives.
QString pluginId(const QString &name)
{
    return name + QLatin1Char('@') + MCPService::kMarketplace;
}

// A name that fails isValidPluginName never reaches the pool: the caller gets an already finished
// future that holds a failure result. The arguments are captured by value, so the task owns its
// copy after this function returns.
QFuture<MCPService::PluginActionResult> runCommand(const QString &verb, const QString &name)
{
    if (!MCPService::isValidPluginName(name))
        return QtFuture::makeReadyFuture(
            MCPService::PluginActionResult{false, QStringLiteral("Invalid plug-in name.")});
    const QStringList arguments{QStringLiteral("plugin"), verb, pluginId(name)};
    return QtConcurrent::run(ClaudeCodeService::threadPool(),
                             [arguments] { return MCPService::runClaudePlugin(arguments); });
}

} // namespace

QString MCPService::marketplacePath()
{
    return pluginsFolder() + QStringLiteral("marketplaces/") + kMarketplace +
           QStringLiteral("/.claude-plugin/marketplace.json");
}

QString MCPService::installCountsPath()
{
    return pluginsFolder() + QStringLiteral("install-counts-cache.json");
}

QString MCPService::installedPluginsPath()
{
    return pluginsFolder() + QStringLiteral("installed_plugins.json");
}

QHash<QString, qint64> MCPService::loadInstallCounts()
{
    QHash<QString, qint64> counts;
    const QJsonArray entries = readShaped(installCountsPath(), StateFile::JsonShape::Array).array();
    // One malformed entry discards every count, and the catalogue then shows 0 installs for all
    // plug-ins.
    if (!allObjects(entries))
        return counts;
    for (const QJsonValue &value : entries) {
        const QJsonObject entry = value.toObject();
        const QJsonValue plugin = entry.value(QStringLiteral("plugin"));
        const QJsonValue installs = entry.value(QStringLiteral("unique_installs"));
        // An integer: a number without a fraction.
        if (!plugin.isString() || !installs.isDouble() || installs.toDouble() != double(installs.toInteger()))
            continue;
        // For 12.0, toInteger is 12 and the comparison holds, so 12 is stored. For 12.5, toInteger
        // falls back to 0, which differs, so the entry is skipped. A later entry with the same
        // plugin key overwrites an earlier one.
        counts.insert(plugin.toString(), installs.toInteger());
    }
    return counts;
}

QSet<QString> MCPService::loadInstalledPluginNames()
{
    const QJsonValue plugins = readShaped(installedPluginsPath(), StateFile::JsonShape::Object)
                                   .object()
                                   .value(QStringLiteral("plugins"));
    const QStringList keys = plugins.toObject().keys();
    // The result is empty when "plugins" is missing or is not an object. Otherwise it holds that
    // object's keys, which are full ids in the form pluginId builds.
    return plugins.isObject() ? QSet<QString>(keys.begin(), keys.end()) : QSet<QString>();
}

QList<MarketplacePlugin> MCPService::loadMarketplace()
{
    const QJsonValue plugins =
        readShaped(marketplacePath(), StateFile::JsonShape::Object).object().value(QStringLiteral("plugins"));
    const QJsonArray entries = plugins.toArray();
    if (!plugins.isArray() || !allObjects(entries))
        return {};
    const QHash<QString, qint64> counts = loadInstallCounts();
    const QSet<QString> installed = loadInstalledPluginNames();
    QList<MarketplacePlugin> catalog;
    for (const QJsonValue &value : entries) {
        const QJsonObject entry = value.toObject();
        const QJsonValue name = entry.value(QStringLiteral("name"));
        // Entries without a string name are skipped. A missing or non-string description or
        // homepage becomes an empty string, while category is set only when it is a string.
        if (!name.isString())
            continue;
        MarketplacePlugin plugin;
        plugin.name = name.toString();
        plugin.description = entry.value(QStringLiteral("description")).toString();
        if (const QJsonValue category = entry.value(QStringLiteral("category")); category.isString())
            plugin.category = category.toString();
        plugin.homepage = entry.value(QStringLiteral("homepage")).toString();
        // Both lookups use the full id, because the counts file and the installed file key their
        // entries that way. An id that is not found counts as 0 installs.
        plugin.installs = counts.value(pluginId(plugin.name), 0);
        plugin.isInstalled = installed.contains(pluginId(plugin.name));
        catalog << plugin;
    }
    // The sort is stable, so plug-ins with equal counts keep their catalogue order. When no counts
    // could be read, the whole catalogue keeps its file order.
    std::stable_sort(
        catalog.begin(), catalog.end(),
        [](const MarketplacePlugin &a, const MarketplacePlugin &b) { return a.installs > b.installs; });
    return catalog;
}

bool MCPService::isValidPluginName(const QString &name)
{
    // The name becomes an argument of the agent's tool: an option or another marketplace must
    // not be smuggled in.
    if (name.isEmpty() || name.startsWith(QLatin1Char('-')))
        return false;
    // Each UTF-16 unit is checked. An "@" would let the argument name another marketplace ahead of
    // the one pluginId appends. White space, control characters and format characters could split
    // or hide parts of the argument.
    return std::none_of(name.begin(), name.end(), [](QChar c) {
        return c == u'@' || c.isSpace() || c.category() == QChar::Other_Control ||
               c.category() == QChar::Other_Format;
    });
}

QFuture<MCPService::PluginActionResult> MCPService::installPlugin(const QString &name)
{
    // The tool knows "install" (alias "i"); it has no "add".
    return runCommand(QStringLiteral("install"), name);
}

QFuture<MCPService::PluginActionResult> MCPService::uninstallPlugin(const QString &name)
{
    return runCommand(QStringLiteral("remove"), name);
}

void MCPService::setPluginTimeout(std::chrono::milliseconds timeout)
{
    g_pluginTimeoutMs = timeout.count();
}

QString MCPService::notFoundMessage()
{
    return QStringLiteral(
        "Claude CLI not found. Install it from https://docs.claude.com/en/docs/claude-code/setup "
        "and make sure it's on your PATH.");
}

// The checks run in a fixed order: the tool must be found, must start, must not time out and must
// stay under the output cap before its exit status counts. A failed run reports the tool's own
// text first, then a crash, then the exit status.
MCPService::PluginActionResult MCPService::runClaudePlugin(const QStringList &arguments)
{
    const std::optional<QString> claude = ClaudeCodeService::claudePath();
    if (!claude)
        return {false, notFoundMessage()};
    ProcessRunner::Options options;
    options.program = *claude;
    options.arguments = arguments;
    options.environment = ClaudeCodeService::makeEnvironment();
    // A new session gives the tool and its children their own group, so the deadline can end them
    // together. After the deadline, 2000 ms is given as the termination grace period.
    options.newSession = true;
    options.timeoutMs = int(g_pluginTimeoutMs.load());
    options.terminateGraceMs = 2000;
    options.outputLimit = kPluginOutputLimit;
    const ProcessRunner::Result result = ProcessRunner::run(options);
    const QString command = QStringLiteral("claude ") + arguments.join(QLatin1Char(' '));
    if (!result.started)
        return {false, QStringLiteral("Failed to launch claude: ") + result.startError};
    if (result.timedOut)
        return {false, command + QStringLiteral(" timed out.")};
    if (result.outputLimitExceeded)
        return {false, ProcessRunner::outputLimitMessage(QStringLiteral("claude"), kPluginOutputLimit)};
    if (result.succeeded())
        return {true, std::nullopt};
    QStringList texts;
    // Standard error comes before standard output. A stream that is not valid UTF-8, or holds only
    // white space, adds nothing. When both have text, the two are joined with a newline.
    for (const QByteArray &stream : {result.standardError, result.standardOutput}) {
        const QString text = StateFile::decodeUtf8(stream).value_or(QString()).trimmed();
        if (!text.isEmpty())
            texts << text;
    }
    if (!texts.isEmpty())
        return {false, texts.join(QLatin1Char('\n'))};
    // The crash and exit-status messages are used only when neither stream had any text.
    if (result.crashed)
        return {false, command + QStringLiteral(" stopped unexpectedly.")};
    return {false, command + QStringLiteral(" exited with status %1.").arg(result.exitCode)};
}

} // namespace corvane
