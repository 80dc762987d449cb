// The layouts of the task edit sheet and their sections: building them once, and bringing the
// parts that depend on the state up to date (a part is built again only when what it shows changed).
#include "pages/widgets/task_edit/task_edit_sheet.h"

#include "core/logic/tasks/category_style.h"
#include "core/logic/tasks/outdoor_photo.h"
#include "core/models/repeat_rule.h"
#include "core/logic/tasks/task_fields.h"
#include "core/utils/date_util.h"
#include "design_system/accessibility.h"
#include "design_system/app_fonts.h"
#include "design_system/app_motion.h"
#include "design_system/app_toast.h"
#include "design_system/components/app_text.h"
#include "design_system/glass_container.h"
#include "design_system/material_icons.h"
#include "design_system/theme_scope.h"
#include "pages/widgets/calendar/calendar_card_picker.h"
#include "pages/capture/doc_task_extract_sheet.h"
#include "pages/capture/outdoor_photo_section.h"
#include "pages/settings/name_list_sheets.h"
#include "pages/widgets/task_edit/task_edit_widgets.h"
#include "providers/data_providers.h"
#include "providers/task_providers.h"

#include "platform/async/spawn.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/navigator.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>

// Awaitables are named before they are awaited: GCC 12 mishandles temporaries inside a co_await.

using namespace taskedit;

