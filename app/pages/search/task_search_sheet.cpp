/*
 * Searches tasks and cabinet files by keyword in a bottom sheet and opens the row the user taps.
 * Three providers, watched from the first show, and the text field store their input and call
 * rebuild(), which gives way to a read failure or else filters into _taskHits and _fileHits and
 * hands them to the lazy column. The column's items are indexes into those two lists, so the hits
 * must be set before setResults() and may not change without it. A tap closes the sheet first and
 * then navigates through a navigator fetched beforehand.
 */
#include "pages/search/task_search_sheet.h"

#include "pages/widgets/attachments/attachment_preview.h"

#include "pages/route_names.h"
#include "core/logic/cabinet/cabinet_file_filter.h"
#include "core/logic/tasks/task_search.h"
#include "core/utils/date_util.h"
#include "design_system/app_fonts.h"
#include "design_system/components/app_icon.h"
#include "design_system/components/app_text.h"
#include "design_system/components/icon_tile.h"
#include "design_system/components/list_error_state.h"
#include "design_system/glass_container.h"
#include "design_system/material_icons.h"
#include "design_system/theme_scope.h"
#include "pages/tasks/lazy_column.h"
#include "providers/data_providers.h"
#include "providers/task_providers.h"

#include "platform/async/spawn.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/navigator.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

// Awaitables are named before they are awaited: GCC 12 mishandles temporaries inside a co_await.

namespace {

const QString kTag = QStringLiteral("[search]");
// Used both as the name given to the dialog service and as the modal's object name.
const QString kSheetName = QStringLiteral("global-search-sheet");
// The cabinet heading is 6 px taller, added to its entry height in setResults() and again to the
// widget in createEntry(); the two must stay equal.
constexpr int kHeadingHeight = 30;

void drawChevron(QPainter &p, const QRectF &box, const QColor &colour)
{
    MaterialIcons::paint(p, QStringLiteral("chevron_right"), box, 16, colour);
}

// In a very narrow row the width left after the pill and margins can be negative; it then counts
// as 0.
QString elided(const QString &text, const QFont &font, int width)
{
    return QFontMetrics(font).elidedText(text, Qt::ElideRight, std::max(0, width));
}

// The search field: one line in a pill whose outline takes the primary colour while focused.
class SearchFieldPill : public QWidget
{
public:
    // Takes the field over as a child without frame or background, so that the pill, outline and
    // icon painted here show behind its text.
    explicit SearchFieldPill(QLineEdit *field)
        : _field(field)
    {
        setFixedHeight(40);
        field->setParent(this);
        field->setFrame(false);
        field->setAttribute(Qt::WA_MacShowFocusRect, false);
        field->setStyleSheet(QStringLiteral("background: transparent;"));
        QFont font = field->font();
        font.setPixelSize(13);
        field->setFont(font);
        auto *row = new QHBoxLayout(this);
        // The 36 px at the left keep the typed text clear of the search icon, which is painted
        // between x = 12 and x = 30.
        row->setContentsMargins(36, 0, 14, 0);
        row->addWidget(field);
        field->installEventFilter(this);
    }

protected:
    // The outline and icon follow the field's focus, but focus events go to the field and not to
    // this widget. They are only observed here and passed on, so the field still handles them.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == _field && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
            update();
        return QWidget::eventFilter(watched, event);
    }
    void paintEvent(QPaintEvent *) override
    {
        const AppPalette &palette = PaletteContextExt::palette(this);
        QPalette qp = _field->palette();
        // The field draws its own text, so a theme change has to be pushed into its palette.
        // Comparing first avoids setting the palette, which can ask for another repaint, from
        // every paint.
        if (qp.color(QPalette::Text) != palette.textPrimary) {
            qp.setColor(QPalette::Text, palette.textPrimary);
            qp.setColor(QPalette::PlaceholderText, palette.textTertiary);
            _field->setPalette(qp);
        }
        const bool focused = _field->hasFocus();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half pixel inset keeps the outline from being cut in half at the widget's edge. At
        // 40 px high the shape is 39 px tall and its corner radius 19.5, which gives fully round
        // ends.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setBrush(withOpacity(palette.surface, 0.55));
        p.setPen(QPen(focused ? palette.primary : palette.hairline, focused ? 1.4 : 1));
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        MaterialIcons::paint(p, QStringLiteral("search"), QRectF(12, 0, 18, height()), 17,
            focused ? palette.primary : palette.textTertiary);
    }

private:
    QLineEdit *_field;
};

