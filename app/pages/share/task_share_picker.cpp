/*
 * Lets the user share a task either as a plain text report or as an event card image, and also
 * runs through several tasks card by card. The dialog body shows the two options first; the text
 * option switches to a second page inside the same dialog, while the card option closes the dialog
 * with a result that the opener acts on. The body starts with the bare task and fills in
 * attachments and custom fields once they are loaded. Its visible state is derived again in one
 * place after each change. Work that waits holds a weak pointer, because the page or dialog can
 * close in the meantime.
 */
#include "pages/share/task_share_picker.h"

#include "core/db/app_database.h"
#include "core/db/task_dao.h"
#include "core/logic/tasks/task_report.h"
#include "design_system/app_fonts.h"
#include "design_system/app_palette.h"
#include "design_system/app_toast.h"
#include "design_system/components/app_text.h"
#include "design_system/components/share_buttons.h"
#include "design_system/theme_scope.h"
#include "pages/share/event_share.h"
#include "providers/core_providers.h"
#include "providers/host_providers.h"
#include "providers/task_field_providers.h"
#include "providers/task_providers.h"

#include "platform/async/spawn.h"
#include "platform/plugins/plugin_registry.h"
#include "platform/plugins/share_sheet.h"
#include "platform/state/provider_scope.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/navigator.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// The route result that asks for the event card. Closing the picker in another way gives a
// different result, and no card opens.
const QString kCardChoice = QStringLiteral("event-card");

class Hairline : public QWidget
{
public:
    Hairline() { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), PaletteContextExt::palette(this).hairline);
    }
};

// Holds the task, its loaded attachments and three flags; a change to the data, the page or the
// switch is followed by refresh(), which sets the widgets from them.
class PickerBody : public QWidget
{
public:
    PickerBody(Task task, int screenHeight)
        : _task(std::move(task))
    {
        setObjectName(QStringLiteral("task-share-picker"));
        setAttribute(Qt::WA_TranslucentBackground);
        setAccessibleName(QStringLiteral("分享任务"));
        // Button callbacks go through this pointer, so one that fires after the body is gone does
        // nothing.
        QPointer<PickerBody> self = this;
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(18, 16, 18, 18);
        column->setSpacing(12);

        // Title row
        auto *title = new QWidget;
        auto *h = new QHBoxLayout(title);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(8);
        _back = new ShareButton(ShareButton::Kind::secondary, QStringLiteral("返回"), [self] {
            if (self)
                self->setTextMode(false);
        });
        _back->setObjectName(QStringLiteral("task-share-back"));
        _back->setFixedSize(56, 30);
        h->addWidget(_back);
        _title = new AppText(QString(), {15, 800}, paletteRole(&AppPalette::textPrimary));
        _title->setObjectName(QStringLiteral("task-share-title"));
        h->addWidget(_title, 1);
        auto *close = new ShareButton(ShareButton::Kind::secondary, QStringLiteral("✕"), [self] {
            if (self)
                ui::closeEnclosingRoute(self);
        });
        close->setObjectName(QStringLiteral("task-share-close"));
        close->setAccessibleName(QStringLiteral("关闭"));
        close->setFixedSize(30, 30);
        h->addWidget(close);
        column->addWidget(title);

        _stack = new QStackedWidget;
        // Options
        auto *options = new QWidget;
        auto *oc = new QVBoxLayout(options);
        oc->setContentsMargins(0, 0, 0, 0);
        oc->setSpacing(0);
        auto *optText = new ShareOptionRow(QStringLiteral("description"), QStringLiteral("纯文本报告"),
            QStringLiteral("完整结构化文本 · 适合发给 AI Agent"), [self] {
                if (self)
                    self->setTextMode(true);
            },
            QStringLiteral("推荐"));
        optText->setObjectName(QStringLiteral("task-share-opt-text"));
        oc->addWidget(optText);
        oc->addWidget(new Hairline);
        auto *optCard = new ShareOptionRow(QStringLiteral("image"), QStringLiteral("事件卡图片"),
            QStringLiteral("1080×1440 白卡 PNG · 适合发群/存档"), [self] {
                // The body does not open the card itself: it hands the choice to
                // showTaskSharePicker(), which waits for this dialog to end.
                if (self)
                    ui::closeEnclosingRoute(self, kCardChoice);
            });
        optCard->setObjectName(QStringLiteral("task-share-opt-card"));
        oc->addWidget(optCard);
        oc->addStretch(1);
        _stack->addWidget(options);

        // Text mode
        auto *textPage = new QWidget;
        auto *tc = new QVBoxLayout(textPage);
        tc->setContentsMargins(0, 0, 0, 0);
        tc->setSpacing(10);
        _preview = new AppText(QString(), {12, 400, 0, 1.5, {appfonts::monoFont(12).family()}},
            paletteRole(&AppPalette::textPrimary));
        _preview->setObjectName(QStringLiteral("task-share-text-preview"));
        _preview->setOverflow(AppText::Overflow::Wrap);
        auto *scroll = new QScrollArea;
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidget(_preview);
        scroll->setMaximumHeight(int(screenHeight * 0.38));
        // The minimum is capped by the maximum so the two cannot conflict on a low window: a
        // height of 844 gives 160 to 320, a height of 400 gives 152 for both.
        scroll->setMinimumHeight(std::min(160, int(screenHeight * 0.38)));
        scroll->viewport()->setAutoFillBackground(false);
        tc->addWidget(scroll, 1);
        _attRow = new QWidget;
        auto *ar = new QHBoxLayout(_attRow);
        ar->setContentsMargins(0, 0, 0, 0);
        _attLabel = new AppText(QString(), {13, 600}, paletteRole(&AppPalette::textSecondary));
        ar->addWidget(_attLabel, 1);
        _attSwitch = new QCheckBox;
        _attSwitch->setObjectName(QStringLiteral("task-share-att-switch"));
        // Checked before the signal is connected: refresh() would otherwise run here while the
        // share buttons do not exist yet.
        _attSwitch->setChecked(true);
        QObject::connect(_attSwitch, &QCheckBox::toggled, this, [this](bool on) {
            _includeImages = on;
            refresh();
        });
        ar->addWidget(_attSwitch);
        tc->addWidget(_attRow);
        auto *copy = new ShareButton(ShareButton::Kind::secondary, QStringLiteral("复制文本"), [self] {
            if (self)
                self->copyText();
        });
        copy->setObjectName(QStringLiteral("task-share-text-copy"));
        auto *share = new ShareButton(ShareButton::Kind::primary, QStringLiteral("分享文本"), [self] {
            if (self)
                async::spawn(self->shareText(), "task-share");
        });
        share->setObjectName(QStringLiteral("task-share-text-share"));
        _buttons = new ShareButtonPair(copy, share);
        tc->addWidget(_buttons);
        _stack->addWidget(textPage);
        column->addWidget(_stack, 1);

        // Comes after all the widgets are built, as refresh() touches both pages. The body has no
        // parent yet, so this first report is made without custom fields and attachments.
        refresh();
        // Loaded once the body sits in its route, where the provider scope can be found.
        QMetaObject::invokeMethod(this, [this] { async::spawn(load(), "task-share"); }, Qt::QueuedConnection);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppPalette &pal = PaletteContextExt::palette(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(pal.hairline, 0.5));
        p.setBrush(pal.surface);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 24, 24);
    }

private:
    // The count on the button and the files to be sent both come from this list, so they agree.
    QList<Attachment> imageAttachments() const
    {
        QList<Attachment> out;
        for (const Attachment &a : _attachments)
            if (a.isImage)
                out.append(a);
        return out;
    }

    // Built anew on each call from what is loaded by then, so preview, copy and share use the same
    // source. Without a provider scope the report has no custom field values.
    QString reportText() const
    {
        state::ProviderContainer *scope = state::findContainer(this);
        const TaskFieldValues fields
            = scope ? scope->read(taskCustomFieldsProvider(QString::number(_task.id))) : TaskFieldValues();
        return buildTaskPlainText(_task, _attachments, fields);
    }

    void setTextMode(bool on)
    {
        _textMode = on;
        refresh();
    }

    // Sets everything that depends on the page, the attachments or the switch, so callers change a
    // field and then call this.
    void refresh()
    {
        const QString title
            = _textMode ? QStringLiteral("纯文本报告") : QStringLiteral("分享「") + _task.name + QStringLiteral("」");
        _title->setText(title);
        _title->setAccessibleName(title);
        _back->setVisible(_textMode);
        _stack->setCurrentIndex(_textMode ? 1 : 0);
        const QString report = reportText();
        _preview->setText(report);
        _preview->setAccessibleName(report);
        // With no image attachments the whole switch row is hidden, and the button carries its
        // plain label whatever the switch says.
        const qsizetype k = imageAttachments().size();
        _attRow->setVisible(k > 0);
        const QString attText = QStringLiteral("含附件图片（") + QString::number(k) + QStringLiteral(" 张）");
        _attLabel->setText(attText);
        _attLabel->setAccessibleName(attText);
        _attSwitch->setAccessibleName(attText);
        // Three images with the switch on give "分享文本 + 3 张图"; switching it off gives "分享文本". The
        // report text itself does not depend on the switch.
        _buttons->primary()->setLabel(k > 0 && _includeImages
                ? QStringLiteral("分享文本 + ") + QString::number(k) + QStringLiteral(" 张图")
                : QStringLiteral("分享文本"));
    }

    // Fills the body in two steps, attachments first and custom fields second, refreshing after
    // each. If the second step fails, the attachments are already shown; on any standard exception
    // the picker stays usable with what it has.
    QCoro::Task<> load()
    {
        QPointer<PickerBody> self = this;
        state::ProviderContainer *scope = state::findContainer(this);
        AppDatabase *db = scope ? scope->read(dbProvider) : nullptr;
        if (!db)
            co_return;
        try {
            const QList<Attachment> attachments = co_await db->taskDao().getTaskAttachments(_task.id);
            // The dialog may have closed during the wait, so this test has to come before any
            // member is touched; the same holds after the next wait.
            if (!self)
                co_return;
            _attachments = attachments;
            refresh();
            const TaskFieldsMap all = co_await getTaskFieldsOnce(*db);
            if (!self)
                co_return;
            // The loaded fields go into the shared cache, and the refresh that follows reads this
            // task's values through its provider again.
            scope->read(taskFieldsCacheProvider.notifier()).state = all;
            refresh();
        } catch (const std::exception &e) {
            qDebug() << "[task-share] load failed" << e.what();
        }
    }

    void copyText()
    {
        // No copying while a share is under way, since that has put the report on the clipboard
        // itself.
        if (_busy)
            return;
        QGuiApplication::clipboard()->setText(reportText());
        AppToast::show(this, QStringLiteral("已复制"), ToastOptions {QStringLiteral("content_copy")});
    }

    // The flag stops copyText() and shareText() from starting; the button pair is told as well so
    // that it can show the state.
    void setBusy(bool busy)
    {
        _busy = busy;
        _buttons->setBusy(busy);
    }

    // Collects the files, finds the system's share sheet and sends the report. Up to the first
    // wait members may be used directly; from then on the body is reached only through self.
    QCoro::Task<> shareText()
    {
        if (_busy)
            co_return;
        setBusy(true);
        QPointer<PickerBody> self = this;
        const QString text = reportText();
        // The report is on the clipboard before anything can fail, so every failure toast can say so.
        QGuiApplication::clipboard()->setText(text);
        try {
            QList<ShareableFile> files;
            // With the switch off the list stays empty and only the text is sent.
            if (_includeImages)
                files = co_await collectAttachmentShareFiles(imageAttachments());
            // Looked up after the files are collected, and through self, because the body may have
            // closed while they were gathered.
            state::ProviderContainer *scope = self ? state::findContainer(self) : nullptr;
            const ui::EngineContext host = scope ? scope->read(engineContextProvider) : ui::EngineContext {};
            // Held as a shared pointer in the coroutine, so the sheet outlives the wait below even
            // if the body closes.
            std::shared_ptr<plugins::ShareSheet> sheet = host.plugins ? host.plugins->share<plugins::ShareSheet>() : nullptr;
            if (!sheet)
                throw std::runtime_error("no share sheet");
            const TaskShareSend sent = co_await sendTaskReport(*sheet, files, text);
            // The message mentions images only when the result says that files went out through
            // the system sheet.
            if (self)
                AppToast::show(self,
                    sent == TaskShareSend::systemSharedFiles ? QStringLiteral("已调起分享 · 文本已复制（图片随发）")
                                                             : QStringLiteral("已调起分享 · 文本已复制"),
                    ToastOptions {QStringLiteral("share")});
        } catch (...) {
            if (self)
                AppToast::show(self, QStringLiteral("调起分享失败，请重试（文本已复制）"), ToastOptions {QStringLiteral("error")});
        }
        // Reached after success and after failure alike, because the catch above takes every
        // exception; otherwise the buttons would stay busy.
        if (self)
            self->setBusy(false);
    }

    Task _task;
    QList<Attachment> _attachments;
    bool _textMode = false;
    // Starts as true to match the switch, which is checked before its signal is connected.
    bool _includeImages = true;
    bool _busy = false;
    ShareButton *_back = nullptr;
    AppText *_title = nullptr;
    QStackedWidget *_stack = nullptr;
    AppText *_preview = nullptr;
    QWidget *_attRow = nullptr;
    AppText *_attLabel = nullptr;
    QCheckBox *_attSwitch = nullptr;
    ShareButtonPair *_buttons = nullptr;
};

} // namespace

// Shows the picker and waits for it to close, then opens the event card if that was chosen.
// Without a dialog service it ends at once.
QCoro::Task<> showTaskSharePicker(QWidget *context, QDateTime now, Task task)
{
    ui::DialogService *dialogs = ui::dialogServiceFor(context);
    if (!dialogs)
        co_return;
    // The widget that opened the picker can be destroyed while the dialog is up, so it is tested
    // again before the card opens on it.
    QPointer<QWidget> opener = context;
    // Used when no navigator is found; the preview's height limits are worked out from this value.
    int screenHeight = 844;
    if (ui::Navigator *nav = ui::Navigator::of(context))
        screenHeight = nav->height();
    ui::DialogOptions options;
    options.modal.barrierColor = QColor(0, 0, 0, 115);
    options.modal.objectName = QStringLiteral("task-share-host");
    options.insets = QMargins(40, 24, 40, 24);
    options.maxWidth = 460;
    auto shown = dialogs->showDialog(
        QStringLiteral("task-share-picker"),
        [task, screenHeight] { return static_cast<QWidget *>(new PickerBody(task, screenHeight)); }, options);
    const QVariant result = co_await std::move(shown);
    // The card opens only once the picker is gone, so closing it returns to the list.
    if (result.toString() == kCardChoice && opener)
        co_await showEventShareSheet(opener, now, task);
}

// Loads the task and opens the picker for it. An id without a task, or a page that closed during
// the loading, opens nothing.
QCoro::Task<> shareTaskById(QWidget *page, qint64 id)
{
    QPointer<QWidget> self = page;
    state::ProviderContainer *scope = state::findContainer(page);
    AppDatabase *db = scope ? scope->read(dbProvider) : nullptr;
    if (!db)
        co_return;
    const std::optional<Task> task = co_await db->taskDao().getById(id);
    if (!task || !self)
        co_return;
    // The time is read after loading, so the card gets the moment the picker opens and not that of
    // the request.
    co_await showTaskSharePicker(self, scope->read(nowProvider), *task);
}

QCoro::Task<> shareTasksAsEventCards(QWidget *page, QList<qint64> ids)
{
    if (ids.isEmpty())
        co_return;
    // A single id goes through the picker, with its choice between text and card; several ids skip
    // it and go straight to cards.
    if (ids.size() == 1) {
        co_await shareTaskById(page, ids.first());
        co_return;
    }
    QPointer<QWidget> self = page;
    AppToast::show(page, QStringLiteral("将依次打开 ") + QString::number(ids.size()) + QStringLiteral(" 张事件卡"),
        ToastOptions {QStringLiteral("share")});
    state::ProviderContainer *scope = state::findContainer(page);
    AppDatabase *db = scope ? scope->read(dbProvider) : nullptr;
    if (!db)
        co_return;
    // Each card is awaited until it closes, so the cards appear one after another in the order of
    // the ids.
    for (qint64 id : ids) {
        std::optional<Task> task;
        // A task that fails to load, like one that no longer exists, is passed over so that the
        // remaining cards still open.
        try {
            task = co_await db->taskDao().getById(id);
        } catch (const std::exception &) {
        }
        if (!task)
            continue;
        // Once the page is gone there is nothing to open a card on, so the whole run ends here.
        if (!self)
            co_return;
        co_await showEventShareSheet(self, scope->read(nowProvider), *task);
    }
}
