// The ground of the calendar tests: a window with the theme scope and a navigator (and, for the
// board, the state scope over a real database), a manual clock, and small helpers to find, read
// and click widgets by key.
#pragma once

#include "design_system/app_theme.h"
#include "design_system/components/app_text.h"
#include "design_system/theme_scope.h"
#include "pages/widgets/calendar/calendar_card_picker.h"
#include "pages/widgets/calendar/calendar_card_sheet.h"

#include "platform/async/clock.h"
#include "platform/ui/navigator.h"

#include "platform/ui_test_helpers.h"
#include "support/test_env.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace caltest {

inline void settle(int rounds = 5)
{
    for (int i = 0; i < rounds; ++i)
        QCoreApplication::processEvents();
}

inline void clickWidget(QWidget *w)
{
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    settle();
}

inline QString textOf(QWidget *w)
{
    if (auto *t = qobject_cast<AppText *>(w))
        return t->text();
    if (auto *l = qobject_cast<QLabel *>(w))
        return l->text();
    return w ? w->accessibleName() : QStringLiteral("<missing>");
}

// A window of the given size: theme scope, navigator, a plain first page.
struct ThemedWindow
{
    async::ManualClock clock;
    async::ScopedClock clockGuard {&clock};
    std::unique_ptr<QWidget> root = std::make_unique<QWidget>();
    ThemeScope *theme = new ThemeScope(root.get());
    ui::Navigator *nav = new ui::Navigator;
    QWidget *page = nullptr;

    ThemedWindow(QSize size, QDateTime now, bool dark = false)
        : clock(now)
    {
        theme->setThemes(buildLightTheme(AppAccent::blue), buildDarkTheme(AppAccent::blue),
            dark ? AppThemeMode::dark : AppThemeMode::light);
        theme->setContent(nav);
        root->resize(size);
        theme->setGeometry(QRect(QPoint(0, 0), size));
    }

    QWidget *find(const QString &key) const { return nav->findChild<QWidget *>(key); }
    QString text(const char *key) const { return textOf(find(QString::fromUtf8(key))); }
    void click(const char *key) const { clickWidget(find(QString::fromUtf8(key))); }
};

struct PickerWindow : ThemedWindow
{
    PickerWindow(QSize size, QDateTime now, bool dark = false)
        : ThemedWindow(size, now, dark)
    {
        page = new QWidget;
        (void)nav->push(page, {QStringLiteral("/"), {}});
        root->show();
        settle();
    }

    std::shared_ptr<uitest::Outcome<std::optional<CalendarCardPick>>> open(
        std::optional<QDateTime> initial, bool timed, CalendarCardMode mode)
    {
        auto out = uitest::watch(CalendarCardPicker::show(page, initial, timed, mode));
        settle(10);
        QTest::qWait(20);
        return out;
    }

    CalendarCardSheet *sheet() const { return nav->findChild<CalendarCardSheet *>(); }
};

} // namespace caltest
