// Terminal benchmarks: throughput of a pane against xterm on the same file and
// the same X server, GUI responsiveness while 8 panes stream, and the resident
// memory of one pane holding 50,000 coloured lines of 200 columns.
//
// Runs under its own Xvfb (falls back to the offscreen platform without one).
// The xterm comparison needs the Debian package "xterm" (apt-get install xterm);
// without it that figure is skipped.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <cstdio>
#include <malloc.h>
#include <memory>
#include <random>
#include <time.h>
#include <unistd.h>
#include <vector>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGridLayout>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QSocketNotifier>
#include <QTimer>

#include "Platform/Widgets/TerminalView.h"

using namespace corvane;

namespace {

constexpr qint64 kThroughputBytes = 50LL * 1024 * 1024;
constexpr int kColumns = 120;
constexpr int kRows = 40;
constexpr int kMemoryLines = 50'000;
constexpr int kMemoryColumns = 200;

// A foreground colour escape: 16 colours (kind 0), 256 colours (1) or truecolor (2).
QByteArray colourEscape(std::mt19937 &rng, unsigned kind)
{
    switch (kind) {
    case 0:
        return "\x1b[" + QByteArray::number(31 + rng() % 7) + "m";
    case 1:
        return "\x1b[38;5;" + QByteArray::number(rng() % 256) + "m";
    default:
        return "\x1b[38;2;" + QByteArray::number(rng() % 256) + ";" + QByteArray::number(rng() % 256) + ";" +
               QByteArray::number(rng() % 256) + "m";
    }
}

// Words and colour escapes of every kind (16 colours, 256 colours, truecolor,
// bold, underline, inverse, resets), in lines of about 100 columns.
QByteArray mixedLine(std::mt19937 &rng, int columns)
{
    static const char *words[] = {"alpha", "build", "commit", "delta", "error:", "fn",   "git", "hash",
                                  "index", "json",  "kernel", "lint",  "merge",  "node", "ok",  "path"};
    QByteArray line;
    int width = 0;
    while (width < columns - 8) {
        switch (const unsigned kind = rng() % 8) {
        case 0:
        case 1:
        case 2:
            line += colourEscape(rng, kind);
            break;
        case 3:
            line += (rng() % 2) ? "\x1b[1m" : "\x1b[4m";
            break;
        case 4:
            line += "\x1b[0m";
            break;
        default:
            break;
        }
        const char *w = words[rng() % 16];
        line += w;
        line += ' ';
        width += int(qstrlen(w)) + 1;
    }
    line += "\x1b[0m\r\n";
    return line;
}

QString writeMixedFile(const QString &folder, qint64 bytes)
{
    const QString path = folder + QStringLiteral("/mixed.txt");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    std::mt19937 rng(42);
    qint64 written = 0;
    QByteArray block;
    while (written < bytes) {
        block.clear();
        while (block.size() < 1 << 20)
            block += mixedLine(rng, 100);
        written += file.write(block);
    }
    return path;
}

qint64 residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

QFont benchFont()
{
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPixelSize(13);
    return font;
}

// A pane-like host: the tinted background shows through the terminal.
class Pane : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(0x1b, 0x1f, 0x27));
    }
};

std::unique_ptr<TerminalView> makeTerminal(QWidget *parent, int columns, int rows)
{
    auto view = std::make_unique<TerminalView>(parent);
    view->setFont(benchFont());
    view->setForegroundColor(QColor(0xd8, 0xdc, 0xe4));
    const QSize cell = view->cellSize();
    view->resize(columns * cell.width() + view->sizeHint().width() - 80 * cell.width(), rows * cell.height());
    return view;
}

// Runs the event loop as the app does, for `ms`.
void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Latency
{
    double median = 0, p95 = 0, p99 = 0, max = 0;
    size_t samples = 0;
};

