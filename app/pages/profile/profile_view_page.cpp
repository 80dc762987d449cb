/*
 * Shows the stored profile read-only and opens its editor. The constructor lays out the fixed
 * parts and an empty block column, then bind attaches to the state container, at once or on a
 * later parent change or show event. From there two paths feed the page: the watched auth state
 * goes to showHeader, while the résumé is read from the preferences by reload and drawn by
 * renderResume, which rebuilds the block column from nothing. The résumé isn't watched, so
 * openEdit calls reload when the editor returns.
 */
#include "pages/profile/profile_view_page.h"

#include "pages/route_names.h"
#include "providers/controllers/auth_controller.h"
#include "design_system/components/app_text.h"
#include "design_system/components/compact_top_bar.h"
#include "design_system/components/section_header.h"
#include "design_system/glass_container.h"
#include "design_system/material_icons.h"
#include "design_system/theme_scope.h"
#include "pages/modules/module_widgets.h"
#include "pages/profile/avatar_change.h"
#include "pages/profile/profile_page.h"
#include "pages/profile/profile_parts.h"
#include "pages/settings/settings_widgets.h"
#include "providers/auth_providers.h"
#include "providers/core_providers.h"

#include "platform/async/spawn.h"
#include "platform/state/provider_scope.h"
#include "platform/ui/navigator.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace {

const QString kTag = QStringLiteral("[profile-view]");

using profileparts::card;
using profileparts::column;
using profileparts::text;

// The rail of a work row: a line above the dot, the dot, and a line below (clear for the last row).
class WorkRail : public QWidget
{
public:
    WorkRail(bool first, bool last)
        : _first(first)
        , _last(last)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        setFixedWidth(18);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppPalette &palette = PaletteContextExt::palette(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double x = width() / 2.0;
        // The dot is 10 high and starts at this offset: its centre is at 15 in the first row and
        // at 19 in the others. The difference of 4 matches the top margins of 2 and 6 that
        // renderResume gives the texts beside it, so change both together.
        const double above = _first ? 10 : 14;
        const QColor line = withOpacity(palette.primary, 0.25);
        p.fillRect(QRectF(x - 1, 0, 2, above), line);
        p.setPen(Qt::NoPen);
        p.setBrush(palette.primary);
        p.drawEllipse(QPointF(x, above + 5), 5, 5);
        // Runs from the dot's lower edge to the bottom of the widget; the rows are stacked with no
        // spacing, so it meets the upper line of the next row.
        if (!_last)
            p.fillRect(QRectF(x - 1, above + 10, 2, height() - above - 10), line);
    }

private:
    bool _first;
    bool _last;
};

} // namespace

bool profileHasBaseInfo(const ProfileResume &r)
{
    // Trimming makes a detail of blanks count as missing, by the same test that renderResume
    // applies to each cell, so the section is never shown with an empty card.
    for (const QString *t : {&r.birthDate, &r.political, &r.education, &r.joinDate, &r.phone, &r.email})
        if (!t->trimmed().isEmpty())
            return true;
    return false;
}

QString workPeriodText(const WorkRecord &record)
{
    // The ends are tested without trimming, each by itself: with both empty the result is "— —
    // 至今".
    return (record.from.isEmpty() ? QStringLiteral("—") : record.from) + QStringLiteral(" — ")
        + (record.to.isEmpty() ? QStringLiteral("至今") : record.to);
}

