/*
 * Turns document text into suggested tasks, by fixed rules over its lines or by a language model,
 * and turns suggestions into task rows. extractTasksWithLlm runs the rules first and keeps their
 * result as the fallback for when the model is not set up, fails or finds nothing. Both ways end
 * in the same TaskSuggestion list, capped and without repeated titles. suggestionTaskRows then
 * fills in defaults, and insertSuggestionsAsTasks hands the rows over one at a time. Dates without
 * a year are placed relative to the current clock.
 */
#include "core/logic/tasks/task_suggestions.h"

#include "core/db/tasks.h"
#include "core/utils/text_util.h"
#include "platform/async/clock.h"

#include <QDebug>
#include <QRegularExpression>

#include <array>
#include <exception>

// The reply is read by parseTaskSuggestionsJson, so the key names title, deadline, detail and
// category must match there. The limit of 20 entries repeats kMaxSuggestions, and the default
// category repeats kDefaultCategory.
const QString kTaskSuggestionSystemPrompt = QStringLiteral(
    "你是机关办公任务梳理助手。给你一份文档正文，请从中提取出需要办理的任务（工作要求、时间节点、待办事项）。"
    "只输出一个 JSON 数组，不要任何解释、说明或 markdown 代码围栏。每个元素形如："
    "{\"title\":\"任务名称（20字内）\",\"deadline\":\"YYYY-MM-DD\",\"detail\":"
    "\"具体细节与相关信息（原文摘录，60字内）\","
    "\"category\":\"会议/公文/外出/用章/物资/日程/任务 之一\"}。"
    "规则：deadline 仅在原文有明确日期时填写，没有就省略该字段，绝不编造；category 省略时默认「任务」；"
    "最多 20 条，按文中出现顺序。");

namespace {

constexpr int kMaxSuggestions = 20;

// The declared size has to equal the number of words. A larger one would leave null pointers at
// the end, which turn into empty texts, and every line contains the empty text.
constexpr std::array<const char16_t *, 28> kTriggerWords {u"要求", u"务必", u"须于", u"请于", u"需于", u"应于", u"须在",
    u"需在", u"截止", u"限期", u"按时", u"按期", u"如期", u"按计划", u"完成", u"报送", u"上报", u"提交", u"反馈",
    u"填报", u"汇总", u"组织", u"召开", u"开展", u"落实", u"做好", u"整改", u"办理"};

struct KeywordCategory
{
    const char16_t *keyword;
    const char16_t *category;
};

// The order decides, since categoryOfLine takes the first keyword found: a line with both 召开 and
// 采购 becomes 会议, because 召开 stands earlier in the table. As with the trigger words, the size must
// equal the number of entries.
constexpr std::array<KeywordCategory, 18> kKeywordCategories {{
    {u"会议", u"会议"},
    {u"召开", u"会议"},
    {u"参会", u"会议"},
    {u"列席", u"会议"},
    {u"发文", u"公文"},
    {u"收文", u"公文"},
    {u"公文", u"公文"},
    {u"函", u"公文"},
    {u"盖章", u"用章"},
    {u"用印", u"用章"},
    {u"印章", u"用章"},
    {u"物资", u"物资"},
    {u"采购", u"物资"},
    {u"配备", u"物资"},
    {u"发放", u"物资"},
    {u"外出", u"外出"},
    {u"出差", u"外出"},
    {u"考察", u"外出"},
}};

const QString kDefaultCategory = QStringLiteral("任务");

// Documents and model replies put ideographic and no-break spaces between a number and its unit,
// so "white space" in the patterns is the Unicode set, not ASCII only.
QRegularExpression pattern(QString source, QRegularExpression::PatternOptions options = {})
{
    static const QString ws = QStringLiteral(
        "[\\t\\n\\x{0B}\\f\\r \\x{00A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}"
        "\\x{FEFF}]");
    // Puts a whole bracket class in place of each \s, so a source passed in may use \s only
    // outside brackets of its own.
    source.replace(QStringLiteral("\\s"), ws);
    return QRegularExpression(source, options);
}

const QRegularExpression &leadingMarker()
{
    // Strips one marker, such as "（一）", "三、", "12、" or a run of bullets. A number needs a mark
    // after it, so a line opening with "2025年" keeps its year.
    static const QRegularExpression re
        = pattern(QStringLiteral("^\\s*(?:[（(][一二三四五六七八九十\\d]{1,3}[)）]|[一二三四五六七八九十]{1,3}[、.]|"
                                 "\\d{1,3}[、..]|[•·\\-—*]+)\\s*"));
    return re;
}

// The text without any white space, for telling titles apart.
QString squashed(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (!textutil::isTrimmable(c))
            out.append(c);
    }
    return out;
}

