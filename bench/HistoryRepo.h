#pragma once

// The generated history the history benchmarks share: a main line with topic branches that
// branch off, get work and are merged back, and a tag every 5,000 commits, written by git
// fast-import.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

#include "Services/GitService.h"

namespace corvane::bench {

constexpr int kTopics = 4;

// A fast-import stream: a main line with a few topic branches that branch off, get work and
// are merged back; a tag every 5,000 commits.
inline QByteArray makeStream(int commits)
{
    QByteArray out;
    out.reserve(commits * 260);
    quint32 seed = 42;
    const auto next = [&seed](quint32 bound) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % bound;
    };
    int mark = 0;
    int mainTip = 0;
    int topicTip[kTopics] = {};
    qint64 time = 1600000000;
    const auto commit = [&](const QByteArray &ref, int from, int merge, const QByteArray &file) {
        ++mark;
        ++time;
        const QByteArray message = "Change number " + QByteArray::number(mark) + " on " + ref;
        const QByteArray content = "content " + QByteArray::number(mark) + "\n";
        out += "commit " + ref + "\nmark :" + QByteArray::number(mark) + "\n";
        out += "author Bench Author <bench@example.com> " + QByteArray::number(time) + " +0000\n";
        out += "committer Bench Author <bench@example.com> " + QByteArray::number(time) + " +0000\n";
        out += "data " + QByteArray::number(message.size()) + "\n" + message + "\n";
        if (from)
            out += "from :" + QByteArray::number(from) + "\n";
        if (merge)
            out += "merge :" + QByteArray::number(merge) + "\n";
        out += "M 100644 inline " + file + "\ndata " + QByteArray::number(content.size()) + "\n" + content +
               "\n";
        return mark;
    };
    mainTip = commit("refs/heads/main", 0, 0, "main.txt");
    while (mark < commits) {
        const quint32 roll = next(100);
        if (roll < 50) {
            mainTip = commit("refs/heads/main", mainTip, 0, "main.txt");
            if (mark % 5000 == 0)
                out += "reset refs/tags/v" + QByteArray::number(mark / 5000) +
                       "\nfrom :" + QByteArray::number(mainTip) + "\n\n";
        } else {
            const int t = int(next(kTopics));
            const QByteArray ref = "refs/heads/topic" + QByteArray::number(t);
            if (!topicTip[t]) {
                topicTip[t] = commit(ref, mainTip, 0, "topic" + QByteArray::number(t) + ".txt");
            } else if (roll < 90) {
                topicTip[t] = commit(ref, topicTip[t], 0, "topic" + QByteArray::number(t) + ".txt");
            } else {
                mainTip = commit("refs/heads/main", mainTip, topicTip[t], "main.txt");
                topicTip[t] = 0;
            }
        }
    }
    return out;
}

inline bool git(const QString &repo, const QStringList &args, const QString &inputFile = QProcess::nullDevice(),
         bool keepFreedMemory = false)
{
    QProcess p;
    if (keepFreedMemory) {
        // fast-import opens a compressor per object; without this, glibc maps and unmaps its
        // buffers for every object and the set-up takes minutes instead of seconds.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("MALLOC_MMAP_THRESHOLD_"), QStringLiteral("67108864"));
        env.insert(QStringLiteral("MALLOC_TRIM_THRESHOLD_"), QStringLiteral("268435456"));
        p.setProcessEnvironment(env);
    }
    p.setProgram(GitService::executablePath());
    p.setArguments(QStringList{QStringLiteral("-C"), repo} + args);
    p.setStandardInputFile(inputFile);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start();
    if (!p.waitForStarted())
        return false;
    p.waitForFinished(-1);
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Creates the repository at repo (a new folder inside dir) from a git fast-import stream.
inline bool importRepo(const QString &dir, const QString &repo, const QByteArray &stream, bool keepFreedMemory = false)
{
    const QString streamFile = dir + QStringLiteral("/stream");
    {
        QFile file(streamFile);
        if (!file.open(QIODevice::WriteOnly) || file.write(stream) < 0)
            return false;
    }
    return git(dir, {QStringLiteral("init"), QStringLiteral("-q"), repo}) &&
           git(repo, {QStringLiteral("fast-import"), QStringLiteral("--quiet")}, streamFile, keepFreedMemory);
}

// One commit on main, and every ref given (full names) pointing at it.
inline QByteArray oneCommitStream(const QList<QByteArray> &refs)
{
    QByteArray stream = "commit refs/heads/main\nmark :1\n"
                        "committer Bench <bench@example.com> 1600000000 +0000\ndata 5\nfirst\n"
                        "M 100644 inline a.txt\ndata 2\na\n\n";
    for (const QByteArray &ref : refs)
        stream += "reset " + ref + "\nfrom :1\n\n";
    return stream;
}

// Creates the repository at repo (a new folder inside dir) with that many commits.
inline bool makeHistoryRepo(const QString &dir, int commits, const QString &repo)
{
    return importRepo(dir, repo, makeStream(commits), true);
}

} // namespace corvane::bench