namespace taskedit {

// "展开更多" / "收起" with the hint and a down arrow that turns once when the state changes.
class MoreToggle : public QAbstractButton
{
public:
    // The turn lasts as long as the fold of the area below, so both end together when started
    // together. A full 360 degrees ends in the position it started from, which lets paintEvent
    // draw the arrow at angle 0 whenever the animation is not running.
    MoreToggle()
        : _turn(new QVariantAnimation(this))
    {
        setObjectName(QStringLiteral("p92-more-toggle"));
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(30);
        _turn->setDuration(TaskEditSheet::kFoldMs);
        _turn->setStartValue(0.0);
        _turn->setEndValue(360.0);
        connect(_turn, &QVariantAnimation::valueChanged, this, [this] { update(); });
    }
    // The button's text doubles as the state: the same text again returns early, so each render()
    // may call this without restarting the arrow. The first call finds an empty text and sets the
    // state without a turn, since nothing has changed for the user yet.
    void setOpen(bool open)
    {
        const QString text = open ? QStringLiteral("收起") : QStringLiteral("展开更多");
        if (text == this->text())
            return;
        const bool first = this->text().isEmpty();
        setText(text);
        setAccessibleName(text + QStringLiteral(" ") + hint());
        if (!first)
            _turn->start();
        update();
    }
    static QString hint() { return QStringLiteral("类目 / 办理时限 / 科室 / 子任务 / 附件"); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppPalette &palette = PaletteContextExt::palette(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QFont strong = appfonts::textFont(12.5, 600);
        const QFont small = appfonts::textFont(11.5, 400);
        p.setFont(strong);
        p.setPen(palette.primary);
        const int tw = QFontMetrics(strong).horizontalAdvance(text());
        p.drawText(QRectF(0, 0, tw + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
        const double arrowX = width() - 20;
        p.setFont(small);
        p.setPen(palette.textTertiary);
        // The hint runs from 8 after the label to 4 before the arrow. At a width of 360 with a
        // label 50 wide, arrowX is 340 and the box is 278 wide from x 58, ending at 336. On a very
        // narrow button the width is held at 0 instead of going negative.
        const QRectF hintBox(tw + 8, 0, std::max(0.0, arrowX - tw - 12), height());
        p.drawText(hintBox, Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetrics(small).elidedText(hint(), Qt::ElideRight, int(hintBox.width())));
        p.save();
        // The origin moves to the middle of the arrow before the rotation, so the icon, drawn from
        // -9 to 9, spins about its own centre. Rotating around the widget's corner would swing it
        // out of place.
        p.translate(arrowX + 9, height() / 2.0);
        p.rotate(_turn->state() == QAbstractAnimation::Running ? _turn->currentValue().toDouble() : 0.0);
        MaterialIcons::paint(
            p, QStringLiteral("keyboard_arrow_down"), QRectF(-9, -9, 18, 18), 18, palette.textTertiary);
        p.restore();
    }

private:
    QVariantAnimation *_turn;
};

} // namespace taskedit

namespace {

const QString kTag = QStringLiteral("[task-edit]");

QWidget *transparent(QWidget *w)
{
    w->setAttribute(Qt::WA_TranslucentBackground);
    return w;
}

// Installs the column on the widget at once, so it is owned by w and can be reached later through
// w->layout().
QVBoxLayout *vbox(QWidget *w, int spacing = 6)
{
    auto *l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(spacing);
    return l;
}

// Has no widget yet, unlike the column from vbox: the caller must pass it to setLayout or nest it
// with addLayout, and whichever takes it then owns it.
QHBoxLayout *hbox(int spacing = 6)
{
    auto *l = new QHBoxLayout;
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(spacing);
    return l;
}

// A see-through box under its key.
QWidget *keyedBox(const QString &key)
{
    auto *w = transparent(new QWidget);
    w->setObjectName(key);
    return w;
}

// A keyed box with a column, or a line, of its own.
struct KeyedColumn
{
    QWidget *box;
    QVBoxLayout *col;
};
// Callers that keep just the box fetch the column later with a static_cast of box->layout() to
// QVBoxLayout. That cast holds because vbox installed exactly this type; another kind of layout
// here would break the render functions.
KeyedColumn keyedColumn(const QString &key, int spacing = 6)
{
    QWidget *box = keyedBox(key);
    return {box, vbox(box, spacing)};
}
struct KeyedRow
{
    QWidget *box;
    QHBoxLayout *line;
};
KeyedRow keyedRow(const QString &key, int spacing = 6)
{
    QWidget *box = keyedBox(key);
    QHBoxLayout *line = hbox(spacing);
    box->setLayout(line);
    return {box, line};
}

// A caption with a "管理" action at the right.
QWidget *captionRow(const QString &text, const QString &actionKey, std::function<void()> onAction)
{
    auto *row = transparent(new QWidget);
    auto *line = hbox();
    row->setLayout(line);
    line->addWidget(caption(text), 1);
    auto *manage = new TextAction(actionKey);
    manage->set(QStringLiteral("管理"), QString(), true);
    // The button is both the sender and the context of the connection, so the moved callback lives
    // as long as the button and is dropped with it.
    QObject::connect(manage, &QAbstractButton::clicked, manage, [onAction = std::move(onAction)] { onAction(); });
    line->addWidget(manage);
    return row;
}

// The deadline box: the deadline as text in a field-like box; tapping it opens the picker.
class DeadlineBox : public QAbstractButton
{
public:
    // The box does not draw the deadline itself. The caller keeps the pointer to text and
    // renderDeadline changes it, while the layout makes the text a child of the box, which then
    // deletes it.
    explicit DeadlineBox(AppText *text)
    {
        setObjectName(QStringLiteral("edit-deadline-box"));
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(36);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(10, 0, 8, 0);
        row->addWidget(text, 1);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppPalette &palette = PaletteContextExt::palette(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(palette.glass3Border, 1));
        p.setBrush(palette.subtleFill);
        // The half-pixel inset puts the middle of the 1 wide pen on pixel centres, so the border
        // stays inside the widget and is not cut at the edges.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        MaterialIcons::paint(
            p, QStringLiteral("event"), QRectF(width() - 26, 0, 18, height()), 16, palette.textTertiary);
    }
};

// A tappable row with an icon, a text and a trailing mark (the document entry, the pending line).
class LineButton : public QAbstractButton
{
public:
    // The trailing value is taken as an icon when it is exactly "chevron_right"; anything else,
    // such as "展开" on the pending line, is drawn as text.
    LineButton(const QString &key, const QString &icon, const QString &trailing)
        : _icon(icon)
        , _trailing(trailing)
    {
        setObjectName(key);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(34);
    }
    void setLine(const QString &text)
    {
        setText(text);
        setAccessibleName(text);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppPalette &palette = PaletteContextExt::palette(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(palette.primary, isDown() ? 0.14 : 0.07));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        MaterialIcons::paint(p, _icon, QRectF(8, 0, 18, height()), 16, palette.primary);
        const QFont f = appfonts::textFont(12.5, 500);
        p.setFont(f);
        const bool chevron = _trailing == QLatin1String("chevron_right");
        // A trailing text reserves its width plus 12: 8 to the right edge and 4 as a gap to the
        // label. On a button 300 wide with a trailing text of 26, trailW is 38, the label gets 230
        // from x 32 to 262, and the trailing text ends at 292.
        const int trailW = chevron ? 22 : QFontMetrics(f).horizontalAdvance(_trailing) + 12;
        const QRectF textBox(32, 0, width() - 32 - trailW, height());
        p.setPen(palette.textPrimary);
        p.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetrics(f).elidedText(text(), Qt::ElideRight, int(textBox.width())));
        if (chevron) {
            MaterialIcons::paint(p, _trailing, QRectF(width() - 24, 0, 18, height()), 18, palette.textTertiary);
        } else {
            p.setPen(palette.primary);
            p.drawText(QRectF(width() - trailW, 0, trailW - 8, height()), Qt::AlignRight | Qt::AlignVCenter, _trailing);
        }
    }

private:
    QString _icon;
    QString _trailing;
};

// One row of a list with a remove icon: partner units and the checklist preview.
QWidget *removableRow(const QString &key, const QString &text, bool hollowCircle, const QString &removeKey,
    const QString &removeWhat, std::function<void()> onRemove)
{
    auto *row = keyedBox(key);
    auto *line = hbox(8);
    line->setContentsMargins(2, 0, 0, 0);
    row->setLayout(line);
    if (hollowCircle) {
        auto *circle = new AppText(QStringLiteral("○"), {13, 400}, paletteRole(&AppPalette::textTertiary));
        circle->setAccessibleName(QStringLiteral("未完成"));
        line->addWidget(circle);
    }
    auto *label = new AppText(text, {12.5, 500}, paletteRole(&AppPalette::textPrimary));
    label->setObjectName(key + QStringLiteral("-text"));
    label->setAccessibleName(text);
    label->setOverflow(AppText::Overflow::Ellipsis);
    // An ignored width hint lets the label shrink below its full text, so a long name is cut with
    // an ellipsis. With the usual policy it would push the remove button out or widen the sheet.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    line->addWidget(label, 1);
    auto *remove = new IconButton(QStringLiteral("close"), removeWhat, 24, 16);
    remove->setObjectName(removeKey);
    QObject::connect(remove, &QAbstractButton::clicked, remove, [onRemove = std::move(onRemove)] { onRemove(); });
    line->addWidget(remove);
    row->setFixedHeight(28);
    return row;
}

// A staged file: icon, name (at most 150 wide), size of a dropped file, and a close mark.
QWidget *pendingChip(
    const QString &name, const QString &removeKey, std::function<void()> onRemove, const std::optional<QString> &size)
{
    class Chip : public QWidget
    {
    public:
        void paintEvent(QPaintEvent *) override
        {
            const AppPalette &palette = PaletteContextExt::palette(this);
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(palette.glass3Border, 1));
            p.setBrush(palette.subtleFill);
            const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
            // Half the height as radius gives fully round ends: the chip is 28 high, the inset box
            // 27, the radius 13.5.
            p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        }
    };
    auto *chip = new Chip;
    chip->setObjectName(QStringLiteral("edit-pending-chip"));
    chip->setFixedHeight(28);
    chip->setAccessibleName(name);
    auto *line = new QHBoxLayout(chip);
    line->setContentsMargins(8, 0, 2, 0);
    line->setSpacing(4);
    auto *fileIcon = new IconButton(QStringLiteral("insert_drive_file"), QStringLiteral("文件"), 16, 14);
    // The button serves as a plain icon here; disabled, it takes no clicks.
    fileIcon->setEnabled(false);
    line->addWidget(fileIcon);
    auto *label = new AppText(name, {12, 500}, paletteRole(&AppPalette::textPrimary));
    label->setObjectName(QStringLiteral("edit-pending-chip-name"));
    label->setAccessibleName(name);
    label->setOverflow(AppText::Overflow::Ellipsis);
    label->setMaximumWidth(150);
    line->addWidget(label);
    if (size) {
        auto *bytes = new AppText(*size, {10.5, 500}, paletteRole(&AppPalette::textTertiary));
        bytes->setObjectName(QStringLiteral("edit-pending-chip-size"));
        bytes->setAccessibleName(*size);
        line->addWidget(bytes);
    }
    auto *close = new IconButton(QStringLiteral("close"), QStringLiteral("移除 ") + name, 22, 14);
    close->setObjectName(removeKey);
    QObject::connect(close, &QAbstractButton::clicked, close, [onRemove = std::move(onRemove)] { onRemove(); });
    line->addWidget(close);
    return chip;
}

} // namespace

// ---- building ------------------------------------------------------------------------------------

void TaskEditSheet::buildFull()
{
    // The order of these calls is the order on screen. The sections store the widgets that change
    // later in members, and render() fills them. Parts that belong to the quick layout, such as
    // _catTag and the date caps, are not made here, so their render functions must go on testing
    // for them.
    _column->addWidget(buildHeader(false));
    _column->addWidget(buildNameSection());
    _column->addWidget(buildDeadlineSection());
    _column->addWidget(buildCategorySection());
    _column->addWidget(buildDepartmentSection());
    _column->addWidget(buildOutdoorSection());
    _column->addWidget(buildRemarkSection(false));
    _column->addWidget(buildUnitsSection());
    _column->addWidget(buildChecklistSection());
    _submit = new SubmitButton;
    _submit->setObjectName(QStringLiteral("edit-submit"));
    _submit->setText(_isEdit ? QStringLiteral("保存修改") : QStringLiteral("创建任务"));
    _submit->setAccessibleName(_submit->text());
    // The click starts the coroutine and does not wait. A second click during a save does nothing,
    // as save() returns at once while _saving is set.
    connect(_submit, &QAbstractButton::clicked, this, [this] { async::spawn(save(), kTag); });
    _column->addWidget(_submit);
}

