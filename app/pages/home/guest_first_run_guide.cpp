/*
 * Lays one card at a time over a wrapped child and replaces it at each step. The first showing
 * queues resolve(), which reads the guest state and the stored flag and, if both allow it, sets
 * _step to 0 and calls showStep(). A card reaches the guide only through two callbacks, next() and
 * finish(), each guarded by a QPointer. An empty _step means that no guide is running. The card is
 * in no layout, so placeCard() positions it from the guide's width and the animated _slide.
 */
#include "pages/home/guest_first_run_guide.h"

#include "design_system/app_fonts.h"
#include "design_system/app_motion.h"
#include "design_system/components/app_text.h"
#include "design_system/components/icon_tile.h"
#include "design_system/glass_container.h"
#include "design_system/material_icons.h"
#include "design_system/theme_scope.h"
#include "providers/auth_providers.h"
#include "providers/core_providers.h"

#include "platform/async/spawn.h"
#include "platform/plugins/preferences_store.h"
#include "platform/state/provider_scope.h"
#include "platform/ui/navigator.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace {

const QString kTag = QStringLiteral("[guide]");

struct Step
{
    const char *icon;
    QString text;
};

// Indexed by the guide's step. The size comes from the header's constant, which also bounds next()
// and the markers.
const Step kSteps[GuestFirstRunGuide::kSteps] = {
    {"add_circle_outline", QStringLiteral("点 + 新建，记一件说一条")},
    {"radio_button_checked", QStringLiteral("长按任务弹圆盘，批量办结删除")},
    {"travel_explore", QStringLiteral("工作台搜全局，文件柜翻旧账")},
};

