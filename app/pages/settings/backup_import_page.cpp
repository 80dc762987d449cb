/*
 * Exports the data to a backup file from a settings row, and restores such a file on a page driven
 * by a stage value. The page goes from idle through analyzing, preview and applying to done, and a
 * failure on the way leads to an error view from which the user returns to idle. render() rebuilds
 * the content for the current stage, so the path, preview, result or error a stage reads has to be
 * stored before the stage is drawn. Reading and applying the backup is left to the backup service.
 * The coroutines check after their waits that the widget still exists before they touch it.
 */
#include "pages/settings/backup_import_page.h"

#include "core/backup/backup_codec.h"
#include "core/backup/backup_format.h"
#include "core/backup/backup_service.h"
#include "design_system/app_toast.h"
#include "design_system/components/app_page_background.h"
#include "design_system/components/app_text.h"
#include "design_system/components/compact_top_bar.h"
#include "design_system/components/section_header.h"
#include "design_system/glass_container.h"
#include "design_system/material_icons.h"
#include "design_system/theme_scope.h"
#include "pages/settings/setting_row.h"
#include "pages/settings/settings_widgets.h"
#include "providers/auth_providers.h"
#include "providers/backup_providers.h"
#include "providers/host_providers.h"
#include "providers/kv_push_providers.h"

#include "platform/async/app_error.h"
#include "platform/async/spawn.h"
#include "platform/plugins/file_picker.h"
#include "platform/plugins/file_selector.h"
#include "platform/plugins/plugin_registry.h"
#include "platform/state/provider_scope.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/navigator.h"

#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

const QString kTag = QStringLiteral("[backup]");

// The accessible name is copied from the text once, here, so code that later changes the visible
// text has to set both.
AppText *text(const QString &t, TextStyleSpec style, PaletteColor color, bool wrap = true)
{
    auto *a = new AppText(t, style, std::move(color));
    a->setAccessibleName(t);
    if (wrap)
        a->setOverflow(AppText::Overflow::Wrap);
    return a;
}

// The first of each pair is the key used to look up the preview, the manifest counts and the
// import result, so it has to match the backup's table names. The second is what the user reads.
// The order here is the order of the rows in both cards.
const QList<std::pair<QString, QString>> &tableLabels()
{
    static const QList<std::pair<QString, QString>> labels {{QStringLiteral("tasks"), QStringLiteral("任务")},
        {QStringLiteral("moduleItems"), QStringLiteral("六模块条目")}, {QStringLiteral("attachments"), QStringLiteral("附件")},
        {QStringLiteral("cabinetTags"), QStringLiteral("文件柜标签")}, {QStringLiteral("taskLogs"), QStringLiteral("动态记录")},
        {QStringLiteral("deletedRecords"), QStringLiteral("删除记录")}};
    return labels;
}

// A card of label/value rows with hairlines between them.
class InfoCard : public QWidget
{
public:
    explicit InfoCard(QString key)
    {
        // The rows build their own object names from this one, so it is set before any row is
        // added.
        setObjectName(key);
        setAttribute(Qt::WA_TranslucentBackground);
        _column = new QVBoxLayout(this);
        _column->setContentsMargins(14, 4, 14, 4);
        _column->setSpacing(0);
    }
    // A row: the label at the left, the first line bold at the right, an optional second line.
    void addRow(const QString &label, const QString &first, const QString &second = {})
    {
        // A line goes in front of a row when something is already above it, so three rows get two
        // lines and none stands at the top or the bottom.
        if (_column->count() > 0) {
            auto *rule = new QWidget;
            // This widget draws nothing. It reserves one pixel in the layout, and paintEvent()
            // reads its position to draw the line there.
            rule->setFixedHeight(1);
            rule->setAttribute(Qt::WA_StyledBackground, false);
            _rules.append(rule);
            _column->addWidget(rule);
        }
        auto *row = new QWidget;
        row->setObjectName(objectName() + QStringLiteral("-row-") + label);
        // The whole row is put into one accessible name, label first, with the second line added
        // when there is one.
        row->setAccessibleName(label + QStringLiteral("：") + first + (second.isEmpty() ? QString() : QStringLiteral("，") + second));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 9, 0, 9);
        // Aligned to the top so that the label stays level with the first value when a second line
        // makes the row taller.
        line->addWidget(text(label, {12.5, 500}, paletteRole(&AppPalette::textSecondary), false), 0, Qt::AlignTop);
        auto *values = new QVBoxLayout;
        values->setSpacing(2);
        auto *a = text(first, {12.5, 700}, paletteRole(&AppPalette::textPrimary));
        a->setObjectName(QStringLiteral("value"));
        a->setAlignment(Qt::AlignRight);
        values->addWidget(a);
        if (!second.isEmpty()) {
            auto *b = text(second, {11, 400}, paletteRole(&AppPalette::textTertiary));
            b->setObjectName(QStringLiteral("second"));
            b->setAlignment(Qt::AlignRight);
            values->addWidget(b);
        }
        line->addLayout(values, 1);
        _column->addWidget(row);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppPalette &palette = PaletteContextExt::palette(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(palette.glass1Border, 1));
        p.setBrush(palette.glass1Fill);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
        // The lines keep the side margin of 14 used by the layout: in a card 400 wide a line
        // starts at 14 and is 372 long, ending at 386.
        for (QWidget *rule : _rules)
            p.fillRect(QRect(14, rule->y(), width() - 28, 1), palette.hairline);
    }

