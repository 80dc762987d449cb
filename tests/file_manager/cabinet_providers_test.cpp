// The cabinet holders on a real database file: the defaults of the desktop selection, the visible
// files with search, tag and order, selecting and locating, the starred order, the due groups and
// the folder holders before and after writes.
#include "fm_fixture.h"

using testsupport::await;

namespace {

QStringList namesOf(const QList<Attachment> &files)
{
    QStringList out;
    for (const Attachment &f : files)
        out << f.name;
    return out;
}

} // namespace

TEST_F(FmDbTest, TheSelectionStartsAtItsDefaults)
{
    auto scope = makeScope();
    EXPECT_EQ(scope->read(fmSelectedFolderProvider), QStringLiteral("cabinet-root"));
    EXPECT_EQ(scope->read(fmExpandedFoldersProvider), QStringList {QStringLiteral("cabinet-root")});
    EXPECT_EQ(scope->read(fmSelectedFileProvider), std::nullopt);
    EXPECT_EQ(scope->read(fmSortModeProvider), FmSortMode::name);
    EXPECT_EQ(scope->read(fmViewModeProvider), FmViewMode::basic);
    EXPECT_EQ(scope->read(fmSearchQueryProvider), QString());
    EXPECT_EQ(scope->read(fmTagFilterProvider), QString());
    EXPECT_EQ(scope->read(fmDetailTabProvider), FmDetailTab::info);
    // Read straight after the scope is made, without waiting, so these two checks show what the
    // holders give while the folders are still loading.
    EXPECT_TRUE(scope->read(folderTreeProvider).isEmpty()) << "no folder list has arrived yet";
    EXPECT_EQ(scope->read(cabinetRootFolderProvider), std::nullopt);
}

TEST_F(FmDbTest, VisibleFilesOfTheRootIncludeStraysInNameOrder)
{
    // Folders and files are written before the scope exists, so the holders find them on their
    // first load.
    const QString sub = folder(QStringLiteral("子"));
    addFile({QStringLiteral("c.pdf"), std::nullopt});
    addFile({QStringLiteral("a.pdf"), QStringLiteral("cabinet-root")});
    addFile({QStringLiteral("b.pdf"), QStringLiteral("fl-gone")});
    addFile({QStringLiteral("inside.pdf"), sub});
    addFile({QStringLiteral("task.pdf"), std::nullopt, {}, {}, false, false, {}, at(2025, 3, 1), {}, 7});
    auto scope = makeScope();
    // Three of the five files belong to the root: the one with no folder, the one that names the
    // root, and the one whose folder does not exist. The file in 子 and the one with 7 in its last
    // field stay out. They were added as c, a, b, so the sorted result cannot be the order of
    // insertion.
    ASSERT_TRUE(waitFor(*scope, fmVisibleFilesProvider, [](const auto &v) { return v.size() == 3; }));
    EXPECT_EQ(namesOf(scope->read(fmVisibleFilesProvider)), (QStringList {"a.pdf", "b.pdf", "c.pdf"}));

    scope->read(fmSelectedFolderProvider.notifier()).set(sub);
    // The newly selected folder may have to load its files first, so the test waits for the count
    // before comparing names.
    ASSERT_TRUE(waitFor(*scope, fmVisibleFilesProvider, [](const auto &v) { return v.size() == 1; }));
    EXPECT_EQ(namesOf(scope->read(fmVisibleFilesProvider)), QStringList {"inside.pdf"});
}

TEST_F(FmDbTest, TagFilterIsExactAndCombinesWithTheSearch)
{
    addFile({QStringLiteral("报表.xlsx"), std::nullopt, {QStringLiteral("财务报表")}});
    addFile({QStringLiteral("工资.xlsx"), std::nullopt, {QStringLiteral("财务"), QStringLiteral("人事")}});
    addFile({QStringLiteral("预算.docx"), std::nullopt, {QStringLiteral("财务")}});
    addFile({QStringLiteral("坏.docx"), std::nullopt});
    auto scope = makeScope();
    ASSERT_TRUE(waitFor(*scope, fmVisibleFilesProvider, [](const auto &v) { return v.size() == 4; }));

    // The tag 财务报表 contains 财务 but is another tag, so 报表.xlsx drops out. The result is read
    // without a wait, as the filter applies to files that are already loaded.
    scope->read(fmTagFilterProvider.notifier()).set(QStringLiteral("财务"));
    EXPECT_EQ(namesOf(scope->read(fmVisibleFilesProvider)),
        (QStringList {QStringLiteral("工资.xlsx"), QStringLiteral("预算.docx")}));
    // The search narrows the tagged files further: of 工资.xlsx and 预算.docx only the first matches.
    // The query is trimmed and its case ignored.
    scope->read(fmSearchQueryProvider.notifier()).set(QStringLiteral(" XLSX "));
    EXPECT_EQ(namesOf(scope->read(fmVisibleFilesProvider)), QStringList {QStringLiteral("工资.xlsx")});
    // An empty tag switches the tag filter off and leaves the search on, so 报表.xlsx comes back.
    scope->read(fmTagFilterProvider.notifier()).set(QString());
    EXPECT_EQ(namesOf(scope->read(fmVisibleFilesProvider)),
        (QStringList {QStringLiteral("工资.xlsx"), QStringLiteral("报表.xlsx")}));
}