// Input arrives as a readable socket (the X connection): a thread writes one
// byte at a time, 10 ms after the previous one was handled, and the GUI thread
// records how long each waited.
Latency measureInputLatency(int ms)
{
    int fds[2];
    if (::pipe(fds) != 0)
        qFatal("pipe");
    QElapsedTimer clock;
    clock.start();
    std::atomic<bool> running{true};
    std::atomic<qint64> sentAt{0};
    std::atomic<size_t> handled{0};
    std::vector<double> latencies;
    QSocketNotifier input(fds[0], QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &input, [&]() {
        char buffer[64];
        if (::read(fds[0], buffer, sizeof buffer) > 0) {
            latencies.push_back((clock.nsecsElapsed() - sentAt.load()) / 1e6);
            ++handled;
        }
    });
    std::thread writer([&]() {
        while (running) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            sentAt = clock.nsecsElapsed();
            if (::write(fds[1], "k", 1) != 1)
                break;
            const size_t seen = handled.load();
            while (running && handled.load() == seen)
                std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    });
    settle(ms);
    running = false;
    writer.join();
    input.setEnabled(false);
    ::close(fds[0]);
    ::close(fds[1]);
    Latency r;
    std::sort(latencies.begin(), latencies.end());
    r.samples = latencies.size();
    if (!latencies.empty()) {
        auto at = [&](double p) {
            return latencies[std::min(latencies.size() - 1, size_t(p * double(latencies.size())))];
        };
        r.median = at(0.5);
        r.p95 = at(0.95);
        r.p99 = at(0.99);
        r.max = latencies.back();
    }
    return r;
}

void printLatency(const char *label, const Latency &l)
{
    std::printf("%s input latency: median %.1f ms, p95 %.1f ms, p99 %.1f ms, max %.1f ms (%zu samples)\n",
                label, l.median, l.p95, l.p99, l.max, l.samples);
}

double paneThroughputSeconds(const QString &file)
{
    Pane host;
    auto view = makeTerminal(&host, kColumns, kRows);
    view->setScrollbackLines(50'000);
    host.resize(view->size());
    host.show();
    settle(300);
    bool done = false;
    QObject::connect(view.get(), &TerminalView::processTerminated, view.get(), [&]() { done = true; });
    QElapsedTimer clock;
    clock.start();
    if (!view->startProcess(QStringLiteral("/bin/cat"), {file}))
        qFatal("cannot start cat");
    while (!done)
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    // Until the last frame is on screen.
    QApplication::processEvents();
    QThread::msleep(TerminalView::kRepaintIntervalMs + 2);
    QApplication::processEvents();
    return clock.nsecsElapsed() / 1e9;
}

double xtermThroughputSeconds(const QString &xterm, const QString &file)
{
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    process.start(xterm, {QStringLiteral("-geometry"), QStringLiteral("%1x%2").arg(kColumns).arg(kRows),
                          QStringLiteral("-fa"), QStringLiteral("DejaVu Sans Mono"), QStringLiteral("-fs"),
                          QStringLiteral("10"), QStringLiteral("-sl"), QStringLiteral("50000"),
                          QStringLiteral("-e"), QStringLiteral("/bin/cat"), file});
    if (!process.waitForStarted(10000))
        return -1;
    process.waitForFinished(-1);
    return clock.nsecsElapsed() / 1e9;
}

void benchThroughput(const QString &file)
{
    std::printf("\n== Throughput: %lld MB of mixed text and colour escapes, %dx%d pane ==\n",
                kThroughputBytes / (1024 * 1024), kColumns, kRows);
    double best = 1e9;
    for (int run = 0; run < 2; ++run)
        best = std::min(best, paneThroughputSeconds(file));
    const double mb = double(kThroughputBytes) / (1024 * 1024);
    std::printf("pane:  %.2f s  (%.1f MB/s)\n", best, mb / best);

    const QString xterm = QStandardPaths::findExecutable(QStringLiteral("xterm"));
    if (xterm.isEmpty() || qEnvironmentVariable("QT_QPA_PLATFORM") != QLatin1String("xcb") ||
        qEnvironmentVariableIsSet("BENCH_NO_XTERM")) {
        std::printf("xterm: skipped (needs the xterm package and an X server)\n");
        return;
    }
    double xbest = 1e9;
    for (int run = 0; run < 2; ++run) {
        const double s = xtermThroughputSeconds(xterm, file);
        if (s > 0)
            xbest = std::min(xbest, s);
    }
    std::printf("xterm: %.2f s  (%.1f MB/s)\n", xbest, mb / xbest);
    std::printf("ratio: pane is %.2fx xterm's speed (goal >= 2)\n", xbest / best);
}

// Times its own painting.
class TimedTerminal : public TerminalView
{
public:
    qint64 paintNs = 0;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QElapsedTimer t;
        t.start();
        TerminalView::paintEvent(event);
        paintNs += t.nsecsElapsed();
        ++paints;
    }
};

