// Plain text out of a document the user picked (txt, md, docx or PDF), for the task suggestions
// and the language model. Needs no outside tool: a PDF is read by a small scanner of our own over
// its content streams, a docx by reading its main part. Synchronous and pure; every failure is a
// fixed Chinese message the calling sheet shows as it is.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

struct DocTextResult
{
    QString text; // empty when extraction failed
    QString kind; // "txt", "md", "docx" or "pdf"
    std::optional<QString> error; // the user-facing message of a failure

    bool ok() const;
    bool operator==(const DocTextResult &) const = default;
};

// The file name is read for its extension only.
DocTextResult extractDocText(const QString &fileName, const QByteArray &bytes);

namespace doctext {
// What one PDF stream or the docx body may inflate to: a small hostile file must not be able to
// claim more memory than this. Text beyond it is not read.
inline constexpr qsizetype kMaxPdfStreamInflated = 32 * 1024 * 1024;
inline constexpr qsizetype kMaxDocxBodyInflated = 64 * 1024 * 1024;
} // namespace doctext