ProfileViewPage::ProfileViewPage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("profile-view-page"));
    const profileparts::Frame frame = profileparts::buildFrame(
        this, QStringLiteral("profile-view-list"), QStringLiteral("个人档案"), QStringLiteral("本机留存 · 多端同步"), kMaxWidth);
    QVBoxLayout *main = frame.main;
    _bar = frame.bar;

    // The header card.
    QVBoxLayout *head = nullptr;
    QWidget *headBox = column(&head, 6);
    auto *editRow = new QHBoxLayout;
    editRow->addStretch(1);
    auto *edit = new ModulePillButton(QStringLiteral("编辑档案"), ModulePillButton::Look::gradient);
    edit->setObjectName(QStringLiteral("profile-view-edit"));
    edit->setHeight(30);
    edit->setTextSize(12.5);
    connect(edit, &QAbstractButton::clicked, this, [this] { async::spawn(openEdit(), kTag); });
    editRow->addWidget(edit);
    head->addLayout(editRow);
    _avatar = new ProfileAvatarEntry(84, 24, true, QStringLiteral("profile-view-avatar"));
    _avatar->onTap = [this] { async::spawn(openAvatarViewer(this), kTag); };
    _avatar->onLongPress = [this] { async::spawn(changeAvatarWithMenu(this), kTag); };
    head->addWidget(_avatar, 0, Qt::AlignHCenter);
    _name = text(QString(), {22, 900}, paletteRole(&AppPalette::textPrimary), QStringLiteral("profile-view-name"));
    _name->setAlignment(Qt::AlignHCenter);
    head->addWidget(_name);
    _subtitle = text(QString(), {13, 400}, paletteRole(&AppPalette::textSecondary), QStringLiteral("profile-view-subtitle"));
    _subtitle->setAlignment(Qt::AlignHCenter);
    head->addWidget(_subtitle);
    main->addWidget(card(GlassLevel::g1, headBox, QStringLiteral("profile-view-header")));

    // A column of its own, so that renderResume can clear it without touching the header above or
    // the footer below.
    QWidget *blocks = column(&_blocks, 12);
    main->addWidget(blocks);
    auto *footer = text(QStringLiteral("档案保存在本机 · 登录后随账号多端同步"), {11.5, 400},
        paletteRole(&AppPalette::textTertiary), QStringLiteral("profile-view-footer"));
    footer->setAlignment(Qt::AlignHCenter);
    main->addWidget(footer);
    // Succeeds here only if the container can already be found from the page; otherwise event
    // tries again. It comes last because it fills the widgets made above.
    bind();
}

bool ProfileViewPage::event(QEvent *event)
{
    // A page built without a parent gets its place in the widget tree later, so both events are
    // chances to find the container; _bound ends the attempts after the first success.
    if (!_bound && (event->type() == QEvent::ParentChange || event->type() == QEvent::Show))
        bind();
    return QWidget::event(event);
}

void ProfileViewPage::bind()
{
    if (_bound || !state::findContainer(this))
        return;
    _bound = true;
    // A camera badge over the header's avatar.
    _consumer.watch(authStateProvider, [this](const AuthState &s) { showHeader(s); });
    reload();
}

// The accessible names are set along with the texts, since the text helper copied only the empty
// string given at creation. The bar's subtitle replaces the one passed to buildFrame: a guest's
// leaves out the mention of syncing.
void ProfileViewPage::showHeader(const AuthState &state)
{
    _avatar->setUser(state.name, state.avatar);
    _name->setText(state.name);
    _name->setAccessibleName(state.name);
    _subtitle->setText(state.subtitle());
    _subtitle->setAccessibleName(state.subtitle());
    _bar->setSubtitle(state.guest ? QStringLiteral("本机留存") : QStringLiteral("本机留存 · 多端同步"));
}

// Takes a fresh copy of the résumé from the preferences and redraws. Without a container it
// returns early and leaves both the copy and the blocks as they were.
void ProfileViewPage::reload()
{
    state::ProviderContainer *container = state::findContainer(this);
    if (!container)
        return;
    _resume = AuthController::profileResumeFromPrefs(container->read(prefsProvider));
    renderResume();
}

QCoro::Task<> ProfileViewPage::openEdit()
{
    ui::Navigator *nav = ui::Navigator::of(this);
    if (!nav)
        co_return;
    // The page may be destroyed while the editor is open, so the guarded pointer is tested before
    // any member is used again. The result of the push is ignored: the reload happens whether or
    // not something was saved.
    QPointer<ProfileViewPage> self(this);
    auto pushing = nav->pushNamed(routes::profileEdit);
    co_await pushing;
    if (self)
        reload();
}

