/*
 * Draws one module's records as a searchable, scrolling list and wraps that list in a page with a
 * top bar. Records and demo ids arrive from two watched providers, are narrowed by the query in
 * refilter, and go on to ModuleRowList, which positions a ModuleRow for each record near the
 * viewport. Taps travel the other way: row, list, view handler, and on the page the push of the
 * detail route. refilter is the one place that decides between rows, empty state and read error,
 * so changes to the records, the demo ids or the query all end there. Stored state has to be
 * updated before it is called.
 */
#include "pages/modules/module_list.h"

#include "pages/route_names.h"
#include "core/logic/records/module_schemas.h"
#include "core/utils/date_util.h"
#include "core/utils/text_util.h"
#include "design_system/components/app_page_background.h"
#include "design_system/components/app_text.h"
#include "design_system/components/compact_top_bar.h"
#include "design_system/components/list_error_state.h"
#include "design_system/glass_container.h"
#include "design_system/material_icons.h"
#include "design_system/theme_scope.h"
#include "pages/modules/module_edit_sheet.h"
#include "pages/modules/module_widgets.h"
#include "pages/settings/settings_widgets.h"
#include "providers/data_providers.h"

#include "platform/async/spawn.h"
#include "platform/state/provider_scope.h"
#include "platform/ui/navigator.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

const QString kTag = QStringLiteral("[module-list]");

QString whenText(const QDateTime &date)
{
    const QDateTime local = date.toLocalTime();
    return fmtMd(local) + QLatin1Char(' ') + p2(local.time().hour()) + QLatin1Char(':') + p2(local.time().minute());
}

} // namespace

// ---- ModuleRow ----------------------------------------------------------------------------------

ModuleRow::ModuleRow(const ModuleSchema &schema, std::function<void(const ModuleItem &)> onTap, QWidget *parent)
    : QWidget(parent)
    , _schema(schema)
    , _onTap(std::move(onTap))
    , _badge(new ModuleTagPill(QStringLiteral("示例"), this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(kHeight);
    _badge->setObjectName(QStringLiteral("module-demo-badge"));
    _badge->hide();
}

// Derives what paintEvent draws once per change, so painting decodes no record detail. relayout
// calls this for every live row on each scroll step, which makes the early return matter.
void ModuleRow::set(const ModuleItem &item, bool demo)
{
    // The object name stays empty until the first call. Testing it keeps a fresh row from skipping
    // its setup when the given record happens to equal the default one.
    if (item == _item && demo == _demo && !objectName().isEmpty())
        return;
    _item = item;
    _demo = demo;
    setObjectName(QStringLiteral("module-row-") + QString::number(item.id));
    _subtitle = _schema.subtitle ? _schema.subtitle(moduleDetailOf(item)) : QString();
    _when = whenText(item.date);
    _badge->setVisible(demo);
    QString name = item.title;
    if (!_subtitle.isEmpty())
        name += QStringLiteral("，") + _subtitle;
    if (demo)
        name += QStringLiteral("，示例");
    setAccessibleName(name + QStringLiteral("，") + _when);
    // Needs the new _when, because the badge is placed to the left of the date and a wider date
    // pushes it further left.
    placeBadge();
    update();
}

void ModuleRow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeBadge();
}

// Counts back from the right edge with the same distances paintEvent uses: 14 padding, 18 chevron,
// 6 gap, the date, then 8 more. In a row 360 wide with a date of 70, the badge ends at 244, while
// the date starts at 252. Changing a distance or the date font in one method means changing it in
// the other.
void ModuleRow::placeBadge()
{
    const QSize s = _badge->sizeHint();
    const QFontMetricsF fm(TextStyleSpec {12, 500}.font());
    const int right = width() - 14 - 18 - 6 - int(std::ceil(fm.horizontalAdvance(_when))) - 8;
    _badge->setGeometry(right - s.width(), (kHeight - s.height()) / 2, s.width(), s.height());
}