private:
    QVBoxLayout *_column;
    QList<QWidget *> _rules;
};

// A coloured note with its icon (the warnings and the error).
class NoteCard : public QWidget
{
public:
    // The role is a pointer to a colour member of the palette. Keeping the member and not a colour
    // lets the note follow a theme change when it is next painted.
    NoteCard(QString key, QColor AppPalette::*role, QString icon, QString message)
        : _role(role)
    {
        setObjectName(key);
        setAccessibleName(message);
        setAttribute(Qt::WA_TranslucentBackground);
        auto *line = new QHBoxLayout(this);
        line->setContentsMargins(12, 10, 12, 10);
        line->setSpacing(8);
        line->addWidget(new AppText(icon, {16, 400, 0, 0, {QStringLiteral("Material Icons")}}, paletteRole(role)), 0,
            Qt::AlignTop);
        auto *t = text(message, {12.5, 500, 0, 1.45}, paletteRole(role));
        t->setObjectName(QStringLiteral("message"));
        line->addWidget(t, 1);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // One role colours the whole note: the icon and text at full strength, the border at 0.35
        // and the fill at 0.09 opacity.
        const QColor c = PaletteContextExt::palette(this).*_role;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(withOpacity(c, 0.35), 1));
        p.setBrush(withOpacity(c, 0.09));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }

private:
    QColor AppPalette::*_role;
};

// One strategy: icon, title (with the badge), text and the check or radio circle.
class StrategyCard : public QWidget
{
public:
    // The card paints its own text and has no child labels, so the accessible name has to carry
    // the title, the description and whether it is chosen. The chosen state is fixed here;
    // choosing another strategy means building new cards.
    StrategyCard(QString key, QString icon, QString title, QString body, bool badge, bool danger, bool chosen,
        std::function<void()> onTap)
        : _icon(std::move(icon))
        , _title(std::move(title))
        , _body(std::move(body))
        , _badge(badge)
        , _danger(danger)
        , _chosen(chosen)
        , _onTap(std::move(onTap))
    {
        setObjectName(key);
        setAccessibleName(_title + QStringLiteral("，") + _body + (_chosen ? QStringLiteral("，已选") : QString()));
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(64);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }
    bool hasHeightForWidth() const override { return true; }
    // The description starts 48 from the left and ends 44 before the right edge to leave room for
    // the mark, which makes the 92. Its top is at 34 and 10 is left below it. A text 32 high gives
    // 34 + 32 + 10 = 76, while one 16 high gives 60 and is raised to the minimum of 64.
    int heightForWidth(int w) const override
    {
        const QFontMetrics m(TextStyleSpec {11.5, 400}.font());
        const QRect r = m.boundingRect(QRect(0, 0, std::max(40, w - 92), 1000), Qt::TextWordWrap, _body);
        return std::max(64, 34 + r.height() + 10);
    }
    QSize sizeHint() const override { return {360, heightForWidth(360)}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppPalette &palette = PaletteContextExt::palette(this);
        const QColor tone = _danger ? palette.danger : palette.primary;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(_chosen ? withOpacity(tone, 0.7) : palette.hairline, _chosen ? 1.5 : 1));
        p.setBrush(_chosen ? withOpacity(tone, 0.07) : palette.glass1Fill);
        // The inset of 0.75 is half the width of the thicker pen used when chosen, so that outline
        // is not cut at the edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 14, 14);
        MaterialIcons::paint(p, _icon, QRectF(12, 12, 26, 26), 22, tone);
        p.setFont(TextStyleSpec {14, 700}.font());
        p.setPen(palette.textPrimary);
        // The title is measured with the font just set, because the badge is placed after it. A
        // title 28 wide puts the badge at 48 + 28 + 6 = 82.
        const double titleW = QFontMetricsF(p.font()).horizontalAdvance(_title);
        p.drawText(QRectF(48, 10, titleW + 2, 22), Qt::AlignLeft | Qt::AlignVCenter, _title);
        if (_badge) {
            const QRectF b(48 + titleW + 6, 13, 30, 16);
            p.setPen(Qt::NoPen);
            p.setBrush(withOpacity(palette.success, 0.16));
            p.drawRoundedRect(b, 8, 8);
            p.setPen(palette.success);
            p.setFont(TextStyleSpec {9.5, 700}.font());
            p.drawText(b, Qt::AlignCenter, QStringLiteral("推荐"));
        }
        p.setFont(TextStyleSpec {11.5, 400}.font());
        p.setPen(palette.textSecondary);
        // The width has to be the one heightForWidth() measured with, or the text would wrap
        // differently and might not fit the height.
        p.drawText(QRectF(48, 34, width() - 92, height() - 38), Qt::TextWordWrap, _body);
        // The mark is 22 square, centred in height, and ends 12 before the right edge.
        const QRectF mark(width() - 34, (height() - 22) / 2.0, 22, 22);
        if (_chosen) {
            MaterialIcons::paint(p, QStringLiteral("check_circle"), mark, 22, tone);
        } else {
            p.setPen(QPen(palette.textTertiary, 1.6));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(mark.adjusted(2, 2, -2, -2));
        }
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
            // Copied first, so the callable stays valid while it runs whatever the tap does to
            // this card.
            const auto tap = _onTap;
            tap();
        }
    }

