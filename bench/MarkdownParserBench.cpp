// The markdown renderer against the cmark-gfm command (Debian's cmark-gfm package, installed by
// scripts/bench.sh; the comparison is skipped without it) on the same texts in one run:
// - a generated note of 1 MB (headings, paragraphs with inline markup, lists, task lists, pipe
//   tables, fenced code, quotes, links and wiki links);
// - quote lines of 9,999 graphemes made of "[[", of unclosed "[a](b '" and of "*" runs: the
//   patterns a backtracking engine can take seconds on. A line past 5,000 graphemes is shown
//   as plain text, so the same lines of 4,999 graphemes (the longest the inline patterns
//   see) are measured too.
// The tool's time includes starting it: its start alone (an empty text) is reported beside it.
// Goal: within 2 times the tool on the note and on each line. Medians of 5 runs; the load
// average is printed beside each figure.
#include <cstdio>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStandardPaths>

#include "BenchSupport.h"
#include "Platform/ProcessRunner.h"
#include "Services/MarkdownParser.h"

using namespace corvane;

namespace {

constexpr int kRuns = 5;
constexpr int kNoteBytes = 1024 * 1024;

QString generatedNote()
{
    QString note;
    int section = 0;
    while (note.size() < kNoteBytes) {
        ++section;
        note += QStringLiteral("## Section %1: planning :rocket:\n\n").arg(section);
        note += QStringLiteral("Some **bold words**, some *italic* ones and `inline code`; a [link](https://example.com/%1) "
                               "and a [[Wiki Note %1]] in a paragraph that runs on for a while to look like prose.\n\n")
                    .arg(section);
        note += QStringLiteral("- first item with **markup**\n- second item\n- [x] a task done\n- [ ] a task open\n\n");
        note += QStringLiteral("1. numbered\n2. list\n\n");
        note += QStringLiteral("| Name | Value | Note |\n|---|---|---|\n| a | %1 | *x* |\n| b | 2 | `y` |\n\n").arg(section);
        note += QStringLiteral("```cpp\nint main() { return %1; }\n```\n\n").arg(section);
        note += QStringLiteral("> A quoted line with a ![picture](img/%1.png) in it.\n\n---\n\n").arg(section);
    }
    return note;
}

QString quoteLine(const QString &unit, int graphemes)
{
    QString line = QStringLiteral("> ");
    while (line.size() - 2 + unit.size() <= graphemes)
        line += unit;
    while (line.size() - 2 < graphemes)
        line += QLatin1Char('x');
    return line + QLatin1Char('\n');
}

double ourMs(const QString &text)
{
    QList<double> times;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer timer;
        timer.start();
        const QString html = MarkdownParser::markdownToHTML(text);
        times << double(timer.nsecsElapsed()) / 1e6;
        if (html.isEmpty())
            std::printf("  empty output\n");
    }
    return bench::median(times);
}

// The tool's wall time for the text, or -1 when it failed.
double toolMs(const QString &tool, const QString &text)
{
    ProcessRunner::Options options;
    options.program = tool;
    options.arguments = {QStringLiteral("--extension"), QStringLiteral("table"), QStringLiteral("--extension"),
                         QStringLiteral("tasklist"), QStringLiteral("--unsafe")};
    options.standardInput = text.toUtf8();
    options.timeoutMs = 600000;
    QList<double> times;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer timer;
        timer.start();
        const ProcessRunner::Result result = ProcessRunner::run(options);
        times << double(timer.nsecsElapsed()) / 1e6;
        if (!result.succeeded())
            return -1;
    }
    return bench::median(times);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("cmark-gfm"));
    std::printf("MarkdownParserBench (load %s)%s\n", qPrintable(bench::loadAverage()),
                tool.isEmpty() ? " - cmark-gfm not installed: our times only" : "");
    const double startMs = tool.isEmpty() ? -1 : toolMs(tool, QString());
    if (startMs >= 0)
        std::printf("  cmark-gfm start (empty text)   %9.2f ms  (load %s)\n", startMs, qPrintable(bench::loadAverage()));

    struct Case
    {
        const char *name;
        QString text;
    };
    const QList<Case> cases = {
        {"1 MB note", generatedNote()},
        {"quote of [[ x 9,999", quoteLine(QStringLiteral("[["), 9'999)},
        {"quote of [a](b ' x 9,999", quoteLine(QStringLiteral("[a](b '"), 9'999)},
        {"quote of * runs x 9,999", quoteLine(QStringLiteral("**a* "), 9'999)},
        // "> " and 4,997 more: a line of 4,999.
        {"quote of [[ x 4,999", quoteLine(QStringLiteral("[["), 4'997)},
        {"quote of [a](b ' x 4,999", quoteLine(QStringLiteral("[a](b '"), 4'997)},
        {"quote of * runs x 4,999", quoteLine(QStringLiteral("**a* "), 4'997)},
    };
    for (const Case &c : cases) {
        const double ours = ourMs(c.text);
        const double theirs = tool.isEmpty() ? -1 : toolMs(tool, c.text);
        if (theirs > 0)
            std::printf("  %-28s ours %9.2f ms  cmark-gfm %9.2f ms  ratio %.2f (goal <= 2)  (load %s)\n", c.name, ours,
                        theirs, ours / theirs, qPrintable(bench::loadAverage()));
        else
            std::printf("  %-28s ours %9.2f ms  (load %s)\n", c.name, ours, qPrintable(bench::loadAverage()));
    }
    return 0;
}