TEST_F(FmDbTest, SelectingAFolderOpensItsAncestorsAndClearsTheFile)
{
    const QString a = folder(QStringLiteral("甲"));
    const QString b = folder(QStringLiteral("乙"), a);
    const QString c = folder(QStringLiteral("丙"), b);
    auto scope = makeScope();
    // Four folders: the three made here and cabinet-root, which the database already has.
    ASSERT_TRUE(waitFor(*scope, foldersProvider, [](const auto &v) { return v.hasValue() && v.value().size() == 4; }));
    // The id 42 belongs to no file here; it only gives the selection something to lose. The toggle
    // then closes the root, so that finding it open afterwards proves that the selection opened
    // it.
    scope->read(fmSelectedFileProvider.notifier()).set(42);
    scope->read(fmExpandedFoldersProvider.notifier()).toggle(QStringLiteral("cabinet-root"));

    // The ancestors are found in the folder map passed in, so the folder list must have arrived
    // before this call.
    fmSelectFolder(*scope, c, foldersById(scope->read(foldersProvider).value()));
    EXPECT_EQ(scope->read(fmSelectedFolderProvider), c);
    EXPECT_EQ(scope->read(fmSelectedFileProvider), std::nullopt);
    EXPECT_EQ(scope->read(fmExpandedFoldersProvider), (QStringList {QStringLiteral("cabinet-root"), a, b}))
        << "ancestors in order, the folder itself left closed";
}

TEST_F(FmDbTest, LocatingAFileOfADeletedFolderSelectsTheRoot)
{
    const QString a = folder(QStringLiteral("甲"));
    const QString b = folder(QStringLiteral("乙"), a);
    const qint64 inB = addFile({QStringLiteral("b.pdf"), b});
    const qint64 stray = addFile({QStringLiteral("x.pdf"), QStringLiteral("fl-deleted")});
    auto scope = makeScope();
    ASSERT_TRUE(waitFor(*scope, foldersProvider, [](const auto &v) { return v.hasValue() && v.value().size() == 3; }));
    const QList<Folder> folders = scope->read(foldersProvider).value();

    // Choosing a folder through fmSelectFolder clears the selected file, but locating must end
    // with both set: the folder of the file and the file itself.
    fmLocateFile(*scope, *row(inB), folders);
    EXPECT_EQ(scope->read(fmSelectedFolderProvider), b);
    EXPECT_EQ(scope->read(fmSelectedFileProvider), inB);
    EXPECT_TRUE(scope->read(fmExpandedFoldersProvider).contains(a));

    // The folder id of this file is not in the list, so the root is selected instead, where the
    // visible list also shows such files.
    fmLocateFile(*scope, *row(stray), folders);
    EXPECT_EQ(scope->read(fmSelectedFolderProvider), QStringLiteral("cabinet-root"));
    EXPECT_EQ(scope->read(fmSelectedFileProvider), stray);
}

TEST_F(FmDbTest, StarredFilesLatestOpenedFirstThenNeverOpenedByAge)
{
    // The date after the two flags is the last opening, the one after it the creation. The rows
    // are added out of order, so the result cannot come from insertion order.
    addFile({QStringLiteral("上周"), std::nullopt, {}, {}, true, false, at(2025, 3, 1, 9, 0)});
    addFile({QStringLiteral("未开新"), std::nullopt, {}, {}, true, false, {}, at(2025, 3, 5)});
    addFile({QStringLiteral("未星"), std::nullopt, {}, {}, false, false, at(2025, 3, 8, 9, 0)});
    addFile({QStringLiteral("昨天"), std::nullopt, {}, {}, true, false, at(2025, 3, 7, 9, 0)});
    addFile({QStringLiteral("未开旧"), std::nullopt, {}, {}, true, false, {}, at(2025, 2, 5)});
    auto scope = makeScope();
    ASSERT_TRUE(waitFor(*scope, starredCabinetFilesProvider, [](const auto &v) { return v.hasValue(); }));
    // Opened files come first, 7 March before 1 March, then the unopened ones, created 5 March
    // before 5 February. 未星 was opened last of all but has no star, so it is left out.
    EXPECT_EQ(namesOf(scope->read(starredCabinetFilesProvider).value()),
        (QStringList {QStringLiteral("昨天"), QStringLiteral("上周"), QStringLiteral("未开新"),
            QStringLiteral("未开旧")}));
}