void benchResponsiveness(const QString &file)
{
    constexpr int kPanes = 8;
    constexpr int kSeconds = 6;
    std::printf("\n== Responsiveness: %d panes streaming for %d s ==\n", kPanes, kSeconds);
    Pane window;
    auto *grid = new QGridLayout(&window);
    grid->setContentsMargins(4, 4, 4, 4);
    std::vector<TimedTerminal *> views;
    for (int i = 0; i < kPanes; ++i) {
        auto *view = new TimedTerminal;
        view->setFont(benchFont());
        view->setForegroundColor(QColor(0xd8, 0xdc, 0xe4));
        view->setScrollbackLines(50'000);
        grid->addWidget(view, i / 4, i % 4);
        views.push_back(view);
    }
    window.resize(1600, 900);
    window.show();
    settle(500);
    const Latency idle = measureInputLatency(2000);
    for (TerminalView *view : views) {
        const QString loop = QStringLiteral("while :; do cat '%1'; done").arg(file);
        if (!view->startProcess(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), loop}))
            qFatal("cannot start a stream");
    }
    settle(300);
    qint64 before = 0;
    for (TimedTerminal *view : views) {
        before += view->scrollbackCount();
        view->paintNs = 0;
        view->paints = 0;
    }
    // How long each event-loop turn takes, and how much CPU the GUI thread gets.
    std::vector<double> turnsMs;
    QElapsedTimer turnClock;
    turnClock.start();
    qint64 lastTurn = 0;
    auto *dispatcher = QAbstractEventDispatcher::instance();
    const auto turnConnection =
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, dispatcher, [&]() {
            const qint64 now = turnClock.nsecsElapsed();
            turnsMs.push_back((now - lastTurn) / 1e6);
            lastTurn = now;
        });
    timespec cpuStart{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuStart);
    QElapsedTimer wall;
    wall.start();
    const Latency streaming = measureInputLatency(kSeconds * 1000);
    timespec cpuEnd{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuEnd);
    const double cpuShare = ((cpuEnd.tv_sec - cpuStart.tv_sec) * 1e9 + (cpuEnd.tv_nsec - cpuStart.tv_nsec)) /
                            double(wall.nsecsElapsed());
    QObject::disconnect(turnConnection);
    std::sort(turnsMs.begin(), turnsMs.end());
    qint64 linesShown = 0;
    qint64 paintNs = 0;
    int paints = 0;
    for (TimedTerminal *view : views) {
        linesShown += view->scrollbackCount();
        paintNs += view->paintNs;
        paints += view->paints;
        view->terminate();
    }
    settle(300);
    printLatency("idle:     ", idle);
    printLatency("streaming:", streaming);
    std::printf("(a frame is 16.7 ms)\n");
    if (!turnsMs.empty())
        std::printf("event-loop turns: median %.1f ms, p95 %.1f ms, max %.1f ms; GUI thread busy %.0f%% of "
                    "the time\n",
                    turnsMs[turnsMs.size() / 2],
                    turnsMs[std::min(turnsMs.size() - 1, turnsMs.size() * 95 / 100)], turnsMs.back(),
                    100 * cpuShare);
    std::printf(
        "repaints: %.1f per pane per second, %.2f ms each; lines scrolled into the scroll-back: %lld\n",
        double(paints) / kPanes / kSeconds, paints ? paintNs / 1e6 / paints : 0.0, linesShown - before);
}

