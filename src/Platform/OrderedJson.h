#pragma once

#include <utility>
#include <vector>

#include <QByteArray>
#include <QJsonValue>
#include <QString>

namespace corvane {

// JSON written with its keys in the order they were inserted (QJsonObject sorts them), for
// files whose readers elsewhere expect the writer's order. Pretty-printed, four spaces.
class OrderedJson
{
public:
    OrderedJson(const QJsonValue &scalar = QJsonValue()) : m_kind(Kind::scalar), m_scalar(scalar) {}
    static OrderedJson object() { return OrderedJson(Kind::object); }
    static OrderedJson array() { return OrderedJson(Kind::array); }

    OrderedJson &insert(const QString &key, OrderedJson value)
    {
        m_members.emplace_back(key, std::move(value));
        return *this;
    }
    OrderedJson &append(OrderedJson value)
    {
        m_items.push_back(std::move(value));
        return *this;
    }

    QByteArray toJson() const;

private:
    enum class Kind { scalar, object, array };
    explicit OrderedJson(Kind kind) : m_kind(kind) {}
    void write(QByteArray &out, int depth) const;

    Kind m_kind;
    QJsonValue m_scalar;
    std::vector<std::pair<QString, OrderedJson>> m_members;
    std::vector<OrderedJson> m_items;
};

} // namespace corvane
