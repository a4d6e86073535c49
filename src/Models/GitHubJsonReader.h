#pragma once

#include <optional>

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include "Models/GitHubModels.h"

namespace corvane {

// Reads the members of one hosted-Git JSON object by the records' shared rules: a required
// member must be there with its type; an optional one may be missing or null, but a present
// value of another type is an error. The first error is kept; later reads answer defaults.
class GitHubJsonReader
{
public:
    explicit GitHubJsonReader(const QJsonObject &object) : m_object(object) {}

    QString text(const QString &key);
    std::optional<QString> optionalText(const QString &key);
    qint64 integer(const QString &key);
    std::optional<qint64> optionalInteger(const QString &key);
    bool boolean(const QString &key);
    std::optional<bool> optionalBool(const QString &key);
    QDateTime date(const QString &key);
    std::optional<QDateTime> optionalDate(const QString &key);
    std::optional<GitHubUser> optionalUser(const QString &key);
    QJsonObject object(const QString &key);
    QJsonArray array(const QString &key);

    bool ok() const { return !m_error; }
    GitHubDecodeError error() const { return m_error.value_or(GitHubDecodeError{}); }
    void fail(const QString &key);

    static bool isAbsent(const QJsonValue &value) { return value.isUndefined() || value.isNull(); }
    static bool isInteger(const QJsonValue &value);
    // An ISO 8601 date-time with a zone, whole seconds or with fractions.
    static std::optional<QDateTime> parseDate(const QJsonValue &value);

private:
    QJsonObject m_object;
    std::optional<GitHubDecodeError> m_error;
};

} // namespace corvane
