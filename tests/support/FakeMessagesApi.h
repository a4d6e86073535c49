#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "support/FakeHttpServer.h"

namespace corvane::test {

// Token figures of one scripted reply, reported as the API reports them.
struct MessageUsage
{
    int inputTokens = 10;
    int outputTokens = 5;
    int cacheCreationInputTokens = 0;
    int cacheReadInputTokens = 0;
};

// The model API the default agent's CLI talks to, on 127.0.0.1, scripted per
// test. Point the CLI at baseUrl() (AgentCli::routeTo does) and queue replies:
//
//     FakeMessagesApi api;
//     api.enqueue(FakeMessagesApi::Reply::bash("touch done", {.inputTokens = 120, .outputTokens = 30}));
//     api.enqueue(FakeMessagesApi::Reply::text("Done."));
//     ... the agent works ...
//     QTRY_COMPARE_WITH_TIMEOUT(api.conversationCalls().size(), 2, 30000);
//     api.conversationCalls().last().toolResults();   // what the Bash tool gave back
//
// A turn of the agent's conversation (a request offering the Bash tool) takes
// the next queued reply; with none left it gets a short text and a warning.
// Other model requests (titles, summaries, checks) get a short text at once.
// Streaming requests get server-sent events as the API sends them (text and
// tool input in several deltas, usage in message_start and message_delta);
// others one JSON message. "count_tokens" answers an estimate; any other path
// a 404 in the API's error form, recorded in unknownRequests().
class FakeMessagesApi
{
public:
    using Usage = MessageUsage;
    struct Block
    {
        enum Kind
        {
            Text,
            ToolUse
        };
        Kind kind = Text;
        QString text;     // Text
        QString toolName; // ToolUse
        QString toolId;   // ToolUse; made up when empty
        QJsonObject input;
    };
    struct Reply
    {
        QList<Block> blocks;
        Usage usage;

        static Reply text(const QString &text, Usage usage = {});
        // A tool call, after an optional sentence of text.
        static Reply toolUse(const QString &name, const QJsonObject &input, const QString &preamble = {},
                             Usage usage = {});
        static Reply bash(const QString &command, Usage usage = {});
        static Reply write(const QString &filePath, const QString &content, Usage usage = {});
        static Reply edit(const QString &filePath, const QString &oldString, const QString &newString,
                          Usage usage = {});
        bool hasToolUse() const;
    };
    struct ToolResult
    {
        QString toolUseId;
        QString content;
        bool isError = false;
    };
    // One request to /v1/messages.
    struct Call
    {
        QJsonObject body;
        QHash<QByteArray, QByteArray> headers; // lower-case names
        bool conversation = false;

        QString model() const;
        bool stream() const;
        QJsonArray messages() const;
        QStringList toolNames() const;
        // The system prompt's text, blocks joined by newlines.
        QString systemText() const;
        // The text blocks of every user message, in order.
        QStringList userTexts() const;
        // The text blocks of every assistant message, in order.
        QStringList assistantTexts() const;
        // The tool results the last user message carries.
        QList<ToolResult> toolResults() const;
    };

    FakeMessagesApi();

    QUrl baseUrl() const { return m_server.baseUrl(); }
    FakeHttpServer &http() { return m_server; }

    void enqueue(const Reply &reply) { m_script.append(reply); }
    qsizetype pendingReplies() const { return m_script.size(); }

    QList<Call> calls() const { return m_calls; }
    QList<Call> conversationCalls() const;
    QList<FakeHttpServer::Request> unknownRequests() const { return m_unknown; }

    // The reply as the API streams it: one server-sent event per element.
    static QList<QByteArray> streamEvents(const Reply &reply, const QString &model, const QString &messageId);
    // The reply as one non-streaming message.
    static QJsonObject message(const Reply &reply, const QString &model, const QString &messageId);

private:
    FakeHttpServer::Response answerMessages(const FakeHttpServer::Request &request);

    FakeHttpServer m_server;
    QList<Reply> m_script;
    QList<Call> m_calls;
    QList<FakeHttpServer::Request> m_unknown;
    int m_messageCount = 0;
};

} // namespace corvane::test
