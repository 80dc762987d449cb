/*
 * Draws a two-part pill that shows whether the task has a stage record, and switches the mode when
 * a part is tapped. A tap runs pick, which changes the database and then puts the result into the
 * stage cache; the watch set up in bind carries that record back and moves the highlight, so pick
 * itself never touches the selection. A refused switch runs the shake, whose one offset moves both
 * the segments and the painted outline.
 */
#include "pages/task_detail/stage_mode_capsule.h"

#include "core/logic/tasks/task_stage_store.h"
#include "design_system/app_fonts.h"
#include "design_system/app_toast.h"
#include "design_system/theme_scope.h"
#include "pages/task_detail/detail_editor_frame.h"
#include "pages/task_detail/detail_tap_control.h"
#include "pages/task_detail/stage_bridge.h"
#include "providers/core_providers.h"
#include "providers/data_providers.h"
#include "providers/task_stage_providers.h"

#include "platform/async/spawn.h"
#include "platform/state/provider_scope.h"

#include <QEasingCurve>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVariantAnimation>

namespace {

const QString kTag = QStringLiteral("[detail] stage mode");

// One segment: a fully rounded pill, 8 across and 3.5 up and down, 11-px weight-700 text.
class Segment : public DetailTapControl
{
public:
    Segment(QString text, std::function<void()> onTap, QWidget *parent)
        : DetailTapControl(std::move(onTap), parent)
        , _text(std::move(text))
    {
        setObjectName(QStringLiteral("stage-seg-") + _text);
        setAccessibleName(_text);
        setCursor(Qt::PointingHandCursor);
        const QFontMetricsF fm(appfonts::textFont(11, 700));
        // The 0.5 makes int() round to the nearest pixel: a text 11.3 wide gives 11.3 + 16 + 0.5 =
        // 27.8, so 27.
        setFixedSize(int(fm.horizontalAdvance(_text) + 16 + 0.5), int(fm.height() + 7 + 0.5));
    }
    void setSelected(bool selected)
    {
        if (selected == _selected)
            return;
        _selected = selected;
        setAccessibleDescription(selected ? QStringLiteral("已选") : QString());
        update();
    }
    bool selected() const { return _selected; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppPalette &palette = PaletteContextExt::palette(this);
        if (_selected) {
            QPainterPath path;
            path.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
            p.fillPath(path, palette.primary);
        }
        p.setFont(appfonts::textFont(11, 700));
        p.setPen(_selected ? QColor(Qt::white) : palette.textSecondary);
        p.drawText(QRectF(rect()), Qt::AlignCenter, _text);
    }

private:
    QString _text;
    bool _selected = false;
};

} // namespace

StageModeCapsule::StageModeCapsule(Task task, QWidget *parent)
    : QWidget(parent)
    , _task(std::move(task))
    , _shake(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("stage-mode-capsule"));
    setAccessibleName(QStringLiteral("单阶段 / 多阶段"));
    _single = new Segment(QStringLiteral("单"), [this] { async::spawn(pick(false), kTag); }, this);
    _multi = new Segment(QStringLiteral("多"), [this] { async::spawn(pick(true), kTag); }, this);
    // Marked until the watch reports a record, in line with _record, which starts empty.
    static_cast<Segment *>(_single)->setSelected(true);
    _shake->setDuration(350);
    _shake->setStartValue(0.0);
    _shake->setEndValue(1.0);
    _shake->setEasingCurve(QEasingCurve::OutCubic);
    // The easing is applied before the value arrives here, so shakeOffsetAt gets eased progress:
    // the first swing is quick and the way back to rest slow.
    connect(_shake, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _shakeOffset = shakeOffsetAt(v.toDouble());
        layoutSegments();
        update();
    });
    connect(_shake, &QVariantAnimation::finished, this, [this] {
        _shakeOffset = 0;
        layoutSegments();
        update();
    });
    setFixedSize(sizeHint());
    layoutSegments();
}

double StageModeCapsule::shakeOffsetAt(double t)
{
    // Three straight pieces that meet at −5 and 5: t = 0.125 gives −2.5, t = 0.5 gives −5 + 10 ×
    // 0.5 = 0 and t = 0.875 gives 5 − 2.5 = 2.5.
    t = std::clamp(t, 0.0, 1.0);
    if (t <= 0.25)
        return -5 * (t / 0.25);
    if (t <= 0.75)
        return -5 + 10 * ((t - 0.25) / 0.5);
    return 5 - 5 * ((t - 0.75) / 0.25);
}

