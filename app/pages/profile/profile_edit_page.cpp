/*
 * Edits the user's profile: basic data, biography, six details and a list of work records. load()
 * fills the fields once, as soon as a state container can be reached, and from then on the widgets
 * and _works hold the unsaved values. At most one work record is open at a time; its text lives in
 * _draft until commitEditing() writes it back, and renderWorks() rebuilds the whole list from
 * _works, _editing and _draft after a change. save() commits the open record, checks the list,
 * updates the account, stores the synchronised profile and closes the page.
 */
#include "pages/profile/profile_edit_page.h"

#include "providers/controllers/auth_controller.h"
#include "core/backup/backup_format.h"
#include "design_system/app_toast.h"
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
#include "pages/widgets/task_edit/task_edit_widgets.h"
#include "providers/auth_providers.h"
#include "providers/core_providers.h"

#include "platform/async/app_error.h"
#include "platform/async/spawn.h"
#include "platform/state/provider_scope.h"
#include "platform/ui/navigator.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

// Awaitables are named before they are awaited: GCC 12 mishandles temporaries inside a co_await.

namespace {

const QString kTag = QStringLiteral("[profile-edit]");

using profileparts::card;
using profileparts::column;
using profileparts::text;

// A closed work tile's row: the whole row is tappable.
class TapRow : public QWidget
{
public:
    // Holds the action for a tap anywhere on the row that a child widget does not take for itself.
    explicit TapRow(std::function<void()> onTap)
        : _onTap(std::move(onTap))
    {
        setAttribute(Qt::WA_TranslucentBackground);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onTap) {
            // The action rebuilds the list and with it this row, so it is queued until the mouse
            // event is over. The queued call carries its own copy of the action, and Qt drops it
            // if the row is destroyed first.
            const auto onTap = _onTap;
            QMetaObject::invokeMethod(this, [onTap] { onTap(); }, Qt::QueuedConnection);
        }
    }

private:
    std::function<void()> _onTap;
};

// The open tile's box in the primary tint.
class TintBox : public QWidget
{
public:
    // Translucent, so that the card behind shows through the faint fill.
    TintBox() { setAttribute(Qt::WA_TranslucentBackground); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppPalette &palette = PaletteContextExt::palette(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(withOpacity(palette.primary, 0.35), 1));
        p.setBrush(withOpacity(palette.primary, 0.06));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    }
};

// Gives the text for a record's period. A start of 2020-03 with no end reads "2020-03 — 至今"; an
// end without a start gets a dash in place of the start; with neither, a note says so.
QString periodLine(const WorkRecord &w)
{
    if (w.from.isEmpty() && w.to.isEmpty())
        return QStringLiteral("未填写时段");
    return (w.from.isEmpty() ? QStringLiteral("—") : w.from) + QStringLiteral(" — ")
        + (w.to.isEmpty() ? QStringLiteral("至今") : w.to);
}

WorkRecord trimmedRecord(const WorkRecord &w)
{
    // The values are matched by position and all four are strings, so a changed order would
    // compile and quietly swap the columns.
    return {w.from.trimmed(), w.to.trimmed(), w.org.trimmed(), w.title.trimmed()};
}

} // namespace

