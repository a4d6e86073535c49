// Terminal benchmarks: throughput of a pane against xterm, Alacritty and kitty
// on the same three streams (coloured text, multi-byte UTF-8 text and full-screen
// redraws) and the same X server (each a whole process, start-up included,
// medians of alternating runs), GUI responsiveness and key-to-echo latency while
// 8 panes stream, and the memory per scroll-back line for 50,000 coloured lines
// of 200 columns beside xterm holding the same lines.
//
// Runs under its own Xvfb (falls back to the offscreen platform without one, and
// then skips the peers). The peers come from Debian's packages "xterm",
// "alacritty" and "kitty" (scripts/bench.sh installs them); the GPU terminals
// render through Mesa's software renderer (LIBGL_ALWAYS_SOFTWARE=1). A missing
// peer is skipped; BENCH_PEERS=name,name picks some of them.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <cstdio>
#include <malloc.h>
#include <sys/resource.h>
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
#include <QFileInfo>
#include <QGridLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QSocketNotifier>
#include <QTimer>

#include "Platform/Widgets/TerminalView.h"
#include "BenchSupport.h"

using namespace corvane;
using namespace corvane::bench;

namespace {

constexpr qint64 kThroughputBytes = 50LL * 1024 * 1024;
constexpr int kColumns = 120;
constexpr int kRows = 40;
constexpr int kMemoryLines = 50'000;
constexpr int kMemoryColumns = 200;

// Every stream ends with this line, so that a run can tell from the screen that the last
// bytes are shown (the peers are timed until they exit after cat does).
QByteArray endMarker(const QString &file)
{
    return "end of stream " + QFileInfo(file).fileName().toUtf8();
}

void appendEndMarker(QFile &file)
{
    file.write("\x1b[0m" + endMarker(file.fileName()) + "\r\n");
}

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
    appendEndMarker(file);
    return path;
}

// Multi-byte text: Greek, box drawing, CJK (wide) and emoji, with colours.
QString writeUtf8File(const QString &folder, qint64 bytes)
{
    const QString path = folder + QStringLiteral("/utf8.txt");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    static const char *words[] = {"\xce\xb1\xce\xbb\xcf\x86\xce\xb1", "\xe2\x94\x80\xe2\x94\x80\xe2\x94\x82",
                                  "\xe6\x97\xa5\xe6\x9c\xac", "\xf0\x9f\x99\x82", "caf\xc3\xa9",
                                  "\xd0\xbf\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82", "build", "\xe2\x9c\x93"};
    std::mt19937 rng(11);
    qint64 written = 0;
    QByteArray block;
    while (written < bytes) {
        block.clear();
        while (block.size() < 1 << 20) {
            QByteArray line;
            for (int w = 0; w < 14; ++w) {
                if (rng() % 4 == 0)
                    line += colourEscape(rng, rng() % 3);
                line += words[rng() % 8];
                line += ' ';
            }
            block += line + "\x1b[0m\r\n";
        }
        written += file.write(block);
    }
    appendEndMarker(file);
    return path;
}

// What a full-screen program sends: the alternate screen, then frames that move the cursor to
// each row and rewrite it in colours (a status bar, a list with a highlighted line, a pane of
// text), clearing the rest of each row, with now and then a scroll of a region by a few lines.
QString writeRedrawFile(const QString &folder, qint64 bytes)
{
    const QString path = folder + QStringLiteral("/redraw.txt");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    std::mt19937 rng(23);
    qint64 written = file.write("\x1b[?1049h\x1b[?25l");
    QByteArray block;
    int frame = 0;
    while (written < bytes) {
        block.clear();
        while (block.size() < 1 << 20) {
            block += "\x1b[H\x1b[7m top - frame " + QByteArray::number(frame) + " \x1b[K\x1b[0m";
            for (int row = 2; row <= kRows; ++row) {
                block += "\x1b[" + QByteArray::number(row) + ";1H";
                if (row == 2 + frame % (kRows - 2))
                    block += "\x1b[48;5;24m";
                block += mixedLine(rng, kColumns - 20);
                block.chop(2); // no line end: the next row is reached by moving the cursor
                block += "\x1b[K";
            }
            if (frame % 8 == 0)
                block += "\x1b[5;" + QByteArray::number(kRows - 2) + "r\x1b[" + QByteArray::number(kRows - 2) +
                         ";1H\n\n\n\x1b[r";
            ++frame;
        }
        written += file.write(block);
    }
    file.write("\x1b[?25h\x1b[?1049l");
    appendEndMarker(file);
    return path;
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

// A pane that quits once a frame it painted shows the stream's last line, read back from its
// own screen text.
class FinishingTerminal : public TerminalView
{
public:
    QString marker;
    bool shown = false;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        TerminalView::paintEvent(event);
        if (shown)
            return;
        for (int row = 0; row < rows(); ++row) {
            if (screenLine(row).contains(marker)) {
                shown = true;
                QTimer::singleShot(0, qApp, []() { QApplication::quit(); });
                return;
            }
        }
    }
};

