// Document templates: named skeletons of office documents whose variable places are placeholders
// such as "{{标题}}". Here are the record and its stored text ("sync_kv_doc_templates"), the four
// built-ins, the placeholder rules shared with the Word export, the initial values, the preview, the
// file name, the editor's checks and the list operations.
#pragma once

#include "core/utils/json_util.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

struct DocTemplate
{
    QString id; // unique within the list
    QString name; // stored trimmed, at most 16 characters, unique; also names the exported file
    QString cat; // the knowledge-base category the template is filed under, stored trimmed
    QString body; // lines joined by line feeds, with placeholders; stored as typed

    bool operator==(const DocTemplate &) const = default;

    struct Changes
    {
        std::optional<QString> id {};
        std::optional<QString> name {};
        std::optional<QString> cat {};
        std::optional<QString> body {};
    };
    DocTemplate copyWith(const Changes &changes) const;

    // "dt", the current time in epoch milliseconds in base 36, and a random number below 2^24 in base
    // 36 padded to at least four digits.
    static QString newId();

    // {"id", "name", "cat", "body"} in this order.
    Json toJson() const;
    // Each field in its text form (a number as its decimal text), the empty text when absent or null;
    // name and cat trimmed.
    static DocTemplate fromJson(const Json &object);
};

// The placeholder that stands for the sign-in table: it has no value and is never asked for.
inline constexpr auto docSignSheetPlaceholder = u"签到表";

// "红头文件", "会议通知", "签到表", "工作要点", in this order.
QList<DocTemplate> builtinDocTemplates();

// {"v":1,"items":[…]}, compact.
QString encodeDocTemplates(const QList<DocTemplate> &templates);
// Never fails: unreadable text, a top level that is not an object with an "items" array gives the
// empty list; elements that are not objects and templates without a name are dropped; a template
// without an id gets a new one in the decoded list.
QList<DocTemplate> decodeDocTemplates(const QString &text);

// The first template of the same id replaced, or the template appended.
QList<DocTemplate> upsertDocTemplate(const QList<DocTemplate> &templates, const DocTemplate &item);
QList<DocTemplate> removeDocTemplate(const QList<DocTemplate> &templates, const QString &id);

// None when valid, else the message. editingId is the id of the template being edited, none for a
// new one: only other templates clash.
std::optional<QString> validateDocTemplateName(
    const QString &name, const QList<DocTemplate> &templates, const std::optional<QString> &editingId);
std::optional<QString> validateDocTemplateBody(const QString &body);

// A placeholder is "{{", 1 to 20 UTF-16 code units none of which is "{", "}" or a line feed, then
// "}}"; its name is the text between the braces, trimmed. Found left to right without overlapping.

// The names in order of first appearance, each once; empty names and the sign-in table left out.
QStringList extractDocPlaceholders(const QString &body);
// The trimmed name when the whole text is exactly one placeholder, else none.
std::optional<QString> singleDocPlaceholderName(const QString &text);
// Every placeholder replaced by the value under its trimmed name, the empty text when there is none.
// The preview and the Word export fill placeholders this one way.
QString fillDocPlaceholders(const QString &text, const QMap<QString, QString> &values);

// Initial values: "日期" and "时间" the date of now (cnDocDate), "单位" the trimmed organisation,
// every other name the empty text.
QMap<QString, QString> defaultDocPlaceholderValues(const QStringList &names, const QString &organisation);
// "2026年03月09日".
QString cnDocDate(const QDateTime &time);

// Line by line: a line that trimmed is "{{签到表}}" becomes a note of the table, every other line is
// filled and loses its trailing white space; every line ends with a line feed.
QString renderDocPreview(const QString &body, const QMap<QString, QString> &values);

// The name with / \ : ? * " < > | made "_" and trimmed ("文档" when nothing is left), "_", the date as
// yyyy-MM-dd and ".docx": 会议通知_2026-03-09.docx.
QString docTemplateFileName(const QString &name, const QDateTime &date);