// "任务 3" / "文件柜 2".
class SectionLabel : public QWidget
{
public:
    SectionLabel(const QString &key, const QString &text, int count)
    {
        setObjectName(key);
        setFixedHeight(kHeadingHeight);
        set(text, count);
    }
    // Changes text and count in place, so that updateEntry() can refresh a heading without
    // building a new one.
    void set(const QString &text, int count)
    {
        _text = text;
        _count = count;
        setAccessibleName(text + QLatin1Char(' ') + QString::number(count));
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppPalette &palette = PaletteContextExt::palette(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QFont f = appfonts::textFont(12, 800);
        p.setFont(f);
        p.setPen(palette.textSecondary);
        const int w = QFontMetrics(f).horizontalAdvance(_text);
        // Both texts sit on the same bottom edge, 4 px above the widget's, so in the taller
        // cabinet heading the extra height falls above them.
        p.drawText(QRect(4, 0, w + 2, height() - 4), Qt::AlignLeft | Qt::AlignBottom, _text);
        QFont c = appfonts::textFont(11, 600);
        p.setFont(c);
        p.setPen(palette.textTertiary);
        // The count follows the measured title: a title 24 px wide ends at x = 28 and the count
        // starts at 36, a gap of 8 px.
        p.drawText(QRect(w + 12, 0, 60, height() - 4), Qt::AlignLeft | Qt::AlignBottom, QString::number(_count));
    }

private:
    QString _text;
    int _count = 0;
};

} // namespace

// ---- the rows ------------------------------------------------------------------------------------

SearchTaskTile::SearchTaskTile(const Task &task, const QDateTime &now, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent)
    , _onTap(std::move(onTap))
{
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(kHeight);
    setTask(task, now);
}

// Fills the tile both on construction and when the column refreshes it, so whatever depends on the
// task, the object name included, has to be set here and not in the constructor.
void SearchTaskTile::setTask(const Task &task, const QDateTime &now)
{
    // Stored before the rest because pillText(), called below for the accessible name, reads the
    // status from _task.
    _task = task;
    setObjectName(QStringLiteral("global-search-task-") + QString::number(task.id));
    // A finished task shows its completion day, or a dash when none was recorded; other tasks show
    // the deadline as read against now, which is why a new time needs a new call.
    if (task.status == TaskStatus::done)
        _subtitle = QStringLiteral("办结 ") + (task.completedAt ? fmtMd(*task.completedAt) : QStringLiteral("—"));
    else
        _subtitle = QStringLiteral("截止 ") + whenText(task.deadline, now);
    if (!task.remark.isEmpty())
        _subtitle += QStringLiteral(" · ") + task.remark;
    // The tile paints its text itself instead of using labels, so the accessible name has to
    // repeat it for screen readers.
    setAccessibleName(task.name + QLatin1Char(' ') + _subtitle + QLatin1Char(' ') + pillText());
    update();
}

QString SearchTaskTile::pillText() const
{
    // The default takes in each status other than overdue and done, the same split paintEvent()
    // uses for its colour; a status given its own text here needs its own tone there.
    switch (_task.status) {
    case TaskStatus::overdue:
        return QStringLiteral("已超期");
    case TaskStatus::done:
        return QStringLiteral("已办结");
    default:
        return QStringLiteral("进行中");
    }
}

