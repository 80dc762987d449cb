// The installer-package cache of the settings page "数据管理": how much space the downloaded
// update packages take, each package with its version, size and date, and deleting one or all of
// them. It scans when created and after every deletion; it does not watch the folder.
#pragma once

#include "core/update/pkg_space_service.h"
#include "platform/state/consumer.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class GlassContainer;
class QVBoxLayout;

class PkgSpaceSection : public QWidget
{
    Q_OBJECT
public:
    // By default the service looks in the folder the pre-download writes to.
    explicit PkgSpaceSection(PkgSpaceService service = PkgSpaceService(), QWidget *parent = nullptr);

    bool isLoading() const { return _loading; }
    bool isBusy() const { return _busy; }
    const std::optional<PkgScanResult> &result() const { return _result; }

protected:
    void showEvent(QShowEvent *event) override;
    bool event(QEvent *event) override;

private:
    QCoro::Task<> rescan();
    QCoro::Task<> deleteOne(InstallerPkg pkg);
    QCoro::Task<> deleteAll();
    // Runs the service's deletion off the UI thread.
    QCoro::Task<int> deleteOffThread(QStringList paths);

    void watchVersion();
    void render();
    QString cacheValue() const;
    QString versionValue() const;

    PkgSpaceService _service;
    std::optional<PkgScanResult> _result;
    bool _loading = true;
    bool _busy = false;
    quint64 _scanSeq = 0;
    std::optional<QString> _appVersion;
    bool _versionBound = false;
    GlassContainer *_card;
    QWidget *_body;
    QVBoxLayout *_rows;
    state::Consumer _consumer {this};
};
