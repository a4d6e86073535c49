#pragma once

#include <optional>

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace corvane {

// Reads an optional text member strictly: absent or null leaves `out` alone and succeeds; any
// other non-text value fails, so the caller can drop the whole record.
template <typename Key>
bool readOptionalString(const QJsonObject &object, const Key &key, std::optional<QString> &out)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return true;
    if (!value.isString())
        return false;
    out = value.toString();
    return true;
}

} // namespace corvane
