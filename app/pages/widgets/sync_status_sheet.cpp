/*
 * Shows the state of synchronisation and starts a round on request. Provider watches, begun at the
 * first show, and refresh store what they learn in the sheet's members, and render alone turns
 * those members into texts, colours and visibility, so updates may arrive in whatever order. The
 * button runs syncNow for a signed-in user and goLogin otherwise. The coroutines can outlive the
 * sheet, so after an await they test a weak pointer to it before touching its members. The small
 * widgets at the top paint themselves with the palette found at paint time.
 */
#include "pages/widgets/sync_status_sheet.h"

#include "pages/route_names.h"
#include "providers/controllers/sync_engine.h"
#include "core/sync/sync_meta_store.h"
#include "design_system/app_fonts.h"
#include "design_system/app_toast.h"
#include "design_system/components/app_text.h"
#include "design_system/components/icon_tile.h"
#include "design_system/glass_container.h"
#include "design_system/material_icons.h"
#include "design_system/theme_scope.h"
#include "providers/auth_providers.h"
#include "providers/sync_providers.h"
#include "providers/upload_providers.h"

#include "platform/async/clock.h"
#include "platform/async/spawn.h"
#include "platform/state/provider_scope.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/navigator.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

// Awaitables are named before they are awaited: GCC 12 mishandles temporaries inside a co_await.

namespace {

const QString kTag = QStringLiteral("[sync-sheet]");
const QString kSheetName = QStringLiteral("sync-status-sheet");

using Role = QColor AppPalette::*;

// Returns a pointer to a palette member rather than a colour, so the pill looks the colour up in
// the current palette at each paint.
Role phaseRole(SyncPhase phase)
{
    switch (phase) {
    case SyncPhase::offline:
        return &AppPalette::warning;
    case SyncPhase::idle:
        return &AppPalette::neutral;
    case SyncPhase::pulling:
    case SyncPhase::pushing:
        return &AppPalette::primary;
    case SyncPhase::synced:
        return &AppPalette::success;
    }
    return &AppPalette::neutral;
}

// A pill with a coloured dot and the phase's text, sized to that text.
class PhasePill : public QWidget
{
public:
    PhasePill()
    {
        setObjectName(QStringLiteral("sync-status-phase"));
        setFixedHeight(20);
    }
    void setPhase(SyncPhase phase)
    {
        _phase = phase;
        _text = SyncStatusSheet::phaseText(phase);
        setAccessibleName(_text);
        // The text starts at 20, so its advance plus 29 leaves 9 free at the right, as much as
        // there is left of the dot. The font must stay the one paintEvent draws with, or the text
        // is cut off or off balance.
        setFixedWidth(QFontMetrics(appfonts::textFont(10.5, 700)).horizontalAdvance(_text) + 18 + 11);
        update();
    }
    QString text() const { return _text; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppPalette &palette = PaletteContextExt::palette(this);
        const QColor c = palette.*phaseRole(_phase);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(c, 0.13));
        p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        p.setBrush(c);
        p.drawEllipse(QRectF(9, (height() - 6) / 2.0, 6, 6));
        p.setFont(appfonts::textFont(10.5, 700));
        p.setPen(palette.textSecondary);
        p.drawText(QRect(20, 0, width() - 20, height()), Qt::AlignVCenter | Qt::AlignLeft, _text);
    }

private:
    SyncPhase _phase = SyncPhase::idle;
    QString _text;
};

