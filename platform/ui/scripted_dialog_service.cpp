/*
 * Answers dialog calls from a first-in, first-out queue instead of opening widgets. A test queues
 * its answers before the tested code asks; each call then describes itself as a Request, take()
 * records it and matches it with the front answer, and the coroutine waits one turn before
 * unwrapping the value. Names given to openForReal() bypass the queue and go to a
 * NavigatorDialogService.
 */
#include "platform/ui/scripted_dialog_service.h"

#include "platform/ui/completer.h"
#include "platform/ui/navigator.h"

namespace ui {

void ScriptedDialogService::answerConfirm(bool pressConfirm)
{
    _answers.push_back({Kind::Confirm, pressConfirm});
}

void ScriptedDialogService::answerText(std::optional<QString> text)
{
    // Text prompts, action sheets and menus share the same answer type, so the kind stored beside
    // the value is what tells them apart in take().
    _answers.push_back({Kind::TextPrompt, std::move(text)});
}

void ScriptedDialogService::answerDate(std::optional<QDate> date)
{
    _answers.push_back({Kind::DatePick, std::move(date)});
}

void ScriptedDialogService::answerAction(std::optional<QString> actionId)
{
    _answers.push_back({Kind::ActionSheet, std::move(actionId)});
}

void ScriptedDialogService::answerMenu(std::optional<QString> actionId)
{
    _answers.push_back({Kind::Menu, std::move(actionId)});
}

void ScriptedDialogService::openForReal(QString name, Navigator *navigator)
{
    // Held as a QPointer: once the navigator is deleted, realNavigatorFor() returns null and the
    // name is answered from the script again.
    _real.insert(std::move(name), navigator);
}

Navigator *ScriptedDialogService::realNavigatorFor(const QString &name) const
{
    return _real.value(name).data();
}

void ScriptedDialogService::answerDialog(QString name, QVariant result)
{
    // No kind is stored, because the same answer fits a dialog, a sheet or a bottom sheet; take()
    // compares the name instead.
    _answers.push_back({std::nullopt, Custom {std::move(name), std::move(result)}});
}

void ScriptedDialogService::answerDismiss()
{
    _answers.push_back({std::nullopt, Dismiss {}});
}

QString ScriptedDialogService::kindName(Kind kind)
{
    switch (kind) {
    case Kind::Confirm:
        return QStringLiteral("confirm");
    case Kind::TextPrompt:
        return QStringLiteral("text prompt");
    case Kind::DatePick:
        return QStringLiteral("date pick");
    case Kind::ActionSheet:
        return QStringLiteral("action sheet");
    case Kind::Dialog:
        return QStringLiteral("dialog");
    case Kind::Sheet:
        return QStringLiteral("sheet");
    case Kind::BottomSheet:
        return QStringLiteral("bottom sheet");
    case Kind::Menu:
        return QStringLiteral("menu");
    }
    return {};
}

// Matches one request with one answer. The request is recorded before anything can throw, so
// requests() also shows the one that failed, and an answer that does not fit has already left the
// queue.
ScriptedDialogService::Answer ScriptedDialogService::take(Request request)
{
    // Built before the request is moved into the record. A confirmation titled Delete reads:
    // confirm "Delete".
    const QString what = kindName(request.kind) + QStringLiteral(" \"")
        + (request.name.isEmpty() ? request.title : request.name) + QStringLiteral("\"");
    const Kind kind = request.kind;
    const QString name = request.name;
    _requests.append(std::move(request));
    if (_answers.empty())
        throw std::logic_error(QString(QStringLiteral("no scripted answer for ") + what).toStdString());
    Scripted next = std::move(_answers.front());
    _answers.pop_front();
    // Tested before the kinds, since a dismissal fits whatever was asked.
    if (std::holds_alternative<Dismiss>(next.answer))
        return next.answer;
    if (const auto *custom = std::get_if<Custom>(&next.answer)) {
        if ((kind != Kind::Dialog && kind != Kind::Sheet && kind != Kind::BottomSheet) || custom->name != name)
            throw std::logic_error(QString(
                QStringLiteral("scripted answer for dialog \"") + custom->name + QStringLiteral("\" met ") + what)
                                       .toStdString());
        return next.answer;
    }
    // Answers that get here carry a kind. A text answer meeting the confirmation above throws:
    // scripted text prompt answer met confirm "Delete".
    if (next.kind != kind)
        throw std::logic_error(QString(
            QStringLiteral("scripted ") + kindName(next.kind.value_or(kind)) + QStringLiteral(" answer met ") + what)
                                   .toStdString());
    return next.answer;
}

QCoro::Task<bool> ScriptedDialogService::confirm(ConfirmRequest request)
{
    Request r {Kind::Confirm, {}, request.title, request.message, request.confirmText, request.destructive,
        request.requiredWord, {}};
    // Taken before the first suspension, so the request is on record as soon as confirm() returns.
    // A throw from take() is kept in the task and surfaces where it is awaited.
    const Answer a = take(std::move(r));
    co_await nextTurn();
    // A dismissal holds no bool, so the pointer is null and the result is false, the same as
    // pressing cancel.
    const auto *pressed = std::get_if<bool>(&a);
    co_return pressed &&*pressed;
}

QCoro::Task<std::optional<QString>> ScriptedDialogService::promptText(TextPromptRequest request)
{
    Request r {Kind::TextPrompt, {}, request.title, request.message, request.confirmText, false, {}, {}};
    const Answer a = take(std::move(r));
    co_await nextTurn();
    // A dismissal and an answer scripted without text both end as nullopt; an empty string remains
    // a real answer.
    if (const auto *text = std::get_if<std::optional<QString>>(&a))
        co_return *text;
    co_return std::nullopt;
}

QCoro::Task<std::optional<QDate>> ScriptedDialogService::pickDate(DatePickRequest request)
{
    Request r {Kind::DatePick, {}, request.title, {}, request.confirmText, false, {}, {}};
    const Answer a = take(std::move(r));
    co_await nextTurn();
    // As with text, a dismissal and a missing date look the same to the caller.
    if (const auto *date = std::get_if<std::optional<QDate>>(&a))
        co_return *date;
    co_return std::nullopt;
}

// With a and b offered and b disabled, a scripted "a" is returned, while "b" and an unknown "c"
// throw.
std::optional<QString> ScriptedDialogService::chosenId(const Answer &answer, const Request &request)
{
    const auto *id = std::get_if<std::optional<QString>>(&answer);
    // The first test catches a dismissal, the second an answer scripted as no choice.
    if (!id || !*id)
        return std::nullopt;
    // An id that is not offered, or offered disabled, cannot be chosen: that is a mistake in the test.
    if (!request.actionIds.contains(**id) || request.disabledIds.contains(**id))
        throw std::logic_error(
            QString(QStringLiteral("scripted action \"") + **id + QStringLiteral("\" is not offered")).toStdString());
    return *id;
}

QCoro::Task<std::optional<QString>> ScriptedDialogService::chooseAction(ActionSheetRequest request)
{
    Request r {Kind::ActionSheet, {}, request.title, request.message, {}, false, {}, {}};
    for (const auto &action : request.actions) {
        // Disabled actions are listed here as well, so a test can see everything that was offered.
        r.actionIds.append(action.id);
        if (!action.enabled)
            r.disabledIds.append(action.id);
    }
    // Copied because take() consumes the request and chosenId() still needs the offered ids after
    // the turn.
    const Request offered = r;
    const Answer a = take(std::move(r));
    co_await nextTurn();
    co_return chosenId(a, offered);
}

QCoro::Task<std::optional<QString>> ScriptedDialogService::showMenu(MenuRequest request)
{
    // Menus record a name too, and take() prefers it to the title in its messages.
    Request r {Kind::Menu, request.name, request.title, {}, {}, false, {}, {}};
    for (const auto &action : request.actions) {
        r.actionIds.append(action.id);
        if (!action.enabled)
            r.disabledIds.append(action.id);
    }
    const Request offered = r;
    const Answer a = take(std::move(r));
    co_await nextTurn();
    co_return chosenId(a, offered);
}

QCoro::Task<QVariant> ScriptedDialogService::scriptedModal(Kind kind, QString name)
{
    const Answer a = take(Request {kind, name, {}, {}, {}, false, {}, {}});
    co_await nextTurn();
    // What is not a custom result can only be a dismissal, which gives a null QVariant.
    if (const auto *custom = std::get_if<Custom>(&a))
        co_return custom->result;
    co_return QVariant();
}

QCoro::Task<QVariant> ScriptedDialogService::showDialog(QString name, ModalContentBuilder build, DialogOptions options)
{
    if (Navigator *nav = realNavigatorFor(name)) {
        // Recorded by hand, since the real path skips take() and leaves the queued answers for
        // later requests.
        _requests.append(Request {Kind::Dialog, name, {}, {}, {}, false, {}, {}});
        // A local of the coroutine, so the service lives in its frame until the awaited dialog has
        // closed.
        NavigatorDialogService real(nav);
        auto shown = real.showDialog(std::move(name), std::move(build), std::move(options));
        co_return co_await std::move(shown);
    }
    // On the scripted path the content builder is never called and the options are ignored.
    auto scripted = scriptedModal(Kind::Dialog, std::move(name));
    co_return co_await std::move(scripted);
}

QCoro::Task<QVariant> ScriptedDialogService::showSheet(QString name, ModalContentBuilder build, SheetOptions options)
{
    if (Navigator *nav = realNavigatorFor(name)) {
        // Recorded as a sheet whichever form the navigator then picks for the window width.
        _requests.append(Request {Kind::Sheet, name, {}, {}, {}, false, {}, {}});
        NavigatorDialogService real(nav);
        auto shown = real.showSheet(std::move(name), std::move(build), std::move(options));
        co_return co_await std::move(shown);
    }
    auto scripted = scriptedModal(Kind::Sheet, std::move(name));
    co_return co_await std::move(scripted);
}

QCoro::Task<QVariant> ScriptedDialogService::showBottomSheet(
    QString name, ModalContentBuilder build, BottomSheetOptions options)
{
    if (Navigator *nav = realNavigatorFor(name)) {
        _requests.append(Request {Kind::BottomSheet, name, {}, {}, {}, false, {}, {}});
        NavigatorDialogService real(nav);
        auto shown = real.showBottomSheet(std::move(name), std::move(build), std::move(options));
        co_return co_await std::move(shown);
    }
    // The kind only serves the record and the messages: an answer from answerDialog() with this
    // name fits here too.
    auto scripted = scriptedModal(Kind::BottomSheet, std::move(name));
    co_return co_await std::move(scripted);
}

} // namespace ui
