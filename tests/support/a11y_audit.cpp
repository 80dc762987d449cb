/*
 * Walks a widget tree and reports visible widgets that take a click or draw readable text but give
 * Qt's accessibility layer no name. unnamedWidgets drives the check: it asks takesClick first and
 * renders the remaining widgets through paintedText. That rendering goes to a TextRecorder, a
 * paint device whose engine collects text and drops every shape and picture. The name is asked of
 * the widget that speaks for the one examined, which differs for the viewport of a scroll area.
 * Nothing is kept between calls, as each rendering has its own recorder.
 */
#include "support/a11y_audit.h"

#include "design_system/accessibility.h"
#include "design_system/glass_container.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSet>
#include <QTextEdit>
#include <QWidget>

namespace testsupport {

namespace {

// Keeps the text of every text item painted through it and draws nothing.
class TextRecorderEngine : public QPaintEngine
{
public:
    // Claiming all features gives QPainter no reason to emulate a missing one through other calls,
    // which could turn text into shapes before it reaches drawTextItem.
    TextRecorderEngine()
        : QPaintEngine(QPaintEngine::AllFeatures)
    {
    }
    // Items are joined without a separator, so two labels drawn one after the other read as one
    // word.
    QString text;
    int items = 0;

    // QPainter becomes active only if this returns true; otherwise nothing would be recorded.
    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState &) override {}
    void drawRects(const QRect *, int) override {}
    void drawRects(const QRectF *, int) override {}
    void drawLines(const QLine *, int) override {}
    void drawLines(const QLineF *, int) override {}
    void drawEllipse(const QRectF &) override {}
    void drawEllipse(const QRect &) override {}
    void drawPath(const QPainterPath &) override {}
    void drawPoints(const QPointF *, int) override {}
    void drawPoints(const QPoint *, int) override {}
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
    void drawPolygon(const QPoint *, int, PolygonDrawMode) override {}
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
    void drawTiledPixmap(const QRectF &, const QPixmap &, const QPointF &) override {}
    void drawImage(const QRectF &, const QImage &, const QRectF &, Qt::ImageConversionFlags) override {}
    void drawTextItem(const QPointF &, const QTextItem &item) override
    {
        ++items;
        text += item.text();
    }
    Type type() const override { return QPaintEngine::User; }
};

class TextRecorder : public QPaintDevice
{
public:
    explicit TextRecorder(QSize size)
        : _size(size)
    {
    }
    QPaintEngine *paintEngine() const override { return &_engine; }
    const TextRecorderEngine &engine() const { return _engine; }

protected:
    // Describes a plain 96 dpi surface of the widget's size, so that fonts and layout get sensible
    // values while painting.
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth:
            return _size.width();
        case PdmHeight:
            return _size.height();
        case PdmWidthMM:
            // At 96 dots and 25.4 mm per inch, 960 pixels are 254 mm. The values must match the
            // dpi given below; 100 pixels come out as 26 after integer division.
            return _size.width() * 254 / 960;
        case PdmHeightMM:
            return _size.height() * 254 / 960;
        case PdmNumColors:
            return INT_MAX;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            // Qt reads this ratio as a scaled integer, so a ratio of 1 is the scale factor itself.
            return static_cast<int>(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    QSize _size;
    // Mutable because paintEngine is const in QPaintDevice yet must return an engine that can be
    // written to.
    mutable TextRecorderEngine _engine;
};

// The widget whose name speaks for this one: a scroll area's viewport is painted by the area.
QWidget *speaker(QWidget *widget)
{
    // The comparison with viewport matters, since a scroll area can have other child widgets that
    // need names of their own. A widget without a parent falls through and speaks for itself.
    if (auto *area = qobject_cast<QAbstractScrollArea *>(widget->parentWidget()); area && area->viewport() == widget)
        return area;
    return widget;
}

QString keyOf(const QWidget *widget)
{
    if (!widget->objectName().isEmpty())
        return widget->objectName();
    for (const QWidget *up = widget->parentWidget(); up; up = up->parentWidget())
        if (!up->objectName().isEmpty())
            return up->objectName() + QStringLiteral("/…");
    // Neither the widget nor any widget above it has an objectName.
    return QStringLiteral("…");
}

QString accessibleName(QWidget *widget)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widget);
    // A widget without an accessible interface, or with a name made of spaces, counts as unnamed.
    return iface ? iface->text(QAccessible::Name).trimmed() : QString();
}

} // namespace

