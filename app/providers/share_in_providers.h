// The state holder of the share-in inbox, read by the inbox screens and the home shell.
#pragma once

#include "core/logic/cabinet/share_in.h"

#include "platform/state/state.h"

#include <functional>
#include <memory>

// The state holder of the inbox: its state is the list of items. Built on first read, it pulls once
// at once and again on every "onIncoming" from the host; the home shell pulls on every return to the
// foreground. Pulls run one at a time: one requested while another runs is dropped.
class ShareInController : public state::Notifier<QList<ShareInItem>>
{
public:
    using StoreFactory = std::function<std::unique_ptr<ShareInStore>()>;

    // Without a factory (or when it gives none) the inbox lives in the preferences store of prefsProvider.
    ShareInController();
    explicit ShareInController(StoreFactory storeFactory);
    ~ShareInController() override;

    QList<ShareInItem> build();
    QCoro::Task<> pullFromPlatform();
    void reload();
    QCoro::Task<> removeIds(QStringList ids);

    bool isPulling() const;

private:
    struct Shared;
    static QCoro::Task<> pull(std::shared_ptr<Shared> shared);

    StoreFactory _storeFactory;
    std::shared_ptr<Shared> _shared;
};

extern const state::NotifierProvider<ShareInController> shareInProvider;
