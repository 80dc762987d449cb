/*
 * Checks the plain functions behind the category and department lists: reading stored texts in
 * their current and older forms, writing them, checking a new or changed name, making changed
 * lists, and choosing a category's icon and colour. No database is involved; texts and lists go in
 * and new values come out. A categories text is decoded first, and if it is not in the current
 * form, the names are then merged behind the built-ins. The name checks return the message to
 * show, or none when the name is acceptable, so one small table runner serves both lists.
 */
#include "core/logic/tasks/categories.h"
#include "core/logic/tasks/category_style.h"
#include "core/logic/tasks/departments.h"

#include "core/local_time.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

const QStringList kBuiltins {QStringLiteral("任务"), QStringLiteral("会议"), QStringLiteral("公文"),
    QStringLiteral("外出"), QStringLiteral("用章"), QStringLiteral("物资"), QStringLiteral("日程")};

// Plain joining without a check for repeats, so extra should hold only names that are not
// built-in.
QStringList withBuiltins(const QStringList &extra)
{
    return kBuiltins + extra;
}

// The check is a function, so one table can mix validators with different arguments. The lambdas
// below capture the test's local lists by reference, which works because the table is run before
// those locals go away.
struct MessageCase
{
    const char *what;
    std::function<std::optional<QString>()> check;
    std::optional<QString> expected;
};

void expectMessages(const std::vector<MessageCase> &cases)
{
    for (const MessageCase &c : cases)
        EXPECT_EQ(c.check(), c.expected) << c.what;
}

} // namespace

TEST(Categories, BuiltinsInTheirOrderWithTaskAsTheDefault)
{
    EXPECT_EQ(builtinCategories(), kBuiltins);
    EXPECT_EQ(defaultCategory(), QStringLiteral("任务"));
    // Being built in doesn't protect a category. 会议 can be removed like an added name, and only
    // the default is refused here.
    EXPECT_FALSE(isCategoryRemovable(QStringLiteral("任务")));
    EXPECT_TRUE(isCategoryRemovable(QStringLiteral("会议")));
    EXPECT_TRUE(isCategoryRemovable(QStringLiteral("科研")));
}

TEST(Categories, AllOptionsAreTheBuiltinsThenTheOtherNames)
{
    // 外出 is a built-in already, so it keeps its place among them and isn't added a second time.
    EXPECT_EQ(
        allCategoryOptions({QStringLiteral("外出"), QStringLiteral("科研")}), withBuiltins({QStringLiteral("科研")}));
    EXPECT_EQ(allCategoryOptions({}), kBuiltins);
}

TEST(Categories, ReadsTheCurrentAndEveryOlderForm)
{
    struct Case
    {
        const char *what;
        QString text;
        QStringList decoded;
        bool migrated;
        QStringList options; // what readers of an older text see
    };
    // The current form is an object whose v is the number 2. Its items are taken in their own
    // order with no built-ins added, so options is left empty for those rows. In the mixed list 7,
    // null and the object are dropped, the blank text goes, and both spellings of 科研 become one
    // name after trimming.
    const Case cases[] = {
        {"current form, user's order, built-ins removed", QStringLiteral(R"({"v":2,"items":["会议","科研","任务"]})"),
            {QStringLiteral("会议"), QStringLiteral("科研"), QStringLiteral("任务")}, true, {}},
        {"object of an older version", QStringLiteral(R"({"v":1,"items":["科研"]})"), {QStringLiteral("科研")}, false,
            withBuiltins({QStringLiteral("科研")})},
        {"object without a version", QStringLiteral(R"({"items":["科研"]})"), {QStringLiteral("科研")}, false,
            withBuiltins({QStringLiteral("科研")})},
        {"bare array of added names", QStringLiteral(R"(["科研","会议"])"),
            {QStringLiteral("科研"), QStringLiteral("会议")}, false, withBuiltins({QStringLiteral("科研")})},
        {"v as a text is not the current form", QStringLiteral(R"({"v":"2","items":["科研"]})"),
            {QStringLiteral("科研")}, false, withBuiltins({QStringLiteral("科研")})},
        {"a number, a blank text and a repeat read as one name",
            QStringLiteral(R"({"v":1,"items":[7," 科研 ","　",null,"科研",{"a":1}]})"), {QStringLiteral("科研")}, false,
            withBuiltins({QStringLiteral("科研")})},
        {"items that are not a list", QStringLiteral(R"({"v":2,"items":"科研"})"), {}, true, {}},
        {"not JSON", QStringLiteral("科研,会议"), {}, false, kBuiltins},
        {"blank", QStringLiteral("  \n"), {}, false, kBuiltins},
        {"a plain number", QStringLiteral("2"), {}, false, kBuiltins},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(decodeCustomCategories(c.text), c.decoded) << c.what;
        EXPECT_EQ(isCategoriesRowMigrated(c.text), c.migrated) << c.what;
        // The merge with the built-ins applies only to older texts. The version 2 row whose items
        // are no list therefore stays an empty list, while a text that isn't JSON ends up as the
        // seven built-ins.
        if (!c.migrated) {
            EXPECT_EQ(allCategoryOptions(decodeCustomCategories(c.text)), c.options) << c.what;
        }
    }
}

