// The client of the server's agent keys: list, create, re-scope and revoke the keys with which
// outside agents reach the user's data, each limited to a whitelist of task categories.
#pragma once

#include "core/network/service_answer.h"
#include "core/utils/json_util.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

class HttpClient;

struct AgentKeyInfo
{
    qint64 id = 0;
    QString name;
    QStringList categories;
    std::optional<qint64> lastUsedAt; // Unix milliseconds; nothing when never used

    bool operator==(const AgentKeyInfo &) const = default;

    // Throws ReplyFormatError for "id", "createdAt" or "lastUsedAt" that is no number.
    static AgentKeyInfo fromJson(const Json &object);
};

struct AgentKeyCreated
{
    QString plain; // the whole key, given only in this answer

    bool operator==(const AgentKeyCreated &) const = default;
};

class AgentKeyService
{
public:
    explicit AgentKeyService(HttpClient *client)
        : _client(client)
    {
    }

    QCoro::Task<ServiceAnswer<QList<AgentKeyInfo>>> list();
    QCoro::Task<ServiceAnswer<AgentKeyCreated>> create(QString name, QStringList categories);
    QCoro::Task<ServiceAnswer<AgentKeyInfo>> updateCategories(qint64 id, QStringList categories);
    // Nothing on success, else the message.
    QCoro::Task<std::optional<QString>> revoke(qint64 id);

private:
    HttpClient *_client;
};