private:
    QString _icon, _title, _body;
    bool _badge, _danger, _chosen;
    std::function<void()> _onTap;
};

// The whole-page mask while an import is applied.
class ApplyingMask : public QWidget
{
public:
    ApplyingMask()
    {
        setObjectName(QStringLiteral("bk-applying"));
        setAccessibleName(QStringLiteral("正在导入…"));
        auto *column = new QVBoxLayout(this);
        column->addStretch(1);
        column->addWidget(new Spinner(28, 2.6), 0, Qt::AlignHCenter);
        column->addWidget(text(QStringLiteral("正在导入…"), {13.5, 600}, paletteRole(&AppPalette::textPrimary), false), 0,
            Qt::AlignHCenter);
        column->addStretch(1);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const bool dark = PaletteContextExt::palette(this).isDark();
        // The alpha values are out of 255: black at 153 covers 60 percent and white at 184 about
        // 72 percent, so the page stays faintly visible.
        p.fillRect(rect(), dark ? QColor(0, 0, 0, 153) : QColor(255, 255, 255, 184));
    }
    // Accepting the press ends it at the mask. An ignored press would be passed on to the parent,
    // which is the page being covered.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
};

// The context's file picker, file selector and backup service.
std::shared_ptr<BackupService> backupServiceOf(const QWidget *w)
{
    state::ProviderContainer *scope = state::findContainer(w);
    return scope ? scope->read(backupServiceProvider) : nullptr;
}

} // namespace

// The steps are powers of 1024 and megabytes are the largest unit. 1023 gives "1023 B", 1536 gives
// "1.5 KB", 1048576 gives "1.0 MB" and five times 1024 of those give "5120.0 MB". Rounding comes
// after the unit is chosen, so one byte less than a megabyte reads "1024.0 KB".
QString backupSizeText(qint64 bytes)
{
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" B");
    if (bytes < 1048576)
        return QString::number(double(bytes) / 1024.0, 'f', 1) + QStringLiteral(" KB");
    return QString::number(double(bytes) / 1048576.0, 'f', 1) + QStringLiteral(" MB");
}

