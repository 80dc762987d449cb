// A group of file types a dialog accepts ("Word 文档": docx), shared by the pickers and panels.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace plugins {

struct FileTypeGroup
{
    QString label;
    // Without dots, any case: "docx", "png".
    QStringList extensions;
    QStringList mimeTypes;

    bool operator==(const FileTypeGroup &) const = default;
};

// The name filters of a Qt file dialog ("Word 文档 (*.docx *.DOCX)"); empty for "any file".
QStringList nameFiltersFor(const QList<FileTypeGroup> &groups);

} // namespace plugins