bool hasTriggerWord(const QString &line)
{
    for (const char16_t *w : kTriggerWords) {
        if (line.contains(QString::fromUtf16(w)))
            return true;
    }
    return false;
}

QString categoryOfLine(const QString &line)
{
    for (const KeywordCategory &k : kKeywordCategories) {
        if (line.contains(QString::fromUtf16(k.keyword)))
            return QString::fromUtf16(k.category);
    }
    return kDefaultCategory;
}

// The day at 23:59:59; a day past the month's end runs on into the next month.
QDateTime endOfDay(int year, int month, int day)
{
    // Counting on from the first of the month always gives a valid date, where QDate built
    // directly from 30 February would be invalid: for 2025 this gives 1 February plus 29 days, 2
    // March.
    const QDate date = QDate(year, month, 1).addDays(day - 1);
    return QDateTime(date, QTime(23, 59, 59), Qt::LocalTime);
}

bool validYear(int y)
{
    return y >= 2000 && y <= 2100;
}
bool validMonth(int m)
{
    return m >= 1 && m <= 12;
}
// Looks at the day alone, not at the length of the month; endOfDay copes with a day the month
// lacks.
bool validDay(int d)
{
    return d >= 1 && d <= 31;
}

// A value as text: a text as it is, null as the empty text, anything else as JSON.
QString valueText(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return QString();
    if (it->is_string())
        return jsonutil::toQ(it->get<std::string>());
    return jsonutil::dump(*it);
}

} // namespace

// The order matters: full dates stand before month and day, or "2025年3月5日" would match as 3月5日 and
// lose its year. The number of capturing groups tells _matchDate how to read a match, so any
// further group has to be non-capturing. The bare number pair needs a word such as 前 or 截止 after
// it, which keeps most fractions and ratios from passing as dates.
const QList<QRegularExpression> &kDocDatePatterns()
{
    static const QList<QRegularExpression> patterns {
        pattern(QStringLiteral("(\\d{4})\\s*年\\s*(\\d{1,2})\\s*月\\s*(\\d{1,2})\\s*[日号]")),
        pattern(QStringLiteral("(\\d{4})\\s*[-/.]\\s*(\\d{1,2})\\s*[-/.]\\s*(\\d{1,2})")),
        pattern(QStringLiteral("(\\d{1,2})\\s*月\\s*(\\d{1,2})\\s*[日号]")),
        // Blanks, perhaps 日 or 号 and blanks after it: written so that no two runs of blanks stand
        // side by side, which would share out a long run between them in every way before failing.
        pattern(QStringLiteral("(\\d{1,2})\\s*[-/.]\\s*(\\d{1,2})\\s*(?:[日号]\\s*)?(?:前|之前|以前|截至|截止)")),
        pattern(QStringLiteral("(\\d{1,2})\\s*月底")),
    };
    return patterns;
}

int _nearYear(int month, const QDateTime &now)
{
    const QDate today = now.toLocalTime().date();
    // Only a month at least ten months back moves to next year. In December, February gives 12 - 2
    // = 10 and so next year; in November it gives 9 and stays in the current, already past,
    // February.
    return today.month() - month < 10 ? today.year() : today.year() + 1;
}

