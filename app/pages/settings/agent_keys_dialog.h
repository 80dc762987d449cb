// The dialog of the agent keys: the keys listed with their last use and whitelist, a new key
// created (its plain text shown once), the whitelist of a key changed, and a key revoked. All the
// checking is the server's; the dialog shows what its client answers.
#pragma once

#include "core/network/agent_key_service.h"

#include "platform/state/consumer.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

class FlowLayout;
class QLineEdit;
class QVBoxLayout;

// MM-dd HH:mm of the local time of epoch milliseconds.
QString agentKeyTimeText(qint64 epochMs);
// The work categories with "灵感" first when they lack it.
QStringList agentKeyCategoryOptions(const QStringList &workCategories);

class AgentKeysDialog : public QWidget
{
    Q_OBJECT
public:
    enum class Mode { list, create, plain };

    explicit AgentKeysDialog(QWidget *parent = nullptr);
    ~AgentKeysDialog() override;

    Mode mode() const { return _mode; }
    bool isLoading() const { return _loading; }
    const QStringList &selected() const { return _selected; }

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void render();
    void buildList();
    void buildCreate();
    void buildPlain();
    QCoro::Task<> reload();
    QCoro::Task<> create();
    QCoro::Task<> editCategories(AgentKeyInfo key);
    QCoro::Task<> revoke(AgentKeyInfo key);
    std::shared_ptr<AgentKeyService> service() const;

    Mode _mode = Mode::list;
    QList<AgentKeyInfo> _keys;
    bool _loading = true;
    bool _busy = false;
    std::optional<QString> _error;
    QLineEdit *_name;
    QStringList _selected {QStringLiteral("灵感")};
    QString _plain;
    QStringList _options;
    QVBoxLayout *_body;
    bool _bound = false;
    state::Consumer _consumer {this};
};

// Opens the dialog ("agent-keys-dialog"); completes when it closes.
QCoro::Task<> showAgentKeysDialog(QWidget *context);
