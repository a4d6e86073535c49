/*
 * Emulates the messages endpoint of a model API for agent tests. Each POST to /v1/messages is
 * parsed and recorded as a Call. A turn that offers the Bash tool gets the next scripted Reply,
 * and a side request gets "OK". The Reply becomes either one JSON message or a list of server-sent
 * events, which FakeHttpServer sends as chunks. Call accessors let tests read back what the client
 * sent, such as system text, user texts and the latest tool results. Scripted replies are used in
 * order, and each only once.
 */
#include "support/FakeMessagesApi.h"

#include <QJsonDocument>

namespace corvane::test {

namespace {

// Pieces are counted in UTF-16 units, so a 30-unit text streams as 12, 12 and 6.
constexpr qsizetype kPieceLength = 12;

QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Builds one server-sent event: an event line named after the payload's type, a data line of
// compact JSON, and a blank line ending the event.
QByteArray event(const QJsonObject &data)
{
    return "event: " + data.value(QStringLiteral("type")).toString().toUtf8() + "\ndata: " + compact(data) +
           "\n\n";
}

// Text cut into short pieces, never inside a surrogate pair, so every
// delta is valid on its own and the client has to join them.
QStringList pieces(const QString &text)
{
    QStringList out;
    qsizetype from = 0;
    while (from < text.size()) {
        qsizetype length = qMin(kPieceLength, text.size() - from);
        // A piece that would end on a high surrogate also takes the low one: an emoji whose first
        // unit is the 12th makes the first piece 13 units long.
        if (from + length < text.size() && text.at(from + length - 1).isHighSurrogate())
            ++length;
        out.append(text.mid(from, length));
        from += length;
    }
    return out;
}

// output_tokens is passed separately because the opening event reports 1, while the final usage
// reports the scripted count.
QJsonObject usageObject(const FakeMessagesApi::Usage &usage, int outputTokens)
{
    return {{QStringLiteral("input_tokens"), usage.inputTokens},
            {QStringLiteral("cache_creation_input_tokens"), usage.cacheCreationInputTokens},
            {QStringLiteral("cache_read_input_tokens"), usage.cacheReadInputTokens},
            {QStringLiteral("output_tokens"), outputTokens}};
}

// Any tool call in the reply makes it stop for tool_use, even when text comes first.
QString stopReason(const FakeMessagesApi::Reply &reply)
{
    return reply.hasToolUse() ? QStringLiteral("tool_use") : QStringLiteral("end_turn");
}

// Returns the opening form of a block: empty text, or a tool call with an empty input that the
// deltas then fill.
QJsonObject blockStart(const FakeMessagesApi::Block &block)
{
    if (block.kind == FakeMessagesApi::Block::Text)
        return {{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("text"), QString()}};
    return {{QStringLiteral("type"), QStringLiteral("tool_use")},
            {QStringLiteral("id"), block.toolId},
            {QStringLiteral("name"), block.toolName},
            {QStringLiteral("input"), QJsonObject()}};
}

// Returns the complete form used in non-streamed answers, with the text or the input filled in.
QJsonObject blockWhole(const FakeMessagesApi::Block &block)
{
    QJsonObject whole = blockStart(block);
    if (block.kind == FakeMessagesApi::Block::Text)
        whole.insert(QStringLiteral("text"), block.text);
    else
        whole.insert(QStringLiteral("input"), block.input);
    return whole;
}

FakeHttpServer::Response jsonResponse(int status, const QJsonObject &body)
{
    FakeHttpServer::Response response;
    response.status = status;
    response.body = compact(body);
    return response;
}

QJsonObject errorObject(const QString &type, const QString &message)
{
    return {{QStringLiteral("type"), QStringLiteral("error")},
            {QStringLiteral("error"),
             QJsonObject{{QStringLiteral("type"), type}, {QStringLiteral("message"), message}}}};
}

// The agent's own turns offer its full tool set; side requests offer none of it.
bool isConversationTurn(const QJsonObject &body)
{
    // Only the presence of a tool named Bash counts.
    for (const QJsonValue &tool : body.value(QStringLiteral("tools")).toArray()) {
        if (tool.toObject().value(QStringLiteral("name")).toString() == QLatin1String("Bash"))
            return true;
    }
    return false;
}

// Collects the texts of one role in message order, from plain string content or from text blocks.
// Other block kinds, such as tool results, are skipped.
QStringList textsOf(const QJsonArray &messages, const QString &role)
{
    QStringList texts;
    for (const QJsonValue &value : messages) {
        const QJsonObject message = value.toObject();
        if (message.value(QStringLiteral("role")).toString() != role)
            continue;
        const QJsonValue content = message.value(QStringLiteral("content"));
        if (content.isString()) {
            texts.append(content.toString());
            continue;
        }
        for (const QJsonValue &block : content.toArray()) {
            if (block.toObject().value(QStringLiteral("type")).toString() == QLatin1String("text"))
                texts.append(block.toObject().value(QStringLiteral("text")).toString());
        }
    }
    return texts;
}

} // namespace

// ---- replies ----

FakeMessagesApi::Reply FakeMessagesApi::Reply::text(const QString &text, Usage usage)
{
    Block block;
    block.text = text;
    return Reply{{block}, usage};
}

FakeMessagesApi::Reply FakeMessagesApi::Reply::toolUse(const QString &name, const QJsonObject &input,
                                                       const QString &preamble, Usage usage)
{
    Reply reply;
    reply.usage = usage;
    // With an empty preamble, the tool call is the only block.
    if (!preamble.isEmpty())
        reply.blocks.append(text(preamble).blocks);
    Block call;
    call.kind = Block::ToolUse;
    call.toolName = name;
    call.input = input;
    reply.blocks.append(call);
    return reply;
}

FakeMessagesApi::Reply FakeMessagesApi::Reply::bash(const QString &command, Usage usage)
{
    // Each tool helper adds a fixed preamble, so its reply carries text before the call.
    return toolUse(
        QStringLiteral("Bash"),
        {{QStringLiteral("command"), command}, {QStringLiteral("description"), QStringLiteral("Run it")}},
        QStringLiteral("Running the command."), usage);
}

FakeMessagesApi::Reply FakeMessagesApi::Reply::write(const QString &filePath, const QString &content,
                                                     Usage usage)
{
    return toolUse(QStringLiteral("Write"),
                   {{QStringLiteral("file_path"), filePath}, {QStringLiteral("content"), content}},
                   QStringLiteral("Writing the file."), usage);
}

FakeMessagesApi::Reply FakeMessagesApi::Reply::edit(const QString &filePath, const QString &oldString,
                                                    const QString &newString, Usage usage)
{
    return toolUse(QStringLiteral("Edit"),
                   {{QStringLiteral("file_path"), filePath},
                    {QStringLiteral("old_string"), oldString},
                    {QStringLiteral("new_string"), newString}},
                   QStringLiteral("Editing the file."), usage);
}

bool FakeMessagesApi::Reply::hasToolUse() const
{
    return std::any_of(blocks.cbegin(), blocks.cend(),
                       [](const Block &b) { return b.kind == Block::ToolUse; });
}

// ---- recorded calls ----

QString FakeMessagesApi::Call::model() const
{
    return body.value(QStringLiteral("model")).toString();
}

bool FakeMessagesApi::Call::stream() const
{
    return body.value(QStringLiteral("stream")).toBool();
}

QJsonArray FakeMessagesApi::Call::messages() const
{
    return body.value(QStringLiteral("messages")).toArray();
}

QStringList FakeMessagesApi::Call::toolNames() const
{
    QStringList names;
    for (const QJsonValue &tool : body.value(QStringLiteral("tools")).toArray())
        names.append(tool.toObject().value(QStringLiteral("name")).toString());
    return names;
}

QString FakeMessagesApi::Call::systemText() const
{
    // system may be a plain string or a list of text blocks, which are joined with newlines.
    const QJsonValue system = body.value(QStringLiteral("system"));
    if (system.isString())
        return system.toString();
    QStringList texts;
    for (const QJsonValue &block : system.toArray())
        texts.append(block.toObject().value(QStringLiteral("text")).toString());
    return texts.join(u'\n');
}

QStringList FakeMessagesApi::Call::userTexts() const
{
    return textsOf(messages(), QStringLiteral("user"));
}

QStringList FakeMessagesApi::Call::assistantTexts() const
{
    return textsOf(messages(), QStringLiteral("assistant"));
}

QList<FakeMessagesApi::ToolResult> FakeMessagesApi::Call::toolResults() const
{
    QList<ToolResult> results;
    const QJsonArray all = messages();
    // Searches from the end for the last user message and reads only its tool_result blocks. The
    // break stops after that message even when it has none, which gives an empty list.
    for (qsizetype i = all.size() - 1; i >= 0; --i) {
        const QJsonObject message = all.at(i).toObject();
        if (message.value(QStringLiteral("role")).toString() != QLatin1String("user"))
            continue;
        for (const QJsonValue &value : message.value(QStringLiteral("content")).toArray()) {
            const QJsonObject block = value.toObject();
            if (block.value(QStringLiteral("type")).toString() != QLatin1String("tool_result"))
                continue;
            ToolResult result;
            result.toolUseId = block.value(QStringLiteral("tool_use_id")).toString();
            result.isError = block.value(QStringLiteral("is_error")).toBool();
            const QJsonValue content = block.value(QStringLiteral("content"));
            // Result content may be a string, or a list of parts whose texts are joined with
            // newlines.
            if (content.isString()) {
                result.content = content.toString();
            } else {
                QStringList parts;
                for (const QJsonValue &part : content.toArray())
                    parts.append(part.toObject().value(QStringLiteral("text")).toString());
                result.content = parts.join(u'\n');
            }
            results.append(result);
        }
        break;
    }
    return results;
}

// ---- server ----

FakeMessagesApi::FakeMessagesApi()
{
    m_server.on("POST", QStringLiteral("/v1/messages"),
                [this](const FakeHttpServer::Request &request) { return answerMessages(request); });
    // Uses integer division, floored at one: a 10-byte body gives 2 and a 3-byte body gives 1.
    m_server.on("POST", QStringLiteral("/v1/messages/count_tokens"),
                [](const FakeHttpServer::Request &request) {
                    // About four bytes a token, as a rough count would give.
                    const QJsonObject count{
                        {QStringLiteral("input_tokens"), qMax<qsizetype>(1, request.body.size() / 4)}};
                    return jsonResponse(200, count);
                });
    // Unknown endpoints are logged, kept in m_unknown and answered with 404 in the API's error
    // shape.
    m_server.setFallback([this](const FakeHttpServer::Request &request) {
        qWarning("FakeMessagesApi: no such endpoint: %s %s", request.method.constData(),
                 qPrintable(request.path));
        m_unknown.append(request);
        return jsonResponse(404, errorObject(QStringLiteral("not_found_error"), QStringLiteral("Not found")));
    });
}

QList<FakeMessagesApi::Call> FakeMessagesApi::conversationCalls() const
{
    QList<Call> turns;
    for (const Call &call : m_calls) {
        if (call.conversation)
            turns.append(call);
    }
    return turns;
}

FakeHttpServer::Response FakeMessagesApi::answerMessages(const FakeHttpServer::Request &request)
{
    // A body that is not a JSON object gets 400 and is not recorded as a call.
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(request.body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return jsonResponse(400,
                            errorObject(QStringLiteral("invalid_request_error"), QStringLiteral("Bad JSON")));

    Call call;
    call.body = document.object();
    call.headers = request.headers;
    // Side requests are recorded too, but they get a fixed "OK" and leave the script untouched, so
    // only conversation turns consume scripted replies.
    call.conversation = isConversationTurn(call.body);
    m_calls.append(call);

    Reply reply;
    if (!call.conversation) {
        reply = Reply::text(QStringLiteral("OK"));
    } else if (m_script.isEmpty()) {
        // An exhausted script gives placeholder text with a warning rather than an error status.
        qWarning("FakeMessagesApi: a conversation turn came with no reply queued");
        reply = Reply::text(QStringLiteral("(no scripted reply)"));
    } else {
        reply = m_script.takeFirst();
    }
    // number counts every answered message, side requests included, and names both the message id
    // and its tool ids.
    const int number = ++m_messageCount;
    for (qsizetype i = 0; i < reply.blocks.size(); ++i) {
        Block &block = reply.blocks[i];
        // A tool call without an id gets one built from the message number and block index, so
        // block 1 of the third message becomes toolu_corvane3x1. An id set in the script is kept.
        if (block.kind == Block::ToolUse && block.toolId.isEmpty())
            block.toolId = QStringLiteral("toolu_corvane%1x%2").arg(number).arg(i);
    }
    const QString messageId = QStringLiteral("msg_corvane%1").arg(number);

    // The request's stream flag chooses between one JSON message and an event stream.
    if (!call.stream())
        return jsonResponse(200, message(reply, call.model(), messageId));
    FakeHttpServer::Response response;
    response.contentType = "text/event-stream";
    response.headers = {{"Cache-Control", "no-cache"},
                        {"request-id", "req_corvane" + QByteArray::number(number)}};
    // Each event is one chunk, so the client receives the events as separate pieces of the chunked
    // body.
    response.chunks = streamEvents(reply, call.model(), messageId);
    return response;
}

QList<QByteArray> FakeMessagesApi::streamEvents(const Reply &reply, const QString &model,
                                                const QString &messageId)
{
    QList<QByteArray> events;
    // message_start carries the message with no content and a null stop_reason; output_tokens
    // starts at 1.
    QJsonObject start = message(Reply{{}, reply.usage}, model, messageId);
    start.insert(QStringLiteral("stop_reason"), QJsonValue::Null);
    start.insert(QStringLiteral("usage"), usageObject(reply.usage, 1));
    events.append(event(
        {{QStringLiteral("type"), QStringLiteral("message_start")}, {QStringLiteral("message"), start}}));
    events.append(event({{QStringLiteral("type"), QStringLiteral("ping")}}));

    // Each block is opened, fed as deltas and closed under its index in reply.blocks.
    for (qsizetype index = 0; index < reply.blocks.size(); ++index) {
        const Block &block = reply.blocks.at(index);
        events.append(event({{QStringLiteral("type"), QStringLiteral("content_block_start")},
                             {QStringLiteral("index"), index},
                             {QStringLiteral("content_block"), blockStart(block)}}));
        const bool text = block.kind == Block::Text;
        // Tool input is streamed as compact JSON text cut into pieces, so the client must join the
        // partial_json deltas before parsing.
        QStringList deltas = pieces(text ? block.text : QString::fromUtf8(compact(block.input)));
        if (!text)
            deltas.prepend(QString()); // the API opens a tool's input with an empty delta
        for (const QString &piece : std::as_const(deltas)) {
            const QJsonObject delta =
                text ? QJsonObject{{QStringLiteral("type"), QStringLiteral("text_delta")},
                                   {QStringLiteral("text"), piece}}
                     : QJsonObject{{QStringLiteral("type"), QStringLiteral("input_json_delta")},
                                   {QStringLiteral("partial_json"), piece}};
            events.append(event({{QStringLiteral("type"), QStringLiteral("content_block_delta")},
                                 {QStringLiteral("index"), index},
                                 {QStringLiteral("delta"), delta}}));
        }
        events.append(event({{QStringLiteral("type"), QStringLiteral("content_block_stop")},
                             {QStringLiteral("index"), index}}));
    }

    // The final delta carries the stop reason and the full usage; message_stop then ends the
    // stream.
    events.append(
        event({{QStringLiteral("type"), QStringLiteral("message_delta")},
               {QStringLiteral("delta"), QJsonObject{{QStringLiteral("stop_reason"), stopReason(reply)},
                                                     {QStringLiteral("stop_sequence"), QJsonValue::Null}}},
               {QStringLiteral("usage"), usageObject(reply.usage, reply.usage.outputTokens)}}));
    events.append(event({{QStringLiteral("type"), QStringLiteral("message_stop")}}));
    return events;
}

// Builds the non-streamed message. streamEvents() also calls it with no blocks to build the
// opening event.
QJsonObject FakeMessagesApi::message(const Reply &reply, const QString &model, const QString &messageId)
{
    QJsonArray content;
    for (const Block &block : reply.blocks)
        content.append(blockWhole(block));
    return {{QStringLiteral("id"), messageId},
            {QStringLiteral("type"), QStringLiteral("message")},
            {QStringLiteral("role"), QStringLiteral("assistant")},
            {QStringLiteral("model"), model},
            {QStringLiteral("content"), content},
            {QStringLiteral("stop_reason"), stopReason(reply)},
            {QStringLiteral("stop_sequence"), QJsonValue::Null},
            {QStringLiteral("usage"), usageObject(reply.usage, reply.usage.outputTokens)}};
}

} // namespace corvane::test