std::optional<QDateTime> _matchDate(const QRegularExpression &pattern, const QString &line, const QDateTime &now)
{
    // Only the pattern's first match in the line is looked at. When its numbers are out of range
    // the result is none, and extractTaskSuggestionsByRules goes on to the next pattern.
    const QRegularExpressionMatch m = pattern.match(line);
    if (!m.hasMatch())
        return std::nullopt;
    switch (pattern.captureCount()) {
    case 3: { // year, month, day
        const int y = m.captured(1).toInt();
        const int mo = m.captured(2).toInt();
        const int d = m.captured(3).toInt();
        if (!validYear(y) || !validMonth(mo) || !validDay(d))
            return std::nullopt;
        return endOfDay(y, mo, d);
    }
    case 2: { // month, day
        const int mo = m.captured(1).toInt();
        const int d = m.captured(2).toInt();
        if (!validMonth(mo) || !validDay(d))
            return std::nullopt;
        return endOfDay(_nearYear(mo, now), mo, d);
    }
    case 1: { // the end of a month
        const int mo = m.captured(1).toInt();
        if (!validMonth(mo))
            return std::nullopt;
        // First of the month, plus a month, minus a day: February 2024 gives the 29th, and
        // December works across the year's end.
        const QDate last = QDate(_nearYear(mo, now), mo, 1).addMonths(1).addDays(-1);
        return QDateTime(last, QTime(23, 59, 59), Qt::LocalTime);
    }
    default:
        return std::nullopt;
    }
}

// Takes the marker off and cuts the line down to its first clause, or to the part before a colon,
// with at most 40 characters.
QString suggestionTitleFromLine(const QString &line)
{
    QString text = line;
    const QRegularExpressionMatch marker = leadingMarker().match(text);
    if (marker.hasMatch())
        text.remove(0, marker.capturedLength());
    text = textutil::trimmed(text);

    static const QRegularExpression clauseMark(QStringLiteral("[；;。！？，,]"));
    static const QRegularExpression colon(QStringLiteral("[:：]"));
    QString title = text;
    const qsizetype clause = text.indexOf(clauseMark);
    // A punctuation mark within the first four characters would leave too short a title, so the
    // colon is tried instead, and without a fitting colon the whole text stays. "报送材料，周五前" has its
    // comma at index 4 and gives "报送材料".
    if (clause >= 4) {
        title = text.left(clause);
    } else {
        const qsizetype c = text.indexOf(colon);
        if (c >= 1 && c <= 40)
            title = text.left(c);
    }
    title = textutil::trimmed(title);
    // Trimmed again, since the cut may fall right after a space.
    if (title.size() > 40)
        title = textutil::trimmed(title.left(40));
    return title;
}

QList<TaskSuggestion> extractTaskSuggestionsByRules(const QString &text)
{
    // Read once, so that all lines of a document get their missing years from the same moment.
    const QDateTime now = async::Clock::current().now();
    QList<TaskSuggestion> out;
    QList<QString> seenTitles;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString &raw : lines) {
        const QString line = textutil::trimmed(raw);
        if (line.size() < 6)
            continue;
        const bool trigger = hasTriggerWord(line);
        std::optional<QDateTime> date;
        for (const QRegularExpression &p : kDocDatePatterns()) {
            date = _matchDate(p, line, now);
            if (date)
                break;
        }
        // Either sign is enough: a trigger word without a date gives a suggestion with no
        // deadline, and a date alone counts too.
        if (!trigger && !date)
            continue;
        const QString title = suggestionTitleFromLine(line);
        if (title.size() < 3)
            continue;
        // Titles differing only in white space count as the same, and the first line wins. The
        // title is kept with its spaces; only the key loses them.
        const QString key = squashed(title);
        if (seenTitles.contains(key))
            continue;
        seenTitles.append(key);
        out.append(TaskSuggestion {title, date, line, categoryOfLine(line)});
        if (out.size() >= kMaxSuggestions)
            break;
    }
    return out;
}

