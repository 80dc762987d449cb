/*
 * Checks how the stored text of a settings row is read and which text, if any, a start-up writes
 * in its place. The functions work on an optional text alone, with no database: none going in
 * means a missing row, and none coming out means nothing to write. Reading and start-up have to
 * agree, so a text that start-up would write is read back and then offered to start-up again.
 */
#include "core/logic/tasks/categories.h"
#include "core/logic/tasks/departments.h"
#include "core/logic/settings/settings_kv_rows.h"

#include "core/local_time.h"

#include <gtest/gtest.h>

namespace {

// The order matters, since the lists below are compared element by element and 日程 has to be last
// for the case that leaves it out.
const QStringList kBuiltins {QStringLiteral("任务"), QStringLiteral("会议"), QStringLiteral("公文"),
    QStringLiteral("外出"), QStringLiteral("用章"), QStringLiteral("物资"), QStringLiteral("日程")};

} // namespace

TEST(SettingsKvRows, CategoriesAsReadersSeeThemAndWhatStartUpWrites)
{
    struct Case
    {
        const char *what;
        std::optional<QString> row;
        QStringList seen;
        std::optional<QString> written;
    };
    const QString migratedWithoutSchedule
        = QStringLiteral(R"({"v":2,"items":["任务","会议","公文","外出","用章","物资"]})");
    // Whatever is not a version 2 object reads as the built-ins followed by the names that aren't
    // among them, so 会议 appears once, and start-up stores that merged list. A version 2 row is
    // taken literally, even when empty, and nothing is written. Merging it again would bring back
    // built-ins that were removed.
    const Case cases[] = {
        {"missing row", std::nullopt, kBuiltins, encodeCustomCategories(kBuiltins)},
        {"older bare list of one custom and one built-in", QStringLiteral(R"(["科研","会议"])"),
            kBuiltins + QStringList {QStringLiteral("科研")},
            encodeCustomCategories(kBuiltins + QStringList {QStringLiteral("科研")})},
        {"older object", QStringLiteral(R"({"v":1,"items":["科研"]})"),
            kBuiltins + QStringList {QStringLiteral("科研")},
            encodeCustomCategories(kBuiltins + QStringList {QStringLiteral("科研")})},
        {"unreadable text", QStringLiteral("garbage"), kBuiltins, encodeCustomCategories(kBuiltins)},
        {"migrated list without 日程 stays so", migratedWithoutSchedule, kBuiltins.mid(0, 6), std::nullopt},
        {"migrated empty list", QStringLiteral(R"({"v":2,"items":[]})"), {}, std::nullopt},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(categoriesFromRow(c.row), c.seen) << c.what;
        const std::optional<QString> written = categoriesBootstrapText(c.row);
        EXPECT_EQ(written, c.written) << c.what;
        if (written) {
            // once written, readers see the same list, and a second start-up writes nothing
            EXPECT_EQ(categoriesFromRow(written), c.seen) << c.what;
            EXPECT_EQ(categoriesBootstrapText(written), std::nullopt) << c.what;
        }
    }
}

TEST(SettingsKvRows, DocTemplatesSeedOnlyAMissingRow)
{
    // Unlike categories, templates are seeded only when the row is missing. An emptied list and
    // even an unreadable text count as a row that is there: both read as empty, and start-up
    // leaves them alone.
    EXPECT_EQ(docTemplatesFromRow(std::nullopt), builtinDocTemplates());
    const std::optional<QString> seeded = docTemplatesBootstrapText(std::nullopt);
    ASSERT_TRUE(seeded);
    EXPECT_EQ(docTemplatesFromRow(seeded), builtinDocTemplates());
    EXPECT_EQ(docTemplatesBootstrapText(seeded), std::nullopt);

    const QString emptied = encodeDocTemplates({});
    EXPECT_TRUE(docTemplatesFromRow(emptied).isEmpty());
    EXPECT_EQ(docTemplatesBootstrapText(emptied), std::nullopt);
    EXPECT_TRUE(docTemplatesFromRow(QStringLiteral("garbage")).isEmpty());
    EXPECT_EQ(docTemplatesBootstrapText(QStringLiteral("garbage")), std::nullopt);
}

TEST(SettingsKvRows, OtherRowsReadMissingAsEmpty)
{
    // Departments and notify templates have no built-ins to fall back on, so a missing row is just
    // an empty list.
    EXPECT_TRUE(departmentsFromRow(std::nullopt).isEmpty());
    EXPECT_EQ(
        departmentsFromRow(encodeDepartments({QStringLiteral("办公室")})), (QStringList {QStringLiteral("办公室")}));
    EXPECT_TRUE(notifyTemplatesFromRow(std::nullopt).isEmpty());
    EXPECT_TRUE(notifyTemplatesFromRow(QStringLiteral("[]")).isEmpty());
    EXPECT_FALSE(userProfileFromRow(std::nullopt));
    EXPECT_FALSE(userProfileFromRow(QStringLiteral("[]")));
    // An object alone is not enough to be a profile. This one has no name and holds updatedAt as a
    // text, while the row below, with a name and a number, is accepted.
    EXPECT_FALSE(userProfileFromRow(QStringLiteral(R"({"updatedAt":"1"})")));
    EXPECT_EQ(userProfileFromRow(QStringLiteral(R"({"name":"张三","updatedAt":5})"))->name, QStringLiteral("张三"));
}
