// The background of a page: the palette's gradient with a primary-tinted halo beyond the top-left
// corner and a warm one beyond the bottom-right, the page's content on top. Inside an
// AppPageBackgroundScope (a host that already paints the background once for all its pages) it
// paints nothing of its own.
#pragma once

#include <QPointer>
#include <QWidget>

class QPainter;
struct AppPalette;

// A marker and holder: the subtree below it has its page background painted by its host.
class AppPageBackgroundScope : public QWidget
{
    Q_OBJECT
public:
    explicit AppPageBackgroundScope(QWidget *parent = nullptr);
    void setContent(QWidget *content);
    QWidget *content() const { return _content; }

private:
    QPointer<QWidget> _content;
};

class AppPageBackground : public QWidget
{
    Q_OBJECT
public:
    // safeArea keeps the content clear of the window's top and side insets (none on a desktop).
    explicit AppPageBackground(QWidget *child = nullptr, bool safeArea = true, QWidget *parent = nullptr);

    void setChild(QWidget *child);
    QWidget *child() const { return _child; }
    // Whether this background paints (no scope above it).
    bool paintsBackground() const;

    // The gradient and the two halos over rect, as every full-page background shows them.
    static void paintPageBackground(QPainter &painter, const QRectF &rect, const AppPalette &palette);
    // One halo: a circle whose colour fades to transparent at 0.65 of its radius.
    static void paintHalo(QPainter &painter, const QRectF &circle, const QColor &colour);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<QWidget> _child;
    bool _safeArea;
};