void SearchTaskTile::paintEvent(QPaintEvent *)
{
    const AppPalette &palette = PaletteContextExt::palette(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // One tone colours the bar at the left, the pill's faint fill and the pill's text.
    const QColor tone = _task.status == TaskStatus::overdue ? palette.danger
        : _task.status == TaskStatus::done                  ? palette.textTertiary
                                                            : palette.primary;
    p.setPen(Qt::NoPen);
    p.setBrush(tone);
    p.drawRoundedRect(QRectF(4, (height() - 30) / 2.0, 5, 30), 2.5, 2.5);

    // The pill and chevron at the right, the two text lines between.
    const QFont pillFont = appfonts::textFont(10, 700);
    const QString pill = pillText();
    // The extra 14 px leave 7 px on each side of the pill's text.
    const int pillW = QFontMetrics(pillFont).horizontalAdvance(pill) + 14;
    const QRectF chevron(width() - 22, 0, 18, height());
    const QRectF pillBox(chevron.left() - 6 - pillW, (height() - 20) / 2.0, pillW, 20);
    p.setBrush(withOpacity(tone, 0.13));
    p.drawRoundedRect(pillBox, 10, 10);
    p.setFont(pillFont);
    p.setPen(tone);
    p.drawText(pillBox, Qt::AlignCenter, pill);
    drawChevron(p, chevron, palette.textTertiary);

    const int left = 19;
    // The pill's width depends on its text, so the right side is placed first and the name and
    // subtitle get what remains. In a tile 358 px wide the chevron starts at 336; a pill of 44 px
    // then starts at 286, and the text gets 286 - 10 - 19 = 257 px.
    const int textW = int(pillBox.left()) - 10 - left;
    const QFont nameFont = appfonts::textFont(13.5, 700);
    p.setFont(nameFont);
    p.setPen(palette.textPrimary);
    p.drawText(QRect(left, 8, textW, 20), Qt::AlignLeft | Qt::AlignVCenter, elided(_task.name, nameFont, textW));
    const QFont subFont = appfonts::textFont(11, 500);
    p.setFont(subFont);
    p.setPen(palette.textSecondary);
    p.drawText(QRect(left, 29, textW, 17), Qt::AlignLeft | Qt::AlignVCenter, elided(_subtitle, subFont, textW));

    p.setPen(QPen(palette.hairline, 1));
    // The hairline starts under the text rather than at the tile's edge, and the half pixel puts
    // it inside the last pixel row.
    p.drawLine(QPointF(left, height() - 0.5), QPointF(width(), height() - 0.5));
}

void SearchTaskTile::mouseReleaseEvent(QMouseEvent *event)
{
    // A press that is dragged off the tile and released outside it does not count as a tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap) {
        // Called through a copy because the tap closes the sheet, which may destroy this tile, and
        // _onTap with it, while the function is still running.
        auto tap = _onTap;
        tap();
    }
}

SearchFileTile::SearchFileTile(const Attachment &file, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent)
    , _onTap(std::move(onTap))
{
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(kHeight);
    setFile(file);
}

// Like SearchTaskTile::setTask(), serves both construction and refresh. The subtitle needs no
// current time, since it shows just the creation day and the tags.
void SearchFileTile::setFile(const Attachment &file)
{
    _file = file;
    setObjectName(QStringLiteral("global-search-file-") + QString::number(file.id));
    _subtitle = QStringLiteral("文件柜 · ") + fmtMd(file.createdAt);
    const QStringList tags = parseAttachmentTags(file.tags);
    // Tags share one part of the line: with tags A and B it ends in " · A / B", and without tags
    // the separator is left out too.
    if (!tags.isEmpty())
        _subtitle += QStringLiteral(" · ") + tags.join(QStringLiteral(" / "));
    setAccessibleName(file.name + QLatin1Char(' ') + _subtitle);
    update();
}