// An empty text stays empty, and one that is not an ISO date and time is returned as it came, so
// the user still sees what the backup says. A valid one is turned into local time: 04:00 UTC reads
// 12:00 in a zone eight hours ahead.
QString backupTimeText(const QString &createdAt)
{
    if (createdAt.isEmpty())
        return QString();
    const QDateTime t = QDateTime::fromString(createdAt, Qt::ISODateWithMs);
    if (!t.isValid())
        return createdAt;
    return t.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// ---- BackupSection ------------------------------------------------------------------------------

BackupSection::BackupSection(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("backup-section"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(new SectionHeader(QStringLiteral("数据备份")));
    auto *card = new GlassContainer(GlassLevel::g2, 16, QMargins(0, 0, 0, 0), false);
    auto *body = new QWidget;
    body->setAttribute(Qt::WA_TranslucentBackground);
    // render() empties and refills just this layout; the header and the glass card around it are
    // built once.
    _rows = new QVBoxLayout(body);
    _rows->setContentsMargins(0, 0, 0, 0);
    _rows->setSpacing(0);
    card->setChild(body);
    column->addWidget(card);
    render();
}

bool BackupSection::event(QEvent *event)
{
    // The rows are given finished colours from the palette when they are built, so a theme change
    // needs new rows and not just a repaint.
    if (isThemeChangeEvent(event))
        render();
    return QWidget::event(event);
}

void BackupSection::render()
{
    clearLayout(_rows);
    const AppPalette &palette = PaletteContextExt::palette(this);
    auto *exportRow = new SettingRow({QStringLiteral("upload"), palette.primary, QStringLiteral("导出数据"),
        _busy ? QStringLiteral("正在导出…") : QStringLiteral("全量备份 · 单文件"), false,
        [this] {
            // The row can still be tapped during an export; the tap is then ignored.
            if (!_busy)
                async::spawn(exportAll(), kTag);
        },
        QStringLiteral("backup-export-row")});
    if (_busy) {
        // The spinner is a child of the row but not part of a layout, so its place has to be
        // worked out by hand.
        auto *spinner = new Spinner(13, 1.6, exportRow);
        spinner->setObjectName(QStringLiteral("backup-export-spinner"));
        spinner->move(exportRow->sizeHint().width() - 30, (SettingRow::kHeight - 13) / 2);
        // Placed at the right end once the row has its width.
        QMetaObject::invokeMethod(spinner, [spinner, exportRow] {
            // The earlier move is a guess from the size hint, as the row has no real width yet.
            // This call runs later and places the spinner 14 from the right edge: a row 360 wide
            // puts it at 360 - 14 - 13 = 333. The spinner is the context of the call, so the call
            // is dropped if the spinner is destroyed first.
            spinner->move(exportRow->width() - 14 - 13, (SettingRow::kHeight - 13) / 2);
            spinner->show();
        }, Qt::QueuedConnection);
    }
    _rows->addWidget(exportRow);
    _rows->addWidget(new SettingRow({QStringLiteral("download"), palette.success, QStringLiteral("导入数据"),
        QStringLiteral("选备份文件恢复"), true,
        [this] {
            if (auto *nav = ui::Navigator::of(this))
                async::spawn(nav->push(new BackupImportPage), kTag);
        },
        QStringLiteral("backup-import-row")}));
}

QCoro::Task<> BackupSection::exportAll()
{
    QPointer<BackupSection> self(this);
    state::ProviderContainer *scope = state::findContainer(this);
    if (!scope || _busy)
        co_return;
    const ui::EngineContext host = scope->read(engineContextProvider);
    // Both the plugin registry and the selector in it may be absent. Either case gives null here
    // and ends in the toast below.
    std::shared_ptr<plugins::FileSelector> selector
        = host.plugins ? host.plugins->share<plugins::FileSelector>() : nullptr;
    std::shared_ptr<BackupService> service = scope->read(backupServiceProvider);
    if (!selector || !service) {
        AppToast::show(this, QStringLiteral("导出失败：无法打开保存对话框"), ToastOptions {QStringLiteral("error")});
        co_return;
    }
    // Raised after all the checks, so none of the early returns can leave the row showing a
    // running export.
    _busy = true;
    render();
    // The two objects are passed by reference, and the local shared pointers keep them alive until
    // the export has finished.
    auto exporting = exportAndSaveBackup(*service, *selector);
    const BackupExportNotice notice = co_await exporting;
    if (!self)
        co_return;
    _busy = false;
    render();
    // The notice brings its own text for each outcome. The failed kind gets the error icon and any
    // other kind the upload icon.
    AppToast::show(this, notice.text,
        ToastOptions {notice.kind == BackupExportNotice::Kind::failed ? QStringLiteral("error") : QStringLiteral("upload")});
}

// ---- BackupImportPage ---------------------------------------------------------------------------

BackupImportPage::BackupImportPage(QWidget *parent)
    : QWidget(parent)
    , _confirmCtrl(settingsField(QStringLiteral("输入「覆盖」确认执行"), QStringLiteral("bk-overwrite-input")))
{
    setObjectName(QStringLiteral("backup-import-page"));
    // The field belongs to the page and not to the content, so it outlasts the rebuilds;
    // buildPreview() borrows it when overwriting is chosen.
    _confirmCtrl->setParent(this);
    _confirmCtrl->hide();
    // Typing updates the state of the confirm button and nothing more. A full render would pull
    // the field out of the layout at each keystroke.
    connect(_confirmCtrl, &QLineEdit::textChanged, this, [this] { refreshConfirm(); });

    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 8, 16, 24);
    column->setSpacing(12);
    CompactTopBarOptions bar;
    bar.title = QStringLiteral("导入数据");
    bar.subtitle = QStringLiteral("选备份文件 · 预检 · 三种恢复策略");
    // The back button goes through leave() so that it obeys the rule that the page stays open
    // during an import.
    bar.onBack = [this] { leave(); };
    column->addWidget(new CompactTopBar(bar));
    _content = new QVBoxLayout;
    _content->setSpacing(12);
    column->addLayout(_content);
    column->addStretch(1);
    scroll->setWidget(content);
    // The scroll area turns the fill on; the page beneath shows through.
    content->setAutoFillBackground(false);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new AppPageBackground(scroll));
    // The mask lies over the page outside its layout, so resizeEvent() and render() size it. It
    // has to exist before the page is first resized, as resizeEvent() uses it without a test.
    _mask = new ApplyingMask;
    _mask->setParent(this);
    _mask->hide();
    render();
}

