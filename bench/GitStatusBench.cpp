// Status of a working tree with 100,000 files and 5,000 changes: our status (git run + parse)
// against git alone producing the same output.
#include <algorithm>
#include <cstdio>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "Services/GitService.h"
#include "BenchSupport.h"

using namespace corvane;
using namespace corvane::bench;

namespace {

// The fixed workload: with 100,000 files and 5,000 changes, every 20th file (kFiles / kChanges)
// gets modified. Each of the 9 rounds times both sides once, and the figures printed are medians.
constexpr int kFiles = 100000;
constexpr int kChanges = 5000;
constexpr int kRounds = 9;

// Puts 100 files in each folder: n / 100 is zero-padded to four digits, so n = 12345 gives "dir
// 0123/fé12345.txt". The space and the é make git quote these paths in its output.
QString filePath(int n)
{
    // 1,000 folders of 100 files, some with spaces and non-ASCII names as users have them.
    return QStringLiteral("dir %1/f\u00e9%2.txt").arg(n / 100, 4, 10, QLatin1Char('0')).arg(n);
}

QByteArray makeStream()
{
    // Builds a git fast-import stream for a single commit on main that holds all kFiles files,
    // each with its content written inline.
    QByteArray out;
    out += "commit refs/heads/main\n";
    // The "data 4" count has to match the commit message "base", which is 4 bytes long.
    out += "committer Bench Author <bench@example.com> 1600000000 +0000\ndata 4\nbase\n";
    for (int n = 0; n < kFiles; ++n) {
        const QByteArray content = "line of file " + QByteArray::number(n) + "\n";
        // The path is quoted because it contains a space. The data count is the content's byte
        // size; for n = 7 the content "line of file 7\n" is 15 bytes.
        out += "M 100644 inline \"" + filePath(n).toUtf8() + "\"\ndata " +
               QByteArray::number(content.size()) + "\n" + content + "\n";
    }
    return out;
}

// Runs git in repo and returns its exit code. Any input is written to stdin, and stdout is handed
// back only when output is given.
int git(const QString &repo, const QStringList &args, const QByteArray &input = {},
        QByteArray *output = nullptr)
{
    QProcess p;
    p.setWorkingDirectory(repo);
    // With no input, stdin is the null device, so git reads an immediate end of file instead of
    // waiting.
    if (input.isEmpty())
        p.setStandardInputFile(QProcess::nullDevice());
    p.start(GitService::executablePath(), args);
    if (!input.isEmpty()) {
        p.write(input);
        // Closing the write channel is what lets fast-import see the end of the stream and finish.
        p.closeWriteChannel();
    }
    // A timeout of -1 waits with no limit, because the import and checkout of 100,000 files can
    // take a long time.
    p.waitForFinished(-1);
    if (output)
        *output = p.readAllStandardOutput();
    return p.exitCode();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString repo = dir.path() + QStringLiteral("/repo");
    QDir().mkpath(repo);
    std::printf("GitStatusBench: %d files, %d changes, median of %d rounds\n", kFiles, kChanges, kRounds);

    QElapsedTimer setup;
    setup.start();
    // The branch is named main so that the refs/heads/main written by the import is the branch
    // that gets checked out.
    git(repo, {QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("main")});
    git(repo, {QStringLiteral("fast-import"), QStringLiteral("--quiet")}, makeStream());
    std::printf("  imported: %.1f s\n", setup.elapsed() / 1000.0);
    // fast-import only writes objects and refs. Checking out with -f fills the working tree and
    // the index from the imported commit.
    git(repo,
        {QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("-f"), QStringLiteral("main")});
    std::printf("  checked out: %.1f s\n", setup.elapsed() / 1000.0);
    // n = 0, 20, 40, ..., 99980 adds up to 5,000 files. Each one gets a line appended so it
    // differs from the commit.
    for (int n = 0; n < kFiles; n += kFiles / kChanges) {
        QFile f(repo + QLatin1Char('/') + filePath(n));
        if (f.open(QIODevice::Append))
            f.write("changed\n");
    }
    // Refresh the index once so every round measures the same steady state.
    git(repo, {QStringLiteral("update-index"), QStringLiteral("-q"), QStringLiteral("--refresh")});
    std::printf("  set-up: %.1f s\n", setup.elapsed() / 1000.0);

    // --no-optional-locks keeps status from rewriting the index, so every round sees the same
    // index. -z gives NUL-separated porcelain v1 entries.
    const QStringList statusArgs{QStringLiteral("--no-optional-locks"), QStringLiteral("status"),
                                 QStringLiteral("--porcelain=v1"), QStringLiteral("-z")};
    std::vector<double> gitAlone, ours, parseOnly;
    qsizetype entries = 0;
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer t;
        QByteArray raw;
        auto runGitAlone = [&] {
            t.start();
            // The raw output is kept so that the parse alone can be timed on the same bytes
            // afterwards.
            git(repo, QStringList{QStringLiteral("-C"), repo} + statusArgs, {}, &raw);
            gitAlone.push_back(t.nsecsElapsed() / 1e6);
        };
        auto runOurs = [&] {
            t.start();
            const auto status = GitService::status(repo);
            ours.push_back(t.nsecsElapsed() / 1e6);
            // When status gives no result, entries is -1, which fails the count check and the exit
            // code.
            entries = status ? status->size() : -1;
        };
        // Alternate the order so neither side always runs on a warmer cache.
        if (round % 2) {
            runOurs();
            runGitAlone();
        } else {
            runGitAlone();
            runOurs();
        }

        // Times only the parse of this round's git output, so the figures show how much of the
        // total is git and how much is parsing.
        t.start();
        const auto parsed = GitService::parseStatus(raw);
        parseOnly.push_back(t.nsecsElapsed() / 1e6);
        if (parsed.size() != entries)
            std::printf("  warning: parse gave %lld entries, status %lld\n", qlonglong(parsed.size()),
                        qlonglong(entries));
    }

    const double g = median(gitAlone), o = median(ours), p = median(parseOnly);
    std::printf("  entries: %lld\n", qlonglong(entries));
    std::printf("  git alone:          %8.1f ms\n", g);
    // For example, ours at 110 ms against git's 100 ms prints a ratio of 1.10x, +10.0 %.
    std::printf("  GitService::status: %8.1f ms  (ratio %.2fx, +%.1f %%; goal within 1.1x)\n", o, o / g, (o / g - 1.0) * 100.0);
    std::printf("  parse only:         %8.1f ms  (%.1f %% of git's run)\n", p, p / g * 100.0);
    // The exit code is 0 only when the last round's status reports exactly kChanges entries.
    return entries == kChanges ? 0 : 1;
}
