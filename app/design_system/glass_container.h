// The frosted card most screens are built from, in three strengths. It paints the level's fill, a
// 1-px border inside its edge and the level's shadow, optionally a highlight at its top over the
// content, and with blur on the backdrop behind it saturated and blurred (a cached image, blurred
// on a worker and renewed when the card's place, size or theme changes, never on every frame).
// With a tap handler it shows a ripple and calls the handler; without one it takes no taps.
#pragma once

#include "core/models/enum_names.h"
#include "design_system/app_palette.h"

#include <QImage>
#include <QMargins>
#include <QPointer>
#include <QWidget>

#include <memory>

#include <functional>
#include <optional>

struct GlassBackdropDelivery;

class QTimer;
class ShadowCaster;
class QVariantAnimation;

enum class GlassLevel { g1, g2, g3 };

template<> struct EnumInfo<GlassLevel>
{
    static constexpr std::u16string_view typeName = u"GlassLevel";
    static constexpr std::array<EnumEntry, 3> entries {{
        {u"g1", u""},
        {u"g2", u""},
        {u"g3", u""},
    }};
};

struct GlassLook
{
    QColor fill;
    QColor border;
    BoxShadow shadow;
};

// The fill, border and shadow of a level under a palette.
GlassLook glassLook(const AppPalette &palette, GlassLevel level);
// Whether a card blurs its backdrop: as given, or when not given, for level g1 only.
bool glassBlurs(GlassLevel level, std::optional<bool> blur);

class GlassContainer : public QWidget
{
    Q_OBJECT
public:
    GlassContainer(GlassLevel level, double radius, QMargins padding, bool highlight, QWidget *parent = nullptr);
    ~GlassContainer() override;

    // The content, placed inside the inner inset; the card takes it over.
    void setChild(QWidget *child);
    QWidget *child() const { return _child; }

    GlassLevel level() const { return _level; }
    double radius() const { return _radius; }
    bool highlight() const { return _highlight; }
    void setBlur(std::optional<bool> blur);
    bool blurs() const { return glassBlurs(_level, _blur); }
    // A card that floats over other content (a dialog, a sheet) paints the surface colour under its
    // translucent fill, so the page behind does not read through its text.
    void setBacked(bool backed);
    bool backed() const { return _backed; }
    void setMargin(QMargins margin);
    // Fixed width and height of the card itself (the margin lies outside them).
    void setFixedCardSize(std::optional<int> width, std::optional<int> height);
    // With a handler the card ripples and calls it on a tap; nullptr takes taps away again.
    void setOnTap(std::function<void()> onTap);
    bool tappable() const { return static_cast<bool>(_onTap); }

    // Draws the card (its decoration, highlight and shadow) at this opacity; the content draws
    // itself and follows opacity() where it should.
    void setOpacity(double opacity);
    double opacity() const { return _opacity; }

    // The card's rectangle inside the margin.
    QRectF cardRect() const;
    // Whether a backdrop image is ready (blur on and captured).
    bool hasBackdrop() const { return !_backdrop.isNull(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;

private:
    friend class GlassOverlay;
    void layoutInside();
    void scheduleBackdrop();
    void captureBackdrop();
    void takeBackdrop(QImage image, quint64 request, QString key);
    void dropBackdrop();
    QString backdropKey() const;

    GlassLevel _level;
    double _radius;
    QMargins _padding;
    QMargins _margin;
    bool _highlight;
    std::optional<bool> _blur;
    std::function<void()> _onTap;
    QPointer<QWidget> _child;
    QWidget *_overlay; // the highlight and the ripple, above the content
    QImage _backdrop;
    QString _backdropKey;
    // The place whose picture is being blurred on a worker, and the newest capture asked for.
    QString _blurringKey;
    quint64 _backdropRequest = 0;
    std::shared_ptr<GlassBackdropDelivery> _delivery;
    QTimer *_backdropTimer;
    QVariantAnimation *_ripple;
    QPointF _ripplePoint;
    bool _pressed = false;
    bool _backed = false;
    double _opacity = 1;
    ShadowCaster *_shadow = nullptr;
};
