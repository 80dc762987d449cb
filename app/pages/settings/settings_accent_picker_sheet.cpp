/*
 * Shows the accents as a row of tappable circles in a glass card and applies the one that is
 * tapped. The constructor draws the row with a provisional choice; event() draws it again with the
 * stored accent as soon as a provider container can be found. render() rebuilds the whole row, so
 * an option never changes its selected state after it is made. A tap writes the accent to its
 * controller and then closes the route around the sheet.
 */
#include "pages/settings/settings_accent_picker_sheet.h"

#include "design_system/components/app_text.h"
#include "design_system/glass_container.h"
#include "design_system/material_icons.h"
#include "providers/theme_controllers.h"
#include "design_system/theme_scope.h"
#include "pages/settings/settings_widgets.h"

#include "platform/async/spawn.h"
#include "platform/state/provider_scope.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/navigator.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// One accent: the gradient circle (a stronger border and a check when chosen) over its label.
class AccentOption : public QWidget
{
public:
    AccentOption(AppAccent accent, bool selected, std::function<void()> onTap)
        : _accent(accent)
        , _selected(selected)
        , _onTap(std::move(onTap))
    {
        setObjectName(QStringLiteral("accent-opt-") + enumName(accent));
        // The check and the heavier border are only painted, so the chosen state is also put into
        // words for assistive technology.
        setAccessibleName(enumLabel(accent) + (selected ? QStringLiteral("，已选") : QString()));
        setCursor(Qt::PointingHandCursor);
        setFixedSize(64, 72);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppPalette &palette = PaletteContextExt::palette(this);
        const AccentColors colours = accentColors(_accent);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // With the fixed width of 64 the circle spans x 12 to 52 and y 4 to 44. The label below
        // takes y 50 to 70 of the 72 px height, so a change of one size has to be matched in the
        // others.
        const QRectF circle((width() - 40) / 2.0, 4, 40, 40);
        QLinearGradient g(circle.topLeft(), circle.bottomRight());
        g.setColorAt(0, colours.gradientStart);
        g.setColorAt(1, colours.gradientEnd);
        p.setPen(_selected ? QPen(palette.textPrimary, 2.5) : QPen(withOpacity(palette.textPrimary, 0.12), 1));
        p.setBrush(g);
        p.drawEllipse(circle);
        if (_selected)
            MaterialIcons::paint(p, QStringLiteral("check"), circle, 22, QColor(Qt::white));
        p.setFont(TextStyleSpec {12, _selected ? 700 : 500}.font());
        p.setPen(_selected ? palette.textPrimary : palette.textSecondary);
        p.drawText(QRectF(0, 50, width(), 20), Qt::AlignCenter, enumLabel(_accent));
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
            // The handler closes the sheet that holds this option. The copy keeps the closure
            // alive should the widget be deleted before the call returns.
            const auto onTap = _onTap;
            onTap();
        }
    }

private:
    AppAccent _accent;
    bool _selected;
    std::function<void()> _onTap;
};

} // namespace

SettingsAccentPickerSheet::SettingsAccentPickerSheet(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("settings-accent-sheet-content"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(12, 12, 12, 16);
    auto *card = new GlassContainer(GlassLevel::g3, 22, QMargins(20, 18, 20, 18), true);
    auto *body = new QWidget;
    body->setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *title = new AppText(QStringLiteral("强调色"), {17, 700}, paletteRole(&AppPalette::textPrimary));
    title->setAccessibleName(title->text());
    column->addWidget(title);
    auto *note = new AppText(
        QStringLiteral("主按钮 / 选中态 / 高亮等全站跟随，即时生效"), {12, 400}, paletteRole(&AppPalette::textSecondary));
    note->setAccessibleName(note->text());
    note->setOverflow(AppText::Overflow::Wrap);
    column->addWidget(note);
    _options = new QHBoxLayout;
    _options->setSpacing(0);
    column->addSpacing(6);
    column->addLayout(_options);
    card->setChild(body);
    outer->addWidget(card);
    // Blue is only a provisional choice: it gives the sheet its full row, and so its height,
    // before the stored accent can be read.
    render(AppAccent::blue);
}

// Looks for the container on a parent change or a show until one is found, then stops through
// _bound. The factory creates the sheet without a parent, so the constructor is too early for
// this.
bool SettingsAccentPickerSheet::event(QEvent *event)
{
    if (!_bound && (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)) {
        if (state::ProviderContainer *scope = state::findContainer(this)) {
            _bound = true;
            // Read once and not watched: a tap closes the sheet, so the row has no later choice to
            // follow.
            render(scope->read(accentControllerProvider));
        }
    }
    return QWidget::event(event);
}

void SettingsAccentPickerSheet::render(AppAccent selected)
{
    // Removes the previous options and stretches first, which lets render() run again without
    // doubling the row.
    clearLayout(_options);
    for (const AppAccent accent : enumValues<AppAccent>()) {
        // One stretch before each option and one after the last share the free width evenly. Five
        // options of 64 px in a 440 px row leave 120 px, which makes six gaps of 20.
        _options->addStretch(1);
        // The accent is set before the route is closed, because the container is looked up through
        // this sheet and must still be reachable. With no container the tap just closes the sheet.
        _options->addWidget(new AccentOption(accent, accent == selected, [this, accent] {
            if (state::ProviderContainer *scope = state::findContainer(this))
                scope->read(accentControllerProvider.notifier()).set(accent);
            ui::closeEnclosingRoute(this);
        }));
    }
    _options->addStretch(1);
}

void showSettingsAccentPickerSheet(QWidget *context)
{
    ui::DialogService *dialogs = ui::dialogServiceFor(context);
    if (!dialogs)
        return;
    ui::BottomSheetOptions options;
    options.modal.objectName = QStringLiteral("settings-accent-sheet");
    options.maxWidth = 560;
    // The service gets a factory instead of a finished widget. The returned task is handed to
    // spawn, so this function returns without waiting for the sheet to close.
    auto showing = dialogs->showBottomSheet(
        QStringLiteral("settings-accent-sheet"), [] { return new SettingsAccentPickerSheet; }, options);
    async::spawn(std::move(showing), QStringLiteral("[settings]"));
}