// Puts the name, the remark and the date caps in view and builds the other sections straight away
// inside _moreArea, folded. That way the render functions find their widgets before the first
// unfolding. The inputs of the custom fields are the exception: renderFieldRows makes them once
// the area is open.
void TaskEditSheet::buildQuick()
{
    _column->addWidget(buildHeader(true));
    _column->addWidget(_nameField);
    _column->addWidget(buildRemarkSection(true));
    _column->addWidget(buildDateCaps());
    _moreToggle = new MoreToggle;
    _moreToggle->setOpen(_moreOpen);
    connect(_moreToggle, &QAbstractButton::clicked, this, [this] { setMoreOpen(!_moreOpen); });
    _column->addWidget(_moreToggle);

    _moreArea = keyedBox(QStringLiteral("p92-more-area"));
    auto *area = vbox(_moreArea, 12);
    area->addWidget(buildDocExtractEntry());
    area->addWidget(buildDeadlineSection());
    area->addWidget(buildCategorySection());
    area->addWidget(buildDepartmentSection());
    area->addWidget(buildOutdoorSection());
    area->addWidget(buildUnitsSection());
    area->addWidget(buildChecklistSection());
    // Height 0 and hidden is the folded state that setMoreOpen starts from: an area that is not
    // visible counts as height 0 there.
    _moreArea->setMaximumHeight(0);
    _moreArea->hide();
    _column->addWidget(_moreArea);
    _fold = new QVariantAnimation(this);
    _fold->setDuration(kFoldMs);
    _fold->setEasingCurve(appEaseCurve());
    // The fold works by limiting the maximum height step by step. The sheet has to be laid out
    // again at each step, or the widgets below would not follow.
    connect(_fold, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _moreArea->setMaximumHeight(v.toInt());
        relayout();
    });
    // Runs at the natural end of a fold and looks at the state reached. Open, the limit is lifted:
    // otherwise a unit or a field row added later would be clipped at the height measured for the
    // animation. Folded, the area is hidden, which takes it out of the layout and the tab order.
    connect(_fold, &QVariantAnimation::finished, this, [this] {
        if (_moreOpen) {
            _moreArea->setMaximumHeight(QWIDGETSIZE_MAX);
        } else {
            _moreArea->hide();
        }
        relayout();
    });

    auto *pending
        = new LineButton(QStringLiteral("p115-minimal-pending"), QStringLiteral("attach_file"), QStringLiteral("展开"));
    connect(pending, &QAbstractButton::clicked, this, [this] { setMoreOpen(true); });
    // The member is cast back to LineButton in renderQuickMore, so no other kind of widget may be
    // stored in it.
    _pendingLine = pending;
    _pendingLine->hide();
    _column->addWidget(_pendingLine);

    _submit = new SubmitButton;
    _submit->setObjectName(QStringLiteral("p92-submit"));
    _submit->setText(QStringLiteral("登记"));
    _submit->setAccessibleName(_submit->text());
    connect(_submit, &QAbstractButton::clicked, this, [this] { async::spawn(save(), kTag); });
    _column->addWidget(_submit);
}

QWidget *TaskEditSheet::buildHeader(bool quick)
{
    const auto [row, line] = keyedRow(QStringLiteral("task-edit-header"), 8);
    const QString titleText = _isEdit ? QStringLiteral("编辑任务") : QStringLiteral("新建任务");
    auto *title = new AppText(titleText, {17, 700}, paletteRole(&AppPalette::textPrimary));
    title->setObjectName(QStringLiteral("task-edit-title"));
    title->setAccessibleName(titleText);
    line->addWidget(title);
    if (quick) {
        // Made for the quick header alone, where the category chips are folded away and the tag
        // shows the current choice. In the full layout the member stays unset and renderHeader
        // skips it.
        _catTag = new TextAction(QStringLiteral("p92-cat-tag"));
        connect(_catTag, &QAbstractButton::clicked, this, [this] {
            // The tag only unfolds; it never folds the form again.
            if (!_moreOpen)
                setMoreOpen(true);
        });
        line->addWidget(_catTag);
    }
    line->addStretch(1);
    auto *close = new IconButton(QStringLiteral("close"), QStringLiteral("关闭"), 30, 20);
    close->setObjectName(QStringLiteral("task-edit-close"));
    connect(close, &QAbstractButton::clicked, this, [this] { guardedClose(); });
    line->addWidget(close);
    return row;
}

QWidget *TaskEditSheet::buildNameSection()
{
    const auto [section, col] = keyedColumn(QStringLiteral("edit-name-section"));
    col->addWidget(caption(QStringLiteral("任务名称")));
    // The field exists before the section does; adding it here just places it. The quick layout
    // puts the same field straight into the main column, without a caption, so one sheet can use
    // just one of the two layouts.
    col->addWidget(_nameField);
    return section;
}

QWidget *TaskEditSheet::buildDeadlineSection()
{
    const auto [section, col] = keyedColumn(QStringLiteral("edit-deadline-section"));
    col->addWidget(caption(QStringLiteral("办理时限（默认 48 小时）")));
    auto *line = hbox(8);
    // Created empty; renderDeadline writes the text, on the first render() and after each change
    // of the deadline.
    _deadlineText = new AppText(QString(), {13.5, 600}, paletteRole(&AppPalette::textPrimary));
    _deadlineText->setObjectName(QStringLiteral("edit-deadline-text"));
    auto *box = new DeadlineBox(_deadlineText);
    connect(box, &QAbstractButton::clicked, this, [this] { async::spawn(pickDeadline(), kTag); });
    line->addWidget(box, 1);
    _repeatChip = new TextAction(QStringLiteral("p116-edit-repeat-chip"));
    _repeatChip->setFixedHeight(36);
    connect(_repeatChip, &QAbstractButton::clicked, this, [this] { async::spawn(pickRepeatRule(), kTag); });
    line->addWidget(_repeatChip);
    col->addLayout(line);
    // Written once while building, as no render function touches it. A new task has no creation
    // time and gets the text that says the time is recorded on saving; an existing one shows its
    // stored time.
    const QString registered
        = registeredAtText(_existing ? std::optional<QDateTime>(_existing->createdAt) : std::nullopt);
    auto *at = new TextAction(QStringLiteral("edit-registered-at"));
    at->set(registered, QStringLiteral("schedule"), false);
    // A TextAction used for its icon and text alone: disabled it takes no clicks, and the arrow
    // cursor keeps it from looking like a link.
    at->setEnabled(false);
    at->setCursor(Qt::ArrowCursor);
    col->addWidget(at);
    return section;
}

