// The small painted pieces the task edit sheet is built from: captions, text fields that grow with
// their text, chips, the quick date caps, the compact action and icon buttons, the gradient save
// button with its busy ring, and a layout that wraps its items onto new lines. Each takes its
// colours from the palette in force and carries its text for accessibility.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QLayout>
#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class AppText;
class QLineEdit;
class QPlainTextEdit;
class QVariantAnimation;

namespace taskedit {

// A small secondary text with slight letter spacing above a section.
AppText *caption(const QString &text);
// A line of small text in the tertiary colour (notes, hints).
AppText *note(const QString &text, const QString &key = {});

// Items placed left to right and wrapped onto the next line when the row is full.
class FlowLayout : public QLayout
{
public:
    explicit FlowLayout(QWidget *parent = nullptr, int hSpacing = 6, int vSpacing = 6);
    ~FlowLayout() override;

    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect &rect) override;

private:
    int arrange(const QRect &rect, bool apply) const;

    QList<QLayoutItem *> _items;
    int _h;
    int _v;
};

// An input box with soft corners in the light field fill: one line (a QLineEdit, whose Enter is
// the submit) or several lines growing with the text (a QPlainTextEdit without a submit).
class FormField : public QWidget
{
    Q_OBJECT
public:
    enum class Kind { line, multi };

    FormField(Kind kind, const QString &hint, double fontSize = 13, int minLines = 1, QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &text);
    // The editor that takes the keys and the focus.
    QWidget *editor() const;
    QLineEdit *lineEdit() const { return _line; }
    QPlainTextEdit *plainEdit() const { return _multi; }
    void setNumeric(bool numeric);

Q_SIGNALS:
    void submitted();
    void edited();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyColours();
    void fitHeight();

    QLineEdit *_line = nullptr;
    QPlainTextEdit *_multi = nullptr;
    double _fontSize;
    int _minLines;
};

// A pill with a text, optionally a category dot before it; selected: accent tint, border and text.
class EditChip : public QAbstractButton
{
    Q_OBJECT
public:
    EditChip(const QString &text, bool selected, std::optional<QColor> dot = std::nullopt, QWidget *parent = nullptr);
    bool selected() const { return _selected; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool _selected;
    std::optional<QColor> _dot;
};

// One quick date cap: a label, an optional small text and, for the date choice, a small arrow.
class DateCap : public QAbstractButton
{
    Q_OBJECT
public:
    DateCap(const QString &key, QWidget *parent = nullptr);
    void set(const QString &label, const QString &small, bool lit, bool arrow, bool faintAccent);
    bool lit() const { return _lit; }
    QString smallText() const { return _small; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _small;
    bool _lit = false;
    bool _arrow = false;
    bool _faintAccent = false;
};

// A small text action with an optional leading icon, in the accent colour when active (or tinted
// when lit).
class TextAction : public QAbstractButton
{
    Q_OBJECT
public:
    TextAction(const QString &key, QWidget *parent = nullptr);
    void set(const QString &text, const QString &icon, bool accent, bool tinted = false);
    // The icon after the text instead of before it, and a small dot before the text.
    void setTrailingIcon(bool trailing) { _trailing = trailing; }
    void setDot(std::optional<QColor> dot) { _dot = dot; }
    bool accent() const { return _accent; }
    bool tinted() const { return _tinted; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _icon;
    bool _accent = false;
    bool _tinted = false;
    bool _trailing = false;
    std::optional<QColor> _dot;
};

// A round icon-only button (close, remove); its accessible name says what it does.
class IconButton : public QAbstractButton
{
    Q_OBJECT
public:
    IconButton(
        const QString &icon, const QString &what, int size = 28, double iconSize = 18, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _icon;
    double _iconSize;
};

// The full-width 40-high save pill in the accent gradient; while busy a white ring turns in place of
// the label and taps do nothing.
class SubmitButton : public QAbstractButton
{
    Q_OBJECT
public:
    SubmitButton(QWidget *parent = nullptr);
    void setBusy(bool busy);
    bool busy() const { return _busy; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool _busy = false;
    QVariantAnimation *_spin;
};

// Takes a widget out of its layout now and deletes it later: the tap that led here may still be
// running inside it.
void retire(QWidget *w);
// Retires every widget of the layout and deletes its other items; widgets in keep are only taken out.
void clearLayout(QLayout *layout, const QList<QWidget *> &keep = {});

} // namespace taskedit