TEST_F(FmDbTest, DueGroupsFollowWritesAndTheSelectedRowFollowsTheFile)
{
    // The dates lie around the edges of the groups: 6 March is overdue, 11 March is still soon,
    // and 12 March, one day later, is in neither group.
    const qint64 late = addFile({QStringLiteral("迟.pdf"), std::nullopt, {}, at(2025, 3, 6)});
    addFile({QStringLiteral("近.pdf"), std::nullopt, {}, at(2025, 3, 11)});
    addFile({QStringLiteral("远.pdf"), std::nullopt, {}, at(2025, 3, 12)});
    auto scope = makeScope();
    ASSERT_TRUE(waitFor(*scope, dueCabinetFilesProvider, [](const CabinetDueGroups &g) { return !g.isEmpty(); }));
    EXPECT_EQ(namesOf(scope->read(dueCabinetFilesProvider).overdue), QStringList {QStringLiteral("迟.pdf")});
    EXPECT_EQ(namesOf(scope->read(dueCabinetFilesProvider).soon), QStringList {QStringLiteral("近.pdf")});

    scope->read(fmSelectedFileProvider.notifier()).set(late);
    EXPECT_EQ(scope->read(fmSelectedFileRowProvider)->doneFlag, false);
    // Marking the file done takes it out of the overdue group although its date has not changed.
    // The write reaches the holders through the database, hence the wait.
    await(db.cabinetDao().setFileDone(late, true));
    ASSERT_TRUE(waitFor(*scope, dueCabinetFilesProvider, [](const CabinetDueGroups &g) { return g.overdue.isEmpty(); }));
    EXPECT_TRUE(scope->read(fmSelectedFileRowProvider)->doneFlag);

    await(db.taskDao().deleteAttachment(late));
    // The selected id is not cleared here; its row becomes empty because the file behind it is
    // gone.
    ASSERT_TRUE(waitFor(*scope, fmSelectedFileRowProvider, [](const auto &r) { return !r.has_value(); }));
}

TEST_F(FmDbTest, FolderHoldersFollowWritesAndTheRootStaysOnTop)
{
    auto scope = makeScope();
    // The first folder list is awaited before anything is written, so each change below must
    // arrive as an update to a running holder.
    ASSERT_TRUE(waitFor(*scope, foldersProvider, [](const auto &v) { return v.hasValue(); }));
    const QString a = folder(QStringLiteral("甲"));
    // One top row with one child shows that a folder made without a parent is placed under the
    // root.
    ASSERT_TRUE(waitFor(*scope, folderTreeProvider, [](const auto &forest) {
        return forest.size() == 1 && forest[0].children.size() == 1;
    }));
    EXPECT_EQ(scope->read(cabinetRootFolderProvider)->name, QStringLiteral("文件柜"));
    // Two levels are checked: hasValue says that the query has answered, and the value inside says
    // whether the folder exists. After the delete below, the holder must have answered with no
    // folder, which is not the same as still loading.
    ASSERT_TRUE(waitFor(*scope, folderByIdProvider(a), [](const auto &v) { return v.hasValue() && v.value(); }));
    await(db.cabinetDao().renameFolder(a, QStringLiteral("甲改")));
    ASSERT_TRUE(waitFor(*scope, folderByIdProvider(a),
        [](const auto &v) { return v.hasValue() && v.value() && v.value()->name == QStringLiteral("甲改"); }));
    await(db.cabinetDao().deleteFolder(a));
    ASSERT_TRUE(waitFor(*scope, folderByIdProvider(a), [](const auto &v) { return v.hasValue() && !v.value(); }));

    // A root row that arrived with a parent link (from a backup, say) still heads the tree.
    const QString b = folder(QStringLiteral("乙"));
    // Gives the root 乙 as its parent by a direct update, while 乙 already lies under the root, so
    // the two rows form a loop. The id is captured by value, so the work holds its own copy
    // whenever it runs.
    await(db.run([b](sql::Connection &c) {
        FoldersCompanion change;
        change.parentId = std::optional<QString>(b);
        foldersTable.update(c, change, QStringLiteral("id = ?"), {QStringLiteral("cabinet-root")});
    }));
    // In spite of the loop the tree must keep cabinet-root as its single top row. Its one child is
    // 乙, since 甲 was deleted above.
    ASSERT_TRUE(waitFor(*scope, folderTreeProvider, [](const auto &forest) {
        return forest.size() == 1 && forest[0].folder.id == QStringLiteral("cabinet-root")
            && forest[0].children.size() == 1;
    }));
}
