// The attachment section of a work-module record: what each module's section shows, the toasts of
// each source, a cancelled pick and a failing one, text recognition, the tile's tap, and deleting
// (confirmed: the row, its deletion record and the file go; cancelled: nothing changes).
#include "cabinet_fixture.h"

#include "design_system/components/app_text.h"
#include "pages/cabinet/module_attachments_section.h"
#include "pages/modules/module_detail.h"

#include "support/gestures.h"

#include <QScrollArea>
#include <QVBoxLayout>

using namespace cabtest;

namespace {

// Runs the attachment section on a real record: record() stores one, openSection() shows it,
// pick() clicks a source, and ofRecord() reads the rows back from the database. The picker answers
// are queued beforehand, camera pictures in images and everything else in files, and an empty
// queue acts as a cancelled pick.
struct ModuleAttachmentsTest : CabinetFixture
{
    // Borrowed from the page's layout and replaced by each openSection(); after nav->pop() it must
    // not be used until the next one is opened.
    ModuleAttachmentsSection *section = nullptr;

    // Reads the record back after adding it, so the section gets the stored form with its id. The
    // dereference relies on the row being there.
    ModuleItem record(WorkModule module)
    {
        const qint64 id = addRecord(module, QStringLiteral("记录"));
        return *testsupport::await(dao().getModuleItem(id));
    }
    void openSection(const ModuleItem &item)
    {
        auto *page = new QWidget;
        auto *column = new QVBoxLayout(page);
        section = new ModuleAttachmentsSection(item);
        column->addWidget(section);
        column->addStretch(1);
        show(page);
        settle(20);
    }
    QString textOf(const QString &key) const
    {
        auto *t = find<AppText>(key);
        return t ? t->text() : QString();
    }
    // Compares optionals, so a file that belongs to no record never matches.
    QList<Attachment> ofRecord(qint64 id)
    {
        QList<Attachment> out;
        for (const Attachment &a : allFiles())
            if (a.moduleItemId == std::optional<qint64>(id))
                out << a;
        return out;
    }
    // Clears the toasts before the click. A message matched afterwards then belongs to this pick,
    // even where two sources in a row give the same text.
    void pick(const QString &source)
    {
        toasts.clear();
        click(QStringLiteral("module-att-src-") + source);
        settle(20);
    }
};

} // namespace

TEST_F(ModuleAttachmentsTest, EachModuleShowsItsOwnControls)
{
    start();
    // The trip has its own title, empty text and photo button, the meeting has the recording
    // button, and the seal and document rows stand for modules with neither.
    struct Case
    {
        WorkModule module;
        bool photo;
        bool meeting;
        QString title;
        QString empty;
    } cases[] = {
        {WorkModule::trip, true, false, QStringLiteral("现场照片与附件"),
            QStringLiteral("暂无现场照片 · 点上方「现场拍照」或拍文件留档")},
        {WorkModule::meeting, false, true, QStringLiteral("附件"), QStringLiteral("暂无附件 · 拍照或导入文件挂到这条记录")},
        {WorkModule::seal, false, false, QStringLiteral("附件"), QStringLiteral("暂无附件 · 拍照或导入文件挂到这条记录")},
        {WorkModule::document, false, false, QStringLiteral("附件"), QStringLiteral("暂无附件 · 拍照或导入文件挂到这条记录")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.module));
        openSection(record(c.module));
        // The two buttons are tested for existence, since a module without one does not build it.
        // The empty text and the hint below exist in every case and differ in visibility.
        EXPECT_EQ(section->findChild<QWidget *>(QStringLiteral("trip-detail-photo-btn")) != nullptr, c.photo);
        EXPECT_EQ(section->findChild<QWidget *>(QStringLiteral("meeting-record-btn")) != nullptr, c.meeting);
        // The count follows the title after two spaces, as in "附件  0 份".
        EXPECT_EQ(textOf(QStringLiteral("module-att-title")), c.title + QStringLiteral("  0 份"));
        EXPECT_EQ(textOf(QStringLiteral("module-att-empty")), c.empty);
        EXPECT_TRUE(section->findChild<QWidget *>(QStringLiteral("module-att-empty"))->isVisible());
        EXPECT_FALSE(section->findChild<QWidget *>(QStringLiteral("module-att-hint"))->isVisible());
        // The sections share their widget names, so this page goes before the next one is opened.
        nav->pop();
        settle();
    }
    // The meeting button opens the recording sheet.
    openSection(record(WorkModule::meeting));
    // Queued before the click, because the click is what asks for the sheet.
    dialogs->answerDismiss();
    click(QStringLiteral("meeting-record-btn"));
    EXPECT_EQ(dialogs->requests().last().name, QStringLiteral("record-memo-sheet"));
}

