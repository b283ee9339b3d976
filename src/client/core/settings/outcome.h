// A value or the text of the error that prevented it. Settings code reports
// failures this way instead of throwing across the event loop.
#pragma once

#include <QString>

#include <optional>
#include <utility>

namespace tavik {

template <typename T>
class Outcome
{
public:
    static Outcome success(T value)
    {
        Outcome o;
        o.m_value = std::move(value);
        return o;
    }
    static Outcome failure(QString error)
    {
        Outcome o;
        o.m_error = std::move(error);
        return o;
    }

    bool ok() const { return m_value.has_value(); }
    explicit operator bool() const { return ok(); }

    // Only meaningful when ok().
    const T &value() const { return *m_value; }
    T valueOr(T fallback) const { return m_value ? *m_value : std::move(fallback); }

    // Empty when ok().
    const QString &error() const { return m_error; }

private:
    Outcome() = default;
    std::optional<T> m_value;
    QString m_error;
};

} // namespace tavik