// The child side of a pane run: a shown pane of the same size and font as the peers, `cat FILE`
// as its child on a real pty, quitting once the stream's last line is on screen. Timed from
// outside as a whole process, like the peers.
int runPaneChild(const QString &file)
{
    Pane host;
    auto *view = new FinishingTerminal;
    view->setParent(&host);
    view->marker = QString::fromUtf8(endMarker(file));
    view->setFont(benchFont());
    view->setForegroundColor(QColor(0xd8, 0xdc, 0xe4));
    const QSize cell = view->cellSize();
    view->resize(kColumns * cell.width() + view->sizeHint().width() - 80 * cell.width(), kRows * cell.height());
    view->setScrollbackLines(50'000);
    host.resize(view->size());
    host.show();
    int exitCode = 0;
    QObject::connect(view, &TerminalView::processTerminated, view, [&]() {
        // cat is done; the last line must reach the screen within a generous time.
        QTimer::singleShot(30'000, qApp, [&]() {
            if (!view->shown) {
                std::fprintf(stderr, "the last line never reached the screen\n");
                exitCode = 1;
                QApplication::quit();
            }
        });
    });
    if (!view->startProcess(QStringLiteral("/bin/cat"), {file}))
        qFatal("cannot start cat");
    const int loopCode = QApplication::exec();
    if (view->columns() != kColumns || view->rows() != kRows) {
        std::fprintf(stderr, "pane was %dx%d\n", view->columns(), view->rows());
        return 1;
    }
    return exitCode ? exitCode : loopCode;
}

QStringList xtermArguments(int columns, int rows, const QStringList &command)
{
    // The same kind of font as the pane: DejaVu Sans Mono through Xft, about 13 pixels.
    return QStringList{QStringLiteral("-geometry"), QStringLiteral("%1x%2").arg(columns).arg(rows),
                       QStringLiteral("-fa"), QStringLiteral("DejaVu Sans Mono"), QStringLiteral("-fs"),
                       QStringLiteral("10"), QStringLiteral("-sl"), QStringLiteral("50000"), QStringLiteral("-e")} +
           command;
}

// Peers are compared only on an X server of our own, and BENCH_PEERS (a comma-separated list of
// names) can pick some of them.
bool peerWanted(const QString &name)
{
    if (qEnvironmentVariable("QT_QPA_PLATFORM") != QLatin1String("xcb"))
        return false;
    if (name == QLatin1String("xterm") && qEnvironmentVariableIsSet("BENCH_NO_XTERM"))
        return false;
    const QString wanted = qEnvironmentVariable("BENCH_PEERS");
    return wanted.isEmpty() || wanted.split(QLatin1Char(',')).contains(name);
}

QString xtermIfUsable()
{
    const QString xterm = QStandardPaths::findExecutable(QStringLiteral("xterm"));
    return xterm.isEmpty() || !peerWanted(QStringLiteral("xterm")) ? QString() : xterm;
}

// Another terminal timed the same way as the pane: a whole process that runs `cat FILE` in a
// 120x40 window with the same font and exits when cat does.
struct Peer
{
    QString name;
    QString package; // the Debian package that brings it
    QString program;
    std::function<QStringList(const QString &file)> arguments;
    bool softwareGl = false; // renders through OpenGL: Mesa's software renderer under Xvfb
};

