// The small painted pieces the desktop file manager's panes are built from: a pill button that can
// carry an icon, the file-type block, the due pill, the small action pill, the section header, the
// label-and-value line, the empty-folder hint and a box that flows its children into lines. Every
// colour is a role of the palette in force, read at paint time, so the pieces follow theme changes.
#pragma once

#include "core/logic/cabinet/cabinet_files.h"
#include "design_system/components/app_text.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <optional>

class AppText;

namespace fm {

// A colour at an opacity of a palette role.
PaletteColor tint(QColor AppPalette::*role, double opacity);
// The amber of stars.
inline constexpr QRgb kStarAmber = 0xFFF59E0B;

// A pill with an optional icon before its text, painted in the palette's roles; clickable unless
// made passive. Its accessible name is its text.
class FmPill : public QAbstractButton
{
    Q_OBJECT
public:
    struct Look
    {
        PaletteColor fg;
        PaletteColor bg {};
        PaletteColor border {};
        double fontSize = 11;
        int weight = 700;
        double iconSize = 0; // 0: no icon
        int height = 22;
        int padX = 8;
        double radius = -1; // below 0: fully round
        bool tabular = false;
    };
    FmPill(QString text, QString icon, Look look, QWidget *parent = nullptr);

    void setLabel(const QString &text);
    QString label() const { return text(); }
    void setIconName(const QString &icon);
    void setLook(Look look);
    const Look &look() const { return _look; }
    // Takes no clicks and shows the arrow cursor.
    void setPassive(bool passive);
    QColor currentForeground() const;
    // Marks the pill as the chosen one of its group (for accessibility and tests); a click does not
    // change the mark, its owner does.
    void setSelectedMark(bool selected);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void nextCheckState() override { }

private:
    QString _icon;
    Look _look;
};

// A block filled with the colour of the extension, its short type label centred in white.
class TypeBadge : public QWidget
{
    Q_OBJECT
public:
    TypeBadge(QString ext, int width, int height, double labelSize, QWidget *parent = nullptr);
    void setExt(const QString &ext);
    QString label() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _ext;
    double _labelSize;
};

// The tone of a desktop due badge's style.
QColor dueTone(const AppPalette &p, FmDueBadgeStyle style);
// The due pill of a badge, keyed "fm-due-chip-" + the style's name; nullptr without a badge.
FmPill *makeDueChip(const std::optional<FmDueBadge> &badge, QWidget *parent = nullptr);
// The small pill "标红置顶" / "置顶" in the danger colour.
FmPill *makeRedPill(const QString &text, QWidget *parent = nullptr);
// The small action pill: the colour at 12 % behind its icon and label.
FmPill *makeMiniActionButton(
    const QString &label, const QString &icon, PaletteColor colour, std::function<void()> onClick, QWidget *parent = nullptr);

// "📁 子文件夹（2）" in the tertiary colour.
AppText *makeSectionHeader(const QString &emoji, const QString &title, int count, QWidget *parent = nullptr);

// A label in a 62-wide column and its value, which wraps.
class KvRow : public QWidget
{
    Q_OBJECT
public:
    KvRow(QString label, QString value, PaletteColor colour = {}, QWidget *parent = nullptr);
    QString label() const;
    QString value() const;
    QColor valueColor() const;

private:
    AppText *_label;
    AppText *_value;
};

// The hint of a folder with nothing to show.
QWidget *makeEmptyFolderHint(bool filtered, QWidget *parent = nullptr);

// Lays its children out left to right in lines, spacing apart both ways, each at its size hint.
class FlowBox : public QWidget
{
    Q_OBJECT
public:
    explicit FlowBox(int spacing, QWidget *parent = nullptr);
    void addItem(QWidget *w);
    void clearItems();
    const QList<QWidget *> &items() const { return _items; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int place(int width, bool apply) const;

    int _spacing;
    QList<QWidget *> _items;
};

// A 1-px line in the hairline colour, vertical or horizontal.
QWidget *makeHairline(Qt::Orientation orientation, QWidget *parent = nullptr);

// Detaches a replaced widget at once and deletes it later (it may be inside its own click).
void retire(QWidget *w);

} // namespace fm

namespace fm {
// An AppText that also carries its text for accessibility.
AppText *label(const QString &text, TextStyleSpec style, PaletteColor colour, QWidget *parent = nullptr);
void setLabelText(AppText *t, const QString &text);
} // namespace fm