void SearchFileTile::paintEvent(QPaintEvent *)
{
    const AppPalette &palette = PaletteContextExt::palette(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF tile(4, (height() - 26) / 2.0, 26, 26);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(palette.success, 0.13));
    p.drawRoundedRect(tile, 8, 8);
    MaterialIcons::paint(p, _file.isImage ? QStringLiteral("image") : QStringLiteral("insert_drive_file"), tile, 15,
        palette.success);
    const QRectF chevron(width() - 22, 0, 18, height());
    drawChevron(p, chevron, palette.textTertiary);
    const int left = 40;
    // There is no pill here, so the text runs up to the chevron: a tile 358 px wide leaves 336 - 6
    // - 40 = 290 px.
    const int textW = int(chevron.left()) - 6 - left;
    const QFont nameFont = appfonts::textFont(13, 700);
    p.setFont(nameFont);
    p.setPen(palette.textPrimary);
    p.drawText(QRect(left, 7, textW, 19), Qt::AlignLeft | Qt::AlignVCenter, elided(_file.name, nameFont, textW));
    const QFont subFont = appfonts::textFont(11, 500);
    p.setFont(subFont);
    p.setPen(palette.textSecondary);
    p.drawText(QRect(left, 27, textW, 16), Qt::AlignLeft | Qt::AlignVCenter, elided(_subtitle, subFont, textW));
}

void SearchFileTile::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap) {
        // Copied for the same reason as in the task tile: the sheet may be gone before the call
        // returns.
        auto tap = _onTap;
        tap();
    }
}

// ---- the result column: headings and rows, built only near the view -----------------------------

class SearchResultColumn : public LazyColumn
{
public:
    enum class Kind { tasksHeading, task, cabinetHeading, file };
    // One line of the column. The kind decides which hit list the index points into; headings
    // carry 0 and do not use it.
    struct Item
    {
        Kind kind;
        int index; // into the sheet's hits
    };

    // The sheet is held as a plain pointer because the column sits inside the sheet's own scroll
    // area and does not outlive it.
    explicit SearchResultColumn(TaskSearchSheet *sheet)
        : _sheet(sheet)
    {
        setObjectName(QStringLiteral("global-search-results"));
        setMargin(320);
    }

