// The about dialog behind "帮助与反馈": the brand, the version pill, the site link, the feedback
// mail with its copy button, and "关闭".
#pragma once

#include "platform/state/consumer.h"

#include <QUrl>
#include <QWidget>

class AppText;

class SettingsAboutDialog : public QWidget
{
    Q_OBJECT
public:
    explicit SettingsAboutDialog(QWidget *parent = nullptr);

    // The text of the version pill as shown now.
    QString versionPillText() const;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void copyEmail();
    void openFeedbackMail();
    void openSite();

    AppText *_pill;
    bool _bound = false;
    state::Consumer _consumer {this};
};

// Shows the dialog ("settings-about-dialog") over the context's navigator.
void showSettingsAboutDialog(QWidget *context);
// The mailto address of the feedback mail.
QUrl feedbackMailUrl();
