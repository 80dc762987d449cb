// What a screen reader gets from a screen: every visible widget below a root that paints text of
// its own or takes a click is asked, through Qt's accessible interface, for its name. Painted text
// is found by painting the widget alone (without its children) into a device that records the
// text it draws; a click is taken by buttons, fields, tappable cards and widgets that show the
// pointing hand or join the Tab chain.
#pragma once

#include <QList>
#include <QString>

class QWidget;

namespace testsupport {

struct A11yGap
{
    QString className;
    QString key; // the widget's objectName, else the nearest named ancestor's followed by "/…"
    QString why; // "paints \"…\"" or "takes a click"

    QString describe() const;
};

// The text the widget paints itself, its children left out; empty when it paints none.
QString paintedText(QWidget *widget);
// Whether the widget answers a click or a key of its own.
bool takesClick(const QWidget *widget);
// The visible widgets below root (root included) that paint text or take a click and have no name.
QList<A11yGap> unnamedWidgets(QWidget *root);
// One line per gap, for a test's failure message.
QString describeGaps(const QList<A11yGap> &gaps);

} // namespace testsupport
