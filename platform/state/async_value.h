// The state of a value that arrives later: loading, data or error. It keeps the last value it had
// while a new one is loading and after an error, so a screen keeps showing it.
#pragma once

#include <QString>

#include <concepts>
#include <exception>
#include <optional>
#include <stdexcept>
#include <utility>

namespace state {

// The user-facing text of an error: an AppError's message, otherwise what() of the exception.
QString describeError(std::exception_ptr error);

template<typename T> class AsyncValue
{
public:
    AsyncValue() = default; // loading, no value yet

    static AsyncValue loading() { return AsyncValue(); }
    static AsyncValue data(T value)
    {
        AsyncValue v;
        v._value = std::move(value);
        v._loading = false;
        return v;
    }
    static AsyncValue error(std::exception_ptr error)
    {
        AsyncValue v;
        v._error = error;
        v._loading = false;
        return v;
    }

    bool isLoading() const { return _loading; }
    bool hasValue() const { return _value.has_value(); }
    bool hasError() const { return static_cast<bool>(_error); }
    std::exception_ptr error() const { return _error; }
    QString errorMessage() const { return _error ? describeError(_error) : QString(); }

    // The last value; without one, rethrows the error or reports that nothing has arrived yet.
    const T &value() const
    {
        if (_value)
            return *_value;
        if (_error)
            std::rethrow_exception(_error);
        throw std::logic_error("state: no value has arrived yet");
    }
    const std::optional<T> &optionalValue() const { return _value; }
    T valueOr(T fallback) const { return _value ? *_value : std::move(fallback); }

    // Transitions that keep the last value.
    AsyncValue reloading() const
    {
        AsyncValue v = *this;
        v._loading = true;
        return v;
    }
    AsyncValue withData(T value) const { return data(std::move(value)); }
    AsyncValue withError(std::exception_ptr error) const
    {
        AsyncValue v = *this;
        v._error = error;
        v._loading = false;
        return v;
    }

    // Only for values that compare: a value without equality (a profile read afresh) counts as
    // changed at every delivery.
    bool operator==(const AsyncValue &other) const
        requires std::equality_comparable<T>
    {
        return _loading == other._loading && _error == other._error && _value == other._value;
    }

private:
    std::optional<T> _value;
    std::exception_ptr _error;
    bool _loading = true;
};

} // namespace state