QWidget *TaskEditSheet::buildCategorySection()
{
    const auto [section, col] = keyedColumn(QStringLiteral("edit-cat-section"), 8);
    col->addWidget(captionRow(
        QStringLiteral("类目"), QStringLiteral("edit-cat-manage"), [this] { async::spawn(manageCategories(), kTag); }));
    _catChips = keyedBox(QStringLiteral("edit-cat-chips"));
    // The pointer is not kept, since the layout sits on the box and renderCategoryChips reaches it
    // through _catChips->layout().
    new FlowLayout(_catChips, 6, 6);
    col->addWidget(_catChips);
    // Starts empty. renderFieldRows fills the box with the inputs of the chosen category and hides
    // it when there are none to show.
    _fieldRows = keyedColumn(QStringLiteral("edit-cf-rows"), 6).box;
    col->addWidget(_fieldRows);
    return section;
}

QWidget *TaskEditSheet::buildDepartmentSection()
{
    const auto [section, col] = keyedColumn(QStringLiteral("edit-dept-section"), 8);
    col->addWidget(captionRow(QStringLiteral("科室"), QStringLiteral("edit-dept-manage"),
        [this] { async::spawn(manageDepartments(), kTag); }));
    // Holds either the scrolling line of chips or the note for an empty list. renderDepartments
    // replaces the whole content, so nothing else should be added to this body.
    _deptBody = transparent(new QWidget);
    vbox(_deptBody, 6);
    col->addWidget(_deptBody);
    return section;
}

QWidget *TaskEditSheet::buildOutdoorSection()
{
    // Returned empty and hidden; renderOutdoor fills and shows it once the category is an outdoor
    // one or a photo is staged.
    _outdoorSection = keyedColumn(QStringLiteral("edit-outdoor-section"), 6).box;
    _outdoorSection->hide();
    return _outdoorSection;
}

QWidget *TaskEditSheet::buildRemarkSection(bool quick)
{
    const auto [section, col] = keyedColumn(QStringLiteral("edit-remark-section"));
    _remarkToggle = new TextAction(QStringLiteral("edit-remark-toggle"));
    // The flag travels on the button itself, where renderRemark reads it to choose between the
    // wording of the quick layout (描述) and that of the full one (备注).
    _remarkToggle->setProperty("quick", quick);
    connect(_remarkToggle, &QAbstractButton::clicked, this, [this] {
        _remarkOpen = !_remarkOpen;
        // render() has to come before the focus: it makes the field visible, and a hidden editor
        // cannot take the focus at once.
        render();
        if (_remarkOpen)
            _remarkField->editor()->setFocus();
    });
    col->addWidget(_remarkToggle, 0, Qt::AlignLeft);
    col->addWidget(_remarkField);
    return section;
}

QWidget *TaskEditSheet::buildUnitsSection()
{
    const auto [section, col] = keyedColumn(QStringLiteral("edit-units-section"));
    col->addWidget(caption(QStringLiteral("通知单位清单")));
    _unitRows = keyedColumn(QStringLiteral("edit-unit-rows"), 2).box;
    col->addWidget(_unitRows);
    auto *inputs = hbox(6);
    // The stretch factors share the free width 3 to 2 between name and contact; the button keeps
    // its own size.
    inputs->addWidget(_unitName, 3);
    inputs->addWidget(_unitContact, 2);
    auto *add = new IconButton(QStringLiteral("add_circle"), QStringLiteral("添加单位"), 32, 22);
    add->setObjectName(QStringLiteral("edit-unit-add"));
    connect(add, &QAbstractButton::clicked, this, [this] { addUnit(); });
    inputs->addWidget(add);
    col->addLayout(inputs);
    return section;
}

// Stacks the two action buttons, the preview of the subtasks, their input line and the chips of
// pending files. The input line stays hidden until toggleCkQuick opens it, and the chips until a
// file is staged; renderChecklist and renderPendingChips switch them.
QWidget *TaskEditSheet::buildChecklistSection()
{
    const auto [section, col] = keyedColumn(QStringLiteral("edit-ck-section"));
    const auto [actions, line] = keyedRow(QStringLiteral("p110-compact-actions"), 8);
    _ckQuick = new TextAction(QStringLiteral("p110-ck-quick"));
    connect(_ckQuick, &QAbstractButton::clicked, this, [this] { toggleCkQuick(); });
    line->addWidget(_ckQuick);
    line->addStretch(1);
    _attachQuick = new TextAction(QStringLiteral("p110-attach-quick"));
    connect(_attachQuick, &QAbstractButton::clicked, this, [this] { async::spawn(pickPendingFile(), kTag); });
    line->addWidget(_attachQuick);
    col->addWidget(actions);
    _ckPreview = keyedColumn(QStringLiteral("edit-ck-preview"), 2).box;
    col->addWidget(_ckPreview);
    _ckInputRow = keyedBox(QStringLiteral("edit-ck-input-row"));
    auto *inputLine = hbox(6);
    _ckInputRow->setLayout(inputLine);
    inputLine->addWidget(_ckInput, 1);
    auto *add = new IconButton(QStringLiteral("add_circle"), QStringLiteral("添加子任务"), 32, 22);
    add->setObjectName(QStringLiteral("edit-ck-add"));
    connect(add, &QAbstractButton::clicked, this, [this] { addChecklistItem(); });
    inputLine->addWidget(add);
    _ckInputRow->hide();
    col->addWidget(_ckInputRow);
    _pendingChips = keyedBox(QStringLiteral("edit-pending-attach-chips"));
    new FlowLayout(_pendingChips, 6, 6);
    _pendingChips->hide();
    col->addWidget(_pendingChips);
    return section;
}

QWidget *TaskEditSheet::buildDateCaps()
{
    auto *row = keyedBox(QStringLiteral("p92-date-caps"));
    auto *flow = new FlowLayout(row, 6, 6);
    for (const char *key : {"p92-date-cap-today", "p92-date-cap-tomorrow", "p92-date-cap-dayafter"}) {
        auto *cap = new DateCap(QString::fromLatin1(key));
        // The number of caps made so far is the day offset of this one: 0 for today, 1 for
        // tomorrow, 2 for the day after. This needs _caps to be empty at the start and the keys to
        // stay in this order, and it must be read before the append.
        const int days = static_cast<int>(_caps.size());
        connect(cap, &QAbstractButton::clicked, this, [this, days] { tapQuickDate(days); });
        _caps.append(cap);
        flow->addWidget(cap);
    }
    auto *cal = new DateCap(QStringLiteral("p92-date-cap-cal"));
    connect(cal, &QAbstractButton::clicked, this, [this] { async::spawn(pickDeadline(), kTag); });
    // The calendar cap takes index 3, where renderCaps expects it. The repeat cap is kept in a
    // member of its own, because a fifth entry would make renderCaps return without drawing
    // anything.
    _caps.append(cal);
    flow->addWidget(cal);
    _repeatCap = new DateCap(QStringLiteral("p116-date-cap-repeat"));
    connect(_repeatCap, &QAbstractButton::clicked, this, [this] { async::spawn(pickRepeatRule(), kTag); });
    flow->addWidget(_repeatCap);
    return row;
}

