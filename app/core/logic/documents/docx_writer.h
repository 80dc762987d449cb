// Writes Word documents (.docx) in the layout of Chinese official documents: A4 with fixed
// margins, a 28-pt line pitch and the four official fonts, every paragraph formatted on its own
// (the package has no styles part). One writer serves the weekly report and filled document
// templates.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

struct GovBlock;

// The weekly report: the title and date line given here stand for the blocks of those kinds,
// which are skipped; h1 blocks become headings and body blocks running text.
QByteArray buildWeeklyDocxBytes(const QList<GovBlock> &blocks, const QString &dateLine, const QString &title);

// A document template filled with values (placeholder name to text). A category of "红头文件"
// makes a red-head document with a red title and a red rule under the title and number.
QByteArray buildTemplateDocxBytes(
    const QString &body, const QString &category, const QString &name, const QMap<QString, QString> &values);
