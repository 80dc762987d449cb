// The voice memo sheet: one take through the host's recorder, kept on this device as an attachment
// row (a free memo in the document library, or one bound to a meeting record) and never handed to
// the upload service.
#pragma once

#include "platform/async/stream.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class AppDatabase;
class AppText;
class QAbstractButton;
class QStackedLayout;

enum class RecordPhase { idle, recording, saving };

class RecordSheet : public QWidget
{
    Q_OBJECT
public:
    static inline const QString sheetName = QStringLiteral("record-memo-sheet");

    RecordSheet(AppDatabase *db, std::optional<qint64> moduleItemId, QWidget *parent = nullptr);
    // Stops the tick and, while recording, tells the recorder to drop the take (not awaited).
    ~RecordSheet() override;

    // The sheet has gone from the screen (its route closed): the tick stops and a take still being
    // recorded is dropped. Called when the route closes and again, harmlessly, on deletion.
    void dispose();
    // Still on the screen.
    static bool shown(const QPointer<RecordSheet> &sheet);

    RecordPhase phase() const { return _phase; }
    int elapsedSeconds() const { return _elapsed; }

private:
    QCoro::Task<> start();
    QCoro::Task<> stop();
    QCoro::Task<> cancel();
    void scheduleTick();
    void render();

    AppDatabase *_db;
    std::optional<qint64> _moduleItemId;
    RecordPhase _phase = RecordPhase::idle;
    int _elapsed = 0;
    async::Subscription _tick;
    bool _starting = false;
    bool _disposed = false;
    // Set by "取消并丢弃" while a stop is being saved: what the save has made so far is undone.
    std::shared_ptr<bool> _discard = std::make_shared<bool>(false);

    QStackedLayout *_stack = nullptr;
    AppText *_timer = nullptr;
    AppText *_cancelText = nullptr;
    QAbstractButton *_cancel = nullptr;
};