void ModuleRow::paintEvent(QPaintEvent *)
{
    const AppPalette &palette = PaletteContextExt::palette(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const GlassLook look = glassLook(palette, GlassLevel::g2);
    // The half-pixel inset keeps the one-pixel border inside the widget; centred on the outer
    // edge, half of it would be clipped.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(look.border, 1));
    p.setBrush(_pressed ? look.fill.darker(106) : look.fill);
    p.drawRoundedRect(card, 16, 16);

    const QColor colour = argb(_schema.color);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(QPointF(20, kHeight / 2.0), 4, 4);

    const double chevronLeft = width() - 14 - 18;
    MaterialIcons::paint(
        p, QStringLiteral("chevron_right"), QRectF(chevronLeft, 0, 18, kHeight), 18, palette.textTertiary);
    const QFont whenFont = TextStyleSpec {12, 500}.font();
    QFont tabular = whenFont;
    const QFontMetricsF wm(tabular);
    const double whenWidth = std::ceil(wm.horizontalAdvance(_when));
    const double whenLeft = chevronLeft - 6 - whenWidth;
    p.setFont(tabular);
    p.setPen(palette.textTertiary);
    p.drawText(QRectF(whenLeft, 0, whenWidth + 1, kHeight), Qt::AlignVCenter | Qt::AlignLeft, _when);

    const double left = 34;
    // The text runs from 34 to whichever comes first, the badge or the date. With the date
    // starting at 252, the limit is 242 without a badge; a badge at x 208 lowers it to 200,
    // leaving 166 for the text.
    double right = whenLeft - 10;
    if (_badge->isVisible())
        right = _badge->x() - 8;
    // A very narrow row would give a negative width, so the room stops at zero and the text is
    // elided away.
    const double room = std::max(0.0, right - left);
    const QFont titleFont = TextStyleSpec {15, 600}.font();
    const QFont subFont = TextStyleSpec {12.5, 400}.font();
    const QFontMetricsF tm(titleFont);
    const QFontMetricsF sm(subFont);
    p.setFont(titleFont);
    p.setPen(palette.textPrimary);
    if (_subtitle.isEmpty()) {
        p.drawText(QRectF(left, 0, room, kHeight), Qt::AlignVCenter | Qt::AlignLeft,
            tm.elidedText(_item.title, Qt::ElideRight, room));
    } else {
        // Centres title, gap of 3 and subtitle as one block. With line heights of 20 and 16, top
        // is (62 - 20 - 16 - 3) / 2 = 11.5, the subtitle starts at 34.5 and 11.5 remains below it.
        const double top = (kHeight - tm.height() - sm.height() - 3) / 2;
        p.drawText(QRectF(left, top, room, tm.height()), Qt::AlignVCenter | Qt::AlignLeft,
            tm.elidedText(_item.title, Qt::ElideRight, room));
        p.setFont(subFont);
        p.setPen(palette.textSecondary);
        p.drawText(QRectF(left, top + tm.height() + 3, room, sm.height()), Qt::AlignVCenter | Qt::AlignLeft,
            sm.elidedText(_subtitle, Qt::ElideRight, room));
    }
}

void ModuleRow::mousePressEvent(QMouseEvent *event)
{
    // Other buttons go to the base class, which ignores the event so that it can reach the parent
    // widget.
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    _pressed = true;
    update();
}

void ModuleRow::mouseReleaseEvent(QMouseEvent *event)
{
    // A release counts only after a left press that began on this row.
    if (!_pressed || event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    _pressed = false;
    update();
    // Qt delivers the release to the pressed widget even when the pointer has left it, so dragging
    // off the row before letting go cancels the tap.
    if (rect().contains(event->position().toPoint()) && _onTap) {
        // The handler may lead to this row being given another record or being dropped. Local
        // copies keep both the function and the record it refers to intact until the call returns.
        const auto onTap = _onTap;
        const ModuleItem item = _item;
        onTap(item);
    }
}

// ---- ModuleRowList ------------------------------------------------------------------------------

ModuleRowList::ModuleRowList(
    const ModuleSchema &schema, std::function<void(const ModuleItem &)> onTap, QWidget *parent)
    : QAbstractScrollArea(parent)
    , _schema(schema)
    , _onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("module-list-rows"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAttribute(Qt::WA_TranslucentBackground);
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_TranslucentBackground);
    // The scroll bar counts pixels, so one step is 24 pixels and not a row.
    verticalScrollBar()->setSingleStep(24);
}

// The scroll offset is not reset here; relayout merely clamps it if the new list is shorter.
void ModuleRowList::setItems(QList<ModuleItem> items, QSet<qint64> demoIds)
{
    _items = std::move(items);
    _demo = std::move(demoIds);
    relayout();
}

void ModuleRowList::setInsets(QMargins insets)
{
    _insets = insets;
    relayout();
}

void ModuleRowList::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

// The deltas are ignored because relayout computes each row's position from the bar's absolute
// value. The base class is not called, so nothing shifts the rows a second time.
void ModuleRowList::scrollContentsBy(int, int)
{
    relayout();
}

bool ModuleRowList::viewportEvent(QEvent *event)
{
    // The rows paint themselves; the viewport has nothing of its own to draw.
    if (event->type() == QEvent::Paint)
        return true;
    // Everything else must still reach the base class; the viewport's resize, for instance,
    // arrives at resizeEvent this way.
    return QAbstractScrollArea::viewportEvent(event);
}

// Works out which indexes fall in the window, reuses live rows by record id, creates the missing
// ones and drops the rest. With pitch 70, top inset 4, offset 700 and view height 600, the visible
// indexes are 9 to 18, and the margin widens them to 5 to 22. An empty list gives last = -1, so
// the loop does not run.
void ModuleRowList::relayout()
{
    const int pitch = ModuleRow::kHeight + kGap;
    const int count = int(_items.size());
    // The last row has no gap below it, hence the subtraction; the max keeps an empty list from
    // counting a negative gap.
    const int contentHeight = _insets.top() + _insets.bottom() + std::max(0, count * pitch - kGap);
    const int viewHeight = viewport()->height();
    QScrollBar *bar = verticalScrollBar();
    bar->setPageStep(viewHeight);
    // Shrinking the range can clamp the value, which calls scrollContentsBy and so this method
    // again, before setRange returns. The nested run completes with _live consistent, so the
    // offset must be read and rows taken only after this line.
    bar->setRange(0, std::max(0, contentHeight - viewHeight));
    const int offset = bar->value();
    const int first = std::max(0, (offset - _insets.top()) / pitch - kMarginRows);
    const int last = std::min(count - 1, (offset - _insets.top() + viewHeight) / pitch + kMarginRows);

    QHash<qint64, ModuleRow *> next;
    for (int i = first; i <= last; ++i) {
        const ModuleItem &item = _items[i];
        // take removes the row from _live, so what is left there after the loop is exactly the
        // rows to drop. This relies on ids being unique within _items, since each id can hold one
        // row.
        ModuleRow *row = _live.take(item.id);
        if (!row) {
            row = new ModuleRow(_schema, _onTap, viewport());
            // A child added to a parent that is already on screen stays hidden until it is shown
            // explicitly.
            row->show();
        }
        row->set(item, _demo.contains(item.id));
        row->setGeometry(_insets.left(), _insets.top() + i * pitch - offset,
            viewport()->width() - _insets.left() - _insets.right(), ModuleRow::kHeight);
        next.insert(item.id, row);
    }
    // Rows that left the window (or whose record went) are given up; a tap may still run in one.
    for (ModuleRow *row : std::as_const(_live)) {
        // deleteLater acts only once control returns to the event loop; hiding at once keeps the
        // stale row from covering the new ones until then.
        row->hide();
        row->deleteLater();
    }
    _live = std::move(next);
}

// ---- ModuleListView -----------------------------------------------------------------------------

ModuleListView::ModuleListView(
    WorkModule module, std::function<void(const ModuleItem &)> onTap, QMargins insets, QWidget *parent)
    : QWidget(parent)
    , _module(module)
    , _schema(kModuleSchemas().at(module))
    , _onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("module-list-view"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    _search = new ModuleSearchField(QStringLiteral("搜索") + _schema.label + QStringLiteral("…"));
    _search->setObjectName(QStringLiteral("module-search"));
    // Typing and setQuery share one path, because a programmatic change of the text also arrives
    // through this signal.
    connect(_search, &QLineEdit::textChanged, this, [this](const QString &text) { setQuery(text); });
    auto *searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(insets.left(), 0, insets.right(), 0);
    searchRow->addWidget(_search);
    column->addLayout(searchRow);

    _count = new AppText(QString(), {12.5, 500}, paletteRole(&AppPalette::textTertiary));
    _count->setObjectName(QStringLiteral("module-count"));
    auto *countRow = new QHBoxLayout;
    countRow->setContentsMargins(insets.left() + 4, 0, insets.right(), 0);
    countRow->addWidget(_count);
    column->addLayout(countRow);

    _stack = new QStackedWidget;
    _stack->setAttribute(Qt::WA_TranslucentBackground);
    // The rows hold this wrapper and not the handler itself, so _onTap is looked up at tap time
    // and setOnTap also takes effect for rows that already exist.
    _list = new ModuleRowList(_schema, [this](const ModuleItem &item) {
        if (_onTap)
            _onTap(item);
    });
    _list->setInsets(QMargins(insets.left(), 4, insets.right(), 16 + insets.bottom()));
    _emptyHost = new QWidget;
    _emptyHost->setAttribute(Qt::WA_TranslucentBackground);
    auto *emptyColumn = new QVBoxLayout(_emptyHost);
    emptyColumn->setContentsMargins(insets.left(), 0, insets.right(), insets.bottom());
    _stack->addWidget(_list);
    _stack->addWidget(_emptyHost);
    _error = new ListErrorState(QStringLiteral("module-list-error"), QStringLiteral("module-list-error-retry"));
    _stack->addWidget(_error);
    column->addWidget(_stack, 1);

    // Fills the count line and picks a stack page before any provider has delivered, so the view
    // is complete even while unbound.
    refilter();
    bind();
}

bool ModuleListView::event(QEvent *event)
{
    // A view built without a parent may find no container yet, so binding is tried again.
    // ParentChange covers the view itself being moved; Show covers an ancestor being attached
    // later, which sends this widget no ParentChange.
    if (!_bound && (event->type() == QEvent::ParentChange || event->type() == QEvent::Show))
        bind();
    return QWidget::event(event);
}

void ModuleListView::bind()
{
    if (_bound || !state::findContainer(this))
        return;
    // Set before watching, so an event arriving while the watches are being set up cannot register
    // them twice.
    _bound = true;
    _consumer.watch(moduleItemsProvider(_module),
        [this](const state::AsyncValue<QList<ModuleItem>> &value) {
            const QString failure = readFailure(value);
            const bool changed = failure != _failure;
            // Stored before setRecords, because the refilter inside it asks readFailed to choose
            // the count text and the stack page.
            _failure = failure;
            setRecords(value.valueOr({}));
            // A failure can appear or clear while the record count stays the same, and listeners
            // that show the failure need to hear of it. When both change, the signal is emitted
            // twice.
            if (changed)
                Q_EMIT totalChanged(total());
        });
    _consumer.watch(guestDemoModuleIdsProvider, [this](const QSet<qint64> &ids) { setDemoIds(ids); });
}

void ModuleListView::setRecords(QList<ModuleItem> records)
{
    const bool totalChange = records.size() != _records.size();
    _records = std::move(records);
    // Cached search texts of records that are gone would only grow the cache.
    if (_searchText.size() > _records.size() * 2) {
        QSet<qint64> live;
        for (const ModuleItem &i : std::as_const(_records))
            live.insert(i.id);
        for (auto it = _searchText.begin(); it != _searchText.end();)
            it = live.contains(it.key()) ? std::next(it) : _searchText.erase(it);
    }
    // Runs even when the count is unchanged, since titles, details or order may differ. The signal
    // follows it so that listeners read settled matches.
    refilter();
    if (totalChange)
        Q_EMIT totalChanged(total());
}

void ModuleListView::setDemoIds(QSet<qint64> ids)
{
    if (ids == _demoIds)
        return;
    _demoIds = std::move(ids);
    refilter();
}

void ModuleListView::setQuery(const QString &query)
{
    if (_search->text() != query) {
        _search->setText(query); // comes back here through textChanged
        return;
    }
    // Repeating the same query is skipped only while it has matches; with none, the filter runs
    // again.
    if (query == _query && !_matches.isEmpty())
        return;
    _query = query;
    refilter();
}

void ModuleListView::refilter()
{
    // Trimming and lower-casing the query is moduleMatchQuery's; it decodes a record's detail only
    // when its title does not match.
    const QString lowerQuery = textutil::trimmed(_query).toLower();
    // A query of spaces trims to nothing and keeps all records, but _query itself is not empty, so
    // with 12 records the count line uses the matching form, 12 / 12.
    if (lowerQuery.isEmpty()) {
        _matches = _records;
    } else {
        _matches.clear();
        _matches.reserve(_records.size());
        for (const ModuleItem &item : std::as_const(_records))
            if (matches(item, lowerQuery))
                _matches.append(item);
    }
    // Records that could not be read are neither counted nor said to be missing.
    const QString countText = readFailed() ? QStringLiteral("读取失败")
        : _query.isEmpty()                 ? QStringLiteral("共 %1 条").arg(_records.size())
                           : QStringLiteral("匹配 %1 / %2 条").arg(_matches.size()).arg(_records.size());
    _count->setText(countText);
    _count->setAccessibleName(countText);
    // Tested before the empty case, because a failed read may leave no records and would otherwise
    // look like a module without any.
    if (readFailed()) {
        _error->set(QStringLiteral("读取记录失败：") + _failure, [this] {
            // The retry result is not handled here: it comes back through the watch set up in
            // bind, which updates _failure and filters again.
            _consumer.container().refresh(moduleItemsProvider(_module));
        });
        _stack->setCurrentWidget(_error);
    } else if (_matches.isEmpty()) {
        const bool searching = !_query.isEmpty();
        // _shownEmpty starts unset and so differs from both values, which forces the first build.
        // After that the box is rebuilt only when the reason for being empty changes, not on every
        // keystroke.
        if (_shownEmpty != searching) {
            _shownEmpty = searching;
            clearLayout(_emptyHost->layout());
            _emptyHost->layout()->addWidget(buildEmpty(searching));
        }
        // Drops the live rows and shrinks the scroll range, so the next results normally start at
        // the top.
        _list->setItems({}, {});
        _stack->setCurrentWidget(_emptyHost);
    } else {
        _list->setItems(_matches, _demoIds);
        _stack->setCurrentWidget(_list);
    }
}

bool ModuleListView::matches(const ModuleItem &item, const QString &lowerQuery)
{
    // Creates the entry on first use. The reference stays valid because nothing else is inserted
    // into the hash during this call.
    SearchText &t = _searchText[item.id];
    if (t.title != item.title || t.titleLower.isEmpty() != item.title.isEmpty()) {
        t.title = item.title;
        t.titleLower = item.title.toLower();
    }
    if (t.titleLower.contains(lowerQuery))
        return true;
    // An unset valuesLower means not decoded yet. While a title keeps matching, a changed detail
    // goes unnoticed, but t.detail is then old as well, so the first title miss decodes it afresh.
    if (!t.valuesLower || t.detail != item.detail) {
        t.detail = item.detail;
        const ModuleDetailMap detail = moduleDetailOf(item);
        QStringList values;
        for (const QString &key : _schema.searchKeys)
            values << detail.value(key).toLower();
        t.valuesLower = values;
    }
    // Values are tested one at a time, so a query cannot match across the end of one field and the
    // start of the next.
    for (const QString &v : std::as_const(*t.valuesLower))
        if (v.contains(lowerQuery))
            return true;
    return false;
}

QWidget *ModuleListView::buildEmpty(bool searching)
{
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("module-empty"));
    box->setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 40);
    column->setSpacing(8);
    // One part of the spare height goes above and two parts below, so 300 spare pixels split into
    // 100 and 200 and the message sits above the middle.
    column->addStretch(1);
    auto *icon = new ModuleIconMark(_schema.icon, 56, [](const AppPalette &p) { return withOpacity(p.textTertiary, 0.45); });
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addSpacing(4);
    const QString title = searching ? QStringLiteral("没有匹配的记录") : QStringLiteral("还没有记录");
    const QString line = searching
        ? QStringLiteral("换个关键词试试")
        : QStringLiteral("点右上「+」或下方按钮，新建第一条") + _schema.label + QStringLiteral("记录");
    auto *head = new AppText(title, {15, 700}, paletteRole(&AppPalette::textSecondary));
    head->setObjectName(QStringLiteral("module-empty-title"));
    head->setAlignment(Qt::AlignHCenter);
    head->setAccessibleName(title);
    auto *sub = new AppText(line, {12.5, 400}, paletteRole(&AppPalette::textTertiary));
    sub->setObjectName(QStringLiteral("module-empty-line"));
    sub->setAlignment(Qt::AlignHCenter);
    sub->setOverflow(AppText::Overflow::Wrap);
    sub->setAccessibleName(line);
    column->addWidget(head);
    column->addWidget(sub);
    // The create button is offered only when the module has no records to show, not when a search
    // merely found none.
    if (!searching) {
        column->addSpacing(10);
        auto *create = new ModulePillButton(
            QStringLiteral("新建") + _schema.label + QStringLiteral("记录"), argb(_schema.color), QStringLiteral("add"));
        create->setObjectName(QStringLiteral("module-empty-create"));
        const WorkModule module = _module;
        connect(create, &QAbstractButton::clicked, this,
            [this, module] { async::spawn(showModuleEditSheet(this, module), kTag); });
        column->addWidget(create, 0, Qt::AlignHCenter);
    }
    column->addStretch(2);
    return box;
}

