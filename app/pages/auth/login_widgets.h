// The pieces of the sign-in form: the input field with its icon and visibility toggle, the mode tabs
// with their seal-red bar, the gradient submit button with its busy ring, and the small frosted
// alternative cards.
#pragma once

#include "design_system/accessibility.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class AppText;
struct AppPalette;
class GlassContainer;
class QLineEdit;
class ShadowCaster;
class QVariantAnimation;

namespace login {

// A 52-high rounded field: icon, one line of text, and for secret text an eye that shows or hides it.
class DemoField : public QWidget
{
    Q_OBJECT
public:
    DemoField(QString hint, QString icon, bool withToggle, QWidget *parent = nullptr);

    QLineEdit *edit() const { return _edit; }
    QString text() const;
    void setText(const QString &text);
    void setHidden(bool hidden);
    bool isTextHidden() const { return _hidden; }
    QWidget *toggle() const { return _toggle; }
    // Called when the eye is tapped (the owner flips the hidden flag).
    void setOnToggle(std::function<void()> onToggle) { _onToggle = std::move(onToggle); }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyFont();
    bool focused() const;

    QString _hint;
    QString _icon;
    QLineEdit *_edit;
    QWidget *_toggle = nullptr;
    QPointer<ShadowCaster> _caster;
    bool _hidden = false;
    std::function<void()> _onToggle;
};

// The two tabs "账号登录" and "注册新账号" over a hairline; the selected one carries the bar.
class ModeTabs : public QWidget, public PaintedTargets
{
    Q_OBJECT
public:
    static constexpr int kBarMs = 250;

    explicit ModeTabs(std::function<void(bool registerMode)> onSelect, QWidget *parent = nullptr);

    void setRegisterMode(bool registerMode);
    bool registerMode() const { return _register; }
    // How far each tab's bar is drawn, 0 … 1.
    double barScale(bool registerTab) const;

    QSize sizeHint() const override;

    // The two tabs, to a screen reader.
    int targetCount() const override { return 2; }
    QRect targetRect(int index) const override { return tabRect(index == 1).toAlignedRect(); }
    QString targetName(int index) const override;
    bool targetSelected(int index) const override { return (index == 1) == _register; }
    void pressTarget(int index) override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QRectF tabRect(bool registerTab) const;

    std::function<void(bool)> _onSelect;
    bool _register = false;
    QVariantAnimation *_bar; // 0: sign-in selected, 1: register selected
};

// The gradient submit button; while busy it is dimmed, shows a ring and takes no taps.
class SubmitButton : public QWidget
{
    Q_OBJECT
public:
    explicit SubmitButton(std::function<void()> onTap, QWidget *parent = nullptr);

    void setLabel(const QString &label);
    QString label() const { return _label; }
    void setBusy(bool busy);
    bool busy() const { return _busy; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::function<void()> _onTap;
    QString _label;
    bool _busy = false;
    bool _pressed = false;
    QVariantAnimation *_spin;
};

// A 44-high frosted card with an icon in its own colour, a title and an optional subtitle at the
// right edge; it reacts to taps only when it has an action.
class AltCard : public QWidget
{
    Q_OBJECT
public:
    AltCard(QString icon, std::function<QColor(const AppPalette &)> colour, QString title, QString subtitle,
        std::function<void()> onTap, QWidget *parent = nullptr);

    GlassContainer *card() const { return _card; }
    // Shown at this opacity (the messaging card is only a promise of what is to come).
    void setShownOpacity(double opacity);

private:
    GlassContainer *_card;
};

} // namespace login
