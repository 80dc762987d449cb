// The settings section "版本与更新": the check row (its value follows the update check and the
// pre-download, highlighted while an update is announced) and the row to the release notes.
#pragma once

#include "core/update/predownload_state.h"
#include "providers/controllers/update_check.h"

#include "platform/state/consumer.h"

#include <QWidget>

class QVBoxLayout;

// The check row's value.
QString updateRowValue(const UpdateCheckState &check, const PredownloadState &download);

class UpdateSection : public QWidget
{
    Q_OBJECT
public:
    explicit UpdateSection(QWidget *parent = nullptr);

protected:
    bool event(QEvent *event) override;

private:
    void render();
    void manualCheck();

    UpdateCheckState _check;
    PredownloadState _download;
    QVBoxLayout *_rows;
    bool _bound = false;
    state::Consumer _consumer {this};
};