class StepMarkers : public QWidget
{
public:
    explicit StepMarkers(int step)
        : _step(step)
    {
        // One long marker of 12, two short ones of 5 and two gaps of 4 make 30. The sum is written
        // for three steps and does not follow kSteps.
        setFixedSize(12 + 2 * 5 + 2 * 4, 5);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppPalette &palette = PaletteContextExt::palette(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        double x = 0;
        for (int i = 0; i < GuestFirstRunGuide::kSteps; ++i) {
            // The current step is the long marker. At step 1 the markers span 0 to 5, 9 to 21 and
            // 25 to 30.
            const double w = i == _step ? 12 : 5;
            p.setBrush(i == _step ? palette.primary : withOpacity(palette.textTertiary, 0.3));
            p.drawRoundedRect(QRectF(x, 0, w, 5), 3, 3);
            x += w + 4;
        }
    }

private:
    int _step;
};

class TextButton : public QAbstractButton
{
public:
    TextButton(const QString &text, const QString &key, bool pill)
        : _pill(pill)
    {
        setText(text);
        setObjectName(key);
        setAccessibleName(text);
        setCursor(Qt::PointingHandCursor);
        const QFontMetrics m(font());
        setFixedSize(m.horizontalAdvance(text) + (pill ? 32 : 8), pill ? 26 : 20);
    }
    // Hides QWidget::font(), so the constructor measures with the same font that paintEvent()
    // draws with. It reads _pill, which is already set when the constructor's body runs.
    QFont font() const { return appfonts::textFont(11, _pill ? 700 : 600); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppPalette &palette = PaletteContextExt::palette(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (_pill) {
            // Fixed blue, not the accent: the guide looks the same whatever the theme's accent.
            QLinearGradient g(QPointF(0, 0), QPointF(width(), height()));
            g.setColorAt(0, argb(0xFF2E9BFF));
            g.setColorAt(1, argb(0xFF0A6BFF));
            p.setPen(Qt::NoPen);
            p.setBrush(g);
            p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        }
        p.setFont(font());
        p.setPen(_pill ? QColor(Qt::white) : palette.textTertiary);
        p.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    bool _pill;
};

// The card of one step; a horizontal swipe on it counts as next.
class GuideCard : public GlassContainer
{
public:
    GuideCard(int step, std::function<void()> onNext, std::function<void()> onFinish)
        : GlassContainer(GlassLevel::g3, 26, QMargins(16, 13, 16, 13), false)
        , _onNext(std::move(onNext))
    {
        setObjectName(QStringLiteral("guest-guide-card-") + QString::number(step));
        const Step &s = kSteps[step];
        setAccessibleName(s.text);
        auto *body = new QWidget;
        body->setAttribute(Qt::WA_TranslucentBackground);
        auto *column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(11);
        auto *first = new QHBoxLayout;
        first->setSpacing(9);
        first->addWidget(new IconTile(QString::fromLatin1(s.icon), 28, 9, 15));
        auto *text = new AppText(s.text, {13, 800, 0, 1.35}, paletteRole(&AppPalette::textPrimary));
        text->setObjectName(QStringLiteral("guest-guide-text"));
        text->setAccessibleName(s.text);
        text->setOverflow(AppText::Overflow::Wrap);
        first->addWidget(text, 1);
        first->addSpacing(8 - 9);
        auto *skip = new TextButton(QStringLiteral("跳过"), QStringLiteral("guest-guide-skip"), false);
        // onFinish is kept only by this connection, while _onNext is a member because the swipe
        // needs it as well.
        QObject::connect(skip, &QAbstractButton::clicked, skip, [onFinish] { onFinish(); });
        first->addWidget(skip);
        column->addLayout(first);
        auto *second = new QHBoxLayout;
        second->setSpacing(0);
        second->addWidget(new StepMarkers(step), 0, Qt::AlignVCenter);
        second->addStretch(1);
        // Step 0 reads "知道了（1/3）"; the last step drops the count.
        const QString nextText = step < GuestFirstRunGuide::kSteps - 1
            ? QStringLiteral("知道了（%1/%2）").arg(step + 1).arg(GuestFirstRunGuide::kSteps)
            : QStringLiteral("知道了");
        auto *next = new TextButton(nextText, QStringLiteral("guest-guide-next"), true);
        QObject::connect(next, &QAbstractButton::clicked, next, [this] { _onNext(); });
        second->addWidget(next);
        column->addLayout(second);
        setChild(body);
    }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        // Accepting the press keeps it from the shell behind and brings the matching release here,
        // where the swipe is measured from this point.
        _pressAt = event->position().toPoint();
        _pressed = true;
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (!_pressed)
            return;
        _pressed = false;
        const QPoint d = event->position().toPoint() - _pressAt;
        event->accept();
        // Left and right both count, from 40 pixels on and when more than twice as wide as high:
        // 50 across and 20 down passes, 50 across and 25 down does not.
        if (std::abs(d.x()) >= 40 && std::abs(d.x()) > std::abs(d.y()) * 2) {
            // The call may put this card up for deletion, so it runs on a copy of the callback
            // rather than on the member.
            auto next = _onNext;
            next();
        }
    }

private:
    std::function<void()> _onNext;
    QPoint _pressAt;
    bool _pressed = false;
};

} // namespace

GuestFirstRunGuide::GuestFirstRunGuide(QWidget *child, QWidget *parent)
    : QWidget(parent)
    , _child(child)
{
    setObjectName(QStringLiteral("guest-first-run-guide"));
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    if (child)
        box->addWidget(child);
}

void GuestFirstRunGuide::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Looked up on each showing until one is found, then connected once.
    if (!_navigator) {
        if (ui::Navigator *nav = ui::Navigator::of(this)) {
            _navigator = nav;
            connect(nav, &ui::Navigator::routesChanged, this, [this] { followModals(); });
        }
    }
    if (_resolved)
        return;
    // Set before the call is queued, so hiding and showing again cannot queue a second one. It
    // also stays set when resolve() turns back early: this widget does not try again.
    _resolved = true;
    // After the first frame: the shell is painted first, the guide then decides once.
    QPointer<GuestFirstRunGuide> self(this);
    QMetaObject::invokeMethod(
        this, [self] { if (self) self->resolve(); }, Qt::QueuedConnection);
}