    // Flattens the hits into one list: task heading, tasks, cabinet heading, files. With headings,
    // 3 tasks and 2 files make 7 entries: the cabinet heading is entry 4, and entries 5 and 6 are
    // files 0 and 1. A heading is left out when its group is empty.
    void setResults(bool headings)
    {
        QList<Item> items;
        QList<Entry> entries;
        QSet<QString> changed;
        const auto &tasks = _sheet->_taskHits;
        const auto &files = _sheet->_fileHits;
        // Appends to both lists at once, so that position i means the same line in _items and in
        // the entries given to the base class.
        auto add = [&](Kind kind, int index, const QString &key, int height) {
            items.append({kind, index});
            // The column keys entries by number; the text keys stay the rows' own.
            entries.append({LazyColumn::Key(qHash(key)), height});
        };
        if (headings && !tasks.isEmpty()) {
            add(Kind::tasksHeading, 0, QStringLiteral("h-tasks"), kHeadingHeight);
            changed.insert(QStringLiteral("h-tasks"));
        }
        QHash<QString, Task> shownTasks;
        for (int i = 0; i < tasks.size(); ++i) {
            // The prefix keeps a task and a file with the same id apart: "t-7" and "f-7".
            const QString key = QStringLiteral("t-") + QString::number(tasks[i].id);
            add(Kind::task, i, key, SearchTaskTile::kHeight);
            shownTasks.insert(key, tasks[i]);
            // A row is refreshed only when its task or the time its due text is read against changed.
            auto it = _shownTasks.constFind(key);
            if (it == _shownTasks.constEnd() || !(*it == tasks[i]) || _shownNow != _sheet->_now)
                changed.insert(key);
        }
        if (headings && !files.isEmpty()) {
            add(Kind::cabinetHeading, 0, QStringLiteral("h-cabinet"), kHeadingHeight + 6);
            changed.insert(QStringLiteral("h-cabinet"));
        }
        QHash<QString, Attachment> shownFiles;
        for (int i = 0; i < files.size(); ++i) {
            const QString key = QStringLiteral("f-") + QString::number(files[i].id);
            add(Kind::file, i, key, SearchFileTile::kHeight);
            shownFiles.insert(key, files[i]);
            auto it = _shownFiles.constFind(key);
            if (it == _shownFiles.constEnd() || !(*it == files[i]))
                changed.insert(key);
        }
        // Replaced before setEntries(), because createEntry() and updateEntry() look their index
        // up in _items and would otherwise read the previous result.
        _items = std::move(items);
        _shownTasks = std::move(shownTasks);
        _shownFiles = std::move(shownFiles);
        _shownNow = _sheet->_now;
        Q_UNUSED(changed);
        setEntries(std::move(entries));
    }

protected:
    // Builds the widget for one line from the sheet's current hits, so _items and the hits must
    // belong to the same rebuild.
    QWidget *createEntry(int index) override
    {
        const Item item = _items.at(index);
        // The tap callbacks hold the sheet weakly and do nothing once it is gone.
        QPointer<TaskSearchSheet> sheet(_sheet);
        switch (item.kind) {
        case Kind::tasksHeading:
            return new SectionLabel(
                QStringLiteral("global-search-section-tasks"), QStringLiteral("任务"), int(_sheet->_taskHits.size()));
        case Kind::cabinetHeading: {
            auto *label = new SectionLabel(QStringLiteral("global-search-section-cabinet"), QStringLiteral("文件柜"),
                int(_sheet->_fileHits.size()));
            label->setFixedHeight(kHeadingHeight + 6);
            return label;
        }
        case Kind::task: {
            const Task task = _sheet->_taskHits.at(item.index);
            // The callback keeps the id and not the index: a later rebuild() may reorder or
            // replace the hits while the row stays. A tap opens the task as it is in the hits at
            // that moment, or nothing if it has dropped out.
            const qint64 id = task.id;
            return new SearchTaskTile(task, _sheet->_now, [sheet, id] {
                if (!sheet)
                    return;
                // The return ends the loop at once, which it must, since openDetail() closes the
                // sheet and the list being walked may go with it.
                for (const Task &t : sheet->_taskHits)
                    if (t.id == id)
                        return sheet->openDetail(t);
            });
        }
        case Kind::file: {
            const Attachment file = _sheet->_fileHits.at(item.index);
            // Looked up by id on tap, as for tasks.
            const qint64 id = file.id;
            return new SearchFileTile(file, [sheet, id] {
                if (!sheet)
                    return;
                for (const Attachment &a : sheet->_fileHits)
                    if (a.id == id)
                        return sheet->openFile(a);
            });
        }
        }
        return nullptr;
    }

    // Refreshes a built widget in place. The casts are unchecked, so the widget must have been
    // created for an entry of the same kind; and since a row's tap callback is not replaced here,
    // it must also still stand for the same id.
    void updateEntry(QWidget *widget, int index) override
    {
        const Item item = _items.at(index);
        switch (item.kind) {
        case Kind::tasksHeading:
            static_cast<SectionLabel *>(widget)->set(QStringLiteral("任务"), int(_sheet->_taskHits.size()));
            break;
        case Kind::cabinetHeading:
            static_cast<SectionLabel *>(widget)->set(QStringLiteral("文件柜"), int(_sheet->_fileHits.size()));
            break;
        case Kind::task:
            static_cast<SearchTaskTile *>(widget)->setTask(_sheet->_taskHits.at(item.index), _sheet->_now);
            break;
        case Kind::file:
            static_cast<SearchFileTile *>(widget)->setFile(_sheet->_fileHits.at(item.index));
            break;
        }
    }

private:
    TaskSearchSheet *_sheet;
    QList<Item> _items;
    QHash<QString, Task> _shownTasks;
    QHash<QString, Attachment> _shownFiles;
    QDateTime _shownNow;
};

