// The guards that keep the user from losing input or leaving the account by accident.
//
// UnsavedFormGuard wraps an editor shown as a dialog, sheet or page: every dismissal of its route (a
// click beside it, Escape, a back button, Navigator::maybePop) is refused and answered with guardedPop, which asks
// "内容尚未保存" while the editor is dirty and closes the route only when the user discards. The
// editor's own close buttons call guardedPop directly.
//
//   auto *guard = new UnsavedFormGuard([this] { return isDirty(); }, card);
//   ... closeButton → UnsavedFormGuard::guardedPop(this, [this] { return isDirty(); });
#pragma once

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

class UnsavedFormGuard : public QWidget
{
    Q_OBJECT
public:
    UnsavedFormGuard(std::function<bool()> isDirty, QWidget *child, QWidget *parent = nullptr);

    QWidget *child() const { return _child; }

    // Dirty: asks showUnsavedFormDialog and stops unless the user discards and context is still
    // shown. Then (or at once when clean) closes the route that holds context, without a result.
    static QCoro::Task<> guardedPop(QWidget *context, std::function<bool()> isDirty);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void attachToRoute();
    void askToClose();

    std::function<bool()> _isDirty;
    QPointer<QWidget> _child;
    QPointer<QWidget> _route;
    bool _asking = false;
};

// "内容尚未保存" / "确定放弃？当前已填写的内容将丢失" with "继续编辑" and "放弃并退出" (dialog
// "unsaved-form-dialog"); true only for "放弃并退出".
QCoro::Task<bool> showUnsavedFormDialog(QWidget *context);

// "退出登录" / "确定退出当前账号？本地缓存将保留，可直接重新登录" with "取消" and "退出" (dialog
// "logout-confirm-dialog"); true only for "退出". Signing out is the caller's business.
QCoro::Task<bool> confirmLogout(QWidget *context);

// The frame around the home shell in both layouts; shows its child unchanged.
class RootBackGuard : public QWidget
{
    Q_OBJECT
public:
    explicit RootBackGuard(QWidget *child, QWidget *parent = nullptr);
};