QString A11yGap::describe() const
{
    return className + QStringLiteral(" [") + key + QStringLiteral("] ") + why;
}

QString paintedText(QWidget *widget)
{
    if (widget->width() <= 0 || widget->height() <= 0)
        return {};
    TextRecorder recorder(widget->size());
    // The empty flags replace the defaults, which would also draw the children. Without them a
    // parent would be charged with the text of the labels inside it.
    widget->render(&recorder, QPoint(), QRegion(), QWidget::RenderFlags());
    // Icons are glyphs of the icon font, in the private use area: a picture, not a text to read.
    QString text;
    // Works on whole code points, because private use characters from U+F0000 up take two UTF-16
    // units and would not be recognised one unit at a time.
    for (const uint c : recorder.engine().text.toUcs4()) {
        const bool privateUse = (c >= 0xE000 && c <= 0xF8FF) || c >= 0xF0000;
        if (!privateUse)
            text += QString::fromUcs4(reinterpret_cast<const char32_t *>(&c), 1);
    }
    return text.trimmed();
}

bool takesClick(const QWidget *widget)
{
    if (qobject_cast<const QAbstractButton *>(widget) || qobject_cast<const QLineEdit *>(widget)
        || qobject_cast<const QTextEdit *>(widget) || qobject_cast<const QPlainTextEdit *>(widget)
        || qobject_cast<const QComboBox *>(widget) || qobject_cast<const QAbstractSpinBox *>(widget))
        return true;
    // QScrollBar is also a QAbstractSlider but is left out, so scroll bars are not reported as
    // controls.
    if (qobject_cast<const QAbstractSlider *>(widget))
        return !qobject_cast<const QScrollBar *>(widget);
    if (auto *card = qobject_cast<const GlassContainer *>(widget); card && card->tappable())
        return true;
    if (a11y::isPressable(widget))
        return true;
    // cursor() also returns a cursor inherited from a parent. The attribute shows that this widget
    // set its own, so the labels inside a clickable card do not count as clickable.
    if (widget->testAttribute(Qt::WA_SetCursor) && widget->cursor().shape() == Qt::PointingHandCursor)
        return true;
    return false;
}

QList<A11yGap> unnamedWidgets(QWidget *root)
{
    // findChildren leaves out the widget it is called on, so root is put in first.
    QList<QWidget *> all {root};
    all += root->findChildren<QWidget *>();
    QList<A11yGap> gaps;
    QSet<const QWidget *> told;
    for (QWidget *w : all) {
        if (!w->isVisible() || w->width() <= 0 || w->height() <= 0)
            continue;
        QWidget *who = speaker(w);
        const bool clicks = takesClick(w);
        // Rendering is skipped for a clickable widget, which needs a name whether or not it paints
        // text.
        const QString painted = clicks ? QString() : paintedText(w);
        if (!clicks && painted.isEmpty())
            continue;
        // Both tests use the speaking widget, so a scroll area and its viewport give one gap at
        // most.
        if (told.contains(who) || !accessibleName(who).isEmpty())
            continue;
        told.insert(who);
        const QString why = clicks ? QStringLiteral("takes a click")
                                   : QStringLiteral("paints \"%1\"").arg(painted.left(40));
        // The class and key belong to the speaking widget, while the reason comes from the widget
        // examined: text painted on a viewport is reported under its scroll area.
        gaps.append(A11yGap {QString::fromLatin1(who->metaObject()->className()), keyOf(who), why});
    }
    return gaps;
}

QString describeGaps(const QList<A11yGap> &gaps)
{
    QStringList lines;
    for (const A11yGap &g : gaps)
        lines << g.describe();
    return lines.join(QLatin1Char('\n'));
}

} // namespace testsupport
