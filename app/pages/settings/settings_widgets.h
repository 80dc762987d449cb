// The small shared pieces of the settings screens: pill buttons, selectable chips, a wrapping
// layout for chip rows, a card of setting rows, a spinner, and the frame of the settings' alert
// dialogs (the level-3 glass card with a bold title, the content and one row of actions).
#pragma once

#include "design_system/components/app_text.h"

#include "platform/ui/modal_options.h"

#include <QAbstractButton>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>

#include <functional>

class GlassContainer;
class QHBoxLayout;
class QVBoxLayout;
class QVariantAnimation;

// How a pill is painted: filled in the primary or danger colour, tinted and bordered in the danger
// colour, or a plain text button.
enum class PillTone { primary, danger, dangerOutline, text, plain };

class PillButton : public QAbstractButton
{
    Q_OBJECT
public:
    PillButton(QString text, PillTone tone, QString key = {}, QWidget *parent = nullptr);

    void setTone(PillTone tone);
    PillTone tone() const { return _tone; }
    // An icon (Material ligature) before the text.
    void setIcon(QString icon);
    void setHeight(int height);
    void setTextSize(double size) { _textSize = size; updateGeometry(); update(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    PillTone _tone;
    QString _icon;
    int _height = 36;
    double _textSize = 13.5;
};

// A pill that is either chosen or not; the owner decides what a click does.
class ChoiceChip : public QAbstractButton
{
    Q_OBJECT
public:
    ChoiceChip(QString text, bool selected, QString key = {}, QWidget *parent = nullptr);

    void setSelected(bool selected);
    bool selected() const { return _selected; }
    // A check mark before the text while selected.
    void setShowsCheck(bool on) { _check = on; updateGeometry(); update(); }
    // Draws in the given colour (the danger chip of a destructive choice); primary by default.
    void setToneColor(std::function<QColor(const struct AppPalette &)> tone) { _toneColor = std::move(tone); update(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool _selected;
    bool _check = false;
    std::function<QColor(const AppPalette &)> _toneColor;
};

// Lays its items out left to right and starts a new line where the width ends.
class FlowLayout : public QLayout
{
public:
    explicit FlowLayout(QWidget *parent = nullptr, int hSpacing = 8, int vSpacing = 8);
    ~FlowLayout() override;

    void addItem(QLayoutItem *item) override;
    int count() const override { return int(_items.size()); }
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect &rect) override;

    // Deletes every item and its widget.
    void clear();

private:
    int doLayout(const QRect &rect, bool apply) const;

    QList<QLayoutItem *> _items;
    int _h;
    int _v;
};

// A small turning arc, in the primary colour unless told otherwise.
class Spinner : public QWidget
{
    Q_OBJECT
public:
    explicit Spinner(int size = 22, double stroke = 2.2, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QVariantAnimation *_turn;
    double _stroke;
};

// A frosted card (level g1) whose body is a column of rows; the rows are the caller's.
GlassContainer *settingsCard(const QList<QWidget *> &rows, const QString &key = {});

// A one-line field in the look of the settings dialogs: a rounded plain fill with a hairline, the
// primary colour around it while it has the focus.
class SettingsField : public QLineEdit
{
    Q_OBJECT
public:
    explicit SettingsField(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
};

QLineEdit *settingsField(const QString &hint, const QString &key = {});

// The alert frame of the settings dialogs: a level-3 glass card with a bold title, a column for
// the content and the actions at the bottom right.
class SettingsAlertFrame : public QWidget
{
    Q_OBJECT
public:
    explicit SettingsAlertFrame(QString title, QWidget *parent = nullptr);

    AppText *titleText() const { return _title; }
    QVBoxLayout *content() const { return _content; }
    QHBoxLayout *actions() const { return _actions; }
    // Adds a text under the content column in the given role.
    AppText *addText(const QString &text, PaletteColor color, double size = 13.5);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AppText *_title;
    QVBoxLayout *_content;
    QHBoxLayout *_actions;
};

// Dialog options of an alert frame of the given width, its host named `name`.
ui::DialogOptions alertDialogOptions(int width, const QString &name, bool barrierDismissible = true);

// Paints w as the card of a settings dialog: the level-3 glass over the surface, corners of radius.
void paintDialogCard(QWidget *w, double radius);

// Takes a widget out of its layout now and deletes it later (a tap may still run inside it).
void retireWidget(QWidget *w);
// Removes and retires every item of a box layout.
void clearLayout(QLayout *layout);

namespace plugins {
class UrlLauncher;
class FilePicker;
} // namespace plugins

// The host's plugins as seen from a widget in the state scope; nullptr when there is none.
std::shared_ptr<plugins::UrlLauncher> urlLauncherFor(const QWidget *context);
std::shared_ptr<plugins::FilePicker> filePickerFor(const QWidget *context);

// A round icon button; faded while disabled.
class IconButton : public QAbstractButton
{
    Q_OBJECT
public:
    IconButton(QString icon, QString key, QString accessibleName, PaletteColor color = {}, int size = 30,
        QWidget *parent = nullptr);
    QSize sizeHint() const override { return {_size, _size}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QString _icon;
    PaletteColor _color;
    int _size;
};

// The card of a settings sheet: level-3 glass over the surface, rounded, at most `maxWidth` wide.
class SheetCard : public QWidget
{
    Q_OBJECT
public:
    explicit SheetCard(QWidget *parent = nullptr);
    QVBoxLayout *column() const { return _column; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *_column;
};
