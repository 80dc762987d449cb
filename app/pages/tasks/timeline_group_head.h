// The head line of one timeline group: dot, title, count pill, rule and, for the foldable done
// group, "收起"/"展开" with a chevron whose turn is animated over 150 ms. A foldable head takes a tap
// anywhere on it.
#pragma once

#include "core/logic/tasks/timeline_records.h"

#include <QWidget>

#include <functional>

class QVariantAnimation;

class TimelineGroupHead : public QWidget
{
    Q_OBJECT
public:
    TimelineGroupHead(bool isFirst, std::function<void()> onToggle, QWidget *parent = nullptr);

    void setState(TimelineBucket bucket, QString title, int count, bool expanded, bool collapsible);
    bool expanded() const { return _expanded; }
    // "收起" when open, "展开" when folded; empty when the group does not fold.
    QString foldWord() const;
    // The chevron's current turn in degrees (0 open, −90 folded).
    double chevronTurn() const { return _turn; }

    static int heightFor(bool isFirst) { return (isFirst ? 2 : 6) + 22 + 6; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QRectF pillRect() const;

    bool _isFirst;
    std::function<void()> _onToggle;
    TimelineBucket _bucket {};
    QString _title;
    int _count = 0;
    bool _expanded = true;
    bool _collapsible = false;
    double _turn = 0;
    QVariantAnimation *_turnAnim;
    QWidget *_pill;
};
