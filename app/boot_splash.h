// The boot screen: a dark, theme-independent frame with two soft glows, the brand, the product
// name and slogan, three pulsing dots and two small lines at the bottom. It shows from the first
// frame while start-up runs; once told it is ready it stops the dots, fades out over 300 ms and
// from then on renders nothing and takes no input.
#pragma once

#include <QWidget>

class QVariantAnimation;

class BootSplash : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kDotsPeriodMs = 1300;
    static constexpr int kFadeMs = 300;

    explicit BootSplash(QWidget *parent = nullptr);
    ~BootSplash() override;

    // Only the change from not ready to ready counts; nothing turns it back.
    void setReady(bool ready);
    bool isReady() const { return _ready; }
    // True once the fade has ended.
    bool isGone() const { return _gone; }
    double opacity() const { return _opacity; }

    // The dots' animation value, 0 to 1, repeating every 1300 ms.
    double dotsValue() const;
    QVariantAnimation *dotsAnimation() const { return _dotsCtrl; }
    QVariantAnimation *fadeAnimation() const { return _fade; }

Q_SIGNALS:
    void gone();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void paintSplashBody(QPainter &p, double dotsValue) const;
    void paintBrandMark(QPainter &p, const QRectF &box) const;
    void paintThreeDots(QPainter &p, const QPointF &centre, double dotsValue) const;
    QFont textFont(double pixelSize, int weight, double letterSpacing) const;

    QVariantAnimation *_dotsCtrl;
    QVariantAnimation *_fade;
    bool _ready = false;
    bool _gone = false;
    double _opacity = 1.0;
};

// How brightly dot `index` (0, 1, 2) pulses at animation value v: a triangle wave from 0 to 1 and
// back, each dot a third of a period behind the one before, so the pulse runs left to right.
double threeDotsPulse(double v, int index);
// The dot's opacity, 0.22 at rest to 1.0 at the top of its pulse.
double threeDotsOpacity(double v, int index);