std::vector<Peer> peers()
{
    const QString cols = QString::number(kColumns);
    const QString lines = QString::number(kRows);
    std::vector<Peer> all;
    all.push_back({QStringLiteral("alacritty"), QStringLiteral("alacritty"),
                   QStandardPaths::findExecutable(QStringLiteral("alacritty")),
                   [=](const QString &file) {
                       return QStringList{QStringLiteral("--config-file"), QStringLiteral("/dev/null"),
                                          QStringLiteral("-o"), QStringLiteral("window.dimensions.columns=") + cols,
                                          QStringLiteral("-o"), QStringLiteral("window.dimensions.lines=") + lines,
                                          QStringLiteral("-o"), QStringLiteral("font.normal.family=DejaVu Sans Mono"),
                                          QStringLiteral("-o"), QStringLiteral("font.size=10"),
                                          QStringLiteral("-o"), QStringLiteral("scrolling.history=50000"),
                                          QStringLiteral("-e"), QStringLiteral("/bin/cat"), file};
                   },
                   true});
    all.push_back({QStringLiteral("kitty"), QStringLiteral("kitty"),
                   QStandardPaths::findExecutable(QStringLiteral("kitty")),
                   [=](const QString &file) {
                       return QStringList{QStringLiteral("--config"), QStringLiteral("NONE"),
                                          QStringLiteral("-o"), QStringLiteral("initial_window_width=") + cols + 'c',
                                          QStringLiteral("-o"), QStringLiteral("initial_window_height=") + lines + 'c',
                                          QStringLiteral("-o"), QStringLiteral("remember_window_size=no"),
                                          QStringLiteral("-o"), QStringLiteral("font_family=DejaVu Sans Mono"),
                                          QStringLiteral("-o"), QStringLiteral("font_size=10"),
                                          QStringLiteral("-o"), QStringLiteral("scrollback_lines=50000"),
                                          QStringLiteral("-o"), QStringLiteral("update_check_interval=0"),
                                          QStringLiteral("/bin/cat"), file};
                   },
                   true});
    all.push_back({QStringLiteral("xterm"), QStringLiteral("xterm"), QStandardPaths::findExecutable(QStringLiteral("xterm")),
                   [](const QString &file) {
                       return xtermArguments(kColumns, kRows, {QStringLiteral("/bin/cat"), file});
                   },
                   false});
    return all;
}

// CPU seconds (user and system) of the children reaped so far, their own children included.
double childrenCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Seconds from start to exit; -1 when the process did not start or failed. `cpuSeconds` gets
// the CPU time of the process and its children (cat): a figure the machine's load moves far
// less than the wall time.
double timeProcess(const QString &program, const QStringList &arguments, bool softwareGl = false,
                   double *cpuSeconds = nullptr)
{
    const double cpuBefore = childrenCpuSeconds();
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    if (softwareGl) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LIBGL_ALWAYS_SOFTWARE"), QStringLiteral("1"));
        process.setProcessEnvironment(env);
    }
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    if (!process.waitForStarted(10000))
        return -1;
    process.waitForFinished(-1);
    const double seconds = clock.nsecsElapsed() / 1e9;
    if (cpuSeconds)
        *cpuSeconds = childrenCpuSeconds() - cpuBefore;
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0 ? seconds : -1;
}

struct Stream
{
    QString label;
    QString file;
    qint64 bytes;
};

// The 1-minute load average.
double loadOne()
{
    return loadAverage().section(QLatin1Char(' '), 0, 0).toDouble();
}