void BackupImportPage::resizeEvent(QResizeEvent *event)
{
    _mask->setGeometry(rect());
    QWidget::resizeEvent(event);
}

// False means the page stays open. That is the case while an import is applied, so the user sees
// how it ends; otherwise the answer is that of closing the route.
bool BackupImportPage::leave()
{
    if (_stage == Stage::applying)
        return false;
    return ui::closeEnclosingRoute(this);
}

// Spaces around the word are accepted, but any other text leaves overwriting locked. Both the
// button state and apply() depend on this test.
bool BackupImportPage::overwriteArmed() const
{
    return _confirmCtrl->text().trimmed() == QStringLiteral("覆盖");
}

void BackupImportPage::render()
{
    // Taken out of the content before it is cleared, so the field and its text are kept for the
    // next build.
    _confirmCtrl->hide();
    _confirmCtrl->setParent(this);
    clearLayout(_content);
    // The button goes with the old content, but text changes can still call refreshConfirm(). The
    // null tells it that there is no button to update.
    _confirm = nullptr;
    _mask->setVisible(_stage == Stage::applying);
    if (_stage == Stage::applying) {
        _mask->setGeometry(rect());
        // Raised each time, so that it lies above the page whatever the stacking order was.
        _mask->raise();
    }
    switch (_stage) {
    case Stage::idle:
        buildIdle(_content);
        break;
    case Stage::analyzing: {
        auto *spinner = new Spinner(28, 2.6);
        spinner->setObjectName(QStringLiteral("bk-analyzing"));
        _content->addSpacing(60);
        _content->addWidget(spinner, 0, Qt::AlignHCenter);
        break;
    }
    case Stage::preview:
        buildPreview(_content);
        break;
    case Stage::applying:
        // Nothing is built here: the mask with its own spinner is what the user sees.
        break;
    case Stage::done:
        buildDone(_content);
        break;
    case Stage::error:
        buildError(_content);
        break;
    }
}

void BackupImportPage::buildIdle(QVBoxLayout *column)
{
    column->addSpacing(24);
    auto *badge = new AppText(QStringLiteral("archive"), {40, 400, 0, 0, {QStringLiteral("Material Icons")}},
        paletteRole(&AppPalette::primary));
    column->addWidget(badge, 0, Qt::AlignHCenter);
    column->addWidget(text(QStringLiteral("从备份文件恢复数据"), {17, 700}, paletteRole(&AppPalette::textPrimary), false),
        0, Qt::AlignHCenter);
    auto *note = text(QStringLiteral("备份文件由「我的 → 导出数据」生成（.tvbak 单文件），\n适合同账号设备之间的数据迁移。"),
        {12.5, 400, 0, 1.5}, paletteRole(&AppPalette::textSecondary));
    note->setAlignment(Qt::AlignHCenter);
    column->addWidget(note);
    auto *pickBtn = new PillButton(QStringLiteral("选择备份文件"), PillTone::primary, QStringLiteral("bk-pick"));
    pickBtn->setHeight(44);
    pickBtn->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(pickBtn, &QAbstractButton::clicked, this, [this] { async::spawn(pick(), kTag); });
    column->addWidget(pickBtn);
}

