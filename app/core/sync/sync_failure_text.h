// The text a failed synchronisation leaves in the published status: what went wrong, in the user's
// words, so that a server answering with an error or with a web page no longer reads as a lost
// network.
#pragma once

#include <QString>

#include <exception>

// "网络不可用" (no connection), "连接服务器超时", "服务器返回错误（500）" (any error status),
// "服务器响应格式错误" (a reply that is no pull reply: a web page, cut-off JSON), "安全证书校验失败";
// another failure of the program's own its message.
QString syncFailureText(std::exception_ptr error);
