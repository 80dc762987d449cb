/*
 * Lays out a card with a painted mark, a date line, a count line and up to two controls handed in,
 * then keeps both lines current. The watches are set up in bind(), which is tried at construction,
 * at a show or by the owner, and takes effect only once a state container is found for the bar.
 * From then on the watch callbacks write the labels, the date directly and the count through
 * showInfo().
 */
#include "pages/tasks/home_today_bar.h"

#include "design_system/components/app_text.h"
#include "design_system/glass_container.h"
#include "design_system/material_icons.h"
#include "pages/tasks/row_parts.h"

#include "platform/state/provider_scope.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

HomeTodayBar::HomeTodayBar(QWidget *funnel, QWidget *modeToggle, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("home-today-bar"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 8);
    auto *card = new GlassContainer(GlassLevel::g2, 13, QMargins(10, 8, 10, 8), false);
    outer->addWidget(card);
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(9);
    auto *mark = new PaintBox([](QPainter &p, const QRectF &r, const AppPalette &pal) {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(pal.primary, 0.12));
        p.drawRoundedRect(r, 9, 9);
        MaterialIcons::paint(p, QStringLiteral("today"), r, 17, pal.primary);
    });
    mark->setFixedSize(32, 32);
    row->addWidget(mark);
    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    _date = new AppText({}, {13, 800}, paletteRole(&AppPalette::textPrimary));
    _date->setObjectName(QStringLiteral("home-today-date"));
    _date->setOverflow(AppText::Overflow::Wrap);
    column->addWidget(_date);
    _count = new AppText({}, {11, 600}, paletteRole(&AppPalette::textSecondary));
    _count->setObjectName(QStringLiteral("home-today-count"));
    column->addWidget(_count);
    // The stretch of 1 gives the text column the spare width, so the controls added after it sit
    // at the right end.
    row->addLayout(column, 1);
    if (funnel)
        row->addWidget(funnel, 0, Qt::AlignVCenter);
    if (modeToggle)
        row->addWidget(modeToggle, 0, Qt::AlignVCenter);
    card->setChild(content);
    // Comes last because the watches write to _date and _count, which must exist by then.
    if (state::findContainer(this))
        bind();
}

void HomeTodayBar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    bind();
}

void HomeTodayBar::bind()
{
    // _bound is set only past this check, so a call made too early leaves the way open for a later
    // one, while repeated shows add no second set of watches.
    if (_bound || !state::findContainer(this))
        return;
    _bound = true;
    _consumer.watch(nowProvider, [this](const QDateTime &now) {
        const QString text = todayBarDateText(now);
        _date->setText(text);
        _date->setAccessibleName(text);
    });
    // Until the first count arrives the bar shows none, as for a store without tasks.
    _consumer.watch(homeTodayInfoProvider,
        [this](const state::AsyncValue<HomeTodayInfo> &info) { showInfo(info.valueOr({})); });
}

QString HomeTodayBar::countLineText(const HomeTodayInfo &info)
{
    if (info.readFailed)
        return QStringLiteral("今日待办 读取失败");
    QString text = QStringLiteral("今日待办 ") + QString::number(info.todayTodo) + QStringLiteral(" 件");
    if (info.overdue > 0)
        text += QStringLiteral(" · 超期 ") + QString::number(info.overdue);
    return text;
}

// The visible line is built in pieces because the overdue number has its own colour and weight,
// while the accessible name comes from countLineText(). Change the wording in both, or screen and
// screen reader will differ. With 4 to do and 2 overdue the spans are "今日待办 4 件", " · 超期 " and
// "2"; with none overdue only the first remains.
void HomeTodayBar::showInfo(const HomeTodayInfo &info)
{
    // Tasks that could not be read are not counted as none.
    if (info.readFailed) {
        _count->setSpans({{countLineText(info)}});
        _count->setAccessibleName(countLineText(info));
        return;
    }
    QList<TextSpan> spans {{QStringLiteral("今日待办 ") + QString::number(info.todayTodo) + QStringLiteral(" 件")}};
    if (info.overdue > 0) {
        spans.append({QStringLiteral(" · 超期 ")});
        spans.append({QString::number(info.overdue), paletteRole(&AppPalette::danger), 900});
    }
    _count->setSpans(spans);
    _count->setAccessibleName(countLineText(info));
}

QString HomeTodayBar::dateText() const
{
    return _date->text();
}

QString HomeTodayBar::countText() const
{
    return _count->text();
}