TEST(Categories, WritesTheWholeListInTheCurrentForm)
{
    const QString text = encodeCustomCategories({QStringLiteral("会议"), QStringLiteral("科研")});
    // Compared as exact text, so the order of the keys and the absence of spaces are part of what
    // is checked.
    EXPECT_EQ(text, QStringLiteral(R"({"v":2,"items":["会议","科研"]})"));
    EXPECT_TRUE(isCategoriesRowMigrated(text));
    EXPECT_EQ(decodeCustomCategories(text), (QStringList {QStringLiteral("会议"), QStringLiteral("科研")}));
    // An empty list still carries the version. That is what later tells a list emptied on purpose
    // from a missing or older one.
    EXPECT_EQ(encodeCustomCategories({}), QStringLiteral(R"({"v":2,"items":[]})"));
}

TEST(Categories, EveryCheckMessage)
{
    const QStringList list = withBuiltins({QStringLiteral("科研")});
    // Exactly at the limit of 12; one more character makes the shortest name that is refused.
    const QString twelve = QStringLiteral("一二三四五六七八九十一二");
    const QString thirteen = twelve + QStringLiteral("三");
    // Names are trimmed before they are measured or compared: 12 characters with a blank on each
    // side are 14 in all and still pass. For a rename the default category is refused before the
    // list is searched, so an empty list gives the same message. Renaming 会议 to itself with blanks
    // around is accepted, because a name doesn't clash with its own entry.
    expectMessages({
        {"new: blank", [&] { return validateNewCategory(QStringLiteral(" \u3000"), list); },
            QStringLiteral("类目名称不能为空")},
        {"new: 12 characters pass", [&] { return validateNewCategory(twelve, list); }, std::nullopt},
        {"new: 13 characters", [&] { return validateNewCategory(thirteen, list); },
            QStringLiteral("类目名称限 12 字以内")},
        {"new: 12 characters with blanks around pass", [&] { return validateNewCategory(u" " + twelve + u" ", list); },
            std::nullopt},
        {"new: already there (trimmed)", [&] { return validateNewCategory(QStringLiteral(" 科研 "), list); },
            QStringLiteral("「科研」已存在")},
        {"new: a fresh name", [&] { return validateNewCategory(QStringLiteral("培训"), list); }, std::nullopt},
        {"rename: the default",
            [&] { return validateRenameCategory(QStringLiteral("任务"), QStringLiteral("事项"), list); },
            QStringLiteral("「任务」为默认类目，不可改名")},
        {"rename: the default comes before a missing list entry",
            [&] { return validateRenameCategory(QStringLiteral("任务"), QStringLiteral("事项"), {}); },
            QStringLiteral("「任务」为默认类目，不可改名")},
        {"rename: not in the list",
            [&] { return validateRenameCategory(QStringLiteral("培训"), QStringLiteral("x"), list); },
            QStringLiteral("该类目不存在")},
        {"rename: blank", [&] { return validateRenameCategory(QStringLiteral("科研"), QStringLiteral("  "), list); },
            QStringLiteral("类目名称不能为空")},
        {"rename: 13 characters", [&] { return validateRenameCategory(QStringLiteral("科研"), thirteen, list); },
            QStringLiteral("类目名称限 12 字以内")},
        {"rename: clash", [&] { return validateRenameCategory(QStringLiteral("会议"), QStringLiteral("公文"), list); },
            QStringLiteral("「公文」与其他类目重名")},
        {"rename: to itself with blanks around",
            [&] { return validateRenameCategory(QStringLiteral("会议"), QStringLiteral(" 会议 "), list); },
            std::nullopt},
        {"rename: to a fresh name",
            [&] { return validateRenameCategory(QStringLiteral("科研"), QStringLiteral("培训"), list); }, std::nullopt},
    });
}