// Needs a stored preview, which analyze() sets before it enters this stage.
void BackupImportPage::buildPreview(QVBoxLayout *column)
{
    const ImportPreview &p = *_preview;
    auto *info = new InfoCard(QStringLiteral("bk-preview"));
    info->addRow(QStringLiteral("备份时间"), backupTimeText(p.manifest.createdAt));
    info->addRow(QStringLiteral("来源账号"), p.manifest.account.name + (p.manifest.account.guest ? QStringLiteral("（游客）") : QString()));
    info->addRow(QStringLiteral("格式版本"), QStringLiteral("v") + QString::number(p.manifest.formatVersion));
    info->addRow(QStringLiteral("数据版本"), QStringLiteral("v") + QString::number(p.manifest.schemaVersion));
    info->addRow(QStringLiteral("生成 App 版本"), p.manifest.appVersion);
    column->addWidget(info);
    // A different account is a warning and not a refusal: the user reads whose backup it is and
    // may still go on.
    if (p.accountMismatch) {
        column->addWidget(new NoteCard(QStringLiteral("bk-warn-account"), &AppPalette::warning, QStringLiteral("account_circle"),
            QStringLiteral("备份来自账号「") + p.manifest.account.name + QStringLiteral("」，与当前账号可能不是同一人，导入后数据将混入本机。")));
    }
    if (p.schemaNewer) {
        column->addWidget(new NoteCard(QStringLiteral("bk-warn-schema"), &AppPalette::danger, QStringLiteral("system_update"),
            QStringLiteral("备份由更新版本的Tolvane生成（数据版本更高），请先升级 App 再导入。")));
    }
    column->addWidget(new SectionHeader(QStringLiteral("数据对照")));
    auto *compare = new InfoCard(QStringLiteral("bk-compare"));
    for (const auto &[key, label] : tableLabels()) {
        const TableDiff d = p.table(key);
        // The count written in the manifest is preferred. For a table the manifest does not list,
        // the number comes from the comparison with the local data.
        const qint64 inBackup = p.manifest.counts.contains(key) ? p.manifest.counts.value(key) : d.backupTotal();
        QString first = QStringLiteral("备份内 ") + QString::number(inBackup) + QStringLiteral(" 条 · 本机 ")
            + QString::number(d.localTotal()) + QStringLiteral(" 条");
        // The table row counts attachment records, so the number and size of the files themselves
        // are added for this key alone.
        if (key == QStringLiteral("attachments"))
            first += QStringLiteral(" · 文件 ") + QString::number(p.fileCount) + QStringLiteral(" 个 · ") + backupSizeText(p.fileBytes);
        compare->addRow(label, first,
            QStringLiteral("新增 ") + QString::number(d.newCount) + QStringLiteral(" · 更新 ") + QString::number(d.updateCount)
                + QStringLiteral(" · 不变 ") + QString::number(d.sameCount) + QStringLiteral(" · 仅本机 ")
                + QString::number(d.localOnlyCount));
    }
    compare->addRow(QStringLiteral("配置项"), QStringLiteral("备份内 ") + QString::number(p.kvTotal)
            + QStringLiteral(" 键 · 其中将变更 ") + QString::number(p.kvChanged));
    column->addWidget(compare);
    column->addWidget(new SectionHeader(QStringLiteral("恢复策略")));
    // One entry per strategy, in the order shown. The object names and icon names are plain ASCII
    // literals, which is why converting them from Latin-1 below is enough.
    const struct
    {
        ImportStrategy strategy;
        const char *key;
        const char *icon;
        QString title;
        QString body;
    } strategies[] = {
        {ImportStrategy::merge, "bk-strategy-merge", "merge", QStringLiteral("合并"),
            QStringLiteral("两边数据都保留，重复条目按更新时间取新")},
        {ImportStrategy::overwrite, "bk-strategy-overwrite", "restore", QStringLiteral("覆盖"),
            QStringLiteral("清空本机现有数据，完全变成备份的样子（不可恢复，本机多出的数据会丢）")},
        {ImportStrategy::skipNew, "bk-strategy-skip", "playlist_add", QStringLiteral("跳过"),
            QStringLiteral("只补本机没有的条目，已有的不动")},
    };
    for (const auto &s : strategies) {
        // The handler runs long after this function has returned and the array is gone, so it
        // captures a copy of the value and not the entry.
        const ImportStrategy strategy = s.strategy;
        column->addWidget(new StrategyCard(QString::fromLatin1(s.key), QString::fromLatin1(s.icon), s.title, s.body,
            strategy == ImportStrategy::merge, strategy == ImportStrategy::overwrite, _strategy == strategy, [this, strategy] {
                _strategy = strategy;
                // The choice is stored at once, but the rebuild is queued: it clears the content
                // that holds the card still handling this tap.
                QMetaObject::invokeMethod(this, [this] { render(); }, Qt::QueuedConnection);
            }));
    }
    // The field enters the page for overwriting alone. For the other strategies it stays hidden
    // with the page as its parent.
    if (_strategy == ImportStrategy::overwrite) {
        column->addWidget(_confirmCtrl);
        _confirmCtrl->show();
        _confirmCtrl->setFocus();
    }
    const bool overwrite = _strategy == ImportStrategy::overwrite;
    _confirm = new PillButton(overwrite ? QStringLiteral("清空并导入") : QStringLiteral("开始导入"),
        overwrite ? PillTone::danger : PillTone::primary, QStringLiteral("bk-confirm"));
    _confirm->setHeight(44);
    _confirm->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(_confirm, &QAbstractButton::clicked, this, [this] { async::spawn(apply(), kTag); });
    column->addWidget(_confirm);
    // A new button starts out enabled, so the rule is applied once here; later changes come from
    // typing in the field.
    refreshConfirm();
}

// Merging and skipping need no typed word, so their button is enabled straight away. The null test
// matters because clearing the field in resetToIdle() also reports a text change, at a time when
// no button exists.
void BackupImportPage::refreshConfirm()
{
    if (_confirm)
        _confirm->setEnabled(_strategy != ImportStrategy::overwrite || overwriteArmed());
}