// ---- ModuleListPage -----------------------------------------------------------------------------

ModuleListPage::ModuleListPage(WorkModule module, QWidget *parent)
    : QWidget(parent)
    , _module(module)
{
    setObjectName(QStringLiteral("module-list-page"));
    const ModuleSchema &schema = kModuleSchemas().at(module);
    auto *content = new QWidget;
    content->setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(8);
    CompactTopBarOptions bar;
    bar.title = schema.label;
    // Placeholder until the view first emits totalChanged.
    bar.subtitle = QStringLiteral("共 0 条 · 按时间倒序");
    bar.showAdd = true;
    bar.addLabel = QStringLiteral("新建") + schema.label;
    bar.onAdd = [this] { async::spawn(showModuleEditSheet(this, _module), kTag); };
    _bar = new CompactTopBar(bar);
    _bar->setObjectName(QStringLiteral("module-list-bar"));
    auto *barRow = new QHBoxLayout;
    barRow->setContentsMargins(16, 0, 16, 0);
    barRow->addWidget(_bar);
    column->addLayout(barRow);
    // The side margins are passed as insets and not set on the layout, so the scroll area spans
    // the full page width while the cards stay 16 in from its edges.
    _view = new ModuleListView(module, [this](const ModuleItem &item) { openModuleDetail(this, item); },
        QMargins(16, 0, 16, 0));
    // Connected before the view enters the layout, since the reparenting there may already bind it
    // and deliver records.
    connect(_view, &ModuleListView::totalChanged, this,
        [this](int total) {
            _bar->setSubtitle(_view->readFailed() ? QStringLiteral("读取失败 · 按时间倒序")
                                                  : QStringLiteral("共 %1 条 · 按时间倒序").arg(total));
        });
    column->addWidget(_view, 1);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new AppPageBackground(content));
}

// Does nothing without a context or a navigator above it. The route receives the id alone, not the
// row's copy of the record.
void openModuleDetail(QWidget *context, const ModuleItem &item)
{
    ui::Navigator *nav = context ? ui::Navigator::of(context) : nullptr;
    if (!nav)
        return;
    async::spawn(nav->pushNamed(routes::moduleDetail, QVariant::fromValue<qint64>(item.id)), kTag);
}
