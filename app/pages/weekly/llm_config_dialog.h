// The user's language-model service in the settings: a row that tells whether one is set up, and
// the dialog that edits, tests and saves base URL, key and model.
#pragma once

#include "platform/state/consumer.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

class SettingRow;
class QVBoxLayout;

// Completes when the dialog closes.
QCoro::Task<> showLlmConfigDialog(QWidget *context);

class LlmConfigSection : public QWidget
{
    Q_OBJECT
public:
    explicit LlmConfigSection(QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;

private:
    state::Consumer _consumer {this};
    bool _bound = false;
    QVBoxLayout *_cardColumn;
    QWidget *_row = nullptr;
};