// Needs a stored result, which apply() sets before it enters this stage.
void BackupImportPage::buildDone(QVBoxLayout *column)
{
    const ImportResult &r = *_result;
    auto *card = new InfoCard(QStringLiteral("bk-result"));
    card->addRow(QStringLiteral("恢复策略"), importStrategyLabel(r.strategy));
    // The same table list as in the preview, so the user can compare the two cards row by row.
    for (const auto &[key, label] : tableLabels()) {
        const TableChange c = r.change(key);
        card->addRow(label, QStringLiteral("新增 ") + QString::number(c.added) + QStringLiteral(" · 更新 ")
                + QString::number(c.updated) + QStringLiteral(" · 跳过 ") + QString::number(c.skipped));
    }
    card->addRow(QStringLiteral("附件文件恢复"), QString::number(r.filesRestored) + QStringLiteral(" 个"));
    card->addRow(QStringLiteral("配置项写入"), QString::number(r.kvWritten) + QStringLiteral(" 项"));
    column->addWidget(card);
    auto *done = new PillButton(QStringLiteral("完成"), PillTone::primary, QStringLiteral("bk-done"));
    done->setHeight(44);
    done->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(done, &QAbstractButton::clicked, this, [this] { leave(); });
    column->addWidget(done);
}

void BackupImportPage::buildError(QVBoxLayout *column)
{
    column->addWidget(new NoteCard(QStringLiteral("bk-error"), &AppPalette::danger, QStringLiteral("error_outline"),
        _error.value_or(QStringLiteral("导入失败"))));
    auto *again = new PillButton(QStringLiteral("重选文件"), PillTone::plain, QStringLiteral("bk-repick"));
    again->setHeight(40);
    again->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(again, &QAbstractButton::clicked, this, [this] { resetToIdle(); });
    column->addWidget(again);
}

// The failure paths of picking, analysing and importing all come through here. The message is
// stored before the render that shows it.
void BackupImportPage::fail(QString message)
{
    _error = std::move(message);
    _stage = Stage::error;
    render();
}

// Everything that belongs to the last file is dropped, including the typed confirmation and the
// chosen strategy, so the next file starts with merging. The render is queued because the click
// comes from a button inside the content to be cleared.
void BackupImportPage::resetToIdle()
{
    _path.reset();
    _preview.reset();
    _result.reset();
    _error.reset();
    _strategy = ImportStrategy::merge;
    _confirmCtrl->clear();
    _stage = Stage::idle;
    QMetaObject::invokeMethod(this, [this] { render(); }, Qt::QueuedConnection);
}

QCoro::Task<> BackupImportPage::pick()
{
    QPointer<BackupImportPage> self(this);
    // Checked when the click is handled, so a click that arrives after the page has moved on does
    // nothing.
    if (_stage != Stage::idle)
        co_return;
    std::shared_ptr<plugins::FilePicker> picker = filePickerFor(this);
    std::optional<QString> path;
    bool empty = false;
    // The checks report by throwing, so a missing picker, a failed dialog and an unreadable file
    // all end in the same error view with the same opening words.
    try {
        if (!picker)
            throw AppError(QStringLiteral("无法打开文件选择"));
        plugins::PickFilesOptions options;
        options.dialogTitle = QStringLiteral("选择Tolvane备份文件");
        options.type = plugins::PickFileType::Any;
        auto picking = picker->pickFiles(options);
        const QStringList paths = co_await picking;
        // An empty list leaves the path unset. The function then returns below and the page stays
        // idle without a message.
        if (!paths.isEmpty()) {
            const QFileInfo info(paths.first());
            // Turns away folders and paths that do not exist, for which a size or an open would
            // tell the user less.
            if (!info.isFile())
                throw AppError(QStringLiteral("不是可读取的文件"));
            // Refused before reading: no backup this program writes comes near the reader's limit.
            if (info.size() > BackupReadLimits {}.maxInflatedBytes)
                throw AppError(QStringLiteral("文件过大，超出可导入的上限"));
            // Only opened here: the preview and the import read the file as they need it, so that
            // no archive is ever held in memory whole.
            QFile file(info.filePath());
            // Opening it now shows a missing read permission while the user is still choosing,
            // before the analysis starts.
            if (!file.open(QIODevice::ReadOnly))
                throw AppError(file.errorString());
            // Recorded here and reported after the try block, because an empty file has a message
            // of its own without the general opening words.
            empty = file.size() == 0;
            path = info.absoluteFilePath();
        }
    } catch (...) {
        const QString message = errorMessage(std::current_exception());
        // The exception may arrive after the page was closed, so the page is tested here as well
        // as on the normal path.
        if (self)
            fail(QStringLiteral("读取文件失败：") + briefErrorText(message));
        co_return;
    }
    if (!self || !path)
        co_return;
    if (empty) {
        fail(QStringLiteral("文件为空或不可读，请重选"));
        co_return;
    }
    // Stored before the analysis starts, since analyze() and apply() both read the file through
    // this path.
    _path = std::move(path);
    _error.reset();
    _stage = Stage::analyzing;
    render();
    // Awaited here, so the task started by the button lasts until the analysis is over.
    auto analysing = analyze();
    co_await analysing;
}

