// The coordination folder under load. Reports, each against a baseline of the same run:
// - one snapshot of a folder of 20 agents, 1,000 claims and a 20 MB tool-activity log
//   against reading and JSON-parsing the same files raw (goal: under 2x);
// - the time per claim of 20 coordination servers claiming at once against one alone
//   (goal: under 3x).
// Needs node.

#include <cstdio>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include "Services/CoordinationReader.h"
#include "Services/CoordinationServerService.h"
#include "BenchSupport.h"

using namespace corvane;
using namespace corvane::bench;

namespace {
// Twenty agents each get a state file and a panel, and the same count of servers claims at once.
constexpr int kAgents = 20;
constexpr int kClaims = 1000;
constexpr qint64 kLogBytes = 20 * 1024 * 1024;
// With 20 servers that is 500 claims timed together, against 25 for one server alone.
constexpr int kClaimsPerServer = 25;

// Parent folders are made first; when the file cannot be opened, nothing is written and nothing is
// reported.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

QString agentId(int i)
{
    // Four digits, zero-padded (agent-0007), so sorting the file names by text keeps the numeric
    // order.
    return QStringLiteral("agent-%1").arg(i, 4, 10, QLatin1Char('0'));
}

void buildFolder(const QString &folder)
{
    // One timestamp, taken when the folder is built, serves every agent, claim and log line, so
    // all of them look freshly updated.
    const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    for (int i = 0; i < kAgents; ++i) {
        writeFile(folder + "/agents/" + agentId(i) + ".json",
                  QJsonDocument(QJsonObject{{"agentId", agentId(i)}, {"label", QString("L%1").arg(i)},
                                            {"activity", "working"}, {"updatedAt", now}})
                      .toJson());
        writeFile(folder + "/panels/panel-" + agentId(i) + ".md", "# L\nDone with the parser.\n");
    }
    QJsonArray claims;
    for (int i = 0; i < kClaims; ++i)
        claims.append(QJsonObject{{"filePath", QString("src/file%1.cpp").arg(i)}, {"panelId", agentId(i % kAgents)},
                                  {"panelRole", "L"}, {"agentType", "claude"}, {"summary", "edit"}, {"updatedAt", now}});
    writeFile(folder + "/claims.json", QJsonDocument(claims).toJson());
    QByteArray log;
    int n = 0;
    // Log lines are added until the log reaches at least 20 MiB; each is one compact JSON object
    // and a newline, with the phase alternating between start and end.
    while (log.size() < kLogBytes) {
        log += QJsonDocument(QJsonObject{{"agentId", agentId(n % kAgents)}, {"tool", "Bash"},
                                         {"summary", QString("git status --short %1").arg(n)}, {"ts", now},
                                         {"phase", n % 2 ? "end" : "start"}})
                   .toJson(QJsonDocument::Compact) +
               '\n';
        ++n;
    }
    writeFile(folder + "/tool-activity.jsonl", log);
}

// The same files read and parsed without the reader's rules: its floor.
qsizetype rawRead(const QString &folder)
{
    qsizetype seen = 0;
    for (const QString &name : QDir(folder + "/agents").entryList({"*.json"}, QDir::Files)) {
        QFile file(folder + "/agents/" + name);
        file.open(QIODevice::ReadOnly);
        seen += QJsonDocument::fromJson(file.readAll()).object().size();
    }
    QFile claims(folder + "/claims.json");
    claims.open(QIODevice::ReadOnly);
    seen += QJsonDocument::fromJson(claims.readAll()).array().size();
    for (const QString &name : QDir(folder + "/panels").entryList({"*.md"}, QDir::Files)) {
        QFile file(folder + "/panels/" + name);
        file.open(QIODevice::ReadOnly);
        seen += file.readAll().size();
    }
    QFile log(folder + "/tool-activity.jsonl");
    log.open(QIODevice::ReadOnly);
    // Only the log's last kToolTailBytes are read, the same span the reader takes. The first line
    // after the seek is usually cut, parses to nothing and adds zero, as does the empty piece
    // after the final newline.
    log.seek(std::max<qint64>(0, log.size() - CoordinationReader::kToolTailBytes));
    for (const QByteArray &line : log.readAll().split('\n'))
        seen += QJsonDocument::fromJson(line).object().size();
    return seen;
}

// Milliseconds per claim with `servers` servers claiming at once.
double claimMs(const QString &script, const QString &folder, int servers)
{
    std::vector<std::unique_ptr<QProcess>> processes;
    // The ping, and waiting up to 30 s for each server's answer, make sure every server is running
    // and replying before the timer starts.
    const QByteArray warmUp = R"({"jsonrpc":"2.0","id":0,"method":"ping"})" "\n";
    for (int s = 0; s < servers; ++s) {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("CV_COORD_DIR", folder);
        env.insert("CV_AGENT_ID", agentId(s));
        env.insert("CV_REPO", "/srv/repo");
        process->setProcessEnvironment(env);
        process->start("node", {script});
        process->waitForStarted();
        processes.push_back(std::move(process));
    }
    // Started and idle: only the claims are timed.
    for (auto &process : processes) {
        process->write(warmUp);
        process->waitForReadyRead(30000);
        process->readAllStandardOutput();
    }
    QElapsedTimer timer;
    timer.start();
    // All servers are handed their claims before any is waited on, so they work at the same time.
    // Closing the input lets each one finish once its input is used up, and each gets up to 120 s.
    for (int s = 0; s < servers; ++s) {
        QByteArray claims;
        for (int c = 0; c < kClaimsPerServer; ++c)
            claims += QJsonDocument(QJsonObject{{"jsonrpc", "2.0"}, {"id", c}, {"method", "tools/call"},
                                                {"params", QJsonObject{{"name", "claim_file"},
                                                                       {"arguments", QJsonObject{{"path", QString("f%1-%2").arg(s).arg(c)}}}}}})
                          .toJson(QJsonDocument::Compact) +
                      '\n';
        processes[std::size_t(s)]->write(claims);
        processes[std::size_t(s)]->closeWriteChannel();
    }
    for (auto &process : processes)
        process->waitForFinished(120000);
    // For example, 20 servers send 500 claims in total, so an elapsed 1,000 ms gives 2 ms per
    // claim.
    return double(timer.elapsed()) / (kClaimsPerServer * servers);
}
} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    usePrivateOffscreenHome(home);
    QCoreApplication app(argc, argv);
    const QString folder = home.filePath("coord");
    buildFolder(folder);

    QList<double> reader, raw;
    // Reader and raw read alternate over seven rounds, so both see the same load and file cache;
    // the medians are compared.
    for (int round = 0; round < 7; ++round) {
        QElapsedTimer timer;
        timer.start();
        const auto agents = CoordinationReader::agentsInFolder(folder);
        reader << double(timer.nsecsElapsed()) / 1e6;
        timer.restart();
        const qsizetype seen = rawRead(folder);
        raw << double(timer.nsecsElapsed()) / 1e6;
        // A snapshot that finds other than all 20 agents, or a raw read that sees nothing, stops
        // the benchmark with 1.
        if (agents.size() != kAgents || seen == 0)
            return 1;
    }
    std::printf("snapshot: %.1f ms, raw read and parse: %.1f ms, ratio %.2f (goal under 2)\n", median(reader),
                median(raw), median(reader) / median(raw));

    const auto script = CoordinationServerService::serverScriptURL();
    if (!script)
        return 1;
    // Separate folders keep the lone server's claims out of the folder that the 20 servers share.
    const double alone = claimMs(*script, home.filePath("alone"), 1);
    const double together = claimMs(*script, home.filePath("together"), 20);
    std::printf("per claim: one server %.2f ms, 20 at once %.2f ms, ratio %.2f (goal under 3)\n", alone, together,
                together / alone);
    return 0;
}