void GuestFirstRunGuide::resolve()
{
    if (!isVisible() || !state::findContainer(this))
        return;
    state::ProviderContainer *scope = state::findContainer(this);
    try {
        // Read once: a user who turns guest while the shell stays sees the guide next time.
        if (!scope->read(authStateProvider).guest)
            return;
        // A flag that was never stored counts as not done.
        if (scope->read(prefsProvider)->getBool(kDoneKey).value_or(false))
            return;
    } catch (const std::exception &e) {
        qDebug() << kTag << "not decided" << e.what();
        return;
    }
    _step = 0;
    showStep();
}

void GuestFirstRunGuide::next()
{
    // Ignores a click or swipe that arrives after finish() has emptied the step.
    if (!_step)
        return;
    if (*_step < kSteps - 1) {
        _step = *_step + 1;
        showStep();
        return;
    }
    finish();
}

void GuestFirstRunGuide::finish()
{
    // The card goes even when the flag cannot be stored; the guide may then appear again in a
    // later shell.
    if (state::ProviderContainer *scope = state::findContainer(this)) {
        try {
            async::spawn(scope->read(prefsProvider)->setBool(kDoneKey, true), kTag);
        } catch (const std::exception &e) {
            qDebug() << kTag << "done not stored" << e.what();
        }
    }
    _step.reset();
    if (_card)
        _card->deleteLater();
    // The QPointer would keep pointing at the card until the deferred deletion runs; clearing it
    // now stops placeCard() and followModals() from touching it.
    _card = nullptr;
}

void GuestFirstRunGuide::showStep()
{
    // Deferred, because this usually runs inside a click or mouse release of that very card.
    if (_card)
        _card->deleteLater();
    QPointer<GuestFirstRunGuide> self(this);
    // The card is a child above the shell, not a layer over it: only the card takes the pointer.
    _card = new GuideCard(
        *_step, [self] { if (self) self->next(); }, [self] { if (self) self->finish(); });
    _card->setParent(this);
    _card->show();
    _card->raise();
    // Comes after show(), so a card created while a modal is open is hidden again at once.
    followModals();
    // One animation serves all steps; it moves whichever card is current through placeCard().
    if (!_entry) {
        _entry = new QVariantAnimation(this);
        _entry->setDuration(250);
        _entry->setEasingCurve(appEaseCurve());
        connect(_entry, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            _slide = v.toInt();
            placeCard();
        });
    }
    _entry->stop();
    _entry->setStartValue(-192);
    _entry->setEndValue(0);
    // Placed at the start offset before the animation runs, so the card does not first appear at
    // rest. Its top goes from 18 - 192 = -174 to 18.
    _slide = -192;
    placeCard();
    _entry->start();
}

void GuestFirstRunGuide::followModals()
{
    // With no navigator the cast gives null and the card is simply shown.
    auto *nav = qobject_cast<ui::Navigator *>(_navigator.data());
    if (_card)
        _card->setVisible(!(nav && nav->hasModal()));
}

void GuestFirstRunGuide::placeCard()
{
    if (!_card)
        return;
    // Leaves 18 at each side up to a width of 452: a guide 375 wide gives a card of 339 at x 18,
    // one 1000 wide gives 452 at x 274.
    const int w = std::min(width() - 36, 420 + 32);
    // The wrapped text makes the height depend on the width; the size hint serves when no such
    // height is reported.
    const int h = _card->heightForWidth(w) > 0 ? _card->heightForWidth(w) : _card->sizeHint().height();
    _card->setGeometry((width() - w) / 2, 18 + _slide, w, h);
}

void GuestFirstRunGuide::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // _slide is kept, so a resize during the entry recentres the card without ending its slide.
    placeCard();
}
