// The decorative half of the sign-in page: a dark seal-toned pane with the product name, the slogan,
// three feature lines, a slowly moving monogram watermark and the foot line, its parts brought in
// one after another. Its colours are fixed and do not follow the theme; it takes no input.
#pragma once

#include <QPixmap>
#include <QRegion>
#include <QWidget>


namespace login {

class Aura;
class BreathingMotion;
class FineGrid;
class PaneIn;

enum class BrandDensity { wide, wideCompact, narrow };

// The large outlined monogram with the seal tile over it, drifting with an 8-s motion.
class WatermarkPane : public QWidget
{
    Q_OBJECT
public:
    explicit WatermarkPane(double size, QWidget *parent = nullptr);

    double paneSize() const { return _size; }
    void setPaneSize(double size);
    BreathingMotion *motion() const { return _motion; }
    double eased() const;
    int paints() const { return _paints; }
    // What a move from one step to another repaints: the tile always, the outline and the tile's
    // shadow only when they move to other whole pixels.
    QRegion stepArea(int from, int to);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // Draws the outline and the shadow for the size and pixel ratio in force, if not yet done.
    void prepare();
    QPointF tileCentre(double e) const;
    QPoint glyphAt(double e) const;
    QPoint shadowAt(double e) const;
    QRect tileArea(double e) const;

    double _size;
    BreathingMotion *_motion;
    // The step drawn; it follows the motion's.
    int _step = 0;
    int _paints = 0;
    // The monogram's outline and the tile's shadow at the size they were drawn for, with their top
    // left from the baseline and from the tile's centre.
    double _preparedSize = -1;
    double _preparedRatio = 0;
    QPixmap _glyph;
    QPointF _glyphOrigin;
    double _glyphAdvance = 0;
    double _glyphHeight = 0;
    double _glyphAscent = 0;
    QPixmap _shadow;
    QPointF _shadowOrigin;
};

class BrandPane : public QWidget
{
    Q_OBJECT
public:
    explicit BrandPane(BrandDensity density, QWidget *parent = nullptr);

    BrandDensity density() const { return _density; }
    WatermarkPane *watermark() const { return _watermark; }
    Aura *aura() const { return _aura; }
    FineGrid *grid() const { return _grid; }
    // The pane-ins of the top row, the slogan, the feature rows (none when narrow) and the foot.
    QList<PaneIn *> paneIns() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeBackdrop();

    BrandDensity _density;
    Aura *_aura;
    FineGrid *_grid;
    QWidget *_column;
    WatermarkPane *_watermark;
    QPixmap _backdrop;
};

// The share of the remaining height the watermark takes, clamped, by density (not narrow).
double watermarkSizeFor(BrandDensity density, double availableHeight);

} // namespace login
