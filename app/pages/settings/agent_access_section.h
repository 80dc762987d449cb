// The agent-access block of the general page: the row with the number of agent keys, which opens
// the dialog where keys are listed, created, re-scoped and revoked.
#pragma once

#include "core/network/agent_key_service.h"

#include "platform/state/consumer.h"

#include <QWidget>

#include <optional>

class QVBoxLayout;

class AgentAccessSection : public QWidget
{
    Q_OBJECT
public:
    explicit AgentAccessSection(QWidget *parent = nullptr);

    // The keys last loaded; none before the first load.
    const std::optional<QList<AgentKeyInfo>> &keys() const { return _keys; }

protected:
    bool event(QEvent *event) override;

private:
    void render();
    QCoro::Task<> reload();
    QCoro::Task<> openDialog();

    std::optional<QList<AgentKeyInfo>> _keys;
    QVBoxLayout *_rows;
    bool _bound = false;
};
