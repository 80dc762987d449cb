// Local date-times for the core tests, written the way the cases read.
#pragma once

#include "qt_print.h"

#include <QDateTime>
#include <QString>

#include <ostream>

inline QDateTime at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::LocalTime);
}

// Lets gtest print QDateTime in failure messages (QString and QDate: qt_print.h).
QT_BEGIN_NAMESPACE
inline void PrintTo(const QDateTime &t, std::ostream *os)
{
    *os << t.toString(Qt::ISODateWithMs).toStdString();
}
QT_END_NAMESPACE