QWidget *TaskEditSheet::buildDocExtractEntry()
{
    auto *entry = new LineButton(
        QStringLiteral("p123-doc-extract-entry"), QStringLiteral("description"), QStringLiteral("chevron_right"));
    entry->setLine(QStringLiteral("从文档提取任务（txt / Word / PDF）"));
    // The sheet serves as the context widget of the flow, and no result is read back into the
    // form.
    connect(entry, &QAbstractButton::clicked, this, [this] { async::spawn(showDocTaskExtractFlow(this), kTag); });
    return entry;
}

// ---- bringing up to date -------------------------------------------------------------------------

void TaskEditSheet::render()
{
    // Called after each change of state, so it must cost little when nothing changed. The
    // functions that build rows or chips put what they would show into a signature string and
    // return if it equals that of the last build. This also keeps scroll positions and the focus
    // in parts that did not change.
    renderHeader();
    renderDeadline();
    renderCaps();
    renderCategoryChips();
    renderFieldRows();
    renderDepartments();
    renderOutdoor();
    renderRemark();
    renderUnits();
    renderChecklist();
    renderPendingChips();
    renderQuickMore();
    renderSubmit();
    // Comes after the parts, because each of them may have changed its height or visibility.
    relayout();
    // Sections are built as their data comes, not in the order they are shown.
    a11y::orderTabsByLayout(_body);
}

void TaskEditSheet::renderHeader()
{
    if (_catTag) {
        _catTag->setDot(argb(CategoryStyle::colorOf(_category)));
        _catTag->setTrailingIcon(true);
        _catTag->set(_category, QStringLiteral("expand_more"), true, true);
    }
}

void TaskEditSheet::renderDeadline()
{
    if (_deadlineText) {
        // The flag tells whether to write a time of day. A deadline at the end of the day, as the
        // quick dates set it (23:59:59), passes false; one at 15:30 passes true.
        const QString text = fmtPickerCN(_deadline, !isEndOfDay(_deadline));
        _deadlineText->setText(text);
        _deadlineText->setAccessibleName(text);
    }
    if (_repeatChip)
        _repeatChip->set(repeatChipText(_repeatRule), QString(), _repeatRule.has_value(), _repeatRule.has_value());
}

void TaskEditSheet::renderCaps()
{
    // The full layout has no caps. The quick one has exactly four, three quick dates and the
    // calendar, and the indexes below depend on that.
    if (_caps.size() != 4)
        return;
    static const QString labels[3] = {QStringLiteral("今天"), QStringLiteral("明天"), QStringLiteral("后天")};
    const QuickDate members[3] = {QuickDate::today, QuickDate::tomorrow, QuickDate::dayAfter};
    // Each cap shows its own date under the label: if _now is 7 October, the three read "10.7",
    // "10.8" and "10.9". At most one is lit, the one matching _quickDate.
    for (int i = 0; i < 3; ++i)
        _caps[i]->set(labels[i], capDayText(_now.addSecs(qint64(i) * 86400)), _quickDate == members[i], false, false);
    const bool custom = _quickDate == QuickDate::custom;
    // The calendar cap carries a date just when no quick date fits the deadline; with a quick date
    // lit its second text is empty.
    _caps[3]->set(QStringLiteral("选日期"), custom ? capDayText(_deadline) : QString(), custom, true, !custom);
    _repeatCap->set(repeatChipText(_repeatRule), QString(), _repeatRule.has_value(), false, false);
}

void TaskEditSheet::renderCategoryChips()
{
    if (!_catChips)
        return;
    // A category that is not among the options, for example one stored with the task and removed
    // from the list since, still gets a chip at the end. Without it the form would show no
    // selection.
    QStringList chips = _categoryOptions;
    if (!chips.contains(_category))
        chips.append(_category);
    // The control characters keep the parts apart: plain joining would give "ab", "c" and "a",
    // "bc" the same signature. The chosen category is included because a chip gets its selected
    // state when it is built, so a new choice needs new chips.
    const QString sig = chips.join(QChar(0)) + QChar(1) + _category;
    if (sig == _catChipsSig)
        return;
    _catChipsSig = sig;
    clearLayout(_catChips->layout());
    for (const QString &name : chips) {
        auto *chip = new EditChip(name, name == _category, argb(CategoryStyle::colorOf(name)));
        chip->setObjectName(QStringLiteral("edit-cat-chip-") + name);
        connect(chip, &QAbstractButton::clicked, this, [this, name] { selectCategory(name); });
        _catChips->layout()->addWidget(chip);
    }
}

void TaskEditSheet::renderFieldRows()
{
    if (!_fieldRows)
        return;
    // Folded, the quick layout shows no fields, and no input is made for them yet.
    const bool shown = _moreOpen;
    // _moreOpen decides this in both layouts. Since setMoreOpen does nothing outside the quick
    // layout, the flag has to be set already for the full layout to show any rows.
    const QList<CategoryFieldSpec> specs = shown ? taskFieldSpecsFor(_category) : QList<CategoryFieldSpec> {};
    // The category itself is part of the signature because the caption names it, so two categories
    // with the same fields still cause a rebuild. Folding changes it too, as the list of fields is
    // then empty.
    QString sig = _category + QChar(1);
    for (const CategoryFieldSpec &spec : specs)
        sig += spec.name + QChar(0);
    if (sig == _fieldRowsSig)
        return;
    _fieldRowsSig = sig;
    // Every input made so far is kept, including those of categories chosen earlier, so switching
    // away and back does not lose typed text. save() reads all of them but writes just the fields
    // that belong to the final category, so leftovers do not reach the task.
    QList<QWidget *> keep;
    for (auto *field : std::as_const(_fieldCtrls))
        keep.append(field);
    // The inputs go back to the stash; only the rows around them are rebuilt.
    for (auto *field : std::as_const(_fieldCtrls))
        field->setParent(_stash);
    clearLayout(_fieldRows->layout(), keep);
    if (specs.isEmpty()) {
        _fieldRows->hide();
        return;
    }
    auto *layout = static_cast<QVBoxLayout *>(_fieldRows->layout());
    layout->addWidget(caption(_category + QStringLiteral("专项信息")));
    for (const CategoryFieldSpec &spec : specs) {
        const auto [row, line] = keyedRow(QStringLiteral("edit-cf-") + spec.name, 8);
        auto *name = new AppText(spec.name, {12, 500}, paletteRole(&AppPalette::textSecondary));
        name->setAccessibleName(spec.name);
        name->setFixedWidth(64);
        line->addWidget(name);
        FormField *field = fieldCtrl(spec.name);
        line->addWidget(field, 1);
        // A change of parent hides a widget in Qt, so an input coming back from the stash must be
        // shown explicitly.
        field->show();
        layout->addWidget(row);
    }
    _fieldRows->show();
}

