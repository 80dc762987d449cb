// What a list shows in place of its rows when reading them failed: an error icon, one line that
// says so in Chinese, and a button that tries the read again. Never the empty state, which would
// claim there is nothing stored. The caller gives the keys of the view and of its button.
#pragma once

#include <QWidget>

#include <functional>

class AppText;
class QPushButton;

class ListErrorState : public QWidget
{
    Q_OBJECT
public:
    ListErrorState(QString key, QString retryKey, QWidget *parent = nullptr);

    void set(const QString &text, std::function<void()> onRetry);
    QString text() const;
    QPushButton *retryButton() const { return _retry; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AppText *_text;
    QPushButton *_retry;
    std::function<void()> _onRetry;
};
