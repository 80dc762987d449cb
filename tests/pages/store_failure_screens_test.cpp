// The list screens when the store fails under them: with a page of the table they read gone bad in a
// real SQLite file, each shows its error view with the Chinese text and a retry (never its empty
// view, never a count of 0), and after the file is mended the retry reads the rows again.
#include "app_root/app_routes.h"
#include "core/models/task_enums.h"
#include "design_system/components/app_text.h"
#include "design_system/components/list_error_state.h"
#include "design_system/components/segmented_chips.h"
#include "pages/records/records_view.h"

#include "support/damaged_db.h"
#include "support/page_fixture.h"

#include <QPushButton>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

using testsupport::waitUntil;

QDateTime at(int y, int mo, int d, int h = 12)
{
    return QDateTime(QDate(y, mo, d), QTime(h, 0));
}

struct StoreFailureScreens : testsupport::AppPageFixture, testing::WithParamInterface<int>
{
    StoreFailureScreens()
        : AppPageFixture(at(2026, 3, 10))
    {
    }

    qint64 addTask(const QString &name, const QString &category)
    {
        TasksCompanion row = TasksCompanion::insert(
            name, TaskSource::other, at(2026, 3, 9), at(2026, 3, 12, 17), TaskStatus::progress, TaskPriority::mid);
        row.category = category;
        return testsupport::await(dao().insertTask(row));
    }
    // A file of the cabinet kept as a basis, so that the knowledge base collects it too.
    void addFile(const QString &name)
    {
        AttachmentsCompanion row = AttachmentsCompanion::insert(name, QString());
        row.tags = QStringLiteral("[\"依据\"]");
        row.createdAt = clock.now();
        testsupport::await(dao().insertAttachment(row));
    }
    QString textOf(const QString &key) const
    {
        auto *text = find<AppText>(key);
        return text ? text->text() : QString();
    }
};

} // namespace

namespace {

struct Case
{
    const char *name;
    const char *table;
    std::function<void(StoreFailureScreens &)> seed;
    std::function<void(StoreFailureScreens &)> open;
    QString errorKey;
    QString text;
    QString emptyKey;
    // What stands beside the list while it cannot be read, and once it is read again.
    std::function<QString(StoreFailureScreens &)> count;
    QString failedCount;
    QString readCount;
};

// Each screen in a root of its own, so that its reads are the first since the file went bad.
const std::vector<Case> &cases()
{
    auto route = [](const QString &name, QVariant argument = {}) {
        return [name, argument](StoreFailureScreens &f) { f.push(name, argument); };
    };
    auto text = [](const QString &key) { return [key](StoreFailureScreens &f) { return f.textOf(key); }; };
    static const std::vector<Case> all = {
        {"recycle bin", "tasks",
            [](StoreFailureScreens &f) {
                const qint64 id = f.addTask(QStringLiteral("旧的通知"), QStringLiteral("会议"));
                testsupport::await(f.dao().softDeleteTask(id));
            },
            route(routes::recycleBin), QStringLiteral("recycle-error"), QStringLiteral("读取回收站失败：数据库文件已损坏"),
            QStringLiteral("recycle-empty"),
            [](StoreFailureScreens &f) {
                QWidget *header = f.find(QStringLiteral("recycle-header"));
                return header ? header->accessibleName() : QString();
            },
            QStringLiteral("按删除时间 读取失败"), QStringLiteral("按删除时间 1 条 · 最新删除在前")},
        {"cabinet", "attachments", [](StoreFailureScreens &f) { f.addFile(QStringLiteral("会议通知.pdf")); },
            route(routes::cabinet), QStringLiteral("cabinet-error"), QStringLiteral("读取文件失败：数据库文件已损坏"),
            QStringLiteral("cabinet-empty"), text(QStringLiteral("cabinet-count")), QStringLiteral("读取失败"),
            QStringLiteral("共 1 份")},
        {"knowledge", "attachments", [](StoreFailureScreens &f) { f.addFile(QStringLiteral("会议通知.pdf")); },
            route(routes::knowledge), QStringLiteral("kview-error"), QStringLiteral("读取附件失败：数据库文件已损坏"),
            QStringLiteral("kview-empty"), text(QStringLiteral("kview-count")), QStringLiteral("按时间倒序 · 读取失败"),
            QStringLiteral("按时间倒序 · 1 份")},
        {"module list", "module_items",
            [](StoreFailureScreens &f) { f.addRecord(WorkModule::meeting, QStringLiteral("周例会"), at(2026, 3, 9)); },
            route(routes::module, QVariant::fromValue(WorkModule::meeting)), QStringLiteral("module-list-error"),
            QStringLiteral("读取记录失败：数据库文件已损坏"), QStringLiteral("module-empty"),
            text(QStringLiteral("module-count")), QStringLiteral("读取失败"), QStringLiteral("共 1 条")},
        {"records", "tasks", [](StoreFailureScreens &f) { f.addTask(QStringLiteral("周例会筹备"), QStringLiteral("会议")); },
            [](StoreFailureScreens &f) {
                f.nav->push(new RecordsView(false), {QStringLiteral("/records-under-test"), {}});
                f.settle();
            },
            QStringLiteral("records-error"), QStringLiteral("读取记录失败：数据库文件已损坏"), QStringLiteral("records-empty"),
            [](StoreFailureScreens &f) {
                // The chips count the tasks of each category; "会议" is the first.
                auto *view = f.scope->findChild<RecordsView *>();
                if (!view || view->chips()->items().isEmpty())
                    return QString();
                const ChipItem first = view->chips()->items().first();
                return first.counted ? first.label + QLatin1Char(' ') + QString::number(first.count) : first.label;
            },
            QStringLiteral("会议"), QStringLiteral("会议 1")},
    };
    return all;
}

} // namespace

TEST_P(StoreFailureScreens, AListWhoseTableWentBadSaysSoAndItsRetryReadsAgain)
{
    const Case &c = cases().at(GetParam());
    start();
    {
        c.seed(*this);
        const QString path = db->executor().path();
        ASSERT_FALSE(path.isEmpty());
        // The file is closed, the table's first page goes bad, and the next read opens it again.
        db->executor().close();
        const int page = testsupport::rootPageOf(path, QString::fromLatin1(c.table));
        const QByteArray good = testsupport::overwritePage(path, page);

        c.open(*this);
        ASSERT_TRUE(waitUntil([&] { return shown(c.errorKey); }));
        auto *error = find<ListErrorState>(c.errorKey);
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->text(), c.text);
        EXPECT_FALSE(shown(c.emptyKey)) << "rows that could not be read are not missing";
        EXPECT_EQ(c.count(*this), c.failedCount);
        testsupport::saveScreenshot(scope.get(), QStringLiteral("read-error-") + QString::fromLatin1(c.name).replace(u' ', u'-'));

        testsupport::writePage(path, page, good);
        db->executor().close();
        auto *retry = find<QPushButton>(c.errorKey + QStringLiteral("-retry"));
        ASSERT_NE(retry, nullptr);
        QTest::mouseClick(retry, Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return !shown(c.errorKey) && c.count(*this) == c.readCount; }))
            << c.count(*this).toStdString();
        EXPECT_FALSE(shown(c.emptyKey));
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, StoreFailureScreens, testing::Range(0, int(cases().size())),
    [](const testing::TestParamInfo<int> &info) {
        std::string name = cases().at(info.param).name;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });
