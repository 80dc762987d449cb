/*
 * Draws a pill-shaped button that answers with either a click or a long press, and runs the
 * dialogs for adding and removing a tag. A press held long enough fires the stored callback, and
 * the release that ends it is swallowed so that it doesn't click as well. Adding goes from the
 * prompt through the trimmed name to a database insert, while the removal dialog only returns the
 * answer and leaves the removal to its caller.
 */
#include "pages/cabinet/cabinet_tag_chips.h"

#include "core/db/app_database.h"
#include "core/db/task_dao.h"
#include "design_system/app_fonts.h"
#include "design_system/theme_scope.h"

#include "providers/core_providers.h"

#include "platform/state/provider_scope.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/gestures.h"

#include <cmath>
#include <QDebug>
#include <QMouseEvent>
#include <QPointer>
#include <QPainter>

namespace {

QFont chipFont()
{
    return appfonts::textFont(11, 700);
}

} // namespace

CabinetTagChip::CabinetTagChip(QString label, bool selected, QWidget *parent)
    : QAbstractButton(parent)
    , _selected(selected)
{
    setText(label);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void CabinetTagChip::setSelectedLook(bool selected)
{
    if (_selected == selected)
        return;
    _selected = selected;
    update();
}

void CabinetTagChip::setOnLongPress(std::function<void()> onLongPress)
{
    _onLongPress = std::move(onLongPress);
    // The recognizer is made for the first non-empty callback and then reused, so later calls swap
    // the callback without connecting a second time. The lambda reads the member when it fires and
    // therefore runs the latest one.
    if (_onLongPress && !_longPress) {
        _longPress = new ui::LongPressRecognizer(this);
        connect(_longPress, &ui::LongPressRecognizer::started, this, [this](QPoint) {
            // The pointer is still down at this point, so the pressed state is cleared before the
            // callback runs.
            setDown(false);
            if (_onLongPress)
                _onLongPress();
        });
    }
    if (_longPress)
        _longPress->setEnabled(static_cast<bool>(_onLongPress));
}

QSize CabinetTagChip::sizeHint() const
{
    // Rounded up so that no fraction of a pixel is cut from the text, plus 22 for both sides
    // together: an advance of 30.2 gives 31 + 22 = 53.
    const int w = int(std::ceil(QFontMetricsF(chipFont()).horizontalAdvance(text()))) + 22;
    return {w, kHeight};
}

void CabinetTagChip::mouseReleaseEvent(QMouseEvent *event)
{
    // The release that ends a long press is not a tap.
    if (_longPress && _longPress->consumedClick()) {
        // The base handler is skipped, so no click is emitted and the down state has to be cleared
        // here.
        setDown(false);
        event->accept();
        return;
    }
    QAbstractButton::mouseReleaseEvent(event);
}

bool CabinetTagChip::event(QEvent *event)
{
    if (isThemeChangeEvent(event))
        update();
    return QAbstractButton::event(event);
}

void CabinetTagChip::paintEvent(QPaintEvent *)
{
    const AppPalette &palette = PaletteContextExt::palette(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side keeps the 1-pixel outline inside the widget; at height 26 the
    // box is 25 high and the radius 12.5.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double r = box.height() / 2;
    if (_selected) {
        p.setBrush(withOpacity(palette.primary, 0.14));
        p.setPen(QPen(withOpacity(palette.primary, 0.45), 1));
    } else {
        p.setBrush(palette.surface);
        p.setPen(QPen(withOpacity(QColor(Qt::white), 0.8), 1));
    }
    p.drawRoundedRect(box, r, r);
    p.setFont(chipFont());
    p.setPen(_selected ? palette.primary : palette.textSecondary);
    p.drawText(rect(), Qt::AlignCenter, text());
}

QCoro::Task<std::optional<QString>> askNewCabinetTag(QWidget *context)
{
    ui::DialogService *dialogs = ui::dialogServiceFor(context);
    if (!dialogs)
        co_return std::nullopt;
    ui::TextPromptRequest request;
    request.title = QStringLiteral("新建标签");
    request.placeholder = QStringLiteral("如：人事 / 财务 / 上级文件");
    request.confirmText = QStringLiteral("创建");
    request.cancelText = QStringLiteral("取消");
    auto asking = dialogs->promptText(request);
    const std::optional<QString> typed = co_await asking;
    if (!typed)
        co_return std::nullopt;
    const QString name = typed->trimmed();
    if (name.isEmpty())
        co_return std::nullopt;
    co_return name;
}

QCoro::Task<> addNewCabinetTag(QWidget *context)
{
    state::ProviderContainer *scope = context ? state::findContainer(context) : nullptr;
    if (!scope)
        co_return;
    // Read before the prompt, so that nothing after the wait needs the context widget, which may
    // be gone by then.
    AppDatabase *db = scope->read(dbProvider);
    auto asking = askNewCabinetTag(context);
    const std::optional<QString> name = co_await asking;
    if (!name)
        co_return;
    try {
        auto adding = db->taskDao().addCabinetTag(*name);
        co_await adding;
    } catch (const std::exception &e) {
        // A failed insert ends here with a log line, so whoever awaits this sees a normal finish.
        qDebug().noquote() << "[cabinet] tag not added:" << e.what();
    }
}

QCoro::Task<bool> confirmRemoveCabinetTag(QWidget *context, QString name)
{
    ui::DialogService *dialogs = ui::dialogServiceFor(context);
    if (!dialogs)
        co_return false;
    ui::ConfirmRequest request;
    request.title = QStringLiteral("删除标签");
    request.message = QStringLiteral("删除「") + name + QStringLiteral("」？文件本身不受影响。");
    request.confirmText = QStringLiteral("删除");
    request.cancelText = QStringLiteral("取消");
    request.destructive = true;
    auto asking = dialogs->confirm(request);
    co_return co_await asking;
}
