// An attached file: one row of attachments. A row with neither taskId nor moduleItemId is a file of the
// file cabinet.
//
// Attachment is the whole row as read; AttachmentsCompanion a partial row, the form in which inserts and
// partial updates are written: each field absent, present, or (nullable columns) present as NULL.
#pragma once

#include "core/db/columns.h"

#include <QDateTime>
#include <QString>

#include <optional>

struct AttachmentsCompanion;

struct Attachment
{
    qint64 id = 0;
    std::optional<qint64> taskId; // owning task
    QString name; // file name shown to the user
    QString path; // the local file; empty when the file is not on this device
    QString tags; // JSON list of tag names; default "[]"
    bool isImage = false;
    QDateTime createdAt;
    std::optional<QString> remoteUrl; // the server's file name after upload
    QDateTime updatedAt;
    std::optional<qint64> moduleItemId; // owning work-module record
    std::optional<QString> folderId; // cabinet folder
    std::optional<QDateTime> dueDate; // due date of a cabinet file
    bool starFlag = false;
    bool redFlag = false;
    int opens = 0; // times opened
    std::optional<QDateTime> lastOpenAt;
    bool doneFlag = false; // due item done
    bool ignoreFlag = false; // due item ignored
    QString dueSource; // where the due date came from; default "manual"

    bool operator==(const Attachment &) const = default;

    // Every column; an optional field without a value is left out when nullToAbsent is set, NULL otherwise.
    ColumnMap toColumns(bool nullToAbsent) const;
    // The record of a row given as every column (as toColumns writes it without nullToAbsent).
    static Attachment fromColumns(const ColumnMap &columns);
};

std::size_t qHash(const Attachment &record, std::size_t seed = 0);

struct AttachmentsCompanion
{
    Value<qint64> id{};
    Value<std::optional<qint64>> taskId{};
    Value<QString> name{};
    Value<QString> path{};
    Value<QString> tags{};
    Value<bool> isImage{};
    Value<QDateTime> createdAt{};
    Value<std::optional<QString>> remoteUrl{};
    Value<QDateTime> updatedAt{};
    Value<std::optional<qint64>> moduleItemId{};
    Value<std::optional<QString>> folderId{};
    Value<std::optional<QDateTime>> dueDate{};
    Value<bool> starFlag{};
    Value<bool> redFlag{};
    Value<int> opens{};
    Value<std::optional<QDateTime>> lastOpenAt{};
    Value<bool> doneFlag{};
    Value<bool> ignoreFlag{};
    Value<QString> dueSource{};

    bool operator==(const AttachmentsCompanion &) const = default;

    // The columns an insert must give; set any other column on the result.
    static AttachmentsCompanion insert(QString name, QString path);
    // A copy with the present fields of changes written over this one.
    AttachmentsCompanion copyWith(const AttachmentsCompanion &changes) const;
    // The present columns in column order; present without a value is NULL.
    ColumnMap toColumns() const;
    // Required columns (NOT NULL without default) this row leaves out; an insert must refuse them.
    QStringList missingRequired() const;
};

// The columns of attachments, in order.
inline constexpr const char *attachmentsTableName = "attachments";
inline constexpr auto attachmentsColumns = std::make_tuple(
    column("id", &Attachment::id, &AttachmentsCompanion::id),
    column("task_id", &Attachment::taskId, &AttachmentsCompanion::taskId),
    column("name", &Attachment::name, &AttachmentsCompanion::name, true),
    column("path", &Attachment::path, &AttachmentsCompanion::path, true),
    column("tags", &Attachment::tags, &AttachmentsCompanion::tags),
    column("is_image", &Attachment::isImage, &AttachmentsCompanion::isImage),
    column("created_at", &Attachment::createdAt, &AttachmentsCompanion::createdAt),
    column("remote_url", &Attachment::remoteUrl, &AttachmentsCompanion::remoteUrl),
    column("updated_at", &Attachment::updatedAt, &AttachmentsCompanion::updatedAt),
    column("module_item_id", &Attachment::moduleItemId, &AttachmentsCompanion::moduleItemId),
    column("folder_id", &Attachment::folderId, &AttachmentsCompanion::folderId),
    column("due_date", &Attachment::dueDate, &AttachmentsCompanion::dueDate),
    column("star_flag", &Attachment::starFlag, &AttachmentsCompanion::starFlag),
    column("red_flag", &Attachment::redFlag, &AttachmentsCompanion::redFlag),
    column("opens", &Attachment::opens, &AttachmentsCompanion::opens),
    column("last_open_at", &Attachment::lastOpenAt, &AttachmentsCompanion::lastOpenAt),
    column("done_flag", &Attachment::doneFlag, &AttachmentsCompanion::doneFlag),
    column("ignore_flag", &Attachment::ignoreFlag, &AttachmentsCompanion::ignoreFlag),
    column("due_source", &Attachment::dueSource, &AttachmentsCompanion::dueSource));
