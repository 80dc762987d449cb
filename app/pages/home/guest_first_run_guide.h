// The guide a guest sees the first time the home screen opens: three cards, one gesture each, over
// the top of the shell, which stays usable around the card. Finished or skipped, it never shows
// again on this device ("guest_guide_done_v1").
#pragma once

#include <QPointer>
#include <QWidget>

#include <optional>

class QVariantAnimation;

class GuestFirstRunGuide : public QWidget
{
    Q_OBJECT
public:
    static inline const QString kDoneKey = QStringLiteral("guest_guide_done_v1");
    static constexpr int kSteps = 3;

    explicit GuestFirstRunGuide(QWidget *child, QWidget *parent = nullptr);

    std::optional<int> step() const { return _step; }
    QWidget *card() const { return _card; }
    // The next button and a swipe: steps 0 and 1 advance, step 2 finishes.
    void next();
    // The last next and "跳过": stores done (not awaited) and hides the card at once.
    void finish();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void resolve();
    void showStep();
    void placeCard();
    // A dialog or sheet over the shell covers the guide too: the card waits until it has closed,
    // rather than standing out bright above the dimmed screen.
    void followModals();

    QPointer<QWidget> _child;
    QPointer<QWidget> _card;
    std::optional<int> _step;
    bool _resolved = false;
    int _slide = 0;
    QVariantAnimation *_entry = nullptr;
    QPointer<QWidget> _navigator;
};
