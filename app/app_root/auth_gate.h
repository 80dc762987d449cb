// The screen of route "/": the home shell for anyone signed in, a guest included, the sign-in page
// for everybody else. It follows the account state, so a forced sign-out turns it into the sign-in
// page at once and a sign-in into the home shell, while screens pushed above "/" stay where they
// are. While it is shown, a file the upload service refuses as too large is reported with a toast.
#pragma once

#include "platform/state/consumer.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class AuthGate : public QWidget
{
    Q_OBJECT
public:
    static QString tooLargeMessage(const QString &fileName);

    explicit AuthGate(QWidget *parent = nullptr);
    ~AuthGate() override;

    // The screen shown now, inside its wrappers: a HomeShell or a LoginPage.
    QWidget *screen() const { return _screen; }
    bool showsHome() const { return _home.value_or(false); }

protected:
    bool event(QEvent *event) override;

private:
    void bind();
    void build(bool loggedIn);

    state::Consumer _consumer {this};
    bool _bound = false;
    std::optional<bool> _home;
    QPointer<QWidget> _content;
    QPointer<QWidget> _screen;
};
