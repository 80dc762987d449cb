/*
 * Builds a modal editor around the weekly template's JSON text and passes edits on to the template
 * provider. The coroutine finds the state scope and the dialog service from the page, then takes
 * the current template as one string; that string fills the field and is also what later counts as
 * unchanged. Saving and resetting write through the provider's notifier and then close the route,
 * while copying and pasting only move text between field and clipboard. The close button and the
 * form guard share one dirtiness test.
 */
#include "pages/weekly/weekly_template_dialog.h"

#include "design_system/app_palette.h"
#include "design_system/app_toast.h"
#include "design_system/components/app_text.h"
#include "design_system/glass_container.h"
#include "pages/widgets/unsaved_form_guard.h"
#include "providers/weekly_providers.h"

#include "platform/async/spawn.h"
#include "platform/state/provider_scope.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/navigator.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString kTag = QStringLiteral("[weekly]");

AppText *text(const QString &s, TextStyleSpec style, PaletteColor colour)
{
    auto *t = new AppText(s, style, std::move(colour));
    t->setAccessibleName(s);
    return t;
}

} // namespace

QCoro::Task<> showWeeklyTemplateDialog(QWidget *page)
{
    // The page can be destroyed while this coroutine is suspended, so the toast lambda keeps a
    // guarded pointer and does nothing once the page is gone.
    QPointer<QWidget> pageGuard(page);
    auto *scope = state::findContainer(page);
    ui::DialogService *dialogs = ui::dialogServiceFor(page);
    // Without a scope or a dialog service the call ends quietly: no dialog and no message.
    if (!scope || !dialogs)
        co_return;
    const QString opening = scope->read(weeklyTemplateProvider).toJsonText();
    // The toasts go through the page, so they stay after the dialog has closed.
    auto toast = [pageGuard](const QString &message) {
        if (pageGuard)
            AppToast::show(pageGuard, message);
    };
    ui::DialogOptions options;
    options.maxWidth = 620;
    auto shown = dialogs->showDialog(QStringLiteral("weekly-template-dialog"), [scope, opening, toast] {
        auto *body = new QWidget;
        auto *v = new QVBoxLayout(body);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(8);
        auto *field = new QPlainTextEdit(opening);
        // The whole text is compared, so typing a character and deleting it again is clean, while
        // a changed blank or line break is dirty even if the JSON means the same.
        auto isDirty = [field, opening] { return field && field->toPlainText() != opening; };
        auto *head = new QHBoxLayout;
        head->addWidget(text(QStringLiteral("周报模板（JSON）"), {16, 700}, paletteRole(&AppPalette::textPrimary)), 1);
        auto *close = new QPushButton(QStringLiteral("关闭"));
        close->setObjectName(QStringLiteral("weekly-template-close"));
        close->setFlat(true);
        head->addWidget(close);
        v->addLayout(head);
        auto *hint = text(QStringLiteral("结构 {\"name\":..,\"sections\":[{\"heading\",\"source\",\"prompt\"}]}，source 支持 summary / "
                                         "tasks_verbose / dept（按科室分桶）/ module:meeting / module:document / module:trip / "
                                         "module:seal / module:supply / manual"),
            {11, 400, 0, 1.4}, paletteRole(&AppPalette::textTertiary));
        hint->setOverflow(AppText::Overflow::Wrap);
        v->addWidget(hint);
        field->setObjectName(QStringLiteral("weekly-template-field"));
        field->setAccessibleName(QStringLiteral("模板 JSON"));
        QFont mono(QStringLiteral("Menlo"));
        mono.setStyleHint(QFont::Monospace);
        // This list replaces the family given to the constructor and is tried in order; the style
        // hint asks for a fixed-pitch face when none of them is installed.
        mono.setFamilies({QStringLiteral("Menlo"), QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Noto Sans Mono CJK SC")});
        mono.setPixelSize(12);
        field->setFont(mono);
        field->setMinimumHeight(300);
        v->addWidget(field, 1);
        auto *row = new QHBoxLayout;
        auto make = [&](const QString &label, const QString &key, bool primary) {
            auto *b = new QPushButton(label);
            b->setObjectName(key);
            b->setDefault(primary);
            row->addWidget(b);
            return b;
        };
        auto *save = make(QStringLiteral("保存生效"), QStringLiteral("weekly-template-save"), true);
        auto *copy = make(QStringLiteral("复制 JSON"), QStringLiteral("weekly-template-copy"), false);
        auto *paste = make(QStringLiteral("粘贴导入"), QStringLiteral("weekly-template-paste"), false);
        auto *reset = make(QStringLiteral("恢复默认"), QStringLiteral("weekly-template-reset"), false);
        v->addLayout(row);
        auto *card = new GlassContainer(GlassLevel::g3, 20, QMargins(18, 16, 18, 16), true);
        card->setBacked(true);
        auto *guard = new UnsavedFormGuard(isDirty, body);
        card->setChild(guard);
        // The card is the context object of all five connections, so Qt drops them with the card
        // and the lambdas' bare card and field pointers are not used afterwards.
        QObject::connect(close, &QPushButton::clicked, card,
            [card, isDirty] { async::spawn(UnsavedFormGuard::guardedPop(card, isDirty), kTag); });
        QObject::connect(save, &QPushButton::clicked, card, [card, field, scope, toast] {
            // A returned string is the reason for refusal: it is shown and the dialog stays open
            // with the typed text untouched. An empty result means the import was accepted.
            const std::optional<QString> refused = scope->read(weeklyTemplateProvider.notifier()).importFromText(field->toPlainText());
            if (refused) {
                toast(*refused);
                return;
            }
            // Closed directly rather than through guardedPop, which would compare with the opening
            // text and ask about changes that were just saved.
            ui::closeEnclosingRoute(card, true);
            toast(QStringLiteral("模板已保存并生效"));
        });
        QObject::connect(copy, &QPushButton::clicked, card, [field, toast] {
            QGuiApplication::clipboard()->setText(field->toPlainText());
            toast(QStringLiteral("已复制到剪贴板（可粘贴到文件存档）"));
        });
        QObject::connect(paste, &QPushButton::clicked, card, [field, toast] {
            const QString clip = QGuiApplication::clipboard()->text();
            if (clip.trimmed().isEmpty()) {
                toast(QStringLiteral("剪贴板为空"));
                return;
            }
            // Replaces the whole text and resets the field's undo history. Nothing is parsed here,
            // so malformed JSON shows up only when saving.
            field->setPlainText(clip);
            toast(QStringLiteral("已读入剪贴板 JSON，请检查后点「保存生效」"));
        });
        QObject::connect(reset, &QPushButton::clicked, card, [card, scope, toast] {
            // Takes effect at once and, as the route is closed directly, drops whatever was typed
            // in the field without asking.
            scope->read(weeklyTemplateProvider.notifier()).restoreDefault();
            ui::closeEnclosingRoute(card, true);
            toast(QStringLiteral("已恢复默认模板"));
        });
        return card;
    }, options);
    co_await std::move(shown);
}
