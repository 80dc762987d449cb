// The dialog service of tests: it opens nothing, records every request and answers each from a
// queue of scripted answers, in order, one turn of the event loop later (as a real dialog would).
// A request with no scripted answer, or with an answer of another kind, throws std::logic_error
// into the awaiting code, so a test never passes on a dialog it did not expect.
#pragma once

#include "platform/ui/dialog_service.h"

#include <QHash>
#include <QPointer>
#include <QStringList>

#include <deque>
#include <stdexcept>
#include <variant>

namespace ui {

class ScriptedDialogService final : public DialogService
{
public:
    enum class Kind { Confirm, TextPrompt, DatePick, ActionSheet, Dialog, Sheet, BottomSheet, Menu };

    struct Request
    {
        Kind kind;
        QString name; // custom dialogs and sheets
        QString title;
        QString message;
        QString confirmText;
        bool destructive = false;
        QString requiredWord;
        QStringList actionIds;
        // Actions offered but not choosable (sheets and menus).
        QStringList disabledIds {};
    };

    // A confirmation: true presses the confirm button, false the cancel button.
    void answerConfirm(bool pressConfirm);
    void answerText(std::optional<QString> text);
    void answerDate(std::optional<QDate> date);
    void answerAction(std::optional<QString> actionId);
    void answerMenu(std::optional<QString> actionId);
    // A custom dialog or sheet of that name closes with this result.
    void answerDialog(QString name, QVariant result);
    // Closes whatever opens next without an answer (barrier click, Escape).
    void answerDismiss();
    // Custom dialogs, sheets and bottom sheets of this name open for real over the navigator, so a
    // test drives their widgets; they are recorded but take no scripted answer.
    void openForReal(QString name, Navigator *navigator);

    const QList<Request> &requests() const { return _requests; }
    int pendingAnswers() const { return static_cast<int>(_answers.size()); }

    QCoro::Task<bool> confirm(ConfirmRequest request) override;
    QCoro::Task<std::optional<QString>> promptText(TextPromptRequest request) override;
    QCoro::Task<std::optional<QDate>> pickDate(DatePickRequest request) override;
    QCoro::Task<std::optional<QString>> chooseAction(ActionSheetRequest request) override;
    QCoro::Task<QVariant> showDialog(QString name, ModalContentBuilder build, DialogOptions options = {}) override;
    QCoro::Task<QVariant> showSheet(QString name, ModalContentBuilder build, SheetOptions options = {}) override;
    QCoro::Task<QVariant> showBottomSheet(
        QString name, ModalContentBuilder build, BottomSheetOptions options = {}) override;
    QCoro::Task<std::optional<QString>> showMenu(MenuRequest request) override;

    static QString kindName(Kind kind);

private:
    struct Dismiss
    {
    };
    struct Custom
    {
        QString name;
        QVariant result;
    };
    using Answer = std::variant<Dismiss, bool, std::optional<QString>, std::optional<QDate>, Custom>;
    struct Scripted
    {
        std::optional<Kind> kind; // none: any kind (a dismissal)
        Answer answer;
    };

    // Records the request and takes the next answer; throws when it does not fit.
    Answer take(Request request);
    // The chosen id of a sheet or menu, checked against what was offered.
    static std::optional<QString> chosenId(const Answer &answer, const Request &request);
    // The navigator that opens dialogs of this name for real, or nullptr.
    Navigator *realNavigatorFor(const QString &name) const;
    // A named dialog, sheet or bottom sheet answered from the script: its custom result, or nothing.
    QCoro::Task<QVariant> scriptedModal(Kind kind, QString name);

    QList<Request> _requests;
    std::deque<Scripted> _answers;
    QHash<QString, QPointer<Navigator>> _real;
};

} // namespace ui
