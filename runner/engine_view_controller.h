// The host's side of the app program: it owns the view the app draws into, the messenger that
// carries the channels and the registry of platform plugins, and it runs the app's entry routine.
// The static activeController is how the application delegate reaches the messenger: the main
// window sets it when it has built its content; while it is empty no host channel is opened.
#pragma once

#include "platform/ui/engine_view.h"

#include "platform/channels/binary_messenger.h"
#include "platform/plugins/plugin_registry.h"
#include "platform/ui/engine_context.h"

#include <QObject>
#include <QPointer>

class EngineViewController : public QObject
{
    Q_OBJECT
public:
    explicit EngineViewController(QObject *parent = nullptr);
    ~EngineViewController() override;

    // Created with the controller; whoever shows it (the drop-target view) becomes its parent.
    ui::EngineView *view() const { return _view; }
    channels::BinaryMessenger *messenger() { return &_messenger; }
    plugins::PluginRegistry &registry() { return _registry; }
    ui::EngineContext context();

    // Runs the app program's entry routine with this controller's view, messenger and plugins.
    // Only the first call does anything.
    void run();
    bool hasRun() const { return _hasRun; }

private:
    channels::BinaryMessenger _messenger;
    plugins::PluginRegistry _registry;
    QPointer<ui::EngineView> _view;
    bool _hasRun = false;
};

// Set by MainWindow, read by AppDelegate once launching has finished.
inline QPointer<EngineViewController> activeController;
