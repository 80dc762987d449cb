// The decorative half of the sign-in page: a dark seal-toned pane with the product name, the slogan,
// three feature lines, a slowly moving monogram watermark and the foot line, its parts brought in
// one after another. Its colours are fixed and do not follow the theme; it takes no input.
#pragma once

#include <QPixmap>
#include <QWidget>

class QVariantAnimation;

namespace login {

class Aura;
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
    QVariantAnimation *motion() const { return _motion; }
    double eased() const;
    int paints() const { return _paints; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double _size;
    QVariantAnimation *_motion;
    int _step = 0;
    int _paints = 0;
    // The monogram's outline at the size it was drawn for, and its top left from the baseline.
    QPixmap _glyph;
    QPointF _glyphOrigin;
    double _glyphSize = -1;
    double _glyphAdvance = 0;
    double _glyphHeight = 0;
    double _glyphAscent = 0;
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
