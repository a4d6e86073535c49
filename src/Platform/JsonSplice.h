#pragma once

#include <optional>

#include <QByteArray>
#include <QJsonValue>

namespace corvane::JsonSplice {

// The JSON text `original` changed to hold `updated`, written the way a person would edit it:
// what did not change keeps its bytes (key order, number text such as integers past 2^53,
// spacing, comments of layout), removed members and items go with their separators, and new
// ones are added at the end in the surrounding indentation. Unchanged values give the
// original bytes back. None when `original` is no valid JSON document.
std::optional<QByteArray> apply(const QByteArray &original, const QJsonValue &updated);

} // namespace corvane::JsonSplice