std::optional<QDateTime> parseSuggestionDate(const QString &text)
{
    const QString t = textutil::trimmed(text);
    if (t.isEmpty())
        return std::nullopt;
    // Anchored at both ends, unlike the patterns for document lines: the whole value must be a
    // date, so "2025-03-05" is read and "2025-03-05前" gives none.
    static const QRegularExpression full
        = pattern(QStringLiteral("^(\\d{4})\\s*[-/.年]\\s*(\\d{1,2})\\s*[-/.月]\\s*(\\d{1,2})\\s*[日号]?$"));
    static const QRegularExpression monthDay
        = pattern(QStringLiteral("^(\\d{1,2})\\s*[-/.月]\\s*(\\d{1,2})\\s*[日号]?$"));
    if (const auto m = full.match(t); m.hasMatch()) {
        const int y = m.captured(1).toInt();
        const int mo = m.captured(2).toInt();
        const int d = m.captured(3).toInt();
        if (!validYear(y) || !validMonth(mo) || !validDay(d))
            return std::nullopt;
        return endOfDay(y, mo, d);
    }
    if (const auto m = monthDay.match(t); m.hasMatch()) {
        const int mo = m.captured(1).toInt();
        const int d = m.captured(2).toInt();
        if (!validMonth(mo) || !validDay(d))
            return std::nullopt;
        return endOfDay(_nearYear(mo, async::Clock::current().now()), mo, d);
    }
    return std::nullopt;
}

namespace {

// The inside of a reply wrapped as a whole in a code fence ("```json … ```"): what follows the
// opening backticks and the language letters, trimmed; the text itself otherwise. Found by a plain
// scan of both ends, since a pattern with a lazy group between runs of white space goes over a long
// run of blanks again for every place the group might end.
QString unfenced(const QString &body)
{
    const QLatin1StringView fence("```");
    // The length check keeps the two fences from overlapping: a text of three backticks both
    // starts and ends with the fence, but holds nothing between.
    if (body.size() < 2 * fence.size() || !body.startsWith(fence) || !body.endsWith(fence))
        return body;
    qsizetype from = fence.size();
    const qsizetype to = body.size() - fence.size();
    const auto letter = [](char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); };
    while (from < to && letter(body.at(from).unicode()))
        ++from;
    return textutil::trimmed(body.mid(from, to - from));
}

} // namespace

QList<TaskSuggestion> parseTaskSuggestionsJson(const QString &reply)
{
    QString body = unfenced(textutil::trimmed(reply));

    // Taking the outermost brackets drops any words the model put before or after the array. An
    // empty array passes and gives an empty list, not an error.
    const qsizetype open = body.indexOf(QLatin1Char('['));
    const qsizetype close = body.lastIndexOf(QLatin1Char(']'));
    if (open < 0 || close < 0 || open >= close)
        throw LlmFormatError(QStringLiteral("模型未按 JSON 数组返回"));
    const std::optional<Json> decoded = jsonutil::parse(body.mid(open, close - open + 1));
    if (!decoded)
        throw LlmFormatError(QStringLiteral("模型返回的不是有效 JSON"));
    if (!decoded->is_array())
        throw LlmFormatError(QStringLiteral("模型返回的不是 JSON 数组"));

    QList<TaskSuggestion> out;
    QList<QString> seenTitles;
    for (const Json &element : *decoded) {
        if (!element.is_object())
            continue;
        const QString title = textutil::trimmed(valueText(element, "title"));
        if (title.size() < 2)
            continue;
        const QString key = squashed(title);
        if (seenTitles.contains(key))
            continue;
        seenTitles.append(key);
        const QString category = textutil::trimmed(valueText(element, "category"));
        // An unreadable deadline costs only the date, not the suggestion. The category is taken as
        // the model wrote it, without a check against the known ones.
        out.append(TaskSuggestion {title, parseSuggestionDate(valueText(element, "deadline")),
            textutil::trimmed(valueText(element, "detail")), category.isEmpty() ? kDefaultCategory : category});
        if (out.size() >= kMaxSuggestions)
            break;
    }
    return out;
}

