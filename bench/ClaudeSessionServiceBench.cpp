// Listing a repository's sessions with thousands of large transcripts: titles
// are read only for the 60 kept, so the listing costs a folder scan plus 60
// reads, against one read per transcript when every title is read.
#include <cstdio>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include "Services/ClaudeSessionService.h"

using namespace corvane;

int main(int argc, char **argv)
{
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    QCoreApplication app(argc, argv);
    const QString repo = QStringLiteral("/bench/repo");
    const QString folder = ClaudeSessionService::projectDirectory(repo);
    QDir().mkpath(folder);
    constexpr int kCount = 3000;
    const QByteArray first = "{\"type\":\"user\",\"message\":{\"content\":\"Refactor the parser\"}}\n";
    for (int i = 0; i < kCount; ++i) {
        QFile f(folder + QStringLiteral("/s%1.jsonl").arg(i));
        f.open(QIODevice::WriteOnly);
        f.write(first);
        f.write(QByteArray(200000, 'x')); // past the read limit, with no line break
        f.close();
    }
    auto time = [&](int limit) {
        QElapsedTimer t;
        t.start();
        const auto list = ClaudeSessionService::sessions(repo, limit);
        const qint64 ms = t.elapsed();
        if (list.size() != qMin(limit, kCount))
            std::printf("unexpected count %lld\n", static_cast<long long>(list.size()));
        return ms;
    };
    time(60); // warm the page cache
    const qint64 kept = time(60);
    const qint64 all = time(kCount);
    std::printf("ClaudeSessionService::sessions, %d transcripts of ~200 KB\n", kCount);
    std::printf("  limit 60 (titles for the kept): %lld ms\n", static_cast<long long>(kept));
    std::printf("  every title read:               %lld ms\n", static_cast<long long>(all));
    std::printf("  ratio: %.1fx\n", kept > 0 ? double(all) / double(kept) : 0.0);
    return 0;
}
