// The small pieces the phone file manager and its sheets are built from: the coloured type block
// of a file, the due pill, the section heading, the two empty states, the search field, a frame for
// sheets with its action row, and a tappable area that also knows a long press. Each draws from the
// palette in force and carries its text for accessibility.
#pragma once

#include "design_system/components/app_text.h"
#include "design_system/glass_container.h"
#include "pages/fm_compact/fm_compact_rules.h"

#include "platform/ui/modal_options.h"

#include <QLineEdit>
#include <QPointer>
#include <QWidget>

#include <functional>

class AppIcon;
class QToolButton;
namespace ui {
class LongPressRecognizer;
}

// Takes taps on its whole area; a long press (500 ms held still) runs its own action instead of the
// tap. Children draw; this widget takes their pointer events.
class FmTapArea : public QWidget
{
    Q_OBJECT
public:
    explicit FmTapArea(QWidget *parent = nullptr);
    void setOnTap(std::function<void()> onTap) { _onTap = std::move(onTap); }
    void setOnLongPress(std::function<void()> onLongPress) { _onLongPress = std::move(onLongPress); }
    // A fill behind the children, in a palette colour at an opacity, with a corner radius; none by default.
    void setBackground(
        PaletteColor colour, double opacity, double radius, PaletteColor border = {}, double borderOpacity = 0);
    // Drawn, children included, at this opacity (1: as is).
    void setOpacity(double opacity);
    double opacity() const;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void childEvent(QChildEvent *event) override;

private:
    std::function<void()> _onTap;
    std::function<void()> _onLongPress;
    ui::LongPressRecognizer *_longPress;
    bool _pressed = false;
    PaletteColor _fill;
    double _fillOpacity = 0;
    double _radius = 0;
    PaletteColor _border;
    double _borderOpacity = 0;
};

// A file's type as a small coloured document with a folded corner and a short white label.
class FmTypeBlock : public QWidget
{
    Q_OBJECT
public:
    FmTypeBlock(QString fileName, double size, QWidget *parent = nullptr);
    void setFileName(const QString &fileName);
    const FmTypeVisual &visual() const { return _visual; }
    // The label's font size after fitting it into the block.
    double labelFontSize() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    FmTypeVisual _visual;
    FmTypeBlockGeometry _geometry;
};

// The folded corner: repaints only when its colour changes.
class FmFoldPainter
{
public:
    void setColor(const QColor &colour, QWidget *owner);
    void paint(QPainter &painter, const QRectF &square) const;

private:
    QColor _colour;
};

// The due pill of a file row.
class FmDueBadgeChip : public QWidget
{
    Q_OBJECT
public:
    explicit FmDueBadgeChip(FmRecordsDueBadge badge, QWidget *parent = nullptr);
    void setBadge(const FmRecordsDueBadge &badge);
    const FmRecordsDueBadge &badge() const { return _badge; }
    // The tone colour of the badge's kind under a palette.
    static QColor toneOf(FmDueBadgeKind kind, const AppPalette &palette);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    FmRecordsDueBadge _badge;
};

// A small extra-bold heading in the tertiary colour.
AppText *fmSectionTitle(const QString &text, QWidget *parent = nullptr);
// "fm-search-empty": nothing found for the text as typed.
QWidget *fmSearchEmpty(const QString &searchText);
// "fm-empty": the whole cabinet empty, or only this folder.
QWidget *fmEmpty(bool cabinetEmpty);

// The pill-shaped search box of the tool bar: "fm-records-search", a clear icon while it holds text.
class FmRecordsSearchField : public QWidget
{
    Q_OBJECT
public:
    explicit FmRecordsSearchField(QWidget *parent = nullptr);
    QLineEdit *field() const { return _field; }
    QWidget *clearButton() const;

Q_SIGNALS:
    // Every edit, the text as typed.
    void edited(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLineEdit *_field;
    FmTapArea *_clear;
};

// The frame of the phone cabinet sheets: a grab handle, the title, the subtitle and the content,
// in a level-3 frosted card of radius 26.
class FmSheetShell : public GlassContainer
{
    Q_OBJECT
public:
    // The sheet's own margins (12 at the sides, 22 below) are the bottom sheet's; see fmSheetOptions.
    FmSheetShell(QString title, QString subtitle, QWidget *content, double heightFactor, QWidget *parent = nullptr);
    QWidget *content() const { return _content; }
    AppText *titleText() const { return _title; }
    AppText *subtitleText() const { return _subtitle; }
    double heightFactor() const { return _heightFactor; }

private:
    QWidget *_content;
    AppText *_title;
    AppText *_subtitle;
    double _heightFactor;
};

// The bottom-sheet options every phone cabinet sheet opens with: transparent (the shell draws the
// card), 12 from the sides and 22 from the bottom, at most heightFactor of the window high.
ui::BottomSheetOptions fmSheetOptions(const QString &name, double heightFactor);

// One entry of an action sheet.
struct FmActionTileSpec
{
    QString key;
    QString icon;
    QString label;
    PaletteColor colour;
    QString trailing {};
};
// The row: a tinted 28-square holding the icon, the label and the trailing text; a tap runs onTap.
FmTapArea *fmActionTile(const FmActionTileSpec &spec, std::function<void()> onTap);
