// An agent's settings or hook file as the agent or the user left it: our edits (an allow
// rule, the managed rules, our hook groups) must give exactly the edited document, keep the
// text of everything they did not touch, and leave a file that is no JSON object as it is.
#include <cstdlib>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "FuzzInput.h"
#include "Platform/JsonSplice.h"
#include "Platform/StateFile.h"
#include "Services/ClaudeCodeService.h"
#include "Services/Presence/AgentPresenceIntegration.h"

using namespace corvane;

namespace {

// The top-level members' texts, found through the splice itself: a member left as it was
// keeps its bytes, so removing another member must leave its text in place.
void checkSplice(const QByteArray &input, const QJsonObject &root)
{
    const auto same = JsonSplice::apply(input, root);
    if (!same || *same != input)
        std::abort();
    QJsonObject edited = root;
    QJsonObject permissions = edited.value(QStringLiteral("permissions")).toObject();
    QJsonArray allow = permissions.value(QStringLiteral("allow")).toArray();
    allow.append(QStringLiteral("Bash(make:*)"));
    permissions.insert(QStringLiteral("allow"), allow);
    edited.insert(QStringLiteral("permissions"), permissions);
    if (!root.isEmpty())
        edited.remove(root.begin().key() == QLatin1String("permissions") ? QStringLiteral("zz-new") : root.begin().key());
    const auto text = JsonSplice::apply(input, edited);
    if (!text)
        std::abort();
    QJsonParseError error{};
    const QJsonDocument reread = QJsonDocument::fromJson(*text, &error);
    if (error.error != QJsonParseError::NoError || reread.object() != edited)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = fuzz::bytes(data, size);
    const QString path = fuzz::scratchFolder() + QStringLiteral("/settings.json");

    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(input, &error);
    const bool object = error.error == QJsonParseError::NoError && document.isObject() &&
                        StateFile::decodeUtf8(input).has_value();
    const bool blank = input.trimmed().isEmpty();
    if (object)
        checkSplice(input, document.object());
    else if (!blank && document.isNull() && JsonSplice::apply(input, QJsonObject{}))
        std::abort();

    if (!fuzz::placeFile(path, input))
        std::abort();
    const bool added = ClaudeCodeService::addAllowRule(QStringLiteral("Bash(git:*)"), path);
    // An empty file is not an object either: the agent's to mend, left as it is.
    if (added != object)
        std::abort();
    if (!object) {
        if (fuzz::fileContents(path) != input) // never written
            std::abort();
        return 0;
    }
    const QJsonObject afterRule = QJsonDocument::fromJson(fuzz::fileContents(path)).object();
    if (!afterRule.value(QStringLiteral("permissions")).toObject().value(QStringLiteral("allow")).toArray().contains(
            QStringLiteral("Bash(git:*)")))
        std::abort();
    // Asking again changes nothing, not even a byte.
    const QByteArray once = fuzz::fileContents(path);
    if (!ClaudeCodeService::addAllowRule(QStringLiteral("Bash(git:*)"), path) || fuzz::fileContents(path) != once)
        std::abort();

    const QList<AgentPresenceIntegration::HookEvent> events{{QStringLiteral("Stop"), QStringLiteral("stop")},
                                                            {QStringLiteral("Notification"), QStringLiteral("note")}};
    if (!AgentPresenceIntegration::mergeHookGroups(path, events, QStringLiteral("node /x/fuzz-marker.mjs"),
                                                   QStringLiteral("fuzz-marker.mjs")))
        std::abort();
    const QByteArray merged = fuzz::fileContents(path);
    if (!AgentPresenceIntegration::mergeHookGroups(path, events, QStringLiteral("node /x/fuzz-marker.mjs"),
                                                   QStringLiteral("fuzz-marker.mjs")) ||
        fuzz::fileContents(path) != merged)
        std::abort();
    // Everything else the file held is still there.
    QJsonObject rest = QJsonDocument::fromJson(merged).object();
    QJsonObject expected = afterRule;
    rest.remove(QStringLiteral("hooks"));
    expected.remove(QStringLiteral("hooks"));
    if (rest != expected)
        std::abort();
    return 0;
}