ProfileEditPage::ProfileEditPage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("profile-edit-page"));
    // A default state, used only for a provisional subtitle: the real one may not be reachable
    // while the page is being built, and load() replaces the text.
    const AuthState auth;

    const QString subtitle
        = auth.loggedIn && !auth.guest ? QStringLiteral("保存后本机留存 · 多端同步") : QStringLiteral("保存在本机");
    const profileparts::Frame frame = profileparts::buildFrame(
        this, QStringLiteral("profile-edit-list"), QStringLiteral("编辑档案"), subtitle, kMaxWidth);
    QVBoxLayout *main = frame.main;
    _bar = frame.bar;

    // 2–3. The basic information.
    main->addWidget(new SectionHeader(QStringLiteral("基本信息")));
    // column() returns the box and hands its layout back through the pointer; the rows are added
    // to the layout, and the box goes into the card.
    QVBoxLayout *basic = nullptr;
    QWidget *basicBox = column(&basic, 10);
    auto *avatarRow = new QHBoxLayout;
    avatarRow->setSpacing(12);
    _avatar = new ProfileAvatarEntry(54, 17, false, QStringLiteral("profile-edit-avatar"));
    avatarRow->addWidget(_avatar);
    auto *avatarTexts = new QVBoxLayout;
    avatarTexts->setSpacing(2);
    avatarTexts->addWidget(text(QStringLiteral("头像"), {14, 700}, paletteRole(&AppPalette::textPrimary)));
    {
        auto *note = text(QStringLiteral("方形裁剪 512px · 随档案多端同步"), {11.5, 400}, paletteRole(&AppPalette::textTertiary));
        note->setOverflow(AppText::Overflow::Wrap);
        avatarTexts->addWidget(note);
    }
    avatarRow->addLayout(avatarTexts, 1);
    auto *change = new ModulePillButton(QStringLiteral("更换头像"), ModulePillButton::Look::outline, QStringLiteral("photo_camera"));
    change->setObjectName(QStringLiteral("profile-edit-avatar-change"));
    change->setHeight(30);
    change->setTextSize(12.5);
    connect(change, &QAbstractButton::clicked, this, [this] { async::spawn(changeAvatarWithMenu(this), kTag); });
    avatarRow->addWidget(change);
    basic->addLayout(avatarRow);
    _name = addField(basic, QStringLiteral("姓名"), true, QStringLiteral("怎么称呼你"), QStringLiteral("profile-edit-name"));
    _org = addField(basic, QStringLiteral("单位"), false, QStringLiteral("如：党政办"), QStringLiteral("profile-edit-org"));
    _role = addField(basic, QStringLiteral("职务"), false, QStringLiteral("如：科长"), QStringLiteral("profile-edit-role"));
    main->addWidget(card(GlassLevel::g2, basicBox));

    // 4–5. The biography.
    main->addWidget(new SectionHeader(QStringLiteral("个人简历")));
    QVBoxLayout *bioColumn = nullptr;
    QWidget *bioBox = column(&bioColumn, 4);
    _bio = new QPlainTextEdit;
    _bio->setObjectName(QStringLiteral("profile-edit-bio"));
    _bio->setAccessibleName(QStringLiteral("个人简历"));
    _bio->setPlaceholderText(QStringLiteral("自我介绍：岗位职责、专长领域、工作理念…（500 字内）"));
    _bio->setFont(TextStyleSpec {14, 400}.font());
    const QFontMetrics bioMetrics(_bio->font());
    // Room for five to seven lines plus 16 of padding: with a line spacing of 20 the editor is
    // between 116 and 156 high and scrolls beyond that.
    _bio->setMinimumHeight(bioMetrics.lineSpacing() * 5 + 16);
    _bio->setMaximumHeight(bioMetrics.lineSpacing() * 7 + 16);
    bioColumn->addWidget(_bio);
    _bioCount = text(QString(), {11.5, 400}, paletteRole(&AppPalette::textTertiary), QStringLiteral("profile-edit-bio-count"));
    _bioCount->setAlignment(Qt::AlignRight);
    bioColumn->addWidget(_bioCount);
    // Runs on each change of the biography, and once by hand for the initial count. Length is
    // measured in UTF-16 units, so most emoji count as two. The cut drops the end of the whole
    // text, even when the extra characters were typed in the middle.
    auto updateCount = [this] {
        const QString t = _bio->toPlainText();
        if (t.size() > kBioMax) {
            // Longer input is cut; the caret stays at the end of what is kept.
            QSignalBlocker block(_bio);
            // Signals are blocked around this call because it would otherwise run the same handler
            // again. It also puts the caret at the start, hence the move that follows.
            _bio->setPlainText(t.left(kBioMax));
            _bio->moveCursor(QTextCursor::End);
        }
        // Reads the editor again, since the text may just have been shortened.
        const QString count = QStringLiteral("%1/%2").arg(_bio->toPlainText().size()).arg(kBioMax);
        _bioCount->setText(count);
        _bioCount->setAccessibleName(count);
    };
    connect(_bio, &QPlainTextEdit::textChanged, this, updateCount);
    updateCount();
    main->addWidget(card(GlassLevel::g2, bioBox));

    // 6–7. The six details.
    main->addWidget(new SectionHeader(QStringLiteral("个人档案")));
    QVBoxLayout *details = nullptr;
    QWidget *detailBox = column(&details, 10);
    _birth = addField(details, QStringLiteral("出生年月"), false, QStringLiteral("如：1995-06"), QStringLiteral("profile-edit-birth"));
    _political = addField(details, QStringLiteral("政治面貌"), false, QStringLiteral("如：中共党员"),
        QStringLiteral("profile-edit-political"),
        {QStringLiteral("中共党员"), QStringLiteral("中共预备党员"), QStringLiteral("共青团员"), QStringLiteral("民主党派成员"),
            QStringLiteral("群众")});
    _education = addField(details, QStringLiteral("学历"), false, QStringLiteral("如：大学本科"),
        QStringLiteral("profile-edit-education"),
        {QStringLiteral("博士研究生"), QStringLiteral("硕士研究生"), QStringLiteral("大学本科"), QStringLiteral("大学专科"),
            QStringLiteral("中专")});
    _join = addField(details, QStringLiteral("入职年月"), false, QStringLiteral("如：2019-07"), QStringLiteral("profile-edit-join"));
    _phone = addField(details, QStringLiteral("手机"), false, QStringLiteral("联系电话"), QStringLiteral("profile-edit-phone"));
    _email = addField(details, QStringLiteral("邮箱"), false, QStringLiteral("name@example.com"), QStringLiteral("profile-edit-email"));
    main->addWidget(card(GlassLevel::g2, detailBox));

    // 8–9. The work history.
    QWidget *headerHost = column(&_worksHeaderHost, 0);
    main->addWidget(headerHost);
    QWidget *worksBox = column(&_worksColumn, 0);
    main->addWidget(card(GlassLevel::g2, worksBox, QStringLiteral("profile-edit-works")));

    // 10. The save button.
    _saveButton = new ModulePillButton(QStringLiteral("保存档案"), ModulePillButton::Look::gradient);
    _saveButton->setObjectName(QStringLiteral("profile-edit-save"));
    _saveButton->setHeight(44);
    _saveButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(_saveButton, &QAbstractButton::clicked, this, [this] { async::spawn(save(), kTag); });
    main->addSpacing(4);
    main->addWidget(_saveButton);

    // Draws the first state: all suggestions, the save button for an empty name and an empty work
    // list. It has to be complete in itself, because load() does nothing as long as no container
    // is found.
    for (Field &f : _fields)
        refreshChips(f);
    refreshSave();
    renderWorks();
    load();
}