TEST(Categories, RenamingAndRemovingGiveNewLists)
{
    // 会议 is in the list twice, so a change of only the first match would be noticed. The new name
    // is trimmed before it goes in, and removing a name that isn't there gives an equal list.
    const QStringList list {QStringLiteral("会议"), QStringLiteral("科研"), QStringLiteral("会议")};
    EXPECT_EQ(renamedCustomList(list, QStringLiteral("会议"), QStringLiteral(" 例会 ")),
        (QStringList {QStringLiteral("例会"), QStringLiteral("科研"), QStringLiteral("例会")}));
    EXPECT_EQ(removedCustomList(list, QStringLiteral("会议")), (QStringList {QStringLiteral("科研")}));
    EXPECT_EQ(removedCustomList(list, QStringLiteral("培训")), list);
    EXPECT_EQ(list.size(), 3); // arguments are untouched
}

TEST(CategoryStyle, IconAndColourOfEveryName)
{
    struct Case
    {
        QString name;
        QString icon;
        bool outlined;
        QRgb color;
    };
    // Colours are alpha, red, green and blue, with the leading FF for opaque. Blanks around a name
    // don't matter. An unknown or empty name gets the outlined icon but the same blue as 会议 and
    // 任务, so the colour alone doesn't tell it from them.
    const Case cases[] = {
        {QStringLiteral("会议"), QStringLiteral("event"), false, 0xFF0A84FF},
        {QStringLiteral("公文"), QStringLiteral("description"), false, 0xFF5856D6},
        {QStringLiteral("外出"), QStringLiteral("directions_car"), false, 0xFF30B15C},
        {QStringLiteral("用章"), QStringLiteral("approval"), false, 0xFFFF453A},
        {QStringLiteral("物资"), QStringLiteral("inventory_2"), false, 0xFFFF9F0A},
        {QStringLiteral("日程"), QStringLiteral("calendar_month"), false, 0xFF32ADE6},
        {QStringLiteral("任务"), QStringLiteral("checklist"), false, 0xFF0A84FF},
        {QStringLiteral(" 公文\u3000"), QStringLiteral("description"), false, 0xFF5856D6},
        {QStringLiteral("科研"), QStringLiteral("category"), true, 0xFF0A84FF},
        {QString(), QStringLiteral("category"), true, 0xFF0A84FF},
    };
    for (const Case &c : cases) {
        const CategoryStyleData s = CategoryStyle::of(c.name);
        EXPECT_EQ(s.icon.name, c.icon) << c.name.toStdString();
        EXPECT_EQ(s.icon.outlined, c.outlined) << c.name.toStdString();
        EXPECT_EQ(s.color, c.color) << c.name.toStdString();
        // The short way to the colour has to agree with the full style for every name, the
        // fallback included.
        EXPECT_EQ(CategoryStyle::colorOf(c.name), c.color) << c.name.toStdString();
    }
}

