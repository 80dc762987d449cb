// What a service that never throws answers: its value, or the one message for the user.
#pragma once

#include <QString>

#include <optional>
#include <utility>

template<typename T> struct ServiceAnswer
{
    std::optional<T> value;
    QString error;

    bool ok() const { return value.has_value(); }
    static ServiceAnswer success(T v) { return {std::move(v), {}}; }
    static ServiceAnswer failure(QString message) { return {std::nullopt, std::move(message)}; }
};