// Two things depend on where the page sits: the colours of the biography, renewed on a theme
// change and on showing, and the stored values, tried again until load() has succeeded.
bool ProfileEditPage::event(QEvent *event)
{
    if (isThemeChangeEvent(event) || event->type() == QEvent::Show)
        applyBioColours();
    if (!_loaded && (event->type() == QEvent::ParentChange || event->type() == QEvent::Show))
        load();
    return QWidget::event(event);
}

// The text editor is a plain Qt widget that takes its colours from a QPalette, so the colours of
// the theme in force are copied into it here.
void ProfileEditPage::applyBioColours()
{
    const AppPalette &palette = PaletteContextExt::palette(this);
    QPalette pal = _bio->palette();
    pal.setColor(QPalette::Base, palette.subtleFill);
    pal.setColor(QPalette::Text, palette.textPrimary);
    pal.setColor(QPalette::PlaceholderText, palette.textTertiary);
    _bio->setPalette(pal);
    _bio->setFrameShape(QFrame::NoFrame);
}

void ProfileEditPage::load()
{
    // The route table builds the page before it is placed: the values arrive with the scope.
    state::ProviderContainer *container = state::findContainer(this);
    // Loading happens once. A later show or change of parent must not overwrite what the user has
    // typed in the meantime.
    if (_loaded || !container)
        return;
    _loaded = true;
    const AuthState auth = container->read(authStateProvider);
    const std::optional<ProfileResume> resume = AuthController::profileResumeFromPrefs(container->read(prefsProvider));
    _bar->setSubtitle(auth.loggedIn && !auth.guest ? QStringLiteral("保存后本机留存 · 多端同步") : QStringLiteral("保存在本机"));
    _avatar->setUser(auth.name, auth.avatar);
    // Keeps only the avatar in step with the account while the page is open, so a picture changed
    // from here appears at once. The text fields are left alone, as they may hold unsaved input.
    _consumer.listen(authStateProvider, [this](const AuthState &s) { _avatar->setUser(s.name, s.avatar); });
    // Setting a text that differs from the present one emits textChanged, which renews the chips
    // and enables the save button once there is a name.
    _name->setText(auth.name);
    _org->setText(auth.org);
    _role->setText(auth.role);
    // Without a stored resume the biography and the details stay blank and the work list is empty.
    if (resume) {
        _bio->setPlainText(resume->bio.left(kBioMax));
        _birth->setText(resume->birthDate);
        _political->setText(resume->political);
        _education->setText(resume->education);
        _join->setText(resume->joinDate);
        _phone->setText(resume->phone);
        _email->setText(resume->email);
    }
    _works = resume ? sortWorksDesc(resume->works) : QList<WorkRecord> {};
    _editing.reset();
    renderWorks();
}