// ---- the sheet -----------------------------------------------------------------------------------

TaskSearchSheet::TaskSearchSheet(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("global-search-body"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *card = new GlassContainer(GlassLevel::g3, 24, QMargins(16, 14, 16, 12), false);
    card->setBlur(true);
    outer->addWidget(card);

    auto *body = new QWidget;
    body->setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setSpacing(9);
    header->addWidget(new IconTile(QStringLiteral("search"), 26, 8, 15));
    auto *title = new AppText(QStringLiteral("搜索"), {15, 800}, paletteRole(&AppPalette::textPrimary));
    title->setAccessibleName(QStringLiteral("搜索"));
    header->addWidget(title);
    header->addStretch(1);
    _total = new AppText(QStringLiteral("0 项"), {11.5, 600}, paletteRole(&AppPalette::textTertiary));
    _total->setObjectName(QStringLiteral("global-search-total"));
    _total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    _total->setMinimumWidth(60);
    header->addWidget(_total);
    column->addLayout(header);
    column->addSpacing(10);

    _field = new QLineEdit;
    _field->setObjectName(QStringLiteral("global-search-field"));
    _field->setPlaceholderText(QStringLiteral("搜任务 / 文件名 / 标签…"));
    _field->setAccessibleName(QStringLiteral("搜任务 / 文件名 / 标签…"));
    _fieldPill = new SearchFieldPill(_field);
    column->addWidget(_fieldPill);
    column->addSpacing(8);

    _scroll = new QScrollArea;
    _scroll->setObjectName(QStringLiteral("global-search-scroll"));
    _scroll->setFrameShape(QFrame::NoFrame);
    // The column takes the viewport's width and the rows shorten their text to fit, so nothing
    // needs to scroll sideways.
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->viewport()->setAutoFillBackground(false);
    _scroll->setAttribute(Qt::WA_TranslucentBackground);
    _column = new SearchResultColumn(this);
    _scroll->setWidget(_column);
    // The only stretching part of the column: when the host makes the sheet shorter than its hint,
    // the list gives up height and scrolls while the heading, field and hint stay in place.
    column->addWidget(_scroll, 1);

    // The list, this empty state and the error below share the same space; rebuild() and
    // showReadFailure() decide which one is visible.
    _empty = new QWidget;
    _empty->setObjectName(QStringLiteral("global-search-empty-state"));
    auto *emptyBox = new QVBoxLayout(_empty);
    emptyBox->setContentsMargins(0, 28, 0, 28);
    emptyBox->setSpacing(8);
    auto *emptyIcon = new AppIcon(QStringLiteral("search_off"), 30, paletteRole(&AppPalette::textTertiary));
    emptyBox->addWidget(emptyIcon, 0, Qt::AlignHCenter);
    _emptyText = new AppText(QString(), {12.5, 500}, paletteRole(&AppPalette::textTertiary));
    _emptyText->setObjectName(QStringLiteral("global-search-empty"));
    _emptyText->setAlignment(Qt::AlignCenter);
    _emptyText->setOverflow(AppText::Overflow::Wrap);
    emptyBox->addWidget(_emptyText);
    column->addWidget(_empty);
    _error = new ListErrorState(QStringLiteral("global-search-error"), QStringLiteral("global-search-error-retry"));
    _error->hide();
    column->addWidget(_error);

    _hint = new AppText(QStringLiteral("点击条目查看详情"), {10.5, 500}, paletteRole(&AppPalette::textTertiary));
    _hint->setObjectName(QStringLiteral("global-search-hint"));
    _hint->setAccessibleName(QStringLiteral("点击条目查看详情"));
    _hint->setAlignment(Qt::AlignCenter);
    column->addSpacing(6);
    column->addWidget(_hint);
    card->setChild(body);

    // textEdited is sent for the user's typing but not for setText(), so code that fills the field
    // itself would have to set _query and call rebuild() too.
    connect(_field, &QLineEdit::textEdited, this, [this](const QString &text) {
        _query = text;
        rebuild();
    });
}

LazyColumn *TaskSearchSheet::column() const
{
    return _column;
}

void TaskSearchSheet::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A widget can be shown more than once; the guard keeps the watches from being registered
    // again and the focus from being taken again.
    if (!_started) {
        // Set before the watches, since showReadFailure() ignores the providers until then and a
        // watch callback may already lead there.
        _started = true;
        // Watched from the first show, once the sheet is inside the root scope: the lists follow every
        // write, so a task saved elsewhere while the sheet is open is listed at once.
        _consumer.watch(tasksProvider, [this](const auto &v) {
            // A list without a value counts as empty here; rebuild() then asks showReadFailure()
            // whether that was an error, so a failed read does not pass for an empty list.
            _tasks = v.valueOr({});
            rebuild();
        });
        _consumer.watch(allAttachmentsProvider, [this](const auto &v) {
            _attachments = v.valueOr({});
            rebuild();
        });
        _consumer.watch(nowProvider, [this](const QDateTime &now) {
            // Kept as one time for all rows, so that their due texts are read against the same
            // moment.
            _now = now;
            rebuild();
        });
        _field->setFocus();
        // Fills the sheet for this first show even if no watch has called back yet.
        rebuild();
    }
}

