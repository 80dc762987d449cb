/*
 * Shows a task's stages as a scrolling row of tabs and as page frames, with progress worked out
 * from the task's checklist. StageTabBar changes no stage itself: taps leave through the callbacks
 * in _actions, and new data comes in through update, which rebuilds the whole strip. A long press
 * opens a sheet whose route closes with the name of the chosen action, and the matching callback
 * runs after that. StageCardShell frames one stage's body, and its badge depends first on where
 * the page stands relative to the selected stage.
 */
#include "pages/task_detail/stage_tab_bar.h"

#include "design_system/app_fonts.h"
#include "design_system/components/app_text.h"
#include "design_system/glass_container.h"
#include "design_system/material_icons.h"
#include "design_system/theme_scope.h"
#include "pages/task_detail/detail_tap_control.h"

#include "platform/async/spawn.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/gestures.h"
#include "platform/ui/navigator.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

namespace {

const QString kTag = QStringLiteral("[detail] stages");

// An arrow at one end of the tab bar. Whether it has a callback is its whole state: an empty one
// greys the icon, brings back the plain cursor and describes the arrow as unavailable.
class Chevron : public DetailTapControl
{
public:
    Chevron(QString icon, QString key)
        : _icon(std::move(icon))
    {
        setObjectName(key);
        setFixedSize(20, 28);
    }
    void setAction(std::function<void()> action)
    {
        setOnTap(std::move(action));
        setAccessibleDescription(hasOnTap() ? QString() : QStringLiteral("不可用"));
        setCursor(hasOnTap() ? Qt::PointingHandCursor : Qt::ArrowCursor);
        update();
    }
    bool active() const { return hasOnTap(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const AppPalette &palette = PaletteContextExt::palette(this);
        MaterialIcons::paint(p, _icon, QRectF(rect()), 16, hasOnTap() ? palette.textSecondary : palette.textTertiary);
    }

private:
    QString _icon;
};

// One stage's tab. Name, selection and percentage are fixed when it is made, and so is its size;
// rebuild replaces the tabs instead of changing them.
class StageTab : public DetailTapControl
{
public:
    StageTab(const TaskStage &stage, bool selected, int percent, std::function<void()> onTap,
        std::function<void()> onLongPress)
        : DetailTapControl(std::move(onTap))
        , _name(stage.name)
        , _selected(selected)
        , _percent(percent)
    {
        setObjectName(QStringLiteral("stage-tab-") + stage.id);
        setAccessibleName(QStringLiteral("%1 %2%").arg(_name).arg(_percent));
        setCursor(Qt::PointingHandCursor);
        const QFontMetricsF name(appfonts::textFont(12, 700));
        const QFontMetricsF pct(appfonts::textFont(10));
        // Padding of 13 at either side, 4 between name and percentage, and 1 spare pixel because
        // int() cuts fractions off. The name counts for at most 160: with a name 200 wide and a
        // percentage 20 wide the tab is 13 + 160 + 4 + 20 + 13 + 1 = 211.
        setFixedSize(int(13 + std::min(160.0, name.horizontalAdvance(_name)) + 4
                         + pct.horizontalAdvance(QStringLiteral("%1%").arg(_percent)) + 13 + 1),
            int(name.height() + 13));
        // Kept in _press because tapAllowed asks it whether the release belonged to a long press.
        _press = new ui::LongPressRecognizer(this);
        QObject::connect(_press, &ui::LongPressRecognizer::started, this, [onLongPress] { onLongPress(); });
    }
    QString text() const { return accessibleName(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppPalette &palette = PaletteContextExt::palette(this);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath path;
        path.addRoundedRect(box, 10, 10);
        if (_selected) {
            p.fillPath(path, palette.primary);
        } else {
            p.fillPath(path, palette.surface);
            p.setPen(QPen(palette.hairline, 1));
            p.drawPath(path);
        }
        const QFont nameFont = appfonts::textFont(12, 700);
        const QFont pctFont = appfonts::textFont(10);
        const QFontMetricsF nm(nameFont);
        const QString pct = QStringLiteral("%1%").arg(_percent);
        const double pctWidth = QFontMetricsF(pctFont).horizontalAdvance(pct);
        // What the constructor's sum left for the name: a tab 211 wide with a percentage 20 wide
        // gives 211 − 26 − 4 − 20 = 161. A longer name is cut with an ellipsis to fit, so it can't
        // run into the percentage.
        const double nameWidth = width() - 26 - 4 - pctWidth;
        p.setFont(nameFont);
        p.setPen(_selected ? QColor(Qt::white) : palette.textSecondary);
        p.drawText(QRectF(13, 0, nameWidth, height()), Qt::AlignVCenter | Qt::AlignLeft,
            nm.elidedText(_name, Qt::ElideRight, nameWidth));
        p.setFont(pctFont);
        p.setPen(_selected ? withOpacity(QColor(Qt::white), 0.85) : palette.textTertiary);
        p.drawText(QRectF(13 + nameWidth + 4, 0, pctWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, pct);
    }
    // The release that ends a long press is not a tap.
    bool tapAllowed() const override { return !_press->consumedClick(); }

private:
    QString _name;
    bool _selected;
    int _percent;
    ui::LongPressRecognizer *_press;
};

// The tab after the last stage, drawn as an outline without a fill. Its accessible name is also
// the text that is measured and painted, so changing one changes the other.
class AddStageTab : public DetailTapControl
{
public:
    explicit AddStageTab(std::function<void()> onTap)
        : DetailTapControl(std::move(onTap))
    {
        setObjectName(QStringLiteral("stage-add-tab"));
        setAccessibleName(QStringLiteral("＋ 阶段"));
        setCursor(Qt::PointingHandCursor);
        const QFontMetricsF fm(appfonts::textFont(12));
        setFixedSize(int(fm.horizontalAdvance(accessibleName()) + 26 + 1), int(fm.height() + 16));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppPalette &palette = PaletteContextExt::palette(this);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        p.setPen(QPen(withOpacity(palette.textTertiary, 0.45), 1));
        p.drawPath(path);
        p.setFont(appfonts::textFont(12));
        p.setPen(palette.textSecondary);
        p.drawText(QRectF(rect()), Qt::AlignCenter, accessibleName());
    }
};

// One entry of the stage actions sheet.
class ActionRow : public DetailTapControl
{
public:
    ActionRow(QString key, QString icon, QString label, bool enabled, bool danger, std::function<void()> onTap)
        : DetailTapControl(std::move(onTap))
        , _icon(std::move(icon))
        , _label(std::move(label))
        , _danger(danger)
    {
        setObjectName(key);
        setAccessibleName(_label);
        // Set before any paint or tap: both the colour and tapAllowed read the enabled state.
        setEnabled(enabled);
        setFixedHeight(48);
        setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const AppPalette &palette = PaletteContextExt::palette(this);
        // Disabled is tested before danger, so a delete row that can't be used is grey and not in
        // the danger colour.
        const QColor colour = !isEnabled() ? palette.textTertiary : _danger ? palette.danger : palette.textPrimary;
        MaterialIcons::paint(p, _icon, QRectF(20, 0, 18, height()), 18, colour);
        p.setFont(appfonts::textFont(13));
        p.setPen(colour);
        p.drawText(QRectF(50, 0, width() - 60, height()), Qt::AlignVCenter | Qt::AlignLeft, _label);
    }
    bool tapAllowed() const override { return isEnabled(); }

private:
    QString _icon;
    QString _label;
    bool _danger;
};

} // namespace

// ---- the tab bar -----------------------------------------------------------------------------

StageTabBar::StageTabBar(
    Task task, TaskStageRecord record, int selected, StageTabBarActions actions, QWidget *parent)
    : QWidget(parent)
    , _task(std::move(task))
    , _record(std::move(record))
    , _selected(selected)
    , _actions(std::move(actions))
{
    setObjectName(QStringLiteral("stage-tab-bar"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 10);
    row->setSpacing(4);
    _prev = new Chevron(QStringLiteral("chevron_left"), QStringLiteral("stage-prev"));
    _prev->setAccessibleName(QStringLiteral("上一阶段"));
    row->addWidget(_prev);
    _scroll = new QScrollArea;
    _scroll->setObjectName(QStringLiteral("stage-tab-scroll"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A strip narrower than the viewport is widened to fill it, which gives the stretches in
    // rebuild room to centre the tabs. A wider one keeps its width and scrolls, with both bars
    // hidden.
    _scroll->setWidgetResizable(true);
    _scroll->setFocusPolicy(Qt::NoFocus);
    _scroll->viewport()->setAutoFillBackground(false);
    _scroll->setStyleSheet(QString());
    row->addWidget(_scroll, 1);
    _next = new Chevron(QStringLiteral("chevron_right"), QStringLiteral("stage-next"));
    _next->setAccessibleName(QStringLiteral("下一阶段"));
    row->addWidget(_next);
    // Last, since it uses the scroll area and both arrows.
    rebuild();
}

// Takes in a whole new state and rebuilds, so tabs and callbacks can't come from different
// records. The name hides QWidget::update(), so a plain repaint of the bar has to be asked for as
// QWidget::update().
void StageTabBar::update(const Task &task, const TaskStageRecord &record, int selected, StageTabBarActions actions)
{
    _task = task;
    _record = record;
    _selected = selected;
    _actions = std::move(actions);
    rebuild();
}

void StageTabBar::rebuild()
{
    static_cast<Chevron *>(_prev)->setAction(_actions.onPrev);
    static_cast<Chevron *>(_next)->setAction(_actions.onNext);
    // Read before the strip is exchanged, to be put back at the end; otherwise each update could
    // throw the user back to the first tab.
    const int scrollX = _scroll->horizontalScrollBar()->value();
    auto *strip = new QWidget;
    strip->setAutoFillBackground(false);
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addStretch(1);
    // Parsed once for all tabs; each percentage below is worked out from the same rows.
    const QList<ChecklistItem> rows = ChecklistItem::listFromJson(_task.checklist);
    for (int i = 0; i < _record.list.size(); ++i) {
        const TaskStage stage = _record.list[i];
        // A tab's handlers reach the bar through this guard. They carry the index for selecting
        // and a copy of the stage for the actions sheet, and both match _record because every
        // update makes new tabs.
        QPointer<StageTabBar> self(this);
        row->addWidget(new StageTab(
            stage, i == _selected, stageProgressPercent(rows, _record.list, stage.id),
            [self, i] {
                if (self && self->_actions.onSelect)
                    self->_actions.onSelect(i);
            },
            [self, stage] {
                if (self)
                    async::spawn(self->showStageActions(stage), kTag);
            }));
    }
    row->addWidget(new AddStageTab([this] {
        if (_actions.onAdd)
            _actions.onAdd();
    }));
    row->addStretch(1);
    // The old strip may hold the tab whose tap runs this: it goes after the tap.
    if (QWidget *old = _scroll->takeWidget())
        old->deleteLater();
    // By now the old strip has been taken out. Left in place, it would be deleted by setWidget at
    // once, together with a tab that may still be handling its tap.
    _scroll->setWidget(strip);
    // The bar is exactly as high as its tallest tab asks for, as there is no vertical scrolling to
    // reach the rest.
    _scroll->setFixedHeight(strip->sizeHint().height());
    _strip = strip;
    // A scroll bar limits the value to its range, so a position beyond the end of a shorter strip
    // is not kept as it was.
    _scroll->horizontalScrollBar()->setValue(scrollX);
}

QCoro::Task<> StageTabBar::showStageActions(TaskStage stage)
{
    // Without a dialog service the long press does nothing.
    ui::DialogService *dialogs = ui::dialogServiceFor(this);
    if (!dialogs)
        co_return;
    QPointer<StageTabBar> self(this);
    // A task keeps at least one stage: with one in the list the delete row is disabled, with two
    // or more it is offered. The value is taken before the sheet opens and used again for the
    // answer, so row and answer follow the same rule.
    const bool canDelete = _record.list.size() >= 2;
    // The builder captures only canDelete and not the bar, so the sheet's content doesn't depend
    // on the bar living on.
    auto sheet = dialogs->showBottomSheet(QStringLiteral("stage-actions"), [canDelete]() -> QWidget * {
        auto *content = new QWidget;
        content->setObjectName(QStringLiteral("stage-actions-sheet"));
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(0, 10, 0, 16);
        column->setSpacing(0);
        // The rows close the route that holds this widget and pass the action's name as its
        // result; the guard covers a tap that comes after the content is gone.
        QPointer<QWidget> host(content);
        column->addWidget(new ActionRow(QStringLiteral("stage-action-rename"), QStringLiteral("edit"),
            QStringLiteral("重命名阶段"), true, false, [host] {
                if (host)
                    ui::closeEnclosingRoute(host, QStringLiteral("rename"));
            }));
        column->addWidget(new ActionRow(QStringLiteral("stage-action-delete"), QStringLiteral("delete_outline"),
            QStringLiteral("删除阶段"), canDelete, true, [host] {
                if (host)
                    ui::closeEnclosingRoute(host, QStringLiteral("delete"));
            }));
        return content;
    });
    const QVariant chosen = co_await sheet;
    // The bar may have been deleted while the sheet was open, and _actions with it.
    if (!self)
        co_return;
    // A sheet closed in another way yields neither name, and nothing happens. The callbacks are
    // read now and not before the wait, so they are the ones from the latest update.
    const QString choice = chosen.toString();
    if (choice == QStringLiteral("rename") && _actions.onRename)
        _actions.onRename(stage);
    else if (choice == QStringLiteral("delete") && canDelete && _actions.onDelete)
        _actions.onDelete(stage);
}

// ---- the stage page frame --------------------------------------------------------------------

StageBadge stageBadgeOf(int pageIndex, int selectedIndex, int progressPercent)
{
    // Progress counts only for the selected page. With page 1 selected, page 1 is finished at 100
    // and running at 99, page 0 has ended and page 2 has not started, whatever their own
    // percentages.
    if (pageIndex == selectedIndex)
        return progressPercent >= 100 ? StageBadge::finished : StageBadge::running;
    return pageIndex < selectedIndex ? StageBadge::ended : StageBadge::notStarted;
}

QString stageBadgeText(StageBadge badge)
{
    // There is no default branch, so compilers that check enum switches can point out a new badge
    // without a text.
    switch (badge) {
    case StageBadge::running:
        return QStringLiteral("进行中");
    case StageBadge::finished:
        return QStringLiteral("已完成");
    case StageBadge::ended:
        return QStringLiteral("已结束");
    case StageBadge::notStarted:
        return QStringLiteral("未开始");
    }
    return {};
}

QString stageCountLine(int attachments, int checklistRows, int notices)
{
    // For 2, 5 and 3 this gives "2 附件 · 5 子任务 · 3 通知单位"; a zero is written out like any other
    // number.
    return QStringLiteral("%1 附件 · %2 子任务 · %3 通知单位").arg(attachments).arg(checklistRows).arg(notices);
}

// The small coloured label at the right of a stage page's title. It has no text until setBadge is
// called, which also sets its size.
class StageBadgeChip : public QWidget
{
public:
    StageBadgeChip()
    {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    void setBadge(StageBadge badge)
    {
        _badge = badge;
        _text = stageBadgeText(badge);
        setAccessibleName(_text);
        const QFontMetricsF fm(appfonts::textFont(10, 700));
        // Sized to the text, 7 px at either side and 1 spare for the cut fraction, so the chip
        // changes width with its badge and the name beside it takes the rest.
        setFixedSize(int(fm.horizontalAdvance(_text) + 14 + 1), int(fm.height() + 4));
        update();
    }
    QString text() const { return _text; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppPalette &palette = PaletteContextExt::palette(this);
        QColor fg;
        QColor bg;
        // Colour pairs per badge: a tint of the text colour as background, except for an ended
        // stage, which gets the plain surface.
        switch (_badge) {
        case StageBadge::running:
            fg = palette.primary;
            bg = withOpacity(palette.primary, 0.12);
            break;
        case StageBadge::finished:
            fg = palette.success;
            bg = withOpacity(palette.success, 0.12);
            break;
        case StageBadge::ended:
            fg = palette.textTertiary;
            bg = palette.surface;
            break;
        case StageBadge::notStarted:
            fg = palette.warning;
            bg = withOpacity(palette.warning, 0.10);
            break;
        }
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 5, 5);
        p.fillPath(path, bg);
        p.setFont(appfonts::textFont(10, 700));
        p.setPen(fg);
        p.drawText(QRectF(rect()), Qt::AlignCenter, _text);
    }

private:
    StageBadge _badge = StageBadge::running;
    QString _text;
};

// A 4-px track with a filled part for the percentage. The value is stored and announced as given;
// only the painting limits it.
class StageProgressBar : public QWidget
{
public:
    StageProgressBar()
    {
        setFixedHeight(4);
    }
    void setPercent(int percent)
    {
        _percent = percent;
        setAccessibleName(QStringLiteral("进度 %1%").arg(percent));
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppPalette &palette = PaletteContextExt::palette(this);
        QPainterPath track;
        track.addRoundedRect(QRectF(rect()), 3, 3);
        p.fillPath(track, palette.hairline);
        // At zero or below only the track is left, with no sliver of a rounded bar at its start.
        if (_percent <= 0)
            return;
        QPainterPath bar;
        // The filled width follows the widget's own: 250 px at 40 % gives 250 × 40 / 100 = 100 px.
        // Above 100 it stays at the full width.
        bar.addRoundedRect(QRectF(0, 0, width() * std::min(100, _percent) / 100.0, height()), 3, 3);
        p.fillPath(bar, palette.primary);
    }

private:
    int _percent = 0;
};

// Builds the frame once: name and badge in a row, then counts and progress bar, then the body,
// which gets all remaining height. The layout makes the body a child of the shell, so it is
// deleted with it.
StageCardShell::StageCardShell(const Task &task, const TaskStageRecord &record, const TaskStage &stage, int index,
    int selected, int attachments, int notices, QWidget *body, QWidget *parent)
    : QWidget(parent)
    , _index(index)
    , _body(body)
{
    setObjectName(QStringLiteral("stage-card-") + stage.id);
    // The widget takes up a whole page step, the gap to the next page included: the right margin
    // keeps content out of that gap, and paintEvent draws its card only kWidth wide.
    setFixedWidth(kPageStride);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 12, kGap, 0);
    column->setSpacing(0);
    auto *top = new QWidget;
    auto *topColumn = new QVBoxLayout(top);
    topColumn->setContentsMargins(14, 0, 14, 0);
    topColumn->setSpacing(0);
    auto *head = new QHBoxLayout;
    head->setContentsMargins(0, 0, 0, 0);
    _name = new AppText(stage.name, {13.5, 800}, paletteRole(&AppPalette::textPrimary));
    head->addWidget(_name, 1);
    _badge = new StageBadgeChip;
    _badge->setObjectName(QStringLiteral("stage-badge-") + stage.id);
    head->addWidget(_badge, 0, Qt::AlignVCenter);
    topColumn->addLayout(head);
    topColumn->addSpacing(4);
    _counts = new AppText(QString(), {10}, paletteRole(&AppPalette::textTertiary));
    _counts->setObjectName(QStringLiteral("stage-counts-") + stage.id);
    topColumn->addWidget(_counts);
    topColumn->addSpacing(8);
    _bar = new StageProgressBar;
    topColumn->addWidget(_bar);
    topColumn->addSpacing(8);
    column->addWidget(top);
    // The body is the stage's own scrolling list, whose padding keeps it 14 px from the sides.
    column->addWidget(body, 1);
    // The labels, badge and bar were made empty; the same routine that handles later changes fills
    // them in.
    update(task, record, stage, selected, attachments, notices);
}

void StageCardShell::update(const Task &task, const TaskStageRecord &record, const TaskStage &stage, int selected,
    int attachments, int notices)
{
    // Kept for paintEvent, which picks the card's fill and border by comparing it with _index.
    _selected = selected;
    const QList<ChecklistItem> rows = ChecklistItem::listFromJson(task.checklist);
    int count = 0;
    // Compared through effectiveChecklistStageId and not by a stage id read from the row, so the
    // count follows the stage that function settles on for the row.
    for (const ChecklistItem &r : rows)
        if (effectiveChecklistStageId(r, record.list) == stage.id)
            ++count;
    _progress = stageProgressPercent(rows, record.list, stage.id);
    _name->setText(stage.name);
    _name->setAccessibleName(stage.name);
    _name->setColor(selected == _index ? paletteRole(&AppPalette::primary) : paletteRole(&AppPalette::textPrimary));
    // Needs the _progress worked out above: for the selected page it decides between running and
    // finished.
    _badge->setBadge(stageBadgeOf(_index, selected, _progress));
    const QString line = stageCountLine(attachments, count, notices);
    _counts->setText(line);
    // Set along with the text, so what is read out never lags behind what is shown.
    _counts->setAccessibleName(line);
    _bar->setPercent(_progress);
    // Repaints the card's background for a changed selection. The class name is needed because
    // this method hides QWidget::update().
    QWidget::update();
}

QString StageCardShell::badgeText() const
{
    return _badge->text();
}

QString StageCardShell::countLine() const
{
    return _counts->text();
}

void StageCardShell::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppPalette &palette = PaletteContextExt::palette(this);
    // The half-pixel inset lets the 1-px border fall on whole pixels instead of being smeared over
    // two by antialiasing.
    const QRectF box = QRectF(0, 0, kWidth, height()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, 14, 14);
    if (_selected == _index) {
        p.fillPath(path, palette.surface);
        p.setPen(QPen(withOpacity(palette.primary, 0.45), 1));
    } else {
        p.fillPath(path, palette.glass2Fill);
        p.setPen(QPen(palette.hairline, 1));
    }
    p.drawPath(path);
}
