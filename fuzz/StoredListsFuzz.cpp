// The app's own lists as a hand edit or a crash may leave them: workspaces.json, the key
// bindings in the settings file and todos.json. Never a crash; whatever is read is written
// back so that the next read finds the same thing, with nothing dropped on the way.
#include <cstdlib>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include "FuzzInput.h"
#include "Models/Keyboard/KeyChord.h"
#include "Models/TodoModels.h"
#include "Platform/OrderedJson.h"
#include "Services/WorkspacesPersistenceService.h"

using namespace corvane;

namespace {

void workspaces(const QByteArray &input)
{
    const auto first = WorkspacesPersistenceService::decode(input);
    if (!first)
        return;
    // One write may normalise text Qt cannot carry (a lone surrogate); after that, reading
    // and writing is a fixed point.
    const auto second =
        WorkspacesPersistenceService::decode(WorkspacesPersistenceService::encode(first->workspaces, first->activeId));
    if (!second || second->skipped != 0 || second->workspaces.size() != first->workspaces.size())
        std::abort();
    const auto third =
        WorkspacesPersistenceService::decode(WorkspacesPersistenceService::encode(second->workspaces, second->activeId));
    if (!third || third->workspaces != second->workspaces || third->activeId != second->activeId)
        std::abort();
}

void stored(const QJsonValue &value)
{
    if (const auto chord = KeyChord::decoded(value.toVariant())) {
        const auto again = KeyChord::decoded(chord->encoded());
        if (!again || again->key != chord->key || again->mods != chord->mods)
            std::abort();
    }
    if (const auto task = TodoJson::decode(value)) {
        const QJsonDocument written = QJsonDocument::fromJson(TodoJson::encode(*task).toJson());
        const auto again = TodoJson::decode(written.isObject() ? QJsonValue(written.object()) : QJsonValue());
        if (!again)
            std::abort();
        const auto third = TodoJson::decode(QJsonDocument::fromJson(TodoJson::encode(*again).toJson()).object());
        if (!third || *third != *again)
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = fuzz::bytes(data, size);
    workspaces(input);
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(input, &error);
    if (document.isArray()) {
        for (const QJsonValue &value : document.array())
            stored(value);
    } else if (document.isObject()) {
        const QJsonObject object = document.object();
        stored(object);
        for (auto it = object.begin(); it != object.end(); ++it)
            stored(it.value());
    }
    return 0;
}