// Every stream through the pane and each peer, the runs alternating (the pane first in one round,
// last in the next), so a change in the machine's load touches all of them alike. A ratio is
// called a goal met or missed only when the 1-minute load stayed at or under half the cores
// before and after the stream: above that the software-rendered peers slow down far more than
// the pane and the ratio says nothing about what a user sees.
void benchThroughput(const std::vector<Stream> &streams)
{
    constexpr int kRuns = 5;
    const double loadLimit = std::thread::hardware_concurrency() / 2.0;
    std::vector<Peer> usable;
    for (Peer &peer : peers()) {
        if (!peerWanted(peer.name))
            continue;
        if (peer.program.isEmpty()) {
            std::printf("%s: skipped (needs the Debian package %s; scripts/bench.sh installs it)\n",
                        qPrintable(peer.name), qPrintable(peer.package));
            continue;
        }
        usable.push_back(std::move(peer));
    }
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        std::printf("peers: skipped (they need an X server: install xvfb)\n");
    const QString self = QCoreApplication::applicationFilePath();
    auto printRuns = [](const std::vector<double> &runs) {
        for (double r : runs)
            std::printf(" %.2f", r);
    };
    for (const Stream &stream : streams) {
        std::printf("\n== Throughput: %lld MB of %s, %dx%d, whole process with start-up until the last line "
                    "is shown (the pane) or the process exits (peers), median of %d alternating runs ==\n",
                    stream.bytes / (1024 * 1024), qPrintable(stream.label), kColumns, kRows, kRuns);
        const double loadBefore = loadOne();
        std::printf("load before: %s\n", qPrintable(loadAverage()));
        std::fflush(stdout);
        std::vector<double> pane;
        int paneFailures = 0;
        std::vector<double> paneCpu;
        std::vector<std::vector<double>> other(usable.size());
        std::vector<std::vector<double>> otherCpu(usable.size());
        for (int run = 0; run < kRuns; ++run) {
            auto runPane = [&]() {
                double cpu = 0;
                const double s = timeProcess(self, {QStringLiteral("--pane-run"), stream.file}, false, &cpu);
                if (s > 0) {
                    pane.push_back(s);
                    paneCpu.push_back(cpu);
                }
                else
                    ++paneFailures;
            };
            if (run % 2 == 0)
                runPane();
            for (size_t i = 0; i < usable.size(); ++i) {
                double cpu = 0;
                const double s =
                    timeProcess(usable[i].program, usable[i].arguments(stream.file), usable[i].softwareGl, &cpu);
                if (s > 0) {
                    other[i].push_back(s);
                    otherCpu[i].push_back(cpu);
                }
            }
            if (run % 2 == 1)
                runPane();
        }
        const double loadAfter = loadOne();
        std::printf("load after:  %s\n", qPrintable(loadAverage()));
        const bool quiet = std::max(loadBefore, loadAfter) <= loadLimit;
        const double mb = double(stream.bytes) / (1024 * 1024);
        if (pane.empty()) {
            std::printf("%-10s failed to run (%d failures)\n", "pane:", paneFailures);
            continue;
        }
        const double paneSeconds = median(pane);
        std::printf("%-10s %6.2f s  (%.1f MB/s) runs:", "pane:", paneSeconds, mb / paneSeconds);
        printRuns(pane);
        std::printf(paneFailures ? " (%d failed)\n" : "\n", paneFailures);
        std::printf("           CPU %.2f s (process and cat)\n", median(paneCpu));
        for (size_t i = 0; i < usable.size(); ++i) {
            const QString label = usable[i].name + QLatin1Char(':');
            if (other[i].empty()) {
                std::printf("%-10s failed to run\n", qPrintable(label));
                continue;
            }
            const double s = median(other[i]);
            const double ratio = paneSeconds / s;
            std::printf("%-10s %6.2f s  (%.1f MB/s) runs:", qPrintable(label), s, mb / s);
            printRuns(other[i]);
            std::printf("\n           CPU %.2f s (process and cat); pane CPU / %s CPU = %.2f", median(otherCpu[i]),
                        qPrintable(usable[i].name), median(paneCpu) / median(otherCpu[i]));
            std::printf("\n           pane time / %s time = %.2f", qPrintable(usable[i].name), ratio);
            if (usable[i].name == QLatin1String("alacritty")) {
                if (!quiet)
                    std::printf(" (goal <= 1.0: load too high to compare, over %.1f)", loadLimit);
                else
                    std::printf(" (goal <= 1.0: %s)", ratio <= 1.0 ? "met" : "not met");
            }
            std::printf("\n");
        }
        std::fflush(stdout);
    }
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

// A pane that notes when a character it waits for has been painted.
class EchoTerminal : public TerminalView
{
public:
    QElapsedTimer clock;
    QChar awaited;
    qint64 paintedAt = -1;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        TerminalView::paintEvent(event);
        if (awaited.isNull() || paintedAt >= 0)
            return;
        if (screenLine(cursorPosition().y()).endsWith(awaited))
            paintedAt = clock.nsecsElapsed();
    }
};

