// The language-model polish of the weekly report: a selected passage, one block or every heading
// and paragraph in one request; the changed blocks are shown before and after, and nothing in the
// editor changes until the user adopts the result.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>
#include <utility>
#include <variant>

class QWidget;
struct WeeklyEditableBlock;

// What the flow sees of one block: its kind's name ("title", "dateLine", "h1", "body") and text.
struct PolishBlockView
{
    QString kind;
    QString text;
};

struct SelectionOutcome
{
    int position = 0;
    int start = 0;
    int end = 0;
    QString text;
};
struct BlockOutcome
{
    int position = 0;
    QString text;
};
struct WholeDocOutcome
{
    QStringList texts;
};
using PolishOutcome = std::variant<SelectionOutcome, BlockOutcome, WholeDocOutcome>;

inline const QString kPolishPassagePrompt = QStringLiteral(
    "你是机关公文写作助手。用户给你一段工作周报文字，请润色：保持原意与全部事实不变，不改动数字、日期、人名、单位名、事项顺序；"
    "把口语化、松散的表达改写为准确、凝练、规范的公文书面语；保持原有段落结构，不新增、不删减、不合并段落。"
    "只输出润色后的文字本身，不要任何解释、说明或前后缀。");
inline const QString kPolishDocumentPrompt = kPolishPassagePrompt
    + QStringLiteral("文本中形如「<<<BLOCK 类型>>>」的行是结构标记，必须原样保留在原位置（一个不多、一个不少、一字不改），"
                     "你只润色两个标记行之间的内容。");

// "标题", "日期行", "节标题", "正文", else "段落".
QString polishKindLabel(const QString &kind);
// White space runs to one blank, trimmed, in 「」, cut after 24 characters with "…".
QString polishPreviewOf(const QString &text);

QCoro::Task<std::optional<PolishOutcome>> openAiPolishFlow(QWidget *context, QList<PolishBlockView> blocks,
    std::optional<int> focusedIndex, std::optional<std::pair<int, int>> selection);

// Writes an adopted outcome into the editor's blocks.
void applyPolishOutcome(const PolishOutcome &outcome, QList<WeeklyEditableBlock> &blocks);