bool StageModeCapsule::isShaking() const
{
    return _shake->state() == QAbstractAnimation::Running;
}

QSize StageModeCapsule::sizeHint() const
{
    // Room of 5 px at either side for the shake; padding 3 inside the capsule.
    return {_single->width() + _multi->width() + 6 + 10, _single->height() + 6};
}

void StageModeCapsule::layoutSegments()
{
    // 8 at rest, 3 at offset −5 and 13 at offset 5. Widgets sit on whole pixels, hence the
    // rounding; the outline in paintEvent uses the offset as it is.
    const int x0 = 5 + 3 + int(std::round(_shakeOffset));
    _single->move(x0, 3);
    _multi->move(x0 + _single->width(), 3);
}

void StageModeCapsule::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppPalette &palette = PaletteContextExt::palette(this);
    // At offset −5 the box starts at 0.5 and at offset 5 it ends at width() − 0.5, so the outline
    // stays inside the widget through the whole shake.
    const QRectF box = QRectF(5 + _shakeOffset, 0, width() - 10, height()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, box.height() / 2, box.height() / 2);
    p.fillPath(path, palette.surface);
    p.setPen(QPen(palette.hairline, 1));
    p.drawPath(path);
}

void StageModeCapsule::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    bind();
}

void StageModeCapsule::bind()
{
    // Each show comes through here, but the watches must be set up just once per task; setTask
    // clears the flag to have them made again.
    if (_bound)
        return;
    _bound = true;
    _consumer.watch(taskStagesProvider(taskKeyOf(_task.id)), [this](const std::optional<TaskStageRecord> &record) {
        _record = record;
        static_cast<Segment *>(_single)->setSelected(!record);
        static_cast<Segment *>(_multi)->setSelected(record.has_value());
    });
    _consumer.watch(taskAttachmentsProvider(_task.id),
        [this](const state::AsyncValue<QList<Attachment>> &value) { _attachments = value.valueOr({}); });
}

void StageModeCapsule::setTask(const Task &task)
{
    // The watches are keyed by the task's id, so they are renewed only when it changes. Before the
    // first show there are none, and bind will use the new task.
    const bool swapped = task.id != _task.id;
    _task = task;
    if (swapped && _bound) {
        _consumer.cancelAll();
        _bound = false;
        bind();
    }
}

QCoro::Task<> StageModeCapsule::pick(bool multi)
{
    // Taps made while a switch is still being written are dropped.
    if (_picking)
        co_return;
    state::ProviderContainer &ref = state::containerOf(this);
    const QString key = taskKeyOf(_task.id);
    const std::optional<TaskStageRecord> record = ref.read(taskStagesProvider(key));
    // Already in the mode asked for. Past this point record holds a value whenever multi is false,
    // which the *record below relies on.
    if (multi == record.has_value())
        co_return;
    // The capsule may be deleted during the waits below, so code after a co_await reaches it
    // through self.
    QPointer<StageModeCapsule> self(this);
    AppDatabase *db = ref.read(dbProvider);
    state::ProviderContainer *container = &ref;
    // Each way out from here has to clear this, or later taps would be ignored: the refusal does
    // it itself, the other paths, a caught exception included, at the end.
    _picking = true;
    try {
        if (multi) {
            auto enabling = enableMultiStages(*db, key);
            const TaskStageRecord made = co_await enabling;
            applyStageRecord(*container, key, made);
        } else {
            QSet<QString> ids;
            for (const Attachment &a : _attachments)
                ids.insert(QString::number(a.id));
            if (hasContentBeyondFirstStage(*record, ChecklistItem::listFromJson(_task.checklist), ids)) {
                // start() does nothing on a running animation; stopping first lets a second
                // refused tap shake from the beginning.
                _shake->stop();
                _shake->start();
                AppToast::show(this, QStringLiteral("多阶段已有内容，清空后方可切回单阶段"), {QStringLiteral("block")});
                _picking = false;
                co_return;
            }
            auto disabling = disableMultiStages(*db, key);
            co_await disabling;
            applyStageRecord(*container, key, std::nullopt);
            if (self)
                AppToast::show(self, QStringLiteral("已切回单阶段"), {QStringLiteral("check_circle")});
        }
    } catch (...) {
        if (self)
            toastWriteFailed(self, std::current_exception());
    }
    if (self)
        self->_picking = false;
}