TEST_F(ModuleAttachmentsTest, SourcesToastAndTilesFollow)
{
    start();
    const ModuleItem trip = record(WorkModule::trip);
    openSection(trip);
    images->answers.enqueue({imageFile(QStringLiteral("现场.jpg"))});
    pick(QStringLiteral("camera"));
    EXPECT_TRUE(waitToast(QStringLiteral("已存文件柜 · 已归集知识库")));
    files->answers.enqueue({imageFile(QStringLiteral("相册.png"))});
    pick(QStringLiteral("gallery"));
    EXPECT_TRUE(waitToast(QStringLiteral("已存文件柜 · 已归集知识库")));
    files->answers.enqueue({textFile(QStringLiteral("行程.pdf"))});
    pick(QStringLiteral("file"));
    EXPECT_TRUE(waitToast(QStringLiteral("已添加附件（文件）")));
    // The on-site photo button adds from the photo source.
    files->answers.enqueue({imageFile(QStringLiteral("现场2.png"))});
    toasts.clear();
    // The key names a wrapper; the button that takes the click is a child of it.
    QWidget *photo = find(QStringLiteral("trip-detail-photo-btn"));
    auto *button = photo->findChild<QAbstractButton *>();
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    EXPECT_TRUE(waitToast(QStringLiteral("已存文件柜 · 已归集知识库")));
    settle(20);
    EXPECT_EQ(ofRecord(trip.id).size(), 4);
    // Rows are in the database before the tiles follow, so the section is waited for separately.
    // The four are camera, gallery, file and on-site photo.
    ASSERT_TRUE(testsupport::waitUntil([&] { return section->shownAttachments().size() == 4; }));
    EXPECT_EQ(textOf(QStringLiteral("module-att-title")), QStringLiteral("现场照片与附件  4 份"));
    EXPECT_TRUE(shown(QStringLiteral("module-att-hint")));
    EXPECT_FALSE(shown(QStringLiteral("module-att-empty")));

    // A cancelled pick adds nothing and says nothing; text recognition says it is unsupported.
    pick(QStringLiteral("file"));
    // The three queued files are used up by now, so this pick came back empty.
    EXPECT_TRUE(toasts.messages().isEmpty());
    pick(QStringLiteral("ocr"));
    // Compares the whole list, so a second toast beside this one would fail too.
    EXPECT_EQ(toasts.messages(), QStringList {QStringLiteral("当前平台不支持文字识别")});
    images->cameraAvailable = false;
    pick(QStringLiteral("camera"));
    EXPECT_TRUE(waitToast(QStringLiteral("添加失败：当前设备没有可用的相机")));
    // The cancelled pick, the text recognition and the missing camera have left the count at four.
    EXPECT_EQ(ofRecord(trip.id).size(), 4);

    // Other modules name the source.
    nav->pop();
    // The camera is still switched off at this point; the gallery pick does not need it, and it is
    // switched on again before the camera pick.
    const ModuleItem seal = record(WorkModule::seal);
    openSection(seal);
    files->answers.enqueue({imageFile(QStringLiteral("用章.png"))});
    pick(QStringLiteral("gallery"));
    EXPECT_TRUE(waitToast(QStringLiteral("已添加附件（相册）")));
    images->cameraAvailable = true;
    images->answers.enqueue({imageFile(QStringLiteral("拍.jpg"))});
    pick(QStringLiteral("camera"));
    EXPECT_TRUE(waitToast(QStringLiteral("已添加附件（拍照）")));
    const QList<Attachment> rows = ofRecord(seal.id);
    ASSERT_EQ(rows.size(), 2);
    // The file hangs on the module record alone, with no task set.
    EXPECT_FALSE(rows[0].taskId.has_value());

    // A tap on a tile opens the preview.
    ASSERT_TRUE(testsupport::waitUntil([&] { return section->shownAttachments().size() == 2; }));
    click(QStringLiteral("module-att-tile-") + QString::number(rows[0].id));
    EXPECT_TRUE(testsupport::waitUntil([&] { return nav->currentRouteName() == QStringLiteral("/attachment-preview"); }));
}

