// Tasks proposed from a document's text: by fixed rules (words of obligation and dates, line by
// line), and, when the user has configured a language model, by the model's JSON answer; and the
// rows that the ticked suggestions become.
#pragma once

#include "core/logic/documents/llm_request.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QRegularExpression;
struct TasksCompanion;

struct TaskSuggestion
{
    QString title;
    std::optional<QDateTime> deadline; // 23:59:59 local when present
    QString detail; // the source line, or the model's detail
    QString category; // "任务" when nothing better is known

    bool operator==(const TaskSuggestion &) const = default;
};

struct DocExtractOutcome
{
    QList<TaskSuggestion> items;
    bool byAi = false; // the items came from the model
    QString message; // shown above the list; may be empty

    bool operator==(const DocExtractOutcome &) const = default;
};

// The chat call: (configuration, system prompt, user text) to the reply text; throws on failure.
using LlmChatFunction = std::function<QCoro::Task<QString>(LlmConfig config, QString systemPrompt, QString userText)>;

// The instruction sent with the document text.
extern const QString kTaskSuggestionSystemPrompt;

// At most 20 suggestions from the lines that hold a word of obligation or a date. Reads the clock
// once.
QList<TaskSuggestion> extractTaskSuggestionsByRules(const QString &text);
// The rule list, replaced by the model's suggestions when a ready configuration and a chat call are
// given and the model yields at least one. Never fails: a failing call or reply falls back to the
// rule list with a message saying so.
QCoro::Task<DocExtractOutcome> extractTasksWithLlm(QString text, LlmChatFunction chat, std::optional<LlmConfig> config);
// The suggestions of a model reply (a JSON array, possibly fenced or inside prose); LlmFormatError
// when it holds no JSON array. Reads the clock once when a date needs its year guessed.
QList<TaskSuggestion> parseTaskSuggestionsJson(const QString &reply);
// A date of a reply ("2026-05-20", "2026年5月20日", "5/20") at 23:59:59, or none.
std::optional<QDateTime> parseSuggestionDate(const QString &text);
// The title a line gives: without its list marker, up to the first clause mark or colon, at most
// 40 characters.
QString suggestionTitleFromLine(const QString &line);

// The date of the first match of one of the document date patterns in the line, or none.
std::optional<QDateTime> _matchDate(const QRegularExpression &pattern, const QString &line, const QDateTime &now);
// The year a month without a year belongs to: this year, unless the month lies ten or more months
// back (a January named in November is next year's).
int _nearYear(int month, const QDateTime &now);
// The document date patterns, in the order they are tried.
const QList<QRegularExpression> &kDocDatePatterns();

// The rows the suggestions are created as, in order: blank titles and repeated titles (white space
// not counted) left out; a suggestion without a deadline is due the day after tomorrow at 23:59:59.
QList<TasksCompanion> suggestionTaskRows(const QList<TaskSuggestion> &suggestions, const QDateTime &now);

// Inserts one row: gives the new row id.
using TaskRowInserter = std::function<QCoro::Task<qint64>(TasksCompanion row)>;
// Inserts the rows of the suggestions one after the other (the clock read once) and gives their
// ids in order. A failing insert raises; the rows already inserted stay.
QCoro::Task<QList<qint64>> insertSuggestionsAsTasks(TaskRowInserter insert, QList<TaskSuggestion> suggestions);
