// The one table that turns a failed server request into the text a user reads.
#pragma once

#include "core/network/http_failure.h"

#include <QString>

#include <exception>
#include <optional>

// The reply's "error" member when its body is a JSON object holding a non-empty text, unchanged.
std::optional<QString> serverMessageOf(const std::optional<HttpReply> &reply);

QString friendlyHttpError(HttpFailureKind kind, const std::optional<HttpReply> &reply);
// Any error: a server-client failure is mapped by the table; anything else gives "操作失败，请重试".
QString friendlyHttpError(const std::exception &error);
QString friendlyHttpError(std::exception_ptr error);