// Real key events into a pane running cat, each timed until its echo is painted.
Latency measureEchoLatency(EchoTerminal *view, int samples)
{
    std::vector<double> latencies;
    view->clock.start();
    for (int i = 0; i < samples; ++i) {
        if (i % 40 == 39) {
            QApplication::postEvent(view, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier,
                                                         QStringLiteral("\r")));
            settle(30);
        }
        settle(25);
        const QChar c(char16_t(u'a' + i % 26));
        view->awaited = c;
        view->paintedAt = -1;
        const qint64 sent = view->clock.nsecsElapsed();
        QApplication::postEvent(view, new QKeyEvent(QEvent::KeyPress, Qt::Key_A + i % 26, Qt::NoModifier, QString(c)));
        QElapsedTimer limit;
        limit.start();
        while (view->paintedAt < 0 && limit.elapsed() < 2000)
            QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        if (view->paintedAt >= 0)
            latencies.push_back((view->paintedAt - sent) / 1e6);
        view->awaited = QChar();
    }
    Latency r;
    std::sort(latencies.begin(), latencies.end());
    r.samples = latencies.size();
    if (!latencies.empty()) {
        r.median = latencies[latencies.size() / 2];
        r.p95 = latencies[std::min(latencies.size() - 1, latencies.size() * 95 / 100)];
        r.p99 = latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)];
        r.max = latencies.back();
    }
    return r;
}

void printEcho(const char *label, const Latency &l)
{
    std::printf("%s key to echo painted: median %.1f ms, p95 %.1f ms, max %.1f ms (%zu keys)\n", label, l.median,
                l.p95, l.max, l.samples);
}