// The fixed part adds up to 136 px, among it the card's margins of 14 and 12, the heading's 26 and
// the pill's 40. Those figures repeat the constructor's, so a change there belongs here too. Rows
// totalling 200 px give 136 + 202 = 338.
QSize TaskSearchSheet::sizeHint() const
{
    // As tall as the results need; the sheet's host caps it at its share of the window.
    const int chrome = 14 + 26 + 10 + 40 + 8 + 6 + 16 + 12 + 4;
    const int list = _scroll->isVisible() || _column->totalHeight() > 0 ? _column->totalHeight() + 2 : 0;
    // isVisibleTo() asks whether the part would show along with the sheet, so the answer also
    // holds when the size is asked for before the sheet is on screen.
    const int empty = _empty->isVisibleTo(this) ? _empty->sizeHint().height() : 0;
    const int error = _error->isVisibleTo(this) ? _error->sizeHint().height() : 0;
    return QSize(390, chrome + list + empty + error);
}

// Recomputes everything shown from _query, _tasks, _attachments and _now. It can be called at any
// time and in any order of arrival, because it keeps nothing from the previous result.
void TaskSearchSheet::rebuild()
{
    // What could not be read is not searched: no hits, no count, and no "nothing matches".
    if (showReadFailure())
        return;
    const QString key = _query.trimmed();
    _taskHits = filterTasksByKeyword(_tasks, _query);
    // A blank query lists no files. Blank is judged on the trimmed text, so a few spaces behave
    // like an empty field.
    _fileHits = key.isEmpty() ? QList<Attachment>() : filterCabinetFiles(_attachments, _query);
    const int total = int(_taskHits.size() + _fileHits.size());
    const QString totalText = QString::number(total) + QStringLiteral(" 项");
    _total->setText(totalText);
    _total->setAccessibleName(totalText);
    const bool any = total > 0;
    // Must follow the two assignments above, since the column reads the hits from the sheet.
    // Without a keyword there are no files to tell apart from tasks, so the headings are left out.
    _column->setResults(!key.isEmpty());
    _scroll->setVisible(any);
    _hint->setVisible(any);
    _empty->setVisible(!any);
    if (!any) {
        // With nothing typed, an empty result speaks of missing tasks; otherwise the trimmed
        // keyword is quoted, so " abc " appears as 「abc」.
        const QString text = key.isEmpty() ? QStringLiteral("还没有任务，去任务页新建一个吧")
                                           : QStringLiteral("没有匹配「") + key + QStringLiteral("」的内容");
        _emptyText->setText(text);
        _emptyText->setAccessibleName(text);
    }
    // The height in sizeHint() depends on the rows and on which part is visible, so the layout has
    // to be told to ask again.
    updateGeometry();
}