void TaskEditSheet::renderDepartments()
{
    if (!_deptBody)
        return;
    // The last part tells no department from a department with an empty name, which value_or alone
    // would turn into the same text.
    const QString sig = _departments.join(QChar(0)) + QChar(1) + _department.value_or(QString()) + QChar(1)
        + (_department ? QStringLiteral("1") : QStringLiteral("0"));
    if (sig == _deptSig)
        return;
    _deptSig = sig;
    auto *layout = static_cast<QVBoxLayout *>(_deptBody->layout());
    clearLayout(layout);
    if (_departments.isEmpty()) {
        // With no list to choose from, the department stored in the task is still shown above the
        // note. This chip has no click handler; it just displays the value.
        if (_department) {
            auto *chip = new EditChip(*_department, true);
            chip->setObjectName(QStringLiteral("edit-dept-chip-") + *_department);
            layout->addWidget(chip, 0, Qt::AlignLeft);
        }
        layout->addWidget(
            note(QStringLiteral("暂无科室 · 点右上「管理」创建（如：党政办）"), QStringLiteral("edit-dept-empty")));
        return;
    }
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("edit-dept-scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setWidgetResizable(true);
    scroll->setAttribute(Qt::WA_TranslucentBackground);
    // Without this the viewport would paint its own background over the glass of the sheet.
    scroll->viewport()->setAutoFillBackground(false);
    // The chips stay on one line of fixed height and scroll sideways, with no vertical bar, so a
    // long list does not make the sheet taller.
    scroll->setFixedHeight(34);
    const auto [row, line] = keyedRow(QStringLiteral("edit-dept-chips"), 6);
    QStringList chips = _departments;
    // The task's own department may be missing from the list; it then gets a chip at the end, so
    // it stays visible and can be tapped off.
    if (_department && !chips.contains(*_department))
        chips.append(*_department);
    for (const QString &name : chips) {
        auto *chip = new EditChip(name, _department == name);
        chip->setObjectName(QStringLiteral("edit-dept-chip-") + name);
        connect(chip, &QAbstractButton::clicked, this, [this, name] { tapDepartment(name); });
        line->addWidget(chip);
    }
    // The scroll area stretches the row to its own width; the stretch takes up the rest, so a few
    // chips stay at the left in their own size.
    line->addStretch(1);
    scroll->setWidget(row);
    layout->addWidget(scroll);
}

void TaskEditSheet::renderOutdoor()
{
    if (!_outdoorSection)
        return;
    // Staged photos keep the section open after a change to a category that is not an outdoor one.
    // They would be saved with the task all the same, so the user must be able to see and remove
    // them.
    const bool shown = isOutdoorCategory(_category) || !_stagedPhotos.isEmpty();
    // Visibility, busy state and number of photos make up the signature: "10/2" is a visible, idle
    // section with two photos. The busy flag belongs in it because the button receives that state
    // when it is built.
    const QString sig = QString::number(shown) + QString::number(_photoBusy) + QLatin1Char('/')
        + QString::number(_stagedPhotos.size());
    if (sig == _outdoorSig)
        return;
    _outdoorSig = sig;
    auto *layout = static_cast<QVBoxLayout *>(_outdoorSection->layout());
    clearLayout(layout);
    _outdoorSection->setVisible(shown);
    if (!shown)
        return;
    layout->addWidget(caption(QStringLiteral("现场照片（保存任务时一并入库）")));
    // The section fills the width under the key of this sheet.
    QWidget *button = new OutdoorPhotoSection(
        [self = QPointer<TaskEditSheet>(this)](QString source) {
            // The callback belongs to another widget and may come late; the guarded pointer turns
            // it into a no-op once the sheet is gone.
            if (self)
                async::spawn(self->pickStagedOutdoorPhoto(std::move(source)), kTag);
        },
        true, _photoBusy);
    button->setObjectName(QStringLiteral("edit-outdoor-photo-section"));
    layout->addWidget(button);
    if (!_stagedPhotos.isEmpty()) {
        layout->addWidget(new OutdoorStagedPhotoStrip(_stagedPhotos, [self = QPointer<TaskEditSheet>(this)](int index) {
            if (self)
                self->removeStagedOutdoorPhoto(index);
        }));
        layout->addWidget(note(QStringLiteral("保存后进详情页「备注与附件」管理 · 未保存退出将丢弃")));
    }
}

void TaskEditSheet::renderRemark()
{
    if (!_remarkToggle)
        return;
    const bool quick = _remarkToggle->property("quick").toBool();
    QString text;
    QString icon;
    if (_remarkOpen) {
        text = quick ? QStringLiteral("描述") : QStringLiteral("备注");
        icon = QStringLiteral("remove");
    } else {
        // Blank text counts as empty here, matching save(), which trims the remark. The hint that
        // something is filled in matters because the folded field is hidden.
        const bool filled = !_remarkField->text().trimmed().isEmpty();
        if (quick)
            text = filled ? QStringLiteral("＋ 添加描述（已填，点击展开）") : QStringLiteral("＋ 添加描述");
        else
            text = filled ? QStringLiteral("＋ 备注（已填，点击展开）") : QStringLiteral("＋ 备注");
        // The text carries its own "＋".
    }
    _remarkToggle->set(text, icon, _remarkOpen);
    _remarkField->setVisible(_remarkOpen);
}

void TaskEditSheet::renderUnits()
{
    if (!_unitRows)
        return;
    // The signature is the same JSON that save() stores, so a change to anything stored about a
    // unit rebuilds the rows.
    const QString sig = PartnerUnit::listToJson(_units);
    if (sig == _unitsSig)
        return;
    _unitsSig = sig;
    auto *layout = static_cast<QVBoxLayout *>(_unitRows->layout());
    clearLayout(layout);
    if (_units.isEmpty()) {
        layout->addWidget(note(
            QStringLiteral("尚未添加 · 可在创建后于详情页「通知清单」继续维护"), QStringLiteral("edit-units-empty")));
        return;
    }
    for (int i = 0; i < _units.size(); ++i) {
        const PartnerUnit &u = _units[i];
        // A unit named 办公室 with the contact 8021 reads "办公室 · 8021"; without a contact the name
        // stands alone, with no dangling dot.
        const QString text = u.contact.isEmpty() ? u.name : u.name + QStringLiteral(" · ") + u.contact;
        layout->addWidget(removableRow(QStringLiteral("edit-unit-row-") + QString::number(i), text, false,
            QStringLiteral("edit-unit-del-") + QString::number(i), QStringLiteral("移除 ") + u.name, [this, i] {
                // The index is the unit's position when the row was built. It stays right because
                // a changed list gets new rows on the next render(); the bounds test makes a click
                // from an outdated row past the end do nothing.
                if (i < _units.size()) {
                    _units.removeAt(i);
                    render();
                }
            }));
    }
}

void TaskEditSheet::renderChecklist()
{
    if (!_ckQuick)
        return;
    // The two buttons and the input line are set before the signature test, because they depend on
    // _ckInputOpen and _dropHover, which the signature leaves out. Placed after it, they would
    // stay stale whenever the list itself is unchanged.
    if (_ckInputOpen)
        _ckQuick->set(QStringLiteral("子任务"), QStringLiteral("remove"), true, true);
    else
        _ckQuick->set(QStringLiteral("＋ 子任务"), QString(), false);
    _attachQuick->set(QStringLiteral("＋ 附件"), QString(), false, _dropHover);
    _ckInputRow->setVisible(_ckInputOpen);
    // Ids and texts are enough, since a preview row shows nothing else of its item.
    QString sig;
    for (const ChecklistItem &item : _checklist)
        sig += item.id + QChar(0) + item.text + QChar(1);
    if (sig == _ckSig)
        return;
    _ckSig = sig;
    auto *layout = static_cast<QVBoxLayout *>(_ckPreview->layout());
    clearLayout(layout);
    for (int i = 0; i < _checklist.size(); ++i) {
        // The row remembers the id and not its position, so the handler below removes the right
        // item even if the order has changed. It copies the items with any other id into a new
        // list and puts that in place.
        const QString id = _checklist[i].id;
        layout->addWidget(removableRow(QStringLiteral("edit-ck-row-") + QString::number(i),
            QString::number(i + 1) + QStringLiteral(". ") + _checklist[i].text, true,
            QStringLiteral("edit-ck-del-") + QString::number(i), QStringLiteral("移除子任务"), [this, id] {
                QList<ChecklistItem> kept;
                for (const ChecklistItem &item : std::as_const(_checklist)) {
                    if (item.id != id)
                        kept.append(item);
                }
                _checklist = kept;
                render();
            }));
    }
    _ckPreview->setVisible(!_checklist.isEmpty());
}

void TaskEditSheet::renderPendingChips()
{
    if (!_pendingChips)
        return;
    // Covers both kinds of pending files in turn: dropped ones by name and size, picked ones by
    // name and path. Two picked files of the same name from different places therefore still
    // differ.
    QString sig;
    for (const ExternalDroppedFile &f : _stagedDrops)
        sig += f.name + QChar(0) + QString::number(f.size) + QChar(1);
    // Marks where the dropped files end and the picked ones begin, so that an entry in one list
    // cannot be mistaken for one in the other.
    sig += QChar(2);
    for (const AttachmentsCompanion &row : _pendingPicked)
        sig += row.name.value() + QChar(0) + row.path.value() + QChar(1);
    if (sig == _pendingSig)
        return;
    _pendingSig = sig;
    clearLayout(_pendingChips->layout());
    // Each chip passes its position in its own list, and the two lists have separate removal
    // functions and key prefixes. Positions stay valid as long as a change to either list is
    // followed by render(), which builds the chips anew.
    for (int i = 0; i < _stagedDrops.size(); ++i) {
        const ExternalDroppedFile &f = _stagedDrops[i];
        _pendingChips->layout()->addWidget(pendingChip(
            f.name, QStringLiteral("edit-pending-attach-del-") + QString::number(i), [this, i] { removeStagedDrop(i); },
            formatAttachmentBytes(f.size)));
    }
    for (int i = 0; i < _pendingPicked.size(); ++i) {
        const AttachmentsCompanion &row = _pendingPicked[i];
        // A picked file without a name, or with an empty one, is shown under the general label so
        // that the chip is not blank.
        const QString name
            = row.name.present() && !row.name.value().isEmpty() ? row.name.value() : QStringLiteral("附件");
        _pendingChips->layout()->addWidget(pendingChip(
            name, QStringLiteral("edit-pending-pick-del-") + QString::number(i), [this, i] { removePendingPicked(i); },
            std::nullopt));
    }
    _pendingChips->setVisible(!_stagedDrops.isEmpty() || !_pendingPicked.isEmpty());
}

void TaskEditSheet::renderQuickMore()
{
    // The toggle and the pending line exist in the quick layout alone; going on without this test
    // would use unset pointers.
    if (!_minimal)
        return;
    _moreToggle->setOpen(_moreOpen);
    // Counts dropped and picked files, not staged photos: two drops and one picked file give 3.
    const int staged = static_cast<int>(_stagedDrops.size() + _pendingPicked.size());
    auto *line = static_cast<LineButton *>(_pendingLine);
    line->setLine(pendingLineText(staged));
    // Unfolded, the chips show the files themselves, so the line appears just while they are
    // folded away. Tapping it opens the area.
    _pendingLine->setVisible(!_moreOpen && staged > 0);
}

void TaskEditSheet::renderSubmit()
{
    // save() sets _saving and calls render(), which makes the button busy; after a failure it
    // clears the flag and renders again, so the user can try once more.
    if (_submit)
        _submit->setBusy(_saving);
}

// ---- actions -------------------------------------------------------------------------------------

void TaskEditSheet::setMoreOpen(bool open)
{
    // Does nothing in the full layout or when the state is already reached, so a repeated call
    // cannot restart the fold.
    if (!_minimal || open == _moreOpen)
        return;
    // Must be set before render(), which reads it to decide whether the field rows are built and
    // whether the pending line shows.
    _moreOpen = open;
    // A fold reversed halfway goes on from where it stands: an area caught at 180 of 400 folds
    // back from 180, without a jump.
    const int from = _moreArea->isVisible() ? _moreArea->height() : 0;
    // The limit is set before show(); the other way round, the area could appear at its full
    // height before the animation begins.
    _moreArea->setMaximumHeight(from);
    _moreArea->show();
    // Rendering comes before the measuring, so that opening takes the field rows just built into
    // account; otherwise the target would be too small.
    render();
    const int width = _body->width() - 32;
    // Chips wrap, so the height needed depends on the width and is asked for that width where the
    // layout supports it. Folding aims at 0.
    const int target = open
        ? (_moreArea->hasHeightForWidth() ? _moreArea->heightForWidth(width) : _moreArea->sizeHint().height())
        : 0;
    // Stopping before the end does not emit finished, so the handler in buildQuick does not run
    // for the interrupted fold, just for the one started here.
    _fold->stop();
    _fold->setStartValue(from);
    // Qt reports -1 when a height is unknown; a negative limit would be invalid, so it becomes 0.
    _fold->setEndValue(std::max(target, 0));
    _fold->start();
}

// The offset must be 0, 1 or 2, since anything but 0 and 1 is marked as the day after. Tapped on 7
// October with 2, the deadline becomes 9 October 23:59:59. The time is read afresh at the tap and
// not taken from _now.
void TaskEditSheet::tapQuickDate(int days)
{
    const QDateTime now = _container.read(nowProvider);
    _deadline = quickDateDeadline(now, days);
    _quickDate = days == 0 ? QuickDate::today : days == 1 ? QuickDate::tomorrow : QuickDate::dayAfter;
    render();
}

QCoro::Task<> TaskEditSheet::pickDeadline()
{
    QPointer<TaskEditSheet> self(this);
    auto picking = CalendarCardPicker::show(this, _deadline, !isEndOfDay(_deadline));
    const std::optional<CalendarCardPick> pick = co_await picking;
    // The sheet may be closed or destroyed while the picker is open, so the guarded pointer is
    // tested before any member is used. A picker left without a choice returns none and the
    // deadline stays as it was.
    if (!pick || !self || !isOpen())
        co_return;
    _deadline = pick->date;
    // The pick may be a quick date after all: tomorrow without a time lights the cap for tomorrow,
    // while tomorrow at 15:00 counts as custom.
    _quickDate = quickDateOf(_deadline, _container.read(nowProvider));
    render();
}

QCoro::Task<> TaskEditSheet::pickRepeatRule()
{
    ui::DialogService *dialogs = ui::dialogServiceFor(this);
    if (!dialogs)
        co_return;
    QPointer<TaskEditSheet> self(this);
    // A copy for the builder below, which captures this and not the sheet, so the list of rules
    // can be built without touching the sheet's members.
    const std::optional<QString> current = _repeatRule;
    ui::BottomSheetOptions options;
    options.maxWidth = kMaxCardWidth;
    options.margins = QMargins(12, 0, 12, 12);
    auto choosing = dialogs->showBottomSheet(
        QStringLiteral("task-repeat-sheet"),
        [current]() -> QWidget * {
            auto *card = new GlassContainer(GlassLevel::g3, 22, QMargins(16, 16, 16, 12), false);
            auto *body = transparent(new QWidget);
            auto *col = vbox(body, 2);
            const QString heading = QStringLiteral("重复频率（到期提醒 · 完成自动滚下一期）");
            auto *title = new AppText(heading, {14, 700}, paletteRole(&AppPalette::textPrimary));
            title->setAccessibleName(heading);
            title->setOverflow(AppText::Overflow::Wrap);
            col->addWidget(title);
            col->addSpacing(6);
            // Adds one choice as a row. Tapping it closes the route around the row and hands over
            // result, which arrives as the value awaited below.
            auto addRow = [col](const QString &key, const QString &icon, const QString &label, bool checked,
                              const QString &result) {
                auto *row = new TextAction(key);
                row->set(checked ? label + QStringLiteral("  ✓") : label, icon, checked);
                row->setFixedHeight(36);
                QObject::connect(
                    row, &QAbstractButton::clicked, row, [row, result] { ui::closeEnclosingRoute(row, result); });
                col->addWidget(row, 0, Qt::AlignLeft);
            };
            for (const auto &entry : EnumInfo<RepeatRule>::entries) {
                // The entry gives its texts as UTF-16 data with a length; passing the length
                // avoids relying on a terminating zero.
                const QString name = QString::fromUtf16(entry.name.data(), qsizetype(entry.name.size()));
                const QString label = QString::fromUtf16(entry.label.data(), qsizetype(entry.label.size()));
                // Without a rule the comparison is false for every entry, so none is ticked; the
                // same goes for a stored name that matches no entry.
                addRow(QStringLiteral("p116-repeat-") + name, QStringLiteral("repeat"), label, current == name, name);
            }
            auto *divider = new QWidget;
            divider->setFixedHeight(1);
            divider->setObjectName(QStringLiteral("p116-repeat-divider"));
            col->addWidget(divider);
            // The empty string is the result that means clearing the rule, so no rule may have an
            // empty name.
            addRow(QStringLiteral("p116-repeat-none"), QStringLiteral("block"), QStringLiteral("不重复（清除循环）"),
                false, QString());
            card->setChild(body);
            return card;
        },
        options);
    const QVariant chosen = co_await choosing;
    // A result that is not a string, such as an empty QVariant, is no choice and leaves the rule
    // alone. This keeps it apart from the empty string, which clears the rule.
    if (!self || !isOpen() || chosen.typeId() != QMetaType::QString)
        co_return;
    const QString name = chosen.toString();
    if (name.isEmpty()) {
        _repeatRule.reset();
        AppToast::show(this, repeatChosenToast(std::nullopt), ToastOptions {QStringLiteral("block")});
    } else {
        // The rule is stored by name, not by its label; repeatChipText finds the label when the
        // chips are drawn.
        _repeatRule = name;
        AppToast::show(this, repeatChosenToast(name), ToastOptions {QStringLiteral("repeat")});
    }
    render();
}

void TaskEditSheet::selectCategory(const QString &name)
{
    if (name == _category)
        return;
    _category = name;
    // From now on the user's choice stands: save() consults the keyword rules for a new task just
    // while this flag is unset. Tapping the chip that is already selected returns above and leaves
    // the flag as it was.
    _categoryTouched = true;
    render();
}

QCoro::Task<> TaskEditSheet::manageCategories()
{
    QPointer<TaskEditSheet> self(this);
    auto managing = CategoryManageSheet::show(this);
    co_await managing;
    if (!self || !isOpen())
        co_return;
    // A task needs a category, so one that was deleted in the management sheet is replaced by
    // "任务". _categoryTouched is not changed by this, so it still tells whether the user has chosen
    // a chip.
    if (!_container.read(categoryOptionsProvider).contains(_category)) {
        _category = QStringLiteral("任务");
        render();
    }
}

QCoro::Task<> TaskEditSheet::manageDepartments()
{
    QPointer<TaskEditSheet> self(this);
    auto managing = DepartmentManageSheet::show(this);
    co_await managing;
    if (!self || !isOpen())
        co_return;
    const QStringList departments = _container.read(departmentsProvider).valueOr({});
    // The department is optional, so one missing from the list is cleared and not replaced by a
    // default.
    if (_department && !departments.contains(*_department)) {
        _department.reset();
        render();
    }
}

void TaskEditSheet::tapDepartment(const QString &name)
{
    // Tapping the selected chip takes the choice back; this is how a task gets no department
    // again. Tapping another chip replaces the choice.
    if (_department == name)
        _department.reset();
    else
        _department = name;
    render();
}

void TaskEditSheet::addUnit()
{
    // A name of blanks is ignored and both inputs keep their text. The contact may stay empty.
    const QString name = _unitName->text().trimmed();
    if (name.isEmpty())
        return;
    PartnerUnit unit;
    unit.name = name;
    unit.contact = _unitContact->text().trimmed();
    // The sheet has no inputs for the time and the headcount, so a new unit starts with the
    // present time and 1.
    unit.notifiedAt = _container.read(nowProvider);
    unit.headcount = 1;
    _units.append(unit);
    _unitName->setText(QString());
    _unitContact->setText(QString());
    render();
}

void TaskEditSheet::toggleCkQuick()
{
    _ckInputOpen = !_ckInputOpen;
    render();
    // Closing needs no focus change. Whatever was typed stays in the input, since nothing clears
    // it here.
    if (!_ckInputOpen)
        return;
    // After the next frame, once the input is laid out and shown.
    QMetaObject::invokeMethod(
        this,
        [self = QPointer<TaskEditSheet>(this)] {
            // The call is queued, so the state is tested again when it runs: by then the sheet may
            // be gone or closing, or a second tap may have hidden the input.
            if (self && self->isOpen() && self->_ckInputOpen)
                self->_ckInput->editor()->setFocus(Qt::OtherFocusReason);
        },
        Qt::QueuedConnection);
}

void TaskEditSheet::addChecklistItem()
{
    const QString text = _ckInput->text().trimmed();
    if (text.isEmpty())
        return;
    ChecklistItem item;
    // The remove button of the preview finds its item by this id, so two items with the same text
    // can still be removed one at a time.
    item.id = ChecklistItem::newId();
    item.text = text;
    _checklist.append(item);
    _ckInput->setText(QString());
    render();
    // The focus returns to the emptied input, so several subtasks can be typed in a row, also
    // after a click on the add button.
    _ckInput->editor()->setFocus(Qt::OtherFocusReason);
}