void ProfileViewPage::renderResume()
{
    clearLayout(_blocks);
    if (!_resume || _resume->isEmpty()) {
        QVBoxLayout *c = nullptr;
        QWidget *box = column(&c, 8);
        auto *tile = new ModuleIconMark(QStringLiteral("badge"), 40, paletteRole(&AppPalette::primary));
        c->addWidget(tile, 0, Qt::AlignHCenter);
        auto *t = text(QStringLiteral("个人档案尚未建立"), {16, 800}, paletteRole(&AppPalette::textPrimary));
        t->setAlignment(Qt::AlignHCenter);
        c->addWidget(t);
        auto *line = text(QStringLiteral("补充简历、基本信息与工作履历，形成完整的个人档案"), {12.5, 400},
            paletteRole(&AppPalette::textSecondary));
        line->setAlignment(Qt::AlignHCenter);
        line->setOverflow(AppText::Overflow::Wrap);
        c->addWidget(line);
        auto *create = new ModulePillButton(QStringLiteral("建立档案"), ModulePillButton::Look::gradient);
        create->setObjectName(QStringLiteral("profile-view-empty-edit"));
        connect(create, &QAbstractButton::clicked, this, [this] { async::spawn(openEdit(), kTag); });
        c->addSpacing(4);
        c->addWidget(create, 0, Qt::AlignHCenter);
        _blocks->addWidget(card(GlassLevel::g1, box, QStringLiteral("profile-view-empty"), QMargins(18, 22, 18, 22)));
        return;
    }
    const ProfileResume &r = *_resume;
    if (profileHasBaseInfo(r)) {
        _blocks->addWidget(new SectionHeader(QStringLiteral("基本信息")));
        auto *box = new QWidget;
        box->setAttribute(Qt::WA_TranslucentBackground);
        auto *flow = new FlowLayout(box, 8, 12);
        flow->setContentsMargins(0, 0, 0, 0);
        const QList<std::pair<QString, QString>> cells = {
            {QStringLiteral("出生年月"), r.birthDate},
            {QStringLiteral("政治面貌"), r.political},
            {QStringLiteral("学　　历"), r.education},
            {QStringLiteral("入职年月"), r.joinDate},
            {QStringLiteral("联系方式"), r.phone},
            {QStringLiteral("电子邮箱"), r.email},
        };
        int index = 0;
        for (const auto &[label, value] : cells) {
            // Counted before the skip, so a cell's object name follows its place in the list and
            // not the cells shown: with only the phone filled in, the one cell is
            // profile-view-info-4.
            ++index;
            if (value.trimmed().isEmpty())
                continue;
            QVBoxLayout *c = nullptr;
            QWidget *cell = column(&c, 3);
            // Two such cells take 428 of the 528 left in a full-width card (560 less 16 of padding
            // on each side); a third would need 642, so there are at most two side by side.
            cell->setFixedWidth(214);
            cell->setObjectName(QStringLiteral("profile-view-info-") + QString::number(index - 1));
            cell->setAccessibleName(label + QStringLiteral("：") + value);
            c->addWidget(text(label, {11.5, 500}, paletteRole(&AppPalette::textTertiary)));
            auto *v = text(value, {14, 700}, paletteRole(&AppPalette::textPrimary));
            v->setOverflow(AppText::Overflow::Wrap);
            c->addWidget(v);
            flow->addWidget(cell);
        }
        _blocks->addWidget(card(GlassLevel::g1, box, QStringLiteral("profile-view-info")));
    }
    // Blanks alone count as no biography, but a real one is shown untrimmed, as stored.
    if (!r.bio.trimmed().isEmpty()) {
        _blocks->addWidget(new SectionHeader(QStringLiteral("个人简历")));
        auto *bio = text(r.bio, {14, 400, 0, 1.9}, paletteRole(&AppPalette::textPrimary), QStringLiteral("profile-view-bio-text"));
        bio->setOverflow(AppText::Overflow::Wrap);
        _blocks->addWidget(card(GlassLevel::g1, bio, QStringLiteral("profile-view-bio")));
    }
    if (!r.works.isEmpty()) {
        _blocks->addWidget(new SectionHeader(QStringLiteral("工作履历"), QString::number(r.works.size()) + QStringLiteral(" 段")));
        QVBoxLayout *c = nullptr;
        QWidget *box = column(&c, 0);
        for (int i = 0; i < r.works.size(); ++i) {
            const WorkRecord &w = r.works[i];
            auto *row = new QWidget;
            row->setObjectName(QStringLiteral("profile-view-work-") + QString::number(i));
            row->setAttribute(Qt::WA_TranslucentBackground);
            auto *line = new QHBoxLayout(row);
            line->setContentsMargins(0, 0, 0, 0);
            line->setSpacing(10);
            line->addWidget(new WorkRail(i == 0, i == r.works.size() - 1));
            QVBoxLayout *texts = nullptr;
            QWidget *textBox = column(&texts, 3);
            // Replaces the zero margins set by column. The 10 at the bottom separates the records,
            // and being inside the row it is crossed by the rail, which spacing between rows would
            // interrupt.
            texts->setContentsMargins(0, i == 0 ? 2 : 6, 0, 10);
            auto *period = new ModuleTagPill(workPeriodText(w), paletteRole(&AppPalette::primary), 0.1);
            period->setObjectName(QStringLiteral("profile-view-work-period-") + QString::number(i));
            texts->addWidget(period, 0, Qt::AlignLeft);
            texts->addWidget(text(w.org, {14.5, 700}, paletteRole(&AppPalette::textPrimary)));
            if (!w.title.isEmpty())
                texts->addWidget(text(w.title, {12.5, 400}, paletteRole(&AppPalette::textSecondary)));
            line->addWidget(textBox, 1);
            c->addWidget(row);
        }
        _blocks->addWidget(card(GlassLevel::g1, box, QStringLiteral("profile-view-works")));
    }
}
