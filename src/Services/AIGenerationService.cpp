/*
 * Produces one piece of generated text from a prompt by dispatching on the provider stored in user
 * defaults. Two paths run a local command-line tool on the shared worker pool, and two send a JSON
 * chat request to a vendor API. Every path resolves to an AIGenerationResult whose error already
 * carries a finished sentence for the user. The two API paths share one pipeline: each fills a
 * Vendor record with host, path, headers, body and an answer extractor. post then reads the key
 * off the main thread and sends the request, and interpret turns the reply into text or an error.
 */
#include "Services/AIGenerationService.h"

#include <memory>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThreadPool>
#include <QUuid>
#include <QtConcurrent>

#include "Platform/HttpClient.h"
#include "Platform/ProcessRunner.h"
#include "Platform/RuntimeDirectory.h"
#include "Platform/StateFile.h"
#include "Platform/UserDefaults.h"
#include "Services/ClaudeCodeService.h"
#include "Services/CodexService.h"
#include "Services/KeychainService.h"

namespace corvane {

// Keys into UserDefaults::standard(): the provider key picks the path taken by generate, and the
// two URL keys override the vendor hosts.
const QString AIGenerationService::kProviderKey = QStringLiteral("aiProvider");
const QString AIGenerationService::kOpenAIBaseURLKey = QStringLiteral("aiOpenAIBaseURL");
const QString AIGenerationService::kAnthropicBaseURLKey = QStringLiteral("aiAnthropicBaseURL");

namespace {

AIGenerationResult failure(const QString &message)
{
    return std::unexpected(AIGenerationError{message});
}

// Whole seconds by integer division: 60000 ms gives 60 and 1500 ms gives 1.
QString timeoutMessage(const QString &tool, int timeoutMs)
{
    return QStringLiteral("%1 didn't answer within %2 seconds.").arg(tool).arg(timeoutMs / 1000);
}

// The tool's answer, or the error text of a run that gave none.
AIGenerationResult toolResult(const ProcessRunner::Result &run, const QString &output)
{
    // Standard error that is not valid UTF-8 becomes empty text rather than failing the whole
    // result.
    const QString errorText = StateFile::decodeUtf8(run.standardError).value_or(QString());
    // Success needs all three: exit code 0, no crash, and output that is not blank; the output is
    // then returned untrimmed. Any other run gets its message from
    // ClaudeCodeService::aiErrorMessage, built from standard error and output.
    if (run.exitCode == 0 && !run.crashed && !output.trimmed().isEmpty())
        return output;
    return failure(ClaudeCodeService::aiErrorMessage(errorText, output));
}

// Everything that differs between the two vendor APIs, so that post and interpret serve both.
// authorize puts the key into the client's headers, body is the finished request, and answer digs
// the text out of a reply, giving nullopt when the reply's shape is unexpected.
struct Vendor
{
    QString name;  // "OpenAI", "Anthropic"
    QString noKey; // the missing-key sentence
    QUrl baseUrl;
    QString path;
    std::function<void(HttpClient &client, const QString &key)> authorize;
    QJsonDocument body;
    std::function<std::optional<QString>(const QJsonObject &)> answer;
};

AIGenerationResult interpret(const Vendor &vendor, const HttpResult<HttpResponse> &reply)
{
    // Failed requests are mapped by kind. An HTTP status error prefers the server's own message
    // and falls back to the bare code, e.g. "OpenAI error: HTTP 429". An unparsable body reads the
    // same as an empty answer.
    if (!reply) {
        const HttpError &error = reply.error();
        switch (error.kind) {
        case HttpError::Kind::status:
            return failure(QStringLiteral("%1 error: %2")
                               .arg(vendor.name, error.serverMessage.isEmpty()
                                                     ? QStringLiteral("HTTP %1").arg(error.statusCode)
                                                     : error.serverMessage));
        case HttpError::Kind::invalidJson:
            return failure(QStringLiteral("%1 returned nothing.").arg(vendor.name));
        default:
            return failure(QStringLiteral("%1 request failed: %2").arg(vendor.name, error.description()));
        }
    }
    // A reply that arrived without an error is still rejected unless its status is exactly 200, so
    // 201 or 204 also become "error: HTTP n".
    if (reply->statusCode != 200)
        return failure(QStringLiteral("%1 error: HTTP %2").arg(vendor.name).arg(reply->statusCode));
    const std::optional<QString> text = vendor.answer(reply->json.object());
    // A missing field and a whitespace-only answer give the same message; otherwise the text is
    // returned untrimmed.
    if (!text || text->trimmed().isEmpty())
        return failure(QStringLiteral("%1 returned nothing.").arg(vendor.name));
    return *text;
}

// The Vendor is taken by value because it must outlive this call inside the continuations.
QFuture<AIGenerationResult> post(Vendor vendor, AIGenerationService::KeyReader readKey)
{
    // The first keychain read may block: never on the main thread.
    return QtConcurrent::run(ClaudeCodeService::threadPool(), std::move(readKey))
        .then([vendor = std::move(vendor)](const std::optional<QString> &key) -> QFuture<AIGenerationResult> {
            // A missing or empty key fails at once, without any network request.
            if (!key || key->isEmpty())
                return QtFuture::makeReadyFuture(failure(vendor.noKey));
            HttpClient client(vendor.baseUrl);
            client.setTimeoutMs(AIGenerationService::kRequestTimeoutMs);
            vendor.authorize(client, *key);
            // The vendor is copied again into the reply continuation so interpret still has it
            // after this lambda returns. unwrap flattens the future-of-future, so callers wait for
            // the HTTP answer and not just the key read.
            return client.postJson(vendor.path, vendor.body)
                .then([vendor](const HttpResult<HttpResponse> &reply) { return interpret(vendor, reply); });
        })
        .unwrap();
}

} // namespace

AIProvider AIGenerationService::provider()
{
    // An unset or unrecognised stored value falls back to the Claude CLI provider.
    return aiProviderFromRawValue(UserDefaults::standard().stringValue(kProviderKey))
        .value_or(AIProvider::claudeCLI);
}

QUrl AIGenerationService::openAIBaseURL()
{
    return QUrl(
        UserDefaults::standard().stringValue(kOpenAIBaseURLKey, QStringLiteral("https://api.openai.com")));
}

QUrl AIGenerationService::anthropicBaseURL()
{
    return QUrl(UserDefaults::standard().stringValue(kAnthropicBaseURLKey,
                                                     QStringLiteral("https://api.anthropic.com")));
}

QFuture<AIGenerationResult> AIGenerationService::generate(const QString &prompt, const QString &repoPath)
{
    // Only the two tool providers use repoPath, as their working folder; the API providers send
    // just the prompt.
    switch (provider()) {
    case AIProvider::claudeCLI:
        return runCLI(prompt, repoPath);
    case AIProvider::codexCLI:
        return runCodex(prompt, repoPath);
    case AIProvider::openAI:
        return runOpenAI(prompt);
    case AIProvider::anthropic:
        return runAnthropic(prompt);
    }
    // Reached only for a value outside the enum, which is then treated like the default provider.
    return runCLI(prompt, repoPath);
}

QFuture<AIGenerationResult> AIGenerationService::runCLI(const QString &prompt, const QString &repoPath,
                                                        int timeoutMs)
{
    // The whole process run blocks one thread of the shared pool until the tool exits or times
    // out.
    return QtConcurrent::run(
        ClaudeCodeService::threadPool(), [prompt, repoPath, timeoutMs]() -> AIGenerationResult {
            const std::optional<QString> executable = ClaudeCodeService::claudePath();
            // When the tool cannot be found, the result is setup advice instead of an attempt to
            // start a missing program.
            if (!executable)
                return failure(
                    QStringLiteral("Claude CLI not found. Install Claude Code and sign in, or pick OpenAI / "
                                   "Anthropic in Settings \u2192 AI."));
            ProcessRunner::Options options;
            options.program = *executable;
            options.arguments = {QStringLiteral("-p"), QStringLiteral("--model"), QStringLiteral("haiku")};
            options.workingDirectory = repoPath;
            options.environment = ClaudeCodeService::makeEnvironment();
            // The prompt goes through standard input, so its size is never limited.
            options.standardInput = prompt.toUtf8();
            options.timeoutMs = timeoutMs;
            options.newSession = true;
            const ProcessRunner::Result run = ProcessRunner::run(options);
            // The checks run in this order because a run that never started, or was cut off by the
            // timeout, must not be judged by its partial output or exit code.
            if (!run.started)
                return failure(QStringLiteral("Couldn't run Claude CLI: ") + run.startError);
            if (run.timedOut)
                return failure(timeoutMessage(QStringLiteral("Claude CLI"), timeoutMs));
            return toolResult(run, StateFile::decodeUtf8(run.standardOutput).value_or(QString()));
        });
}

QFuture<AIGenerationResult> AIGenerationService::runCodex(const QString &prompt, const QString &repoPath,
                                                          int timeoutMs)
{
    return QtConcurrent::run(
        ClaudeCodeService::threadPool(), [prompt, repoPath, timeoutMs]() -> AIGenerationResult {
            const std::optional<QString> executable = CodexService::codexPath();
            if (!executable)
                return failure(
                    QStringLiteral("Codex CLI not found. Install OpenAI Codex and sign in, or pick another "
                                   "provider in Settings \u2192 AI."));
            // The answer file goes into our private folder, not the shared /tmp.
            const auto folder = RuntimeDirectory::path();
            // Without a private runtime folder there is nowhere to put the answer file, so Codex
            // is not started.
            if (!folder)
                return failure(QStringLiteral("Couldn't run Codex: ") + folder.error().description());
            // A fresh uppercase UUID per run keeps concurrent runs from sharing one answer file.
            const QString outputFile = *folder + QStringLiteral("/cvl-codex-") +
                                       QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() +
                                       QStringLiteral(".txt");
            const QByteArray promptBytes = prompt.toUtf8();
            // The limit counts UTF-8 bytes, not characters. A prompt of 131071 bytes still goes as
            // an argument; at 131072 bytes the argument becomes "-" and the bytes go through
            // standard input.
            const bool viaInput = promptBytes.size() > kMaxArgumentBytes;
            ProcessRunner::Options options;
            options.program = *executable;
            options.arguments = {QStringLiteral("exec"),
                                 QStringLiteral("-s"),
                                 QStringLiteral("read-only"),
                                 QStringLiteral("--skip-git-repo-check"),
                                 QStringLiteral("-C"),
                                 repoPath,
                                 QStringLiteral("-o"),
                                 outputFile,
                                 viaInput ? QStringLiteral("-") : prompt};
            options.environment = ClaudeCodeService::makeEnvironment();
            if (viaInput)
                options.standardInput = promptBytes;
            // Standard output is not captured because the answer is read from the file named after
            // -o.
            options.captureStandardOutput = false;
            options.timeoutMs = timeoutMs;
            options.newSession = true;
            const ProcessRunner::Result run = ProcessRunner::run(options);
            // The file is read and deleted before any check, so it is removed even when the run
            // failed or timed out.
            const StateFile::TextReadResult answer = StateFile::readUtf8(outputFile);
            QFile::remove(outputFile);
            if (!run.started)
                return failure(QStringLiteral("Couldn't run Codex: ") + run.startError);
            if (run.timedOut)
                return failure(timeoutMessage(QStringLiteral("Codex"), timeoutMs));
            // Only this provider trims its answer before toolResult checks it.
            return toolResult(run, answer.text.trimmed());
        });
}

QFuture<AIGenerationResult> AIGenerationService::runOpenAI(const QString &prompt, KeyReader readKey)
{
    Vendor vendor;
    vendor.name = QStringLiteral("OpenAI");
    vendor.noKey = QStringLiteral("No OpenAI API key set. Add one in Settings \u2192 AI.");
    vendor.baseUrl = openAIBaseURL();
    vendor.path = QStringLiteral("/v1/chat/completions");
    // The key is sent as a bearer token through setCredential.
    vendor.authorize = [](HttpClient &client, const QString &key) {
        client.setCredential("Authorization", "Bearer " + key.toUtf8());
    };
    // One user message, with the answer capped at 500 tokens and a low temperature.
    vendor.body = QJsonDocument(QJsonObject{
        {"model", "gpt-4o-mini"},
        {"messages", QJsonArray{QJsonObject{{"role", "user"}, {"content", prompt}}}},
        {"max_tokens", 500},
        {"temperature", 0.3},
    });
    // Reads choices[0].message.content. A missing array, a non-object element or non-string
    // content gives nullopt, which interpret reports as nothing returned.
    vendor.answer = [](const QJsonObject &o) -> std::optional<QString> {
        const QJsonArray choices = o.value(QStringLiteral("choices")).toArray();
        if (choices.isEmpty() || !choices.first().isObject())
            return std::nullopt;
        const QJsonValue message = choices.first().toObject().value(QStringLiteral("message"));
        const QJsonValue content = message.toObject().value(QStringLiteral("content"));
        if (!message.isObject() || !content.isString())
            return std::nullopt;
        return content.toString();
    };
    // With no reader given, the keychain is read; a caller can pass its own reader instead.
    if (!readKey)
        readKey = [] { return KeychainService::shared().getOpenAIAPIKey(); };
    return post(std::move(vendor), std::move(readKey));
}

QFuture<AIGenerationResult> AIGenerationService::runAnthropic(const QString &prompt, KeyReader readKey)
{
    Vendor vendor;
    vendor.name = QStringLiteral("Anthropic");
    vendor.noKey = QStringLiteral("No Anthropic API key set. Add one in Settings \u2192 AI.");
    vendor.baseUrl = anthropicBaseURL();
    vendor.path = QStringLiteral("/v1/messages");
    // The key goes in the x-api-key credential, and the API version header is set alongside it.
    vendor.authorize = [](HttpClient &client, const QString &key) {
        client.setCredential("x-api-key", key.toUtf8());
        client.setHeader("anthropic-version", "2023-06-01");
    };
    vendor.body = QJsonDocument(QJsonObject{
        {"model", "claude-haiku-4-5-20251001"},
        {"max_tokens", 500},
        {"messages", QJsonArray{QJsonObject{{"role", "user"}, {"content", prompt}}}},
    });
    // Reads content[0].text only; any later content blocks are ignored.
    vendor.answer = [](const QJsonObject &o) -> std::optional<QString> {
        const QJsonArray content = o.value(QStringLiteral("content")).toArray();
        if (content.isEmpty() || !content.first().isObject())
            return std::nullopt;
        const QJsonValue text = content.first().toObject().value(QStringLiteral("text"));
        if (!text.isString())
            return std::nullopt;
        return text.toString();
    };
    if (!readKey)
        readKey = [] { return KeychainService::shared().getAnthropicAPIKey(); };
    return post(std::move(vendor), std::move(readKey));
}

} // namespace corvane
