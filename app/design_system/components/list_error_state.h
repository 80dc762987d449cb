// What a list shows in place of its rows when reading them failed: an error icon, one line that
// says so in Chinese, and a button that tries the read again. Never the empty state, which would
// claim there is nothing stored. The caller gives the keys of the view and of its button.
//
//   const QString failed = readFailure(files, tags);      // "" while both reads stand
//   _error->showFailure(QStringLiteral("读取文件失败："), failed, retry);
//   _empty->setVisible(failed.isEmpty() && files.isEmpty());
#pragma once

#include "platform/state/async_value.h"

#include <QWidget>

#include <functional>

class AppText;
class QPushButton;

// The failure of the first of these watched reads that failed, in the user's words; empty when none
// did. It stands while the read is tried again, so that a retry does not flash the empty state.
template<typename... T> QString readFailure(const state::AsyncValue<T> &...values)
{
    QString failure;
    ((failure.isEmpty() && values.hasError() ? void(failure = values.errorMessage()) : void()), ...);
    return failure;
}

class ListErrorState : public QWidget
{
    Q_OBJECT
public:
    ListErrorState(QString key, QString retryKey, QWidget *parent = nullptr);

    void set(const QString &text, std::function<void()> onRetry);
    // Shown with what failed followed by the failure when there is one, hidden otherwise; says
    // whether it is shown.
    bool showFailure(const QString &what, const QString &failure, std::function<void()> onRetry);
    QString text() const;
    QPushButton *retryButton() const { return _retry; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AppText *_text;
    QPushButton *_retry;
    std::function<void()> _onRetry;
};