// The parameters are taken by value because the coroutine suspends while the model answers, and
// references to the caller's objects might not outlive that.
QCoro::Task<DocExtractOutcome> extractTasksWithLlm(QString text, LlmChatFunction chat, std::optional<LlmConfig> config)
{
    const QList<TaskSuggestion> rules = extractTaskSuggestionsByRules(text);
    if (!chat || !config || !config->isReady())
        co_return DocExtractOutcome {rules, false, rules.isEmpty() ? QStringLiteral("未识别到任务") : QString()};

    QList<TaskSuggestion> fromModel;
    // Holds whatever went wrong, a failed call or an LlmFormatError from the parsing alike, so
    // that both lead to the rule results below instead of reaching the caller.
    std::exception_ptr failure;
    try {
        auto pending = chat(*config, kTaskSuggestionSystemPrompt, QStringLiteral("文档正文：\n") + text);
        const QString reply = co_await pending;
        fromModel = parseTaskSuggestionsJson(reply);
    } catch (...) {
        failure = std::current_exception();
    }

    if (failure) {
        const QString why = errorMessage(failure);
        qDebug() << "[suggest] model extraction failed:" << why;
        co_return DocExtractOutcome {rules, false,
            rules.isEmpty() ? QStringLiteral("AI 调用失败且未识别到任务：") + why
                            : QStringLiteral("AI 调用失败，已用规则抽取结果")};
    }
    // A valid reply without usable entries also falls back to the rules; the flag is true only
    // when the list comes from the model.
    if (fromModel.isEmpty()) {
        co_return DocExtractOutcome {rules, false,
            rules.isEmpty() ? QStringLiteral("AI 未识别到任务")
                            : QStringLiteral("AI 未识别到任务，以下为规则抽取结果")};
    }
    co_return DocExtractOutcome {fromModel, true, QStringLiteral("AI 增强识别，请逐条核对")};
}

// Blank titles and repeats are dropped here as well, so there may be fewer rows than suggestions.
// With now on 10 March, a suggestion without a date is due on 12 March at 23:59:59.
QList<TasksCompanion> suggestionTaskRows(const QList<TaskSuggestion> &suggestions, const QDateTime &now)
{
    // Without a date the task is due the day after tomorrow, at the end of that day.
    const QDateTime fallbackDeadline(now.toLocalTime().date().addDays(2), QTime(23, 59, 59), Qt::LocalTime);
    QList<TasksCompanion> rows;
    QList<QString> inserted;
    for (const TaskSuggestion &s : suggestions) {
        const QString title = textutil::trimmed(s.title);
        const QString key = squashed(title);
        if (key.isEmpty() || inserted.contains(key))
            continue;
        inserted.append(key);
        TasksCompanion row = TasksCompanion::insert(title, TaskSource::document, now,
            s.deadline.value_or(fallbackDeadline), TaskStatus::progress, TaskPriority::mid);
        const QString category = textutil::trimmed(s.category);
        row.category = category.isEmpty() ? kDefaultCategory : category;
        row.progress = 0;
        row.remark = textutil::trimmed(s.detail);
        rows.append(std::move(row));
    }
    return rows;
}

QCoro::Task<QList<qint64>> insertSuggestionsAsTasks(TaskRowInserter insert, QList<TaskSuggestion> suggestions)
{
    const QList<TasksCompanion> rows = suggestionTaskRows(suggestions, async::Clock::current().now());
    QList<qint64> ids;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // Each insert is awaited before the next begins, so the ids come back in row order. An
        // exception from one ends the loop, and the ids gathered so far are not returned.
        auto pending = insert(rows.at(i));
        const qint64 id = co_await pending;
        ids.append(id);
    }
    co_return ids;
}