QCoro::Task<> BackupImportPage::analyze()
{
    QPointer<BackupImportPage> self(this);
    std::shared_ptr<BackupService> service = backupServiceOf(this);
    try {
        // Thrown inside the try block so that the page leaves the analyzing stage and shows an
        // error instead of spinning on.
        if (!service)
            throw AppError(QStringLiteral("备份服务不可用"));
        auto analysing = service->analyzeFile(*_path);
        ImportPreview preview = co_await analysing;
        if (!self)
            co_return;
        // The preview is stored before the stage changes, as buildPreview() reads it without a
        // test.
        _preview = std::move(preview);
        _stage = Stage::preview;
        render();
    } catch (...) {
        const QString message = errorMessage(std::current_exception());
        if (self)
            fail(QStringLiteral("备份文件解析失败：") + briefErrorText(message));
    }
}

QCoro::Task<> BackupImportPage::apply()
{
    QPointer<BackupImportPage> self(this);
    // The conditions are tested again and not left to the button. The stage test also stops a
    // second click, because the stage changes before the first wait.
    if (!_path || _stage != Stage::preview || (_strategy == ImportStrategy::overwrite && !overwriteArmed()))
        co_return;
    state::ProviderContainer *scope = state::findContainer(this);
    std::shared_ptr<BackupService> service = backupServiceOf(this);
    if (!scope || !service)
        co_return;
    // From here until the import ends the mask covers the page and leave() refuses to close it.
    _stage = Stage::applying;
    render();
    try {
        auto applying = service->applyFile(*_path, _strategy);
        ImportResult result = co_await applying;
        // Done before the page is tested: the import has been applied whether or not the page
        // still exists, so the push request must not depend on it. It is left out when no
        // requester is available.
        if (std::shared_ptr<KvPushRequester> engine = scope->read(kvPushRequesterProvider))
            requestImportKvPush(result, scope->read(authStateProvider), *engine);
        if (!self)
            co_return;
        _result = std::move(result);
        _stage = Stage::done;
        render();
    } catch (...) {
        const QString message = errorMessage(std::current_exception());
        // Besides showing the message, this ends the applying stage, which hides the mask and lets
        // the page be closed again.
        if (self)
            fail(QStringLiteral("导入失败：") + briefErrorText(message));
    }
}

namespace {

// The page in its desktop frame: at most 720 high, rounded.
class ImportDialogFrame : public AppPageBackgroundScope
{
public:
    ImportDialogFrame()
    {
        setObjectName(QStringLiteral("backup-import-dialog-frame"));
        setContent(new BackupImportPage);
    }
    QSize sizeHint() const override { return {560, 720}; }
    bool hasHeightForWidth() const override { return true; }
    // The width plays no part. The height is nine tenths of the window, at most 720: a window 700
    // high gives 630, one 1000 high would give 900 and is held at 720. A frame that is its own
    // window takes the full 720.
    int heightForWidth(int) const override
    {
        const QWidget *top = window();
        return std::min(720, top && top != this ? int(top->height() * 0.9) : 720);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 20, 20);
        // The clip rounds just the background painted here; the child widgets are cut by the mask
        // set in resizeEvent().
        p.setClipPath(clip);
        AppPageBackground::paintPageBackground(p, QRectF(rect()), PaletteContextExt::palette(this));
    }
    void resizeEvent(QResizeEvent *event) override
    {
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 20, 20);
        // The mask cuts the page inside the frame to the same rounded shape, which a painter clip
        // cannot do for child widgets. It is made for one size, so it is set again at each resize.
        // Its points are whole pixels, so its edge is not smoothed.
        setMask(QRegion(clip.toFillPolygon().toPolygon()));
        AppPageBackgroundScope::resizeEvent(event);
    }
};

} // namespace

// Completes when the dialog closes, or at once when there is no context widget or no dialog
// service.
QCoro::Task<> showBackupImportDialog(QWidget *context)
{
    ui::DialogService *dialogs = context ? ui::dialogServiceFor(context) : nullptr;
    if (!dialogs)
        co_return;
    auto showing = dialogs->showDialog(QStringLiteral("backup-import-dialog"), [] { return new ImportDialogFrame; },
        alertDialogOptions(560, QStringLiteral("backup-import-dialog"), false));
    co_await showing;
}