// Adds a caption, an input line and, if there are suggestions, a row of chips under it, then
// registers the field in _fields. The required flag only adds the red asterisk; the check itself
// is made by nameValid().
QLineEdit *ProfileEditPage::addField(QVBoxLayout *column, const QString &label, bool required, const QString &hint,
    const QString &key, QStringList suggestions)
{
    auto *title = new AppText(QString(), {13, 700}, paletteRole(&AppPalette::textSecondary));
    QList<TextSpan> spans {{label}};
    if (required)
        spans.append(TextSpan {QStringLiteral(" *"), paletteRole(&AppPalette::danger)});
    title->setSpans(spans);
    // The accessible name leaves out the asterisk.
    title->setAccessibleName(label);
    column->addWidget(title);
    QLineEdit *edit = settingsField(hint, key);
    edit->setAccessibleName(label);
    column->addWidget(edit);
    Field f;
    f.edit = edit;
    f.suggestions = std::move(suggestions);
    if (!f.suggestions.isEmpty()) {
        f.chipHost = new QWidget;
        f.chipHost->setObjectName(key + QStringLiteral("-chips"));
        f.chipHost->setAttribute(Qt::WA_TranslucentBackground);
        f.chips = new FlowLayout(f.chipHost, 6, 6);
        f.chips->setContentsMargins(0, 0, 0, 0);
        column->addWidget(f.chipHost);
    }
    // The handler keeps the index and not a reference, because _fields may move its elements in
    // memory as more fields are appended.
    const int index = int(_fields.size());
    _fields.append(f);
    connect(edit, &QLineEdit::textChanged, this, [this, index] {
        refreshChips(_fields[index]);
        refreshSave();
    });
    return edit;
}

