/*
 * Reads the typed members of one JSON object, recording only the first key that fails. Every
 * reader answers a default on failure (empty text, 0, false, an invalid date, an empty object or
 * array, or none), so a caller can read all members in turn and test ok() once; error() then names
 * the first bad key.
 */
#include "Models/GitHubJsonReader.h"

#include <cmath>

namespace corvane {

void GitHubJsonReader::fail(const QString &key)
{
    // A later failure leaves the first key in place.
    if (!m_error)
        m_error = GitHubDecodeError{key};
}

bool GitHubJsonReader::isInteger(const QJsonValue &value)
{
    if (!value.isDouble())
        return false;
    const double number = value.toDouble();
    // A number counts as an integer only without a fractional part: 3.0 passes, 3.5 fails.
    return std::isfinite(number) && std::trunc(number) == number;
}

std::optional<QDateTime> GitHubJsonReader::parseDate(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    // Whole seconds are tried first, then fractions, so text valid in neither form gives none.
    QDateTime date = QDateTime::fromString(value.toString(), Qt::ISODate);
    if (!date.isValid())
        date = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
    return date.isValid() ? std::optional(date) : std::nullopt;
}

QString GitHubJsonReader::text(const QString &key)
{
    const QJsonValue value = m_object.value(key);
    if (!value.isString())
        fail(key);
    // A non-text value still answers toString(), an empty string, after recording the key.
    return value.toString();
}

std::optional<QString> GitHubJsonReader::optionalText(const QString &key)
{
    const QJsonValue value = m_object.value(key);
    if (isAbsent(value))
        return std::nullopt;
    if (!value.isString()) {
        fail(key);
        return std::nullopt;
    }
    return value.toString();
}

qint64 GitHubJsonReader::integer(const QString &key)
{
    const QJsonValue value = m_object.value(key);
    if (!isInteger(value)) {
        fail(key);
        return 0;
    }
    return value.toInteger();
}

std::optional<qint64> GitHubJsonReader::optionalInteger(const QString &key)
{
    const QJsonValue value = m_object.value(key);
    if (isAbsent(value))
        return std::nullopt;
    if (!isInteger(value)) {
        fail(key);
        return std::nullopt;
    }
    return value.toInteger();
}

bool GitHubJsonReader::boolean(const QString &key)
{
    const QJsonValue value = m_object.value(key);
    if (!value.isBool())
        fail(key);
    return value.toBool();
}

std::optional<bool> GitHubJsonReader::optionalBool(const QString &key)
{
    const QJsonValue value = m_object.value(key);
    if (isAbsent(value))
        return std::nullopt;
    if (!value.isBool()) {
        fail(key);
        return std::nullopt;
    }
    return value.toBool();
}

QDateTime GitHubJsonReader::date(const QString &key)
{
    const auto date = parseDate(m_object.value(key));
    if (!date) {
        fail(key);
        return {};
    }
    return *date;
}

std::optional<QDateTime> GitHubJsonReader::optionalDate(const QString &key)
{
    const QJsonValue value = m_object.value(key);
    if (isAbsent(value))
        return std::nullopt;
    const auto date = parseDate(value);
    if (!date)
        fail(key);
    // A present value that is not a date records the key and also returns none.
    return date;
}

std::optional<GitHubUser> GitHubJsonReader::optionalUser(const QString &key)
{
    const QJsonValue value = m_object.value(key);
    if (isAbsent(value))
        return std::nullopt;
    auto user = GitHubUser::fromJson(value);
    if (!user) {
        // The key recorded is the one GitHubUser::fromJson reports, such as "login" or "user", not
        // this member's own key.
        fail(user.error().key);
        return std::nullopt;
    }
    return *user;
}

QJsonObject GitHubJsonReader::object(const QString &key)
{
    const QJsonValue value = m_object.value(key);
    if (!value.isObject())
        fail(key);
    return value.toObject();
}

QJsonArray GitHubJsonReader::array(const QString &key)
{
    const QJsonValue value = m_object.value(key);
    if (!value.isArray())
        fail(key);
    return value.toArray();
}

} // namespace corvane
