// Small painted pieces shared by the module and profile screens: a tinted tag pill, the search
// field with its magnifier, a large pale icon, a filled pill button in a given colour and a plain
// outlined pill. Each takes its colours from the palette in force and carries its text for
// accessibility.
#pragma once

#include "design_system/components/app_text.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QWidget>

// A small rounded tag: the text in the tone colour on a light tint of it (warning by default).
class ModuleTagPill : public QWidget
{
    Q_OBJECT
public:
    explicit ModuleTagPill(QString text, QWidget *parent = nullptr);
    ModuleTagPill(QString text, PaletteColor tone, double tint, QWidget *parent = nullptr);
    QString text() const { return _text; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _text;
    PaletteColor _tone;
    double _tint;
};

// A one-line search box: the soft field fill, a magnifier at the left, the hint while empty.
class ModuleSearchField : public QLineEdit
{
    Q_OBJECT
public:
    explicit ModuleSearchField(const QString &hint, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void applyColours();
};

// An icon alone, drawn in the given colour.
class ModuleIconMark : public QWidget
{
    Q_OBJECT
public:
    ModuleIconMark(QString icon, int size, PaletteColor color, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {_size, _size}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _icon;
    int _size;
    PaletteColor _color;
};

// A pill: filled in a fixed colour (or the accent gradient) with white text, or outlined in a
// palette colour; an optional icon before the text. Disabled pills are drawn faint.
class ModulePillButton : public QAbstractButton
{
    Q_OBJECT
public:
    enum class Look { filled, gradient, outline, danger };
    ModulePillButton(QString text, QColor fill, QString icon = {}, QWidget *parent = nullptr);
    ModulePillButton(QString text, Look look, QString icon = {}, QWidget *parent = nullptr);
    void setLabel(const QString &text);
    void setLook(Look look);
    void setHeight(int height);
    void setTextSize(double size);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QColor _fill;
    Look _look;
    QString _icon;
    int _height = 38;
    double _textSize = 13.5;
};
