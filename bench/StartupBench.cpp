// Start-up time: from starting the process to its main window first exposed,
// for corvane-lite against a bare Qt Widgets window linked with the same
// libraries (this benchmark itself, run with --bare). Prints medians and ratio.
#include <algorithm>
#include <chrono>
#include <cstdio>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMainWindow>
#include <QProcess>
#include <QTemporaryDir>

#include "app/StartupProbe.h"
#include "BenchSupport.h"

using corvane::bench::median;

namespace {

// Each run starts both programs once, so ten runs start twenty processes.
constexpr int kRuns = 10;

// Wall clock on the system clock, since the child prints its expose time and the two values are
// only comparable on a clock shared across processes.
long long nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The same window size as the application and the same probe, gated on the environment variable
// main sets, so the two differ only in what the application does.
int runBare(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Bare"));
    window.resize(1400, 900);
    window.show();
    corvane::StartupProbe::installIfRequested(&window);
    return QApplication::exec();
}

// Milliseconds from start to first expose, or a negative value on failure.
double timeOnce(const QString &program, const QStringList &arguments, const QProcessEnvironment &env)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::SeparateChannels);
    // Taken just before start(), so the time includes creating the process and loading its
    // libraries.
    const long long start = nowNs();
    process.start(program, arguments);
    // The child must exit on its own within 30 s after printing; otherwise it is killed and the
    // run fails.
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    for (const QByteArray &line : process.readAllStandardOutput().split('\n')) {
        // The prefix is 13 bytes long; an expose at 1,000,050,000,000 ns against a start at
        // 1,000,000,000,000 ns gives 50.0 ms.
        if (line.startsWith("first-expose ")) {
            const long long exposed = line.mid(13).trimmed().toLongLong();
            return double(exposed - start) / 1e6;
        }
    }
    std::fprintf(stderr, "%s printed no expose time: %s\n", qPrintable(program),
                 process.readAllStandardError().constData());
    return -1;
}

} // namespace

int main(int argc, char **argv)
{
    // Checked before any application object exists, so the child makes its own QApplication in
    // runBare.
    if (argc > 1 && qstrcmp(argv[1], "--bare") == 0)
        return runBare(argc, argv);

    QCoreApplication app(argc, argv);
    const QString self = QCoreApplication::applicationFilePath();
    // Defaults to a path relative to this binary; --app overrides it, and i > 0 skips the program
    // name at index 0.
    QString appPath =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../src/corvane-lite"));
    if (const int i = QCoreApplication::arguments().indexOf(QStringLiteral("--app")); i > 0)
        appPath = QCoreApplication::arguments().value(i + 1);
    if (!QFileInfo(appPath).isExecutable()) {
        std::fprintf(stderr, "corvane-lite not found at %s (build it, or pass --app PATH)\n",
                     qPrintable(appPath));
        return 1;
    }

    // Fresh settings for every run so nothing of the user's is read or written.
    QTemporaryDir home;
    // Copies the parent's environment and then points every settings and data folder at the
    // temporary home.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral(".local/share")));
    env.insert(QStringLiteral("XDG_STATE_HOME"), home.filePath(QStringLiteral(".local/state")));
    env.insert(QString::fromLatin1(corvane::StartupProbe::kEnvironmentVariable), QStringLiteral("1"));
    // Offscreen is chosen only when no display is available and no platform has been set already.
    const bool haveDisplay =
        env.contains(QStringLiteral("DISPLAY")) || env.contains(QStringLiteral("WAYLAND_DISPLAY"));
    if (!haveDisplay && !env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const QString platform = env.value(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("default"));

    QList<double> appTimes, bareTimes;
    for (int i = 0; i < kRuns; ++i) {
        // Alternate so drift in the machine's load hits both alike.
        const double bare = timeOnce(self, {QStringLiteral("--bare")}, env);
        const double full = timeOnce(appPath, {}, env);
        // One failed start in either program ends the whole benchmark with 1.
        if (bare < 0 || full < 0)
            return 1;
        bareTimes << bare;
        appTimes << full;
    }

    // Medians, so one slow start from a busy machine barely moves either figure.
    const double appMedian = median(appTimes), bareMedian = median(bareTimes);
    std::printf("StartupBench (platform %s, %d runs each, process start to first window expose)\n",
                qPrintable(platform), kRuns);
    std::printf("  corvane-lite   median %8.1f ms   min %8.1f ms\n", appMedian,
                *std::min_element(appTimes.cbegin(), appTimes.cend()));
    std::printf("  bare Qt window median %8.1f ms   min %8.1f ms\n", bareMedian,
                *std::min_element(bareTimes.cbegin(), bareTimes.cend()));
    std::printf("  ratio corvane-lite / bare: %.2f\n", appMedian / bareMedian);
    return 0;
}