// Rebuilds the chips on each text change, leaving out the one that equals the trimmed input. With
// 群众 entered, the political field offers four of its five suggestions; an input that matches none
// brings all five back.
void ProfileEditPage::refreshChips(Field &f)
{
    if (!f.chips)
        return;
    f.chips->clear();
    const QString current = f.edit->text().trimmed();
    for (const QString &s : std::as_const(f.suggestions)) {
        if (s == current)
            continue;
        auto *chip = new taskedit::EditChip(s, false);
        chip->setObjectName(f.edit->objectName() + QStringLiteral("-chip-") + s);
        chip->setAccessibleName(s);
        QLineEdit *edit = f.edit;
        connect(chip, &QAbstractButton::clicked, this, [edit, s] {
            // Setting the text leads back into refreshChips(), which clears the chip that was just
            // clicked. Queuing lets the click finish first.
            QMetaObject::invokeMethod(edit, [edit, s] { edit->setText(s); }, Qt::QueuedConnection);
        });
        f.chips->addWidget(chip);
    }
    // The number of chips decides how many lines they need, so the layout is told to ask for the
    // size again.
    f.chipHost->updateGeometry();
}

// A name made of blanks alone counts as missing.
bool ProfileEditPage::nameValid() const
{
    return !_name->text().trimmed().isEmpty();
}

void ProfileEditPage::refreshSave()
{
    // addField() connects the fields to this method before the button is created, so a call may
    // come without one.
    if (!_saveButton)
        return;
    _saveButton->setLabel(_saving ? QStringLiteral("保存中…") : QStringLiteral("保存档案"));
    // The button is not disabled during a save; a second tap then is turned away by save() itself.
    _saveButton->setEnabled(nameValid());
}

// Writes the open record's draft, trimmed, back to _works and closes it. Methods that shift, read
// or save the list call this first, while _editing still points to the right record. With nothing
// open it only clears the draft.
void ProfileEditPage::commitEditing()
{
    if (_editing && *_editing >= 0 && *_editing < _works.size())
        _works[*_editing] = trimmedRecord(_draft);
    _editing.reset();
    _draft = {};
}

void ProfileEditPage::collapseEditing()
{
    commitEditing();
    renderWorks();
}

void ProfileEditPage::expandWork(int index)
{
    // Committed before the record is read below: if the index is the one already open, the draft
    // then starts from the text just typed. An index out of range still closes the open record.
    commitEditing();
    if (index < 0 || index >= _works.size()) {
        renderWorks();
        return;
    }
    _editing = index;
    _draft = _works[index];
    renderWorks();
}

void ProfileEditPage::addWork()
{
    // Must precede the insertion. With record 2 open, inserting at 0 makes it record 3, and a
    // later commit would write its draft over a different one.
    commitEditing();
    _works.insert(0, WorkRecord {});
    _editing = 0;
    // The empty draft matches the blank record just inserted at the top, which opens for input.
    _draft = {};
    renderWorks();
}

void ProfileEditPage::moveWork(int index, int delta)
{
    const int target = index + delta;
    // Tested before the commit, so a refused move leaves the open record open. Moving 0 by +1 in
    // A, B, C gives B, A, C; after a move no record is open.
    if (index < 0 || index >= _works.size() || target < 0 || target >= _works.size())
        return;
    commitEditing();
    _works.move(index, target);
    renderWorks();
}

void ProfileEditPage::deleteWork(int index)
{
    if (index < 0 || index >= _works.size())
        return;
    // Deleting the open record throws its draft away. Deleting one above it moves the open record
    // up: with 3 open and 1 deleted, _editing becomes 2 and the draft stays as typed. Deleting one
    // below changes neither.
    if (_editing && *_editing == index) {
        _editing.reset();
        _draft = {};
    } else if (_editing && *_editing > index) {
        _editing = *_editing - 1;
    }
    _works.removeAt(index);
    renderWorks();
}