TEST_F(ModuleAttachmentsTest, LongPressDeletesAfterConfirmation)
{
    start();
    const ModuleItem item = record(WorkModule::supply);
    openSection(item);
    files->answers.enqueue({textFile(QStringLiteral("清单.pdf"))});
    pick(QStringLiteral("file"));
    ASSERT_TRUE(waitToast(QStringLiteral("已添加附件（文件）")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return section->shownAttachments().size() == 1; }));
    // A copy, so the id and path can still be checked once the row is gone.
    const Attachment a = ofRecord(item.id).first();
    ASSERT_TRUE(QFile::exists(a.path));
    const QString key = QStringLiteral("module-att-tile-") + QString::number(a.id);
    ASSERT_TRUE(shown(key));

    dialogs->answerConfirm(false);
    testsupport::longPress(find(key), QPoint(10, 10), &clock);
    settle(20);
    EXPECT_EQ(dialogs->requests().last().title, QStringLiteral("删除附件"));
    EXPECT_EQ(dialogs->requests().last().message, QStringLiteral("删除「清单.pdf」？文件本体将一并移除。"));
    // Refusing keeps both halves, the row and the file on disk.
    EXPECT_EQ(ofRecord(item.id).size(), 1);
    EXPECT_TRUE(QFile::exists(a.path));
    EXPECT_EQ(nav->currentRouteName(), QStringLiteral("/under-test")); // the long press opened no preview

    dialogs->answerConfirm(true);
    testsupport::longPress(find(key), QPoint(10, 10), &clock);
    settle(20);
    EXPECT_TRUE(testsupport::waitUntil([&] { return ofRecord(item.id).isEmpty(); }));
    // Checked without a further wait: by the time the row is gone, the file has to be gone as
    // well.
    EXPECT_FALSE(QFile::exists(a.path));
    // The deletion record carries the attachment's local id in remoteId, so the search matches on
    // that.
    bool recorded = false;
    for (const DeletedRecord &r : testsupport::await(dao().pendingDeletes()))
        recorded = recorded || (r.remoteId == a.id);
    EXPECT_TRUE(recorded);
    EXPECT_TRUE(testsupport::waitUntil([&] { return section->shownAttachments().isEmpty(); }));
    EXPECT_EQ(textOf(QStringLiteral("module-att-title")), QStringLiteral("附件  0 份"));
}

TEST_F(ModuleAttachmentsTest, TheRecordDetailShowsTheSection)
{
    start();
    const ModuleItem item = record(WorkModule::meeting);
    // Opens the record by its id through the normal route, to show that the detail page itself
    // builds the section with the meeting's button.
    push(routes::moduleDetail, QVariant(item.id));
    EXPECT_TRUE(testsupport::waitUntil([&] { return shown(QStringLiteral("module-attachments-section")); }));
    EXPECT_TRUE(shown(QStringLiteral("meeting-record-btn")));
    EXPECT_EQ(find(QStringLiteral("pending-ModuleAttachmentsSection")), nullptr);
}
