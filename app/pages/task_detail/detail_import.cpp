/*
 * Builds the toast texts of an import from its counts, and a row's text from a pasted file's name.
 * Both toast functions collect the skip notes first, return a "nothing imported" text when no file
 * came in, and otherwise append the notes to the success text as a suffix. The functions keep no
 * state and can be called in any order.
 */
#include "pages/task_detail/detail_import.h"

QStringList importSkipNotes(const ImportCounts &counts)
{
    QStringList notes;
    if (counts.tooLarge > 0)
        notes << QStringLiteral("%1 个超 20MB").arg(counts.tooLarge);
    if (counts.refused > 0)
        notes << QStringLiteral("%1 个类型不支持").arg(counts.refused);
    if (counts.overLimit > 0)
        notes << QStringLiteral("%1 个超出单次上限").arg(counts.overLimit);
    return notes;
}

QString importSkipSuffix(const QStringList &notes)
{
    if (notes.isEmpty())
        return {};
    return QStringLiteral(" · 跳过 %1 项（%2）").arg(notes.size()).arg(notes.join(QStringLiteral("、")));
}

QString importToastText(const ImportCounts &counts, const QString &source, bool withRow)
{
    const QStringList notes = importSkipNotes(counts);
    const int n = counts.imported;
    if (n == 0)
        return QStringLiteral("未导入附件 · ") + (notes.isEmpty() ? QStringLiteral("文件不可读") : notes.join(QStringLiteral("、")));
    const QString word = source == QStringLiteral("drop") ? QStringLiteral("拖入") : QStringLiteral("粘贴");
    // A drop keeps the attachment wording even with withRow set: two files dropped on a row give
    // "已添加 2 个附件（拖入）", while the same two pasted there give "已添加 2 张子任务图片（粘贴）".
    const bool pastedToRow = withRow && source != QStringLiteral("drop");
    QString text;
    if (pastedToRow)
        text = n == 1 ? QStringLiteral("已添加子任务图片（粘贴）") : QStringLiteral("已添加 %1 张子任务图片（粘贴）").arg(n);
    else
        text = n == 1 ? QStringLiteral("已添加附件（%1）").arg(word) : QStringLiteral("已添加 %1 个附件（%2）").arg(n).arg(word);
    return text + importSkipSuffix(notes);
}

QString newRowPasteToastText(const ImportCounts &counts)
{
    const QStringList notes = importSkipNotes(counts);
    const int n = counts.imported;
    if (n == 0)
        return QStringLiteral("未导入图片 · ") + (notes.isEmpty() ? QStringLiteral("文件不可读") : notes.join(QStringLiteral("、")));
    const QString text
        = n == 1 ? QStringLiteral("已添加子任务图片（粘贴）") : QStringLiteral("已添加 %1 张子任务图片（粘贴）").arg(n);
    return text + importSkipSuffix(notes);
}

QString pastedRowText(const std::optional<QString> &name)
{
    QString text = name.value_or(QString()).trimmed();
    const qsizetype dot = text.lastIndexOf(QLatin1Char('.'));
    // Cuts at the last dot, so "a.tar.gz" becomes "a.tar"; with no dot the index is -1 and the
    // name stays as it is.
    if (dot > 0)
        text = text.left(dot);
    return text.isEmpty() ? QStringLiteral("粘贴截图") : text;
}