// Rebuilds the header and all tiles. The buttons capture their index by value, which holds only
// until the list changes, so a method that alters _works must end here. Typing in an open record
// does not come through here, so its input keeps the focus.
void ProfileEditPage::renderWorks()
{
    clearLayout(_worksHeaderHost);
    // The header is rebuilt as well because it shows the number of records, and no number for an
    // empty list.
    _worksHeaderHost->addWidget(new SectionHeader(QStringLiteral("工作履历"),
        _works.isEmpty() ? QString() : QString::number(_works.size()) + QStringLiteral(" 段")));
    clearLayout(_worksColumn);
    if (_works.isEmpty()) {
        auto *empty = text(QStringLiteral("尚未录入 · 点击下方按钮添加一段经历"), {12.5, 400},
            paletteRole(&AppPalette::textTertiary), QStringLiteral("profile-edit-works-empty"));
        _worksColumn->addWidget(empty);
        _worksColumn->addSpacing(10);
    }
    for (int i = 0; i < _works.size(); ++i) {
        const QString n = QString::number(i);
        if (_editing && *_editing == i) {
            auto *box = new TintBox;
            box->setObjectName(QStringLiteral("profile-edit-work-edit-") + n);
            auto *c = new QVBoxLayout(box);
            c->setContentsMargins(12, 12, 12, 12);
            c->setSpacing(6);
            // Adds one input bound to one member of the draft: the member pointer says which. The
            // outer lambda is used only in this pass and may capture by reference; the handler
            // inside outlives it and copies what it needs.
            auto wField = [&](const QString &label, const QString &hint, const QString &key, QString WorkRecord::*member) {
                c->addWidget(text(label, {12, 700}, paletteRole(&AppPalette::textSecondary)));
                QLineEdit *e = settingsField(hint, key);
                e->setAccessibleName(label);
                // Filled from the draft and not from _works, so that text not yet committed
                // survives a rebuild, for instance after another record is deleted. It is set
                // before connecting, so filling does not write back.
                e->setText(_draft.*member);
                connect(e, &QLineEdit::textChanged, this, [this, member](const QString &t) { _draft.*member = t; });
                c->addWidget(e);
            };
            wField(QStringLiteral("起始年月"), QStringLiteral("如：2020-03"), QStringLiteral("profile-edit-w-from"), &WorkRecord::from);
            wField(QStringLiteral("结束年月"), QStringLiteral("留空 = 至今"), QStringLiteral("profile-edit-w-to"), &WorkRecord::to);
            wField(QStringLiteral("单位"), QStringLiteral("如：XX镇党政办"), QStringLiteral("profile-edit-w-org"), &WorkRecord::org);
            wField(QStringLiteral("职务"), QStringLiteral("如：科员"), QStringLiteral("profile-edit-w-title"), &WorkRecord::title);
            auto *actions = new QHBoxLayout;
            actions->setSpacing(8);
            auto *up = new ModulePillButton(QStringLiteral("上移"), ModulePillButton::Look::outline, QStringLiteral("arrow_upward"));
            up->setObjectName(QStringLiteral("profile-edit-work-up"));
            up->setHeight(28);
            up->setTextSize(12);
            // Matches the range that moveWork() accepts. Of three records the first can only go
            // down, the last only up, and the middle one both ways.
            up->setEnabled(i >= 1);
            auto *down = new ModulePillButton(QStringLiteral("下移"), ModulePillButton::Look::outline, QStringLiteral("arrow_downward"));
            down->setObjectName(QStringLiteral("profile-edit-work-down"));
            down->setHeight(28);
            down->setTextSize(12);
            down->setEnabled(i < _works.size() - 1);
            auto *done = new ModulePillButton(QStringLiteral("完 成"), ModulePillButton::Look::gradient, QStringLiteral("check"));
            done->setObjectName(QStringLiteral("profile-edit-work-done"));
            done->setHeight(28);
            done->setTextSize(12);
            // These actions rebuild the list that holds the buttons, so they are queued until the
            // click has been handled. The page is the context, so the call still arrives if the
            // button is gone by then.
            connect(up, &QAbstractButton::clicked, this,
                [this, i] { QMetaObject::invokeMethod(this, [this, i] { moveWork(i, -1); }, Qt::QueuedConnection); });
            connect(down, &QAbstractButton::clicked, this,
                [this, i] { QMetaObject::invokeMethod(this, [this, i] { moveWork(i, +1); }, Qt::QueuedConnection); });
            connect(done, &QAbstractButton::clicked, this,
                [this] { QMetaObject::invokeMethod(this, [this] { collapseEditing(); }, Qt::QueuedConnection); });
            actions->addWidget(up);
            actions->addWidget(down);
            actions->addStretch(1);
            actions->addWidget(done);
            c->addLayout(actions);
            _worksColumn->addWidget(box);
            _worksColumn->addSpacing(8);
            continue;
        }
        const WorkRecord &w = _works[i];
        auto *tile = new QWidget;
        tile->setObjectName(QStringLiteral("profile-edit-work-") + n);
        tile->setAttribute(Qt::WA_TranslucentBackground);
        auto *tc = new QVBoxLayout(tile);
        tc->setContentsMargins(0, 0, 0, 0);
        tc->setSpacing(0);
        if (i > 0) {
            auto *divider = new ModuleIconMark(QString(), 1, paletteRole(&AppPalette::hairline));
            divider->setFixedSize(QWIDGETSIZE_MAX, 1);
            divider->setMinimumWidth(10);
            divider->setMaximumWidth(QWIDGETSIZE_MAX);
            divider->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            tc->addWidget(divider);
        }
        // The row queues the action itself, so expandWork() can be called directly here.
        auto *row = new TapRow([this, i] { expandWork(i); });
        row->setObjectName(QStringLiteral("profile-edit-work-row-") + n);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 10, 0, 10);
        line->setSpacing(10);
        line->addWidget(new ModuleIconMark(QStringLiteral("circle"), 8, paletteRole(&AppPalette::primary)), 0, Qt::AlignVCenter);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        QFont tab = TextStyleSpec {12, 500}.font();
        auto *period = text(periodLine(w), {12, 500}, paletteRole(&AppPalette::textSecondary));
        texts->addWidget(period);
        texts->addWidget(text(w.org.isEmpty() ? QStringLiteral("未填写单位") : w.org, {14, 700}, paletteRole(&AppPalette::textPrimary)));
        if (!w.title.isEmpty())
            texts->addWidget(text(w.title, {12.5, 400}, paletteRole(&AppPalette::textSecondary)));
        line->addLayout(texts, 1);
        line->addWidget(new ModuleIconMark(QStringLiteral("chevron_right"), 18, paletteRole(&AppPalette::textTertiary)));
        auto *del = new IconButton(QStringLiteral("delete_outline"), QStringLiteral("profile-edit-work-del-") + n,
            QStringLiteral("删除这段经历"), paletteRole(&AppPalette::danger), 28);
        // The button takes its own clicks, so deleting does not also open the row around it.
        // deleteWork() checks the index again, in case the list became shorter before the queued
        // call ran.
        connect(del, &QAbstractButton::clicked, this,
            [this, i] { QMetaObject::invokeMethod(this, [this, i] { deleteWork(i); }, Qt::QueuedConnection); });
        line->addWidget(del);
        // The whole row is read out as one sentence, such as "2020-03 — 至今，未填写单位" for a record
        // with a start only.
        row->setAccessibleName(periodLine(w) + QStringLiteral("，") + (w.org.isEmpty() ? QStringLiteral("未填写单位") : w.org));
        tc->addWidget(row);
        _worksColumn->addWidget(tile);
    }
    auto *add = new ModulePillButton(QStringLiteral("新增一段经历"), ModulePillButton::Look::outline, QStringLiteral("add"));
    add->setObjectName(QStringLiteral("profile-edit-works-add"));
    add->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(add, &QAbstractButton::clicked, this,
        [this] { QMetaObject::invokeMethod(this, [this] { addWork(); }, Qt::QueuedConnection); });
    _worksColumn->addSpacing(6);
    _worksColumn->addWidget(add);
}

