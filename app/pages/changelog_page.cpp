/*
 * Builds the release notes page once, in the constructor, from the kChangelog table. Each entry
 * becomes a glass card with a version line, a date and its notes, stacked in a scroll area under a
 * top bar with a back button. Nothing is loaded or changed afterwards. The pill and the dots look
 * up the palette each time they paint, while the texts are given palette roles.
 */
#include "pages/changelog_page.h"

#include "core/update/changelog.h"
#include "design_system/accessibility.h"
#include "design_system/components/app_page_background.h"
#include "design_system/components/app_text.h"
#include "design_system/components/compact_top_bar.h"
#include "design_system/glass_container.h"
#include "design_system/theme_scope.h"

#include "platform/ui/navigator.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The small "最新" pill of the newest card, in the accent colour.
class NewestPill : public QWidget
{
public:
    NewestPill()
    {
        setObjectName(QStringLiteral("changelog_newest_pill"));
        // The word is painted by hand, so assistive tools learn of it only through this role and
        // the accessible name.
        a11y::setRole(this, A11yRole::staticText);
        setAccessibleName(QStringLiteral("最新"));
        setFixedSize(30, 16);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppPalette &palette = PaletteContextExt::palette(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(palette.primary, 0.14));
        // A radius of 8 is half of the fixed height of 16, which makes both ends full half
        // circles.
        p.drawRoundedRect(QRectF(rect()), 8, 8);
        p.setPen(palette.primary);
        p.setFont(TextStyleSpec {9.5, 700}.font());
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("最新"));
    }
};

// The accent dot before each note line.
class NoteDot : public QWidget
{
public:
    NoteDot() { setFixedSize(5, 5); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(PaletteContextExt::palette(this).primary, 0.8));
        p.drawEllipse(QRectF(rect()));
    }
};

// One card of the page: the version line, the pill of the newest, the date, then the notes.
class VersionCard : public GlassContainer
{
public:
    // The caller decides which card is the newest; versions are not compared here. An entry with
    // version 1.2.0 and build 12 is titled "v1.2.0（build 12）".
    VersionCard(const ChangelogEntry &entry, bool isNewest)
        : GlassContainer(GlassLevel::g1, 16, QMargins(14, 12, 14, 12), false)
    {
        auto *body = new QWidget;
        auto *column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(6);

        auto *head = new QHBoxLayout;
        head->setSpacing(8);
        auto *title = new AppText(QStringLiteral("v") + entry.version + QStringLiteral("（build ")
                + QString::number(entry.build) + QStringLiteral("）"),
            {14, 700}, paletteRole(&AppPalette::textPrimary));
        // The build number tells the titles apart by object name, as in "changelog_version_12".
        // The dates and notes share one name across the cards.
        title->setObjectName(QStringLiteral("changelog_version_") + QString::number(entry.build));
        // A narrow window shrinks the line rather than breaking it.
        title->setOverflow(AppText::Overflow::ScaleDown);
        head->addWidget(title, 0, Qt::AlignVCenter);
        if (isNewest)
            head->addWidget(new NewestPill, 0, Qt::AlignVCenter);
        head->addStretch(1);
        auto *date = new AppText(entry.date, {11, 400}, paletteRole(&AppPalette::textTertiary));
        date->setObjectName(QStringLiteral("changelog_date"));
        head->addWidget(date, 0, Qt::AlignVCenter);
        column->addLayout(head);

        for (const QString &note : entry.notes) {
            auto *row = new QHBoxLayout;
            row->setSpacing(8);
            auto *dotColumn = new QVBoxLayout;
            // The 7 px above and the stretch below hold the dot beside the first line of a note.
            // Without the stretch it would move down towards the middle as the note wraps onto
            // more lines.
            dotColumn->setContentsMargins(0, 7, 0, 0);
            dotColumn->addWidget(new NoteDot);
            dotColumn->addStretch(1);
            row->addLayout(dotColumn);
            auto *text = new AppText(note, {12.5, 400, 0, 1.5}, paletteRole(&AppPalette::textSecondary));
            text->setObjectName(QStringLiteral("changelog_note"));
            text->setOverflow(AppText::Overflow::Wrap);
            row->addWidget(text, 1);
            column->addLayout(row);
        }
        setChild(body);
    }
};

} // namespace

ChangelogPage::ChangelogPage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("changelog_page"));
    setAttribute(Qt::WA_TranslucentBackground);

    _list = new QScrollArea;
    _list->setObjectName(QStringLiteral("changelog_list"));
    _list->setFrameShape(QFrame::NoFrame);
    // The content follows the width of the viewport. With the horizontal scroll bar switched off
    // this is what makes long notes wrap instead of running out of view.
    _list->setWidgetResizable(true);
    _list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The viewport would otherwise fill itself and hide the page background placed behind the
    // list.
    _list->viewport()->setAutoFillBackground(false);

    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(content);
    // No system inset below on a desktop window: the bottom padding is the page's own.
    column->setContentsMargins(16, 8, 16, 24);
    column->setSpacing(12);

    CompactTopBarOptions bar;
    bar.title = QStringLiteral("版本更新记录");
    bar.subtitle = QStringLiteral("历代版本变更");
    bar.onBack = [this] {
        // The navigator is looked up at the moment of the tap. With none, or with nothing to go
        // back to, the tap does nothing.
        if (auto *nav = ui::Navigator::of(this); nav && nav->canPop())
            nav->pop();
    };
    column->addWidget(new CompactTopBar(bar));

    auto *cards = new QWidget;
    cards->setMaximumWidth(kMaxContentWidth);
    cards->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *cardColumn = new QVBoxLayout(cards);
    cardColumn->setContentsMargins(0, 0, 0, 0);
    cardColumn->setSpacing(12);
    // Cards keep the order of the table, and the entry at index 0 gets the pill, so a new release
    // has to be added at the front. An empty table leaves just the top bar.
    for (int i = 0; i < kChangelog.size(); ++i)
        cardColumn->addWidget(new VersionCard(kChangelog[i], i == 0));
    // As wide as the page allows up to the limit, centred beyond it.
    auto *centred = new QHBoxLayout;
    // The factors 1, 1000 and 1 give the cards nearly the whole row while it is narrow. Once they
    // reach kMaxContentWidth the rest is split evenly: a row of 900 px leaves 130 px on either
    // side of the 640.
    centred->addStretch(1);
    centred->addWidget(cards, 1000);
    centred->addStretch(1);
    column->addLayout(centred);
    column->addStretch(1);
    _list->setWidget(content);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new AppPageBackground(_list));
}
