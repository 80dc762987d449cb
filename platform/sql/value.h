// One column of a partial row: absent (the column is not written) or present with a value. A
// nullable column holds a std::optional, so "present without a value" writes NULL:
//
//     TasksCompanion c;                  // every column absent
//     c.status = TaskStatus::done;       // present
//     c.department = std::nullopt;       // present, written as NULL
#pragma once

#include <type_traits>
#include <utility>

namespace sql {

template<class T> class Value
{
public:
    constexpr Value() = default;

    // Present with v; implicit so that a field can be assigned a plain value.
    template<class U = T>
    requires(std::is_constructible_v<T, U &&> && !std::is_same_v<std::remove_cvref_t<U>, Value>) constexpr Value(U &&v)
        : _present(true)
        , _value(std::forward<U>(v))
    {
    }

    static constexpr Value absent() { return Value(); }
    static constexpr Value of(T v) { return Value(std::move(v)); }

    constexpr bool present() const { return _present; }
    // The value of a present column (a default value when absent).
    constexpr const T &value() const { return _value; }

    friend constexpr bool operator==(const Value &a, const Value &b)
    {
        return a._present == b._present && (!a._present || a._value == b._value);
    }

private:
    bool _present = false;
    T _value {};
};

} // namespace sql