// Checks and stores the whole form. It returns without effect if the name is missing or a save is
// already running.
QCoro::Task<> ProfileEditPage::save()
{
    if (!nameValid() || _saving)
        co_return;
    _saving = true;
    // Brings the open record into _works, so that it is checked and saved like the others without
    // the user closing it first.
    commitEditing();
    renderWorks();
    refreshSave();

    // A record needs a start and an organisation to be read back: one with only part of that would
    // vanish after the save, so the save is refused and the record opened.
    QList<WorkRecord> kept;
    for (int i = 0; i < _works.size(); ++i) {
        const WorkRecord &w = _works[i];
        // A record without start, organisation and title is left out silently, even if it has an
        // end. It stays in _works and so remains visible if the save is refused.
        if (w.from.isEmpty() && w.org.isEmpty() && w.title.isEmpty())
            continue;
        if (w.from.isEmpty() || w.org.isEmpty()) {
            // Cleared before refreshSave(), which picks the button's label from it, and so that
            // the user can save again after the correction.
            _saving = false;
            refreshSave();
            // Both the opened record and the number in the message come from the position in
            // _works, where blank records count too: with i = 1 the message names record 2, the
            // second on the page.
            expandWork(i);
            AppToast::show(this, QStringLiteral("第 %1 段经历请填写起始年月和单位").arg(i + 1),
                ToastOptions {QStringLiteral("error_outline")});
            co_return;
        }
        kept.append(w);
    }
    ProfileResume resume;
    resume.bio = _bio->toPlainText().trimmed();
    resume.birthDate = _birth->text().trimmed();
    resume.political = _political->text().trimmed();
    resume.education = _education->text().trimmed();
    resume.joinDate = _join->text().trimmed();
    resume.phone = _phone->text().trimmed();
    resume.email = _email->text().trimmed();
    resume.works = kept;

    // The page may be closed while the coroutine waits, so its existence is tested through this
    // pointer before any member is used again.
    QPointer<ProfileEditPage> self(this);
    state::ProviderContainer *container = state::findContainer(this);
    if (!container) {
        _saving = false;
        refreshSave();
        co_return;
    }
    // Taken before the update, because storeSyncedProfile() decides by the state in which the save
    // began.
    const AuthState before = container->read(authStateProvider);
    AuthController &auth = container->read(authStateProvider.notifier());
    std::exception_ptr failure;
    try {
        // Name, organisation and role are passed as typed, whereas the resume's texts were trimmed
        // above.
        auto updating = auth.updateFullProfile(_name->text(), _org->text(), _role->text(), resume);
        const std::optional<UserProfileKv> profile = co_await updating;
        auto storing = storeSyncedProfile(container, before, profile);
        co_await storing;
    } catch (...) {
        // The error is only kept here, so that the test for a vanished page below comes first for
        // success and failure alike. An error from the account update and one from storing the
        // synchronised profile are reported in the same way.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        // The page stays open with its input, and the button is ready for another try.
        _saving = false;
        refreshSave();
        AppToast::show(this, QStringLiteral("保存失败：") + briefErrorText(errorMessage(failure)),
            ToastOptions {QStringLiteral("error_outline")});
        co_return;
    }
    // Looked up before the route closes, while the page is still inside the Navigator. The toast
    // is then attached to the Navigator, which outlasts the page.
    ui::Navigator *nav = ui::Navigator::of(this);
    if (nav)
        nav->closeRouteOf(this);
    AppToast::show(nav ? static_cast<QWidget *>(nav) : this, QStringLiteral("档案已保存"),
        ToastOptions {QStringLiteral("person")});
}