void benchResponsiveness(const QString &file)
{
    constexpr int kPanes = 8;
    constexpr int kSeconds = 6;
    std::printf("\n== Responsiveness: %d panes streaming for %d s ==\n", kPanes, kSeconds);
    std::printf("load before: %s\n", qPrintable(loadAverage()));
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
    auto *echo = new EchoTerminal;
    echo->setObjectName(QStringLiteral("echoPane"));
    echo->setFont(benchFont());
    grid->addWidget(echo, 2, 0, 1, 4);
    window.resize(1600, 1000);
    window.show();
    if (!echo->startProcess(QStringLiteral("/bin/cat")))
        qFatal("cannot start cat");
    settle(500);
    const Latency idle = measureInputLatency(2000);
    const Latency idleEcho = measureEchoLatency(echo, 80);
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
    const Latency streamingEcho = measureEchoLatency(echo, 80);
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
    echo->terminate();
    settle(300);
    std::printf("load after:  %s\n", qPrintable(loadAverage()));
    printLatency("idle:     ", idle);
    printLatency("streaming:", streaming);
    printEcho("idle:     ", idleEcho);
    printEcho("streaming:", streamingEcho);
    std::printf("(echo goals: idle median < 8 ms; streaming median < 20 ms)\n");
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
    std::printf("load: %s\n", qPrintable(loadAverage()));
    // The window exists in the app anyway; the pane is what is measured.
    Pane host;
    host.resize(1700, 700);
    host.show();
    settle(300);
    malloc_trim(0);
    const qint64 before = residentKiB();
    auto view = makeTerminal(&host, kMemoryColumns + 2, kRows);
    view->setScrollbackLines(kMemoryLines);
    view->show();
    settle(300);
    malloc_trim(0);
    const qint64 empty = residentKiB();
    bool done = false;
    QObject::connect(view.get(), &TerminalView::processTerminated, view.get(), [&]() { done = true; });
    if (!view->startProcess(QStringLiteral("/bin/cat"), {file}))
        qFatal("cannot start cat");
    while (!done)
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    settle(300);
    malloc_trim(0);
    const qint64 after = residentKiB();
    std::printf("scroll-back lines: %d, columns: %d\n", view->scrollbackCount(), view->columns());
    const double paneBytesPerLine = (after - empty) * 1024.0 / std::max(1, view->scrollbackCount());
    std::printf("pane:  %.0f bytes per scroll-back line (resident growth)\n", paneBytesPerLine);
    const QString xterm = xtermIfUsable();
    if (xterm.isEmpty()) {
        std::printf("xterm: skipped (needs the xterm package and an X server)\n");
    } else {
        // xterm's resident size holding the file, less its size holding nothing, same geometry.
        auto xtermResident = [&](const QString &input) -> qint64 {
            QTemporaryDir marks;
            const QString mark = marks.filePath(QStringLiteral("done"));
            QProcess process;
            process.setStandardInputFile(QProcess::nullDevice());
            process.start(xterm, xtermArguments(kMemoryColumns + 2, kRows,
                                                {QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                                                 QStringLiteral("cat \"$1\"; : > \"$2\"; exec sleep 600"),
                                                 QStringLiteral("sh"), input, mark}));
            if (!process.waitForStarted(10000))
                return -1;
            QElapsedTimer limit;
            limit.start();
            while (!QFile::exists(mark) && limit.elapsed() < 300'000)
                QThread::msleep(50);
            QThread::msleep(1000);
            const qint64 kb = residentKiB(pid_t(process.processId()));
            process.kill();
            process.waitForFinished(5000);
            return kb;
        };
        const qint64 xtermEmpty = xtermResident(QStringLiteral("/dev/null"));
        const qint64 xtermFull = xtermResident(file);
        if (xtermEmpty > 0 && xtermFull > 0) {
            const double xtermBytesPerLine = (xtermFull - xtermEmpty) * 1024.0 / kMemoryLines;
            std::printf("xterm: %.0f bytes per scroll-back line (-sl 50000, resident growth)\n", xtermBytesPerLine);
            std::printf("ratio: pane uses %.2fx xterm's memory per line (goal < 1)\n",
                        paneBytesPerLine / xtermBytesPerLine);
        }
    }
    std::printf("resident size of the pane: %.1f MB (goal < 25 MB), of which the empty pane %.1f MB;"
                " whole process %.1f MB\n",
                (after - before) / 1024.0, (empty - before) / 1024.0, after / 1024.0);
}

} // namespace

int main(int argc, char **argv)
{
    // A timed pane run started by the throughput figure, on the parent's X server.
    if (argc == 3 && qstrcmp(argv[1], "--pane-run") == 0) {
        QApplication app(argc, argv);
        return runPaneChild(QString::fromLocal8Bit(argv[2]));
    }
    // The three streams into a folder, for a profiler run of the pane on its own.
    if (argc == 3 && qstrcmp(argv[1], "--write-streams") == 0) {
        QCoreApplication app(argc, argv);
        const QString folder = QString::fromLocal8Bit(argv[2]);
        std::printf("%s\n%s\n%s\n", qPrintable(writeMixedFile(folder, kThroughputBytes)),
                    qPrintable(writeUtf8File(folder, kThroughputBytes / 2)),
                    qPrintable(writeRedrawFile(folder, kThroughputBytes / 2)));
        return 0;
    }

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
        const QString utf8 = writeUtf8File(dir.path(), kThroughputBytes / 2);
        const QString redraw = writeRedrawFile(dir.path(), kThroughputBytes / 2);
        const QString coloured = writeColouredLines(dir.path());
        const QStringList only = QCoreApplication::arguments().mid(1);
        if (only.isEmpty() || only.contains(QLatin1String("memory")))
            benchMemory(coloured);
        if (only.isEmpty() || only.contains(QLatin1String("throughput")))
            benchThroughput({{QStringLiteral("ASCII text with colour escapes"), file, kThroughputBytes},
                             {QStringLiteral("UTF-8 text (Greek, box drawing, CJK, emoji) with colours"), utf8,
                              kThroughputBytes / 2},
                             {QStringLiteral("full-screen redraws (cursor moves, colours, scrolled regions)"),
                              redraw, kThroughputBytes / 2}});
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