QString writeColouredLines(const QString &folder)
{
    const QString path = folder + QStringLiteral("/coloured.txt");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    std::mt19937 rng(7);
    for (int i = 0; i < kMemoryLines + kRows; ++i) {
        QByteArray line;
        int width = 0;
        while (width < kMemoryColumns) {
            const int n = std::min(kMemoryColumns - width, 10 + int(rng() % 20));
            line += colourEscape(rng, rng() % 3);
            for (int k = 0; k < n; ++k)
                line += char('a' + rng() % 26);
            width += n;
        }
        file.write(line + "\x1b[0m\r\n");
    }
    return path;
}

void benchMemory(const QString &file)
{
    std::printf("\n== Memory: one pane holding %d coloured lines of %d columns ==\n", kMemoryLines,
                kMemoryColumns);
    // The window exists in the app anyway; the pane is what is measured.
    Pane host;
    host.resize(1700, 700);
    host.show();
    settle(300);
    malloc_trim(0);
    const qint64 before = residentKb();
    auto view = makeTerminal(&host, kMemoryColumns + 2, kRows);
    view->setScrollbackLines(kMemoryLines);
    view->show();
    settle(300);
    malloc_trim(0);
    const qint64 empty = residentKb();
    bool done = false;
    QObject::connect(view.get(), &TerminalView::processTerminated, view.get(), [&]() { done = true; });
    if (!view->startProcess(QStringLiteral("/bin/cat"), {file}))
        qFatal("cannot start cat");
    while (!done)
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    settle(300);
    malloc_trim(0);
    const qint64 after = residentKb();
    std::printf("scroll-back lines: %d, columns: %d\n", view->scrollbackCount(), view->columns());
    std::printf("resident size of the pane: %.1f MB (goal < 25 MB), of which the empty pane %.1f MB;"
                " whole process %.1f MB\n",
                (after - before) / 1024.0, (empty - before) / 1024.0, after / 1024.0);
}

} // namespace

int main(int argc, char **argv)
{
    // An X server of our own, shared by the pane and xterm.
    std::unique_ptr<QProcess> xvfb;
    const QString xvfbPath = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (!xvfbPath.isEmpty()) {
        const QString display = QStringLiteral(":%1").arg(90 + getpid() % 9);
        xvfb = std::make_unique<QProcess>();
        xvfb->setStandardInputFile(QProcess::nullDevice());
        xvfb->start(xvfbPath,
                    {display, QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1920x1080x24"),
                     QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        if (xvfb->waitForStarted(5000)) {
            QThread::msleep(800);
            qputenv("DISPLAY", display.toLocal8Bit());
            qputenv("QT_QPA_PLATFORM", "xcb");
        }
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    int exitCode = 0;
    {
        QApplication app(argc, argv);
        std::printf("Terminal benchmarks on the %s platform\n", qPrintable(QGuiApplication::platformName()));
        QTemporaryDir dir;
        const QString file = writeMixedFile(dir.path(), kThroughputBytes);
        const QString coloured = writeColouredLines(dir.path());
        const QStringList only = QCoreApplication::arguments().mid(1);
        if (only.isEmpty() || only.contains(QLatin1String("memory")))
            benchMemory(coloured);
        if (only.isEmpty() || only.contains(QLatin1String("throughput")))
            benchThroughput(file);
        if (only.isEmpty() || only.contains(QLatin1String("responsiveness")))
            benchResponsiveness(file);
        std::fflush(stdout);
    }
    if (xvfb) {
        xvfb->terminate();
        xvfb->waitForFinished(3000);
    }
    return exitCode;
}
