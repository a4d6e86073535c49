// Ranking the palette's entries a keystroke at a time, against a plain case-insensitive
// substring filter over the same titles in the same run. Entries shaped like a repository's
// files (a few folders deep, common names), 10,000 and 200,000 of them. Goal: at most 2x.

#include <cstdio>

#include <QCoreApplication>
#include <QRandomGenerator>

#include "BenchSupport.h"
#include "ViewModels/CommandPalette.h"

using namespace corvane;

namespace {

// The fixed seed gives the same entries each time. The title is the file name, the full path goes
// into the id, and the subtitle is the last folder: "src/ui/" splits into "src", "ui" and an empty
// last section, so section -2 is "ui".
QList<CommandItem> repositoryLikeEntries(int count)
{
    static const char *folders[] = {"src", "lib", "tests", "docs", "app", "core", "ui", "net", "util", "vendor"};
    static const char *stems[] = {"main", "index", "widget", "parser", "client", "server", "config", "model",
                                  "view", "controller", "helpers", "types", "store", "router", "session"};
    static const char *extensions[] = {".cpp", ".h", ".ts", ".md", ".json", ".py", ".rs"};
    QRandomGenerator random(42);
    QList<CommandItem> items;
    items.reserve(count);
    for (int i = 0; i < count; ++i) {
        QString folder;
        const int depth = 1 + int(random.bounded(4));
        for (int d = 0; d < depth; ++d)
            folder += QLatin1String(folders[random.bounded(10)]) + u'/';
        // i % 977 makes names repeat: with 15 stems and 7 extensions, many entries share a title.
        const QString name = QLatin1String(stems[random.bounded(15)]) + u'_' + QString::number(i % 977)
            + QLatin1String(extensions[random.bounded(7)]);
        const QString path = QStringLiteral("/home/dev/project/") + folder + name;
        items.append(CommandItem::make(QStringLiteral("file-") + path, name, folder.section(u'/', -2, -2),
                                       CommandItem::Category::files, {}));
    }
    return items;
}

// ms per keystroke over the query typed a character at a time; the median of the rounds.
template <typename Filter> double perKeystroke(const QString &query, Filter filter, qsizetype *sink)
{
    QList<double> rounds;
    // Seven rounds are timed, and the median drops rounds disturbed by the machine.
    for (int round = 0; round < 7; ++round) {
        const double start = bench::threadCpuMs();
        // The query is typed a prefix at a time: "zqx" filters for "z", "zq" and "zqx", and the
        // total is divided by its three characters.
        for (qsizetype n = 1; n <= query.size(); ++n)
            *sink += filter(query.left(n));
        rounds.append((bench::threadCpuMs() - start) / double(query.size()));
    }
    return bench::median(rounds);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qsizetype sink = 0;
    for (const int count : {10'000, 200'000}) {
        const QList<CommandItem> items = repositoryLikeEntries(count);
        QStringList titles;
        for (const CommandItem &item : items)
            titles.append(item.title);
        // The first query matches stems and numbers, the second checks case folding and the
        // extension, and the third matches nothing: no folder, stem or extension contains a z.
        for (const QString &query : {QStringLiteral("widget_12"), QStringLiteral("PARSER.cpp"), QStringLiteral("zqx")}) {
            const double ranked = perKeystroke(
                query, [&items](const QString &q) { return CommandPalette::filterIndexes(items, q).size(); }, &sink);
            const double plain = perKeystroke(
                query,
                [&titles](const QString &q) {
                    qsizetype hits = 0;
                    for (const QString &title : titles)
                        hits += title.contains(q, Qt::CaseInsensitive);
                    return hits;
                },
                &sink);
            // The ratio falls back to 0 when the plain filter measures no time at all, instead of
            // dividing by zero.
            std::printf("palette filter %7d entries, query \"%s\": %.3f ms/keystroke, plain substring %.3f ms, "
                        "ratio %.2fx (goal <= 2x)\n",
                        count, qPrintable(query), ranked, plain, plain > 0 ? ranked / plain : 0.0);
        }
    }
    // The sink only ever grows by counts, so the program returns 0; testing it keeps the sums in
    // use.
    return sink < 0 ? 1 : 0;
}