TEST(Departments, ReadsNamesAndTurnsOtherValuesIntoNames)
{
    struct Case
    {
        const char *what;
        QString text;
        QStringList expected;
    };
    // Unlike the categories, a number or a boolean becomes a name here: 7 reads as "7" and true as
    // "true". Null and blank entries go, and a repeat is found after trimming, so 办公室 stays once
    // at its first position. A text without a usable list gives an empty one.
    const Case cases[] = {
        {"object", QStringLiteral(R"({"v":1,"items":["办公室","财务科"]})"),
            {QStringLiteral("办公室"), QStringLiteral("财务科")}},
        {"number becomes a name, null and blanks go, repeats go",
            QStringLiteral(R"({"v":1,"items":[7," 办公室 ",null,"","办公室",true]})"),
            {QStringLiteral("7"), QStringLiteral("办公室"), QStringLiteral("true")}},
        {"bare array", QStringLiteral(R"(["办公室"])"), {QStringLiteral("办公室")}},
        {"items not a list", QStringLiteral(R"({"v":1,"items":{}})"), {}},
        {"not JSON", QStringLiteral("{oops"), {}},
        {"blank", QString(), {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(decodeDepartments(c.text), c.expected) << c.what;
    // A name such as 7 is written as a text, so a number read from an older row comes back as a
    // string once it is saved.
    EXPECT_EQ(encodeDepartments({QStringLiteral("办公室"), QStringLiteral("7")}),
        QStringLiteral(R"({"v":1,"items":["办公室","7"]})"));
}

TEST(Departments, NormalizesToTrimmedOrNone)
{
    // Blank and absent both become none, so there is a single way to say that no department is
    // set.
    EXPECT_EQ(normalizeDepartment(QStringLiteral("  ")), std::nullopt);
    EXPECT_EQ(normalizeDepartment(std::nullopt), std::nullopt);
    EXPECT_EQ(normalizeDepartment(QStringLiteral(" 办公室\u3000")), QStringLiteral("办公室"));
}

TEST(Departments, EveryCheckMessage)
{
    const QStringList list {QStringLiteral("办公室"), QStringLiteral("财务科")};
    const QString twelve = QStringLiteral("一二三四五六七八九十一二");
    // The same limit of 12 and the same trimming as for categories, with messages of their own.
    // The table has no row for a protected default. The last rename differs from the old name only
    // by a trailing blank, so it counts as unchanged and not as a clash.
    expectMessages({
        {"new: blank", [&] { return validateNewDepartment(QString(), list); }, QStringLiteral("科室名称不能为空")},
        {"new: 12 pass", [&] { return validateNewDepartment(twelve, list); }, std::nullopt},
        {"new: 13", [&] { return validateNewDepartment(twelve + u"三", list); },
            QStringLiteral("科室名称限 12 字以内")},
        {"new: exists", [&] { return validateNewDepartment(QStringLiteral(" 办公室"), list); },
            QStringLiteral("「办公室」已存在")},
        {"rename: missing",
            [&] { return validateRenameDepartment(QStringLiteral("人事科"), QStringLiteral("x"), list); },
            QStringLiteral("该科室不存在")},
        {"rename: blank",
            [&] { return validateRenameDepartment(QStringLiteral("办公室"), QStringLiteral("\u3000"), list); },
            QStringLiteral("科室名称不能为空")},
        {"rename: 13", [&] { return validateRenameDepartment(QStringLiteral("办公室"), twelve + u"三", list); },
            QStringLiteral("科室名称限 12 字以内")},
        {"rename: clash",
            [&] { return validateRenameDepartment(QStringLiteral("办公室"), QStringLiteral("财务科"), list); },
            QStringLiteral("「财务科」与其他科室重名")},
        {"rename: same name",
            [&] { return validateRenameDepartment(QStringLiteral("办公室"), QStringLiteral("办公室 "), list); },
            std::nullopt},
    });
    EXPECT_EQ(removedDepartmentList(list, QStringLiteral("办公室")), (QStringList {QStringLiteral("财务科")}));
}