// A thin bar that fills up to a known fraction, or sweeps a short piece across while the fraction
// is unknown.
class UploadBar : public QWidget
{
public:
    UploadBar()
    {
        setObjectName(QStringLiteral("sync-row-upload-progress"));
        // 8 of space above the 4-px bar.
        setFixedHeight(12);
        _spin = new QTimer(this);
        _spin->setInterval(40);
        connect(_spin, &QTimer::timeout, this, [this] {
            // A step of 0.03 every 40 ms takes the piece across in about 1.3 seconds; fmod wraps
            // it round to the start.
            _phase = std::fmod(_phase + 0.03, 1.0);
            update();
        });
    }
    // No value means that progress can't be measured, and starts the sweep. A timer already
    // running is left alone, since starting it again at each update would put off its next tick.
    void setFraction(std::optional<double> f)
    {
        _fraction = f;
        if (f)
            _spin->stop();
        else if (!_spin->isActive())
            _spin->start();
        update();
    }

protected:
    // A hidden bar needs no ticks; the next setFraction without a value starts them again.
    void hideEvent(QHideEvent *) override { _spin->stop(); }
    void paintEvent(QPaintEvent *) override
    {
        const AppPalette &palette = PaletteContextExt::palette(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(palette.hairline);
        p.drawRoundedRect(QRectF(0, 8, width(), 4), 2, 2);
        p.setBrush(palette.primary);
        if (_fraction) {
            // The clamp keeps a fraction outside 0 to 1 from drawing a negative width or running
            // past the track.
            p.drawRoundedRect(QRectF(0, 8, width() * std::clamp(*_fraction, 0.0, 1.0), 4), 2, 2);
        } else {
            const double w = width() * 0.3;
            p.setClipRect(QRectF(0, 8, width(), 4));
            // The piece travels from just outside the left edge to just outside the right, and the
            // clip hides what overhangs. At width 200 the piece is 60 wide: phase 0 puts it at
            // -60, 0.5 at 70, and near 1 it is almost at 200.
            p.drawRoundedRect(QRectF((width() + w) * _phase - w, 8, w, 4), 2, 2);
        }
    }

private:
    std::optional<double> _fraction;
    double _phase = 0;
    QTimer *_spin;
};

// The button at the bottom: the gradient "立即同步", the glass "去登录，开启多端同步", or a spinner.
class ActionButton : public QAbstractButton
{
public:
    ActionButton()
    {
        setObjectName(QStringLiteral("sync-status-action"));
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(42);
        _spin = new QTimer(this);
        _spin->setInterval(30);
        connect(_spin, &QTimer::timeout, this, [this] {
            // 12 degrees every 30 ms is a full turn in 0.9 seconds.
            _angle = (_angle + 12) % 360;
            update();
        });
    }
    // Takes the whole state at once, so text, accessible name and timer can't disagree. While busy
    // the text isn't drawn, so the accessible name tells of the running round instead. Repeated
    // calls while busy leave the timer running undisturbed.
    void set(bool signedIn, bool busy)
    {
        _signedIn = signedIn;
        _busy = busy;
        setText(signedIn ? QStringLiteral("立即同步") : QStringLiteral("去登录，开启多端同步"));
        setAccessibleName(busy ? QStringLiteral("正在同步…") : text());
        if (busy && !_spin->isActive())
            _spin->start();
        else if (!busy)
            _spin->stop();
        update();
    }
    bool busy() const { return _busy; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppPalette &palette = PaletteContextExt::palette(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Half a pixel inwards, so the 1-px outline falls on whole pixels and isn't cut at the
        // edge.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        // Busy counts as filled even when signed out, because the spinner is white and needs the
        // gradient behind it.
        const bool filled = _signedIn || _busy;
        if (filled) {
            QLinearGradient g(r.topLeft(), r.bottomRight());
            g.setColorAt(0, argb(0xFF2E9BFF));
            g.setColorAt(1, argb(0xFF0A6BFF));
            p.setPen(Qt::NoPen);
            p.setBrush(g);
        } else {
            p.setPen(QPen(palette.hairline, 1));
            p.setBrush(palette.glass3Fill);
        }
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        if (_busy) {
            const QRectF s(width() / 2.0 - 7.5, height() / 2.0 - 7.5, 15, 15);
            p.setPen(QPen(QColor(Qt::white), 2, Qt::SolidLine, Qt::RoundCap));
            p.setBrush(Qt::NoBrush);
            // drawArc counts in sixteenths of a degree, anticlockwise. Negating the growing angle
            // makes the spinner turn clockwise, and the span of 270 degrees leaves a quarter open.
            p.drawArc(s, -_angle * 16, 270 * 16);
            return;
        }
        p.setFont(appfonts::textFont(13, 800));
        p.setPen(filled ? QColor(Qt::white) : palette.textSecondary);
        p.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    bool _signedIn = false;
    bool _busy = false;
    int _angle = 0;
    QTimer *_spin;
};

} // namespace

// One row: a tinted icon tile, the label, and the value at the far end.
class SyncInfoRow : public QWidget
{
public:
    SyncInfoRow(const QString &key, QString icon, QString label)
        : _icon(std::move(icon))
        , _label(std::move(label))
    {
        setObjectName(key);
        setFixedHeight(42);
    }
    // last leaves out the hairline under the row; which row ends the list depends on the sign-in
    // state, so render passes it each time.
    void set(const QString &value, Role colour, bool last)
    {
        _value = value;
        _colour = colour;
        _last = last;
        setAccessibleName(_label + QLatin1Char(' ') + value);
        update();
    }
    QString value() const { return _value; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppPalette &palette = PaletteContextExt::palette(this);
        // The role is resolved here and not in set, so a changed palette takes effect at the next
        // paint.
        const QColor c = palette.*_colour;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF tile(0, (height() - 24) / 2.0, 24, 24);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(c, 0.13));
        p.drawRoundedRect(tile, 8, 8);
        MaterialIcons::paint(p, _icon, tile, 13, c);
        const QFont labelFont = appfonts::textFont(12.5, 600);
        p.setFont(labelFont);
        p.setPen(palette.textPrimary);
        const int labelW = QFontMetrics(labelFont).horizontalAdvance(_label) + 2;
        p.drawText(QRect(34, 0, labelW, height()), Qt::AlignVCenter | Qt::AlignLeft, _label);
        const QFont valueFont = appfonts::textFont(11, 500);
        p.setFont(valueFont);
        p.setPen(palette.textSecondary);
        const int valueX = 34 + labelW + 12;
        // The value gets what the label leaves. In a row 300 wide with labelW 52, it starts at 98
        // and has 202; a longer text is elided. The lower bound of 0 keeps a very narrow row from
        // giving a negative width.
        const int valueW = std::max(0, width() - valueX);
        p.drawText(QRect(valueX, 0, valueW, height()), Qt::AlignVCenter | Qt::AlignRight,
            QFontMetrics(valueFont).elidedText(_value, Qt::ElideRight, valueW));
        if (!_last) {
            p.setPen(QPen(palette.hairline, 1));
            p.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
        }
    }

private:
    QString _icon;
    QString _label;
    QString _value;
    Role _colour = &AppPalette::neutral;
    bool _last = false;
};

// The choice goes by local calendar days, not by elapsed time: 23:50 seen twenty minutes later,
// after midnight, already carries its month and day, or the full date if the year changed too. now
// is a parameter, so the result depends on nothing but the arguments and the time zone.
QString SyncStatusSheet::fmtLast(const std::optional<QDateTime> &last, const QDateTime &now)
{
    if (!last || !last->isValid())
        return QStringLiteral("尚未同步");
    const QDateTime t = last->toLocalTime();
    const QDate d = t.date();
    const QDate today = now.toLocalTime().date();
    const QString hm = t.toString(QStringLiteral("HH:mm"));
    if (d == today)
        return hm;
    if (d.year() == today.year())
        return QString::number(d.month()) + QStringLiteral("月") + QString::number(d.day()) + QStringLiteral("日 ") + hm;
    return t.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString SyncStatusSheet::phaseText(SyncPhase phase)
{
    switch (phase) {
    case SyncPhase::offline:
        return QStringLiteral("离线待同步");
    case SyncPhase::idle:
        return QStringLiteral("本地模式");
    case SyncPhase::pulling:
    case SyncPhase::pushing:
        return QStringLiteral("正在同步…");
    case SyncPhase::synced:
        return QStringLiteral("已同步");
    }
    return QString();
}

// Only builds the widgets. They get their values from render, which first runs after the sheet is
// shown.
SyncStatusSheet::SyncStatusSheet(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("sync-status-body"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *card = new GlassContainer(GlassLevel::g2, 24, QMargins(16, 14, 16, 14), true);
    card->setObjectName(QStringLiteral("sync-status-sheet-card"));
    outer->addWidget(card);
    auto *body = new QWidget;
    body->setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(new IconTile(QStringLiteral("sync"), 30, 9, 16));
    auto *title = new AppText(QStringLiteral("多端同步"), {15, 800}, paletteRole(&AppPalette::textPrimary));
    title->setAccessibleName(QStringLiteral("多端同步"));
    header->addWidget(title, 1);
    auto *pill = new PhasePill;
    // PhasePill is local to this source, so the header can hold it only as a QWidget. render casts
    // _pill, _progress and _action back with static_cast, which is valid only while each holds
    // exactly the type created here.
    _pill = pill;
    header->addWidget(pill);
    column->addLayout(header);
    column->addSpacing(8);

    _account = new SyncInfoRow(QStringLiteral("sync-row-account"), QStringLiteral("person"), QStringLiteral("当前账号"));
    _lastRow = new SyncInfoRow(QStringLiteral("sync-row-last"), QStringLiteral("history"), QStringLiteral("上次同步"));
    _realtime
        = new SyncInfoRow(QStringLiteral("sync-row-realtime"), QStringLiteral("swap_vert"), QStringLiteral("实时通道"));
    _uploadRow
        = new SyncInfoRow(QStringLiteral("sync-row-upload"), QStringLiteral("upload_file"), QStringLiteral("附件上传"));
    column->addWidget(_account);
    column->addWidget(_lastRow);
    column->addWidget(_realtime);
    column->addWidget(_uploadRow);
    auto *bar = new UploadBar;
    _progress = bar;
    column->addWidget(_progress);

    _note = new QWidget;
    _note->setObjectName(QStringLiteral("sync-status-note"));
    auto *noteRow = new QHBoxLayout(_note);
    noteRow->setContentsMargins(0, 8, 0, 0);
    noteRow->setSpacing(5);
    auto *bolt = new AppText(QString(QChar(0x26A1)), {12, 400}, paletteRole(&AppPalette::success));
    bolt->setFixedWidth(14);
    noteRow->addWidget(bolt);
    const QString noteText = QStringLiteral("实时同步已开启：修改秒级到达，流量极小");
    auto *note = new AppText(noteText, {10.5, 500}, paletteRole(&AppPalette::textSecondary));
    note->setAccessibleName(noteText);
    noteRow->addWidget(note, 1);
    _note->setAccessibleName(noteText);
    column->addWidget(_note);
    column->addSpacing(12);

    auto *action = new ActionButton;
    _action = action;
    column->addWidget(_action);
    card->setChild(body);

    // A click is ignored during a round, since the button stays enabled while it spins. syncNow is
    // a coroutine, so it is spawned and the slot returns at once.
    connect(_action, &QAbstractButton::clicked, this, [this] {
        if (_busy)
            return;
        if (signedIn())
            async::spawn(syncNow(), kTag);
        else
            goLogin();
    });
}

// True while both a navigator and a provider container are found from the sheet. The coroutines
// ask this before they read providers or show toasts, as both are looked up through the sheet's
// place in the interface.
bool SyncStatusSheet::onScreen() const
{
    return ui::Navigator::of(this) && state::findContainer(this);
}

void SyncStatusSheet::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A widget can be shown more than once; the flag keeps the watches from being registered
    // twice.
    if (_started)
        return;
    _started = true;
    _consumer.watch(authStateProvider, [this](const AuthState &a) {
        _auth = a;
        render();
    });
    _consumer.watch(syncStatusProvider, [this](const SyncStatus &s) {
        _status = s;
        render();
    });
    _consumer.watch(attachmentUploadProgressProvider, [this](const AttachmentUploadProgress &u) {
        _upload = u;
        render();
    });
    async::spawn(refresh(), kTag);
}

// Collects the last synchronisation time and the socket's state, and writes the members only at
// the end, so a sheet closed during the load is left untouched. For a guest or a signed-out user
// no time is read and the row says "尚未同步".
QCoro::Task<> SyncStatusSheet::refresh()
{
    QPointer<SyncStatusSheet> self(this);
    if (!onScreen())
        co_return;
    state::ProviderContainer *scope = state::findContainer(this);
    // The shared pointer keeps the engine alive across the await below.
    std::shared_ptr<SyncEngine> engine = scope->read(syncEngineProvider);
    std::optional<QDateTime> last;
    const AuthState auth = scope->read(authStateProvider);
    if (auth.loggedIn && !auth.guest) {
        try {
            auto loading = engine->meta().load();
            const SyncMeta meta = co_await loading;
            // The latest valid time among the entries wins, and entries without one or with
            // unreadable text are skipped: 09:00, nothing and 11:30 give 11:30.
            for (const SyncMetaEntry &e : meta.entries) {
                if (!e.p)
                    continue;
                const QDateTime t = QDateTime::fromString(*e.p, Qt::ISODateWithMs);
                if (t.isValid() && (!last || t > *last))
                    last = t;
            }
        } catch (const std::exception &e) {
            // A failed load is only logged. The status's own time below can still fill the row,
            // and the socket's state is read as usual.
            qDebug() << kTag << "meta not read" << e.what();
        }
        if (!self)
            co_return;
        // A round with nothing to push leaves "p" behind: the status's own time counts when later.
        const std::optional<QDateTime> statusAt = scope->read(syncStatusProvider).lastSyncAt;
        if (statusAt && (!last || *statusAt > *last))
            last = statusAt;
    }
    // Tested again here, because the path without an account skips the check above and the sheet
    // may also have left the screen without being destroyed.
    if (!self || !self->onScreen())
        co_return;
    _last = last;
    _connected = engine->wsConnected();
    _open = engine->wsOpen();
    render();
}

// Runs one round with the button spinning, then reloads the times and reports the outcome in a
// toast. Each await is followed by a check that the sheet is still there to be updated.
QCoro::Task<> SyncStatusSheet::syncNow()
{
    if (_busy || !onScreen())
        co_return;
    QPointer<SyncStatusSheet> self(this);
    // Set before the first await, so a second call arriving during the round returns at the top.
    _busy = true;
    render();
    std::shared_ptr<SyncEngine> engine = state::findContainer(this)->read(syncEngineProvider);
    SyncStatus end;
    try {
        auto round = engine->syncRound();
        end = co_await round;
    } catch (const std::exception &e) {
        // An exception is recast as an ended status, so it goes through the same toasts as a
        // reported failure: idle leads to the last branch, with the exception's text as the
        // reason.
        end.phase = SyncPhase::idle;
        end.lastError = QString::fromUtf8(e.what());
    }
    if (!self || !self->onScreen())
        co_return;
    // The refresh runs while _busy is still set, so its own render keeps the spinner and the
    // button is freed only after the new time has been read.
    auto refreshing = refresh();
    co_await refreshing;
    if (!self || !self->onScreen())
        co_return;
    _busy = false;
    render();
    if (end.phase == SyncPhase::synced) {
        AppToast::show(this, QStringLiteral("同步完成"), {QStringLiteral("sync")});
    } else if (end.phase == SyncPhase::offline) {
        // What went wrong, as the engine kept it: "网络不可用", or the server's error or bad reply.
        AppToast::show(this,
            QStringLiteral("同步失败：") + end.lastError.value_or(QStringLiteral("网络不可用"))
                + QStringLiteral("，稍后会自动重试"),
            {QStringLiteral("wifi_off")});
    } else {
        // Here belong the phases other than synced and offline, including the idle set for an
        // exception; without an error text the toast says "未能完成同步".
        AppToast::show(this, QStringLiteral("同步失败：") + end.lastError.value_or(QStringLiteral("未能完成同步")),
            {QStringLiteral("error_outline")});
    }
}

// Closes the sheet, signs out and replaces all routes with the sign-in page. The order matters:
// the navigator and the container are looked up through the sheet, so both are fetched before its
// route is closed. No member is touched after that.
void SyncStatusSheet::goLogin()
{
    QPointer<ui::Navigator> nav = ui::Navigator::of(this);
    state::ProviderContainer *scope = state::findContainer(this);
    ui::closeEnclosingRoute(this);
    // Runs for a guest as well, so the guest session is ended before signing in. It is spawned, so
    // the navigation below doesn't wait for it to finish.
    if (scope)
        async::spawn(scope->read(authStateProvider.notifier()).logout(), kTag);
    if (nav) {
        try {
            auto replacing = nav->pushNamedAndRemoveAll(routes::login);
            async::spawn(std::move(replacing), kTag);
        } catch (const std::exception &e) {
            qDebug() << kTag << "sign-in page not opened" << e.what();
        }
    }
}

// The order of the tests decides: signed out wins over whatever the socket does, and open is asked
// before connecting because _connected is also true for an open socket. Signed in with connecting
// true and open false gives "连接中…".
QString SyncStatusSheet::realtimeText(bool signedIn, bool connecting, bool open)
{
    if (!signedIn)
        return QStringLiteral("登录后开启");
    if (open)
        return QStringLiteral("已连接");
    return connecting ? QStringLiteral("连接中…") : QStringLiteral("未连接（定时兜底）");
}

// Redraws everything from the members, whichever of them changed. Code that changes a member has
// to call this afterwards, as nothing else updates the rows.
void SyncStatusSheet::render()
{
    const bool in = signedIn();
    static_cast<PhasePill *>(_pill)->setPhase(_status.phase);
    _account->set(in ? _auth.name : QStringLiteral("未登录（游客数据仅存本机）"), &AppPalette::primary, false);
    _lastRow->set(fmtLast(_last, async::Clock::current().now()), &AppPalette::success, false);
    // Connected only once the socket is open; a handshake under way (or retried) is "连接中…".
    const bool opening = _connected && !_open;
    const QString realtime = realtimeText(in, _connected, _open);
    // Signed out, the upload row is hidden and this one ends the list, so it then drops its
    // hairline.
    _realtime->set(realtime, _open ? &AppPalette::success : opening ? &AppPalette::primary : &AppPalette::neutral, !in);
    // render runs for each provider update as well, so the flag allows one pending timer at a
    // time. The render at the end of the timer queues the next look, a second later, until the
    // socket is open or the user is signed out.
    if (in && !_open && !_recheckQueued) {
        // The socket tells this sheet nothing when it opens, drops or tries again: look again
        // shortly, for as long as it is not open.
        _recheckQueued = true;
        // With this as the context object, Qt drops the call if the sheet is destroyed first.
        QTimer::singleShot(1000, this, [this] {
            // Cleared before the check below, so a sheet that is off the screen now can start
            // looking again at a later render.
            _recheckQueued = false;
            if (!onScreen())
                return;
            const std::shared_ptr<SyncEngine> engine = _consumer.read(syncEngineProvider);
            if (engine) {
                _connected = engine->wsConnected();
                _open = engine->wsOpen();
            }
            render();
        });
    }
    _uploadRow->setVisible(in);
    _uploadRow->set(_upload.summaryLabel(), _upload.uploading() ? &AppPalette::primary : &AppPalette::neutral, true);
    _progress->setVisible(in && _upload.uploading());
    // Passed on only during an upload, as a missing fraction would otherwise start the sweep with
    // nothing to show.
    if (_upload.uploading()) {
        static_cast<UploadBar *>(_progress)->setFraction(_upload.fraction());
    }
    _note->setVisible(in);
    static_cast<ActionButton *>(_action)->set(in, _busy);
    // Rows that appear or vanish change the height the sheet needs; this makes the enclosing
    // layout ask for it again.
    updateGeometry();
}

// Without a context or a dialog service it completes at once and shows nothing. The service calls
// the factory to create the sheet, so each opening starts with fresh members and its own watches.
QCoro::Task<> showSyncStatusSheet(QWidget *context)
{
    ui::DialogService *dialogs = context ? ui::dialogServiceFor(context) : nullptr;
    if (!dialogs)
        co_return;
    ui::BottomSheetOptions options;
    options.margins = QMargins(16, 0, 16, 22);
    options.maxWidth = 560;
    options.modal.objectName = kSheetName;
    auto opening
        = dialogs->showBottomSheet(kSheetName, [] { return static_cast<QWidget *>(new SyncStatusSheet); }, options);
    co_await opening;
}