// Shows the error in place of results when either list could not be read, and returns true so that
// rebuild() stops there. The query is left alone, so the next successful read searches for the
// same text.
bool TaskSearchSheet::showReadFailure()
{
    // Before the first show nothing is watched yet, so there is no read to judge.
    if (!_started)
        return false;
    const state::AsyncValue<QList<Task>> tasks = _consumer.read(tasksProvider);
    const state::AsyncValue<QList<Attachment>> files = _consumer.read(allAttachmentsProvider);
    // When both reads failed, the heading names the tasks.
    const QString what = tasks.hasError() ? QStringLiteral("读取任务失败：") : QStringLiteral("读取文件失败：");
    // The retry remembers which reads had failed when the error was shown and refreshes just
    // those, leaving a list that was read correctly as it is.
    const bool failed = _error->showFailure(what, readFailure(tasks, files), [this, t = tasks.hasError(), f = files.hasError()] {
        if (t)
            _consumer.container().refresh(tasksProvider);
        if (f)
            _consumer.container().refresh(allAttachmentsProvider);
    });
    if (!failed)
        return false;
    // Old hits are dropped before the column is told, so that it ends up with no entries and no
    // row of an earlier search can still be tapped.
    _taskHits.clear();
    _fileHits.clear();
    _column->setResults(false);
    _scroll->setVisible(false);
    _hint->setVisible(false);
    _empty->setVisible(false);
    const QString totalText = QStringLiteral("读取失败");
    _total->setText(totalText);
    _total->setAccessibleName(totalText);
    updateGeometry();
    return true;
}

void TaskSearchSheet::openDetail(const Task &task)
{
    // Found before the sheet closes, because the lookup starts from this widget; the weak pointer
    // then tells whether the navigator itself survived the closing.
    QPointer<ui::Navigator> nav = ui::Navigator::of(this);
    // Copied first: task refers into _taskHits, which may be destroyed together with the sheet.
    const qint64 id = task.id;
    ui::closeEnclosingRoute(this);
    if (!nav)
        return;
    try {
        auto opening = nav->pushNamed(routes::taskDetail, QVariant::fromValue(id));
        // Started without waiting, so the tap handler returns while the detail page is still open;
        // the catch below only logs, since the sheet is already closing.
        async::spawn(std::move(opening), kTag);
    } catch (const std::exception &e) {
        qDebug() << kTag << "detail failed" << e.what();
    }
}

void TaskSearchSheet::openFile(const Attachment &file)
{
    // The navigator is fetched before closing, as in openDetail(), and the preview is skipped if
    // it is gone.
    QPointer<ui::Navigator> nav = ui::Navigator::of(this);
    ui::closeEnclosingRoute(this);
    if (nav)
        openAttachmentPreview(nav, file);
}

// ---- entry points --------------------------------------------------------------------------------

QCoro::Task<> showTaskSearchSheet(QWidget *context)
{
    // Without a context or a dialog service nothing is opened, and the caller's wait ends at once.
    ui::DialogService *dialogs = context ? ui::dialogServiceFor(context) : nullptr;
    if (!dialogs)
        co_return;
    ui::BottomSheetOptions options;
    options.margins = QMargins(16, 0, 16, 22);
    // Caps the height that sizeHint() asks for: in a window 800 px high the sheet gets at most 576
    // px, and longer results scroll.
    options.maxHeightFactor = 0.72;
    // Fully transparent, so the page behind the sheet is not dimmed.
    options.modal.barrierColor = QColor(0, 0, 0, 0);
    options.modal.objectName = kSheetName;
    auto opening = dialogs->showBottomSheet(kSheetName, [] { return static_cast<QWidget *>(new TaskSearchSheet); },
        options);
    co_await opening;
}

