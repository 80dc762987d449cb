// The radial menu's geometry, session and host; the task list's action set; the share picker; the
// event card, its PNG and file name; and the event share sheet's save and share.
#include "core/db/app_database.h"
#include "core/db/task_dao.h"
#include "core/local_time.h"
#include "core/logic/tasks/task_report.h"
#include "core/models/task_enums.h"
#include "design_system/app_palette.h"
#include "design_system/app_theme.h"
#include "design_system/app_toast.h"
#include "design_system/components/app_text.h"
#include "design_system/components/share_buttons.h"
#include "design_system/theme_scope.h"
#include "pages/share/event_share.h"
#include "pages/share/radial_action_menu.h"
#include "pages/share/task_share_picker.h"
#include "providers/core_providers.h"
#include "providers/host_providers.h"

#include "platform/async/clock.h"
#include "platform/async/spawn.h"
#include "platform/plugins/plugin_registry.h"
#include "platform/plugins/testing/memory_preferences_store.h"
#include "platform/plugins/testing/recording_plugins.h"
#include "platform/plugins/testing/scripted_file_dialogs.h"
#include "platform/state/provider_scope.h"
#include "platform/ui/navigator.h"
#include "platform/ui/scripted_dialog_service.h"

#include "support/await_task.h"
#include "support/test_env.h"

#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Screen y grows downward, so angles given to cos and sin already run clockwise, but they start at
// the right. Subtracting 90 moves the start to straight up: with centre (200, 200) and r 60, 0
// degrees gives (200, 140) and 90 degrees gives (260, 200).
QPointF polarUp(QPointF c, double r, double degreesClockwiseFromUp)
{
    const double a = (degreesClockwiseFromUp - 90) * M_PI / 180;
    return {c.x() + r * std::cos(a), c.y() + r * std::sin(a)};
}

} // namespace

// The ring reaches from 36 to 112 around the centre, both included. Inside it the n sectors are
// each 360 / n degrees wide, and sector 0 is centred on straight up, so it lies half on either
// side of 0 degrees. A point on a boundary belongs to the next sector clockwise: with 5 sectors of
// 72 degrees, number 2 covers 108 to 180, and straight down opens number 3.
TEST(RadialSector, DeadZonesBoundariesAndClockwiseOrder)
{
    const QPointF c(200, 200);
    struct Case
    {
        const char *name;
        int n;
        QPointF point;
        std::optional<int> sector;
    };
    // Points built with polarUp carry rounding errors, so the boundary cases sit just beside the
    // angle, as 35.9 and 36.0001 do. With 6 sectors of 60 degrees, number 5 covers 270 to 330, and
    // 331 already belongs to 0.
    const Case cases[] = {
        {"4: up", 4, {200, 140}, 0},
        {"4: right", 4, {260, 200}, 1},
        {"4: down", 4, {200, 260}, 2},
        {"4: left", 4, {140, 200}, 3},
        {"4: hub at 35", 4, {200, 165}, std::nullopt},
        {"4: ring starts at 36", 4, {200, 164}, 0},
        {"4: ring ends at 112", 4, {200, 88}, 0},
        {"4: outside at 113", 4, {200, 87}, std::nullopt},
        {"5: up at 50", 5, {200, 150}, 0},
        {"5: straight down is the boundary of 2 and 3 and goes to 3", 5, {200, 250}, 3},
        {"5: just before 36 degrees", 5, polarUp(c, 60, 35.9), 0},
        {"5: at 36 degrees", 5, polarUp(c, 60, 36.0001), 1},
        {"5: just left of up", 5, polarUp(c, 60, 359), 0},
        {"6: 30 degrees belongs to 1", 6, polarUp(c, 80, 30.0001), 1},
        {"6: 300 degrees", 6, polarUp(c, 80, 300), 5},
        {"6: 329 degrees", 6, polarUp(c, 80, 329), 5},
        {"6: 331 degrees wraps to 0", 6, polarUp(c, 80, 331), 0},
    };
    for (const Case &k : cases)
        EXPECT_EQ(radialSectorAt(c, k.point, k.n), k.sector) << k.name;
}

// The centre keeps 136 from each edge, and the top inset adds to the upper edge: in 390 by 844, x
// ends at 390 - 136 = 254 and y at 844 - 136 = 708, while an inset of 44 makes y start at 44 + 136
// = 180. In a 200 by 200 area the largest allowed value, 64, is below the smallest, 136, which
// then wins.
TEST(RadialClamp, KeepsTheDiscInsideTheOverlay)
{
    struct Case
    {
        const char *name;
        QPoint in;
        QSize area;
        int top;
        QPoint out;
    };
    const Case cases[] = {
        {"10 px from the left edge", {10, 400}, {390, 844}, 0, {136, 400}},
        {"near the right and bottom", {385, 840}, {390, 844}, 0, {254, 708}},
        {"inside stays", {200, 300}, {390, 844}, 0, {200, 300}},
        {"top inset", {200, 10}, {390, 844}, 44, {200, 180}},
        {"a window smaller than the disc: the lower bound wins", {50, 50}, {200, 200}, 0, {136, 136}},
    };
    for (const Case &k : cases)
        EXPECT_EQ(clampRadialCentre(k.in, k.area, k.top), k.out) << k.name;
}

TEST(RadialSessionState, NotifiesOnlyOnChangeAndClosesBeforeTheAction)
{
    bool ranWhileClosing = false;
    // The actions need the session, but the session is built from the actions. They capture this
    // pointer by reference, so it can be set after construction, before anything runs them.
    RadialMenuSession *s = nullptr;
    QList<RadialActionItem> items;
    for (const char *id : {"a", "b", "c", "d"})
        items.append({QString::fromLatin1(id), QString::fromLatin1(id), QStringLiteral("share"), Qt::blue, [&] {
                          ranWhileClosing = s->closing();
                      }});
    RadialMenuSession session(QPoint(200, 200), QStringLiteral("取消"), items);
    s = &session;
    int notes = 0;
    QObject::connect(&session, &RadialMenuSession::changed, [&] { ++notes; });
    session.handleMove({200, 150});
    session.handleMove({201, 150});
    EXPECT_EQ(notes, 1);
    EXPECT_EQ(session.active(), 0);
    // One pixel from the centre is the hub: the sector is cleared, which is the second note. The
    // first startDwell() makes the third, the repeated one none.
    session.handleMove({200, 199});
    EXPECT_EQ(session.active(), std::nullopt);
    session.startDwell();
    session.startDwell();
    EXPECT_EQ(notes, 3);
    // Releasing over sector 1 closes the session and then runs its action, so the action sees
    // closing() as true. Later input changes nothing and notifies nobody.
    session.handleMove({260, 200});
    session.handleUp();
    EXPECT_TRUE(ranWhileClosing);
    const int after = notes;
    session.handleUp();
    session.startDwell();
    EXPECT_EQ(notes, after);
}

// A single row offers actions by its own status; a batch splits its targets by status and puts the
// size of each part in the label. A part with no task gets no sector, which leaves two or three
// sectors for the batches here.
TEST(RadialActionSet, FiveFourOrAtMostThreeSectors)
{
    const AppPalette pal = PaletteContextExt::palette(nullptr);
    const QHash<qint64, TaskStatus> st {{1, TaskStatus::progress}, {2, TaskStatus::done}, {3, TaskStatus::overdue}};
    struct Case
    {
        const char *name;
        bool batch;
        QList<qint64> targets;
        TaskStatus pressed;
        QString hub;
        QStringList labels;
    };
    // In the mixed batch, tasks 1 and 3 are open, as overdue counts as open, and task 2 is done:
    // hence 2 and 1, and 3 for the deletion of all.
    const Case cases[] = {
        {"single open row", false, {1}, TaskStatus::progress, QStringLiteral("取消"),
            {QStringLiteral("办结"), QStringLiteral("延期"), QStringLiteral("多选"), QStringLiteral("分享"), QStringLiteral("删除")}},
        {"single done row", false, {2}, TaskStatus::done, QStringLiteral("取消"),
            {QStringLiteral("撤销办结"), QStringLiteral("多选"), QStringLiteral("分享"), QStringLiteral("删除")}},
        {"batch mixed", true, {1, 2, 3}, TaskStatus::done, QStringLiteral("已选 3"),
            {QStringLiteral("办结 2"), QStringLiteral("撤销办结 1"), QStringLiteral("删除 3")}},
        {"batch with an unknown id counts it as open", true, {2, 9}, TaskStatus::done, QStringLiteral("已选 2"),
            {QStringLiteral("办结 1"), QStringLiteral("撤销办结 1"), QStringLiteral("删除 2")}},
        {"batch all done", true, {2}, TaskStatus::done, QStringLiteral("已选 1"),
            {QStringLiteral("撤销办结 1"), QStringLiteral("删除 1")}},
    };
    for (const Case &k : cases) {
        const RadialActionSet set = taskListRadialActions(k.batch, k.targets, st, k.pressed, pal, {});
        QStringList labels;
        for (const RadialActionItem &i : set.items)
            labels << i.label;
        EXPECT_EQ(set.hubLabel, k.hub) << k.name;
        EXPECT_EQ(labels, k.labels) << k.name;
    }
    QList<qint64> completed;
    RadialActionHandlers h;
    h.complete = [&](QList<qint64> ids) { completed = ids; };
    const RadialActionSet set = taskListRadialActions(true, {1, 2, 3}, st, TaskStatus::done, pal, h);
    // The action for completing gets just the open tasks; task 2 is done already and is left out.
    set.items.first().onTap();
    EXPECT_EQ(completed, (QList<qint64> {1, 3}));
}

// ---- screens -----------------------------------------------------------------------------------

namespace {

// The scope gets raw pointers to the database, preferences and registry, so these have to outlive
// it. theme and nav are set by start() and belong to the current scope; after scope.reset() they
// must not be used until start() has run again.
struct ShareFixture : ::testing::Test
{
    async::ManualClock clock {at(2026, 3, 12, 15, 0)};
    async::ScopedClock useClock {&clock};
    std::unique_ptr<AppDatabase> db = std::make_unique<AppDatabase>(openAppDatabaseConnection());
    plugins::MemoryPreferencesStore prefs;
    plugins::PluginRegistry registry;
    std::shared_ptr<plugins::RecordingShareSheet> share = std::make_shared<plugins::RecordingShareSheet>();
    std::shared_ptr<plugins::ScriptedFilePicker> files = std::make_shared<plugins::ScriptedFilePicker>();
    std::shared_ptr<ui::ScriptedDialogService> dialogs = std::make_shared<ui::ScriptedDialogService>();
    AppToast::TestSink toasts;
    std::unique_ptr<state::ProviderScope> scope;
    ThemeScope *theme = nullptr;
    ui::Navigator *nav = nullptr;
    QTemporaryDir tmp;

    // The widgets go first, while the database, the clock and the recorders still exist, and then
    // the events they left behind are run. Leaving this to member destruction would skip that last
    // step.
    ~ShareFixture() override
    {
        scope.reset();
        settle();
    }
    static void settle(int turns = 8)
    {
        for (int i = 0; i < turns; ++i)
            QCoreApplication::processEvents();
    }
    void start(QSize size = QSize(390, 844))
    {
        // start() can run more than once in a test while the registry stays the same, so the
        // plugins are added just the first time.
        if (!registry.find<plugins::ShareSheet>()) {
            registry.add<plugins::ShareSheet>(share);
            registry.add<plugins::FilePicker>(files);
        }
        std::vector<state::Override> o;
        o.push_back(dbProvider.overrideWithValue(db.get()));
        o.push_back(prefsProvider.overrideWithValue(static_cast<plugins::PreferencesStore *>(&prefs)));
        o.push_back(engineContextProvider.overrideWithValue(ui::EngineContext {nullptr, &registry, nullptr}));
        scope = std::make_unique<state::ProviderScope>(std::move(o));
        theme = new ThemeScope;
        scope->setContent(theme);
        nav = new ui::Navigator;
        theme->setContent(nav);
        // Installs the service that dialogs holds at this moment. A test that puts another one
        // there later must pass it to the navigator itself.
        nav->setDialogService(dialogs);
        nav->addRoute(QStringLiteral("/"), [](const ui::RouteSettings &) { return new QWidget; });
        scope->resize(size);
        scope->show();
        (void)nav->pushNamed(QStringLiteral("/"));
        settle();
    }
    qint64 addTask(const QString &name, const QString &code = {})
    {
        TasksCompanion c = TasksCompanion::insert(
            name, TaskSource::oral, at(2026, 3, 10, 9, 5), at(2026, 3, 9, 23, 59, 59), TaskStatus::progress, TaskPriority::mid);
        c.category = QStringLiteral("会议");
        c.code = code;
        c.createdAt = at(2026, 3, 3, 10, 0);
        return testsupport::await(db->taskDao().insertTask(c));
    }
    // Dereferences the result without a check, so the id must belong to a stored task.
    Task task(qint64 id) { return *testsupport::await(db->taskDao().getById(id)); }
    // Looks the widget up by object name below the scope, opened dialogs included, and gives
    // nullptr when there is none or it is not a W.
    template<typename W = QWidget> W *find(const QString &key) const { return scope->findChild<W *>(key); }
    // A missing widget fails the test, but the assertion leaves only click(): the calling test
    // goes on with its next line.
    void click(const QString &key)
    {
        QWidget *w = find(key);
        ASSERT_NE(w, nullptr) << key.toStdString();
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        settle();
    }
    QPoint globalOf(const QString &key) const
    {
        QWidget *w = find(key);
        return w ? w->mapToGlobal(w->rect().center()) : QPoint();
    }
};

} // namespace

TEST_F(ShareFixture, DragDwellThenATapOnTheHubClosesAndARightClickClosesTapMode)
{
    start();
    QWidget *page = nav->findChild<QWidget *>();
    ASSERT_NE(page, nullptr);
    int ran = 0;
    QList<RadialActionItem> items;
    for (const char *id : {"done", "postpone", "select", "share", "delete"})
        items.append({QString::fromLatin1(id), QString::fromLatin1(id), QStringLiteral("share"), Qt::blue, [&] { ++ran; }});
    // 10 from the left edge is too near for the disc, so the centre moves to 136. The later
    // positions are therefore taken from centre(), not from the press.
    const QPoint origin = nav->mapToGlobal(QPoint(10, 400));
    QPointer<RadialMenuSession> s = RadialActionMenu::show(page, origin, QStringLiteral("取消"), items);
    ASSERT_TRUE(s);
    EXPECT_EQ(nav->mapFromGlobal(s->centre()), QPoint(136, 400));
    // The finger is still down: the host takes no input.
    EXPECT_EQ(find(QStringLiteral("radial-dwell-barrier")), nullptr);
    ASSERT_NE(find(QStringLiteral("radial-item-share")), nullptr);
    EXPECT_EQ(find(QStringLiteral("radial-item-share"))->accessibleName(), QStringLiteral("share"));
    s->handleMove(s->centre() + QPoint(0, -60));
    EXPECT_EQ(s->active(), 0);
    s->handleMove(s->centre());
    s->startDwell();
    settle();
    QWidget *barrier = find(QStringLiteral("radial-dwell-barrier"));
    ASSERT_NE(barrier, nullptr);
    // A tap on the hub picks no sector: it closes the menu and runs no action.
    QTest::mouseClick(barrier, Qt::LeftButton, {}, barrier->mapFromGlobal(s->centre()));
    settle();
    EXPECT_EQ(ran, 0);
    ASSERT_TRUE(s);
    // The session outlives the start of closing, because the closing runs on the manual clock; 200
    // ms more end it.
    EXPECT_TRUE(s->closing());
    clock.advance(200);
    settle();
    // deleteLater() needs this call: processEvents() outside a running event loop does not deliver
    // deferred deletions.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(s);
    EXPECT_EQ(find(QStringLiteral("radial-menu")), nullptr);

    // The last argument opens the menu in mouse mode, with its barrier there at once and no dwell
    // needed.
    QPointer<RadialMenuSession> t = RadialActionMenu::show(page, nav->mapToGlobal(QPoint(200, 400)), QStringLiteral("取消"), items, true);
    settle();
    QWidget *mouse = find(QStringLiteral("radial-mouse-barrier"));
    ASSERT_NE(mouse, nullptr);
    // The right click lands 60 above the centre, inside sector 0, and still cancels: the button
    // decides, not the position.
    QTest::mouseClick(mouse, Qt::RightButton, {}, mouse->mapFromGlobal(t->centre() + QPoint(0, -60)));
    settle();
    EXPECT_TRUE(t->closing());
    EXPECT_EQ(ran, 0);
    clock.advance(200);
    settle();

    // A primary click on a sector runs it once.
    QPointer<RadialMenuSession> u = RadialActionMenu::show(page, nav->mapToGlobal(QPoint(200, 400)), QStringLiteral("取消"), items, true);
    settle();
    mouse = find(QStringLiteral("radial-mouse-barrier"));
    ASSERT_NE(mouse, nullptr);
    // 60 to the right is 90 degrees, and with five sectors number 1 covers 36 to 108.
    QTest::mouseMove(mouse, mouse->mapFromGlobal(u->centre() + QPoint(60, 0)));
    EXPECT_EQ(u->active(), 1);
    QTest::mouseClick(mouse, Qt::LeftButton, {}, mouse->mapFromGlobal(u->centre() + QPoint(60, 0)));
    settle();
    EXPECT_EQ(ran, 1);
    clock.advance(200);
    settle();
}

TEST_F(ShareFixture, PickerSwitchLabelsClipboardShareAndFailure)
{
    start();
    const qint64 id = addTask(QStringLiteral("季度会议"), QStringLiteral("HY-01"));
    const QString img = tmp.filePath(QStringLiteral("a.png"));
    QImage(8, 8, QImage::Format_RGB32).save(img);
    AttachmentsCompanion a = AttachmentsCompanion::insert(QStringLiteral("a.png"), img);
    a.taskId = std::optional<qint64>(id);
    a.isImage = true;
    testsupport::await(db->taskDao().insertAttachment(a));
    dialogs->openForReal(QStringLiteral("task-share-picker"), nav);
    QPointer<QWidget> ctx = nav;
    // The picker stays open for the clicks that follow, so awaiting it here would block them. It
    // runs on its own, and the test polls for its widgets.
    async::spawn(showTaskSharePicker(nav, clock.now(), task(id)), "test");
    ASSERT_TRUE(testsupport::waitUntil([&] { return find(QStringLiteral("task-share-opt-text")) != nullptr; }));
    settle();
    testsupport::saveScreenshot(scope.get(), QStringLiteral("share_picker_options_390"));
    click(QStringLiteral("task-share-opt-text"));
    // The label names the picture once the attachment has been read, so this also waits for that
    // load.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        auto *b = find<ShareButton>(QStringLiteral("task-share-text-share"));
        return b && b->label() == QStringLiteral("分享文本 + 1 张图");
    })) << find<ShareButton>(QStringLiteral("task-share-text-share"))->label().toStdString()
        << find(QStringLiteral("task-share-text-preview"))->accessibleName().toStdString();
    EXPECT_TRUE(find(QStringLiteral("task-share-att-switch"))->isVisible());
    testsupport::saveScreenshot(scope.get(), QStringLiteral("share_picker_text_390"));
    click(QStringLiteral("task-share-text-copy"));
    EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith(QStringLiteral("【任务】季度会议")));
    EXPECT_EQ(toasts.messages().last(), QStringLiteral("已复制"));

    // Two quick taps give one share: the second comes before the first could end.
    {
        QWidget *button = find(QStringLiteral("task-share-text-share"));
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        settle();
    }
    ASSERT_TRUE(testsupport::waitUntil([&] { return toasts.messages().last().startsWith(QStringLiteral("已调起分享")); }));
    ASSERT_EQ(share->shared.size(), 1);
    EXPECT_EQ(share->shared.first().files.size(), 1);
    // Text and picture go different ways: the share gets the image file, and the text is put on
    // the clipboard too.
    EXPECT_EQ(toasts.messages().last(), QStringLiteral("已调起分享 · 文本已复制（图片随发）"));

    find<QCheckBox>(QStringLiteral("task-share-att-switch"))->setChecked(false);
    settle();
    EXPECT_EQ(find<ShareButton>(QStringLiteral("task-share-text-share"))->label(), QStringLiteral("分享文本"));
    // A failed share is reported, frees the button for another try and leaves the picker open. The
    // message also tells the user that the text is on the clipboard all the same.
    share->fail = true;
    click(QStringLiteral("task-share-text-share"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return toasts.messages().last() == QStringLiteral("调起分享失败，请重试（文本已复制）"); }));
    EXPECT_FALSE(find<ShareButton>(QStringLiteral("task-share-text-share"))->busy());
    EXPECT_NE(find(QStringLiteral("task-share-picker")), nullptr);
}

// Sections without content are still printed with 无, while the lines for code and remark are left
// out when unset.
TEST(TaskReportText, BareTaskLinesAndAFullOne)
{
    Task t;
    t.id = 1;
    t.name = QStringLiteral("起草通知");
    t.status = TaskStatus::progress;
    t.assignDate = at(2026, 3, 10, 9, 0);
    t.deadline = at(2026, 3, 12, 23, 59, 59);
    t.partners = QStringLiteral("[]");
    const QStringList lines = buildTaskPlainText(t, {}, {}).split(QLatin1Char('\n'));
    for (const char *l : {"【子任务】无", "【附件】无", "【通知清单】无", "【工作小结】无"})
        EXPECT_TRUE(lines.contains(QString::fromUtf8(l))) << l;
    for (const QString &l : lines) {
        EXPECT_FALSE(l.startsWith(QStringLiteral("【编号】")));
        EXPECT_FALSE(l.startsWith(QStringLiteral("【备注】")));
    }
    t.code = QStringLiteral("A-1");
    t.remark = QStringLiteral("带材料");
    const QString full = buildTaskPlainText(t, {}, {});
    EXPECT_TRUE(full.contains(QStringLiteral("【编号】A-1")));
    EXPECT_TRUE(full.contains(QStringLiteral("【备注】\n带材料")));
}

TEST(EventCardData, SkipsRecordingsAndFollowsTheTask)
{
    QTemporaryDir dir;
    const QString photo = dir.filePath(QStringLiteral("p.png"));
    // r.png is a proper image and flagged as one; its place in a recordings folder is what keeps
    // it out. The third attachment is the reverse: an image file whose flag says that it is none.
    QDir().mkpath(dir.filePath(QStringLiteral("recordings")));
    const QString rec = dir.filePath(QStringLiteral("recordings/r.png"));
    QImage(4, 4, QImage::Format_RGB32).save(photo);
    QImage(4, 4, QImage::Format_RGB32).save(rec);
    Task t;
    t.id = 7;
    t.name = QStringLiteral("外出调研");
    t.category = QStringLiteral("外出");
    t.partners = QStringLiteral("[{\"name\":\" 财务处 \"},{\"name\":\"  \"},{\"name\":\"办公室\"}]");
    t.assignDate = at(2026, 3, 1, 9, 5);
    t.deadline = at(2026, 3, 9, 17, 0);
    // The first entry refers to attachment 1, the second to none. The picture lists keep one place
    // per entry, so the second list is there and empty.
    t.checklist = QStringLiteral("[{\"id\":\"c1\",\"text\":\"订车\",\"done\":true,\"attIds\":[1]},{\"id\":\"c2\",\"text\":\"报批\",\"done\":false}]");
    Attachment a1;
    a1.id = 1;
    a1.isImage = true;
    a1.path = photo;
    Attachment a2;
    a2.id = 2;
    a2.isImage = true;
    a2.path = rec;
    Attachment a3;
    a3.id = 3;
    a3.isImage = false;
    a3.path = photo;
    const EventShareCardData d = eventCardDataOf(t, at(2026, 3, 12, 15, 0), {a1, a2, a3}, {}, {});
    EXPECT_EQ(d.partnerNames, (QStringList {QStringLiteral("财务处"), QStringLiteral("办公室")}));
    EXPECT_EQ(d.images.size(), 1);
    ASSERT_EQ(d.checklistImages.size(), 2);
    EXPECT_EQ(d.checklistImages.at(0).size(), 1);
    EXPECT_TRUE(d.checklistImages.at(1).isEmpty());
    EXPECT_EQ(d.checklistSummary, (std::optional<std::pair<int, int>>({1, 2})));
    EXPECT_TRUE(d.overdue);
    // From 9 March 17:00 to 12 March 15:00 fewer than three full days have passed, yet the dates
    // are three apart and the result is 3.
    EXPECT_EQ(d.overdueDays, 3);
    EXPECT_EQ(EventCategoryStyle::of(QStringLiteral("调研")).color, argb(0xFF0A84FF));
    EXPECT_EQ(EventCategoryStyle::of(QStringLiteral("公文")).color, argb(0xFF5856D6));
}

TEST(EventCardTexts, FullDateFileNameAndShortError)
{
    // A time of 00:00 or 23:59:59 means a date without a time and is left off; 14:30 is shown.
    EXPECT_EQ(eventCardFullDate(at(2026, 3, 5, 23, 59, 59)), QStringLiteral("2026-03-05"));
    EXPECT_EQ(eventCardFullDate(at(2026, 3, 5, 0, 0)), QStringLiteral("2026-03-05"));
    EXPECT_EQ(eventCardFullDate(at(2026, 3, 5, 14, 30)), QStringLiteral("2026-03-05 14:30"));
    struct Case
    {
        const char *code;
        QString name;
    };
    const QDateTime now = at(2026, 3, 5, 9, 7);
    // The name takes the trimmed code, or No with the task's id when the code is empty. Characters
    // that file names may not hold on some systems, the slashes among them, and the tab become one
    // underscore each, so "../../etc" turns into ".._.._etc", a single path component.
    const Case cases[] = {
        {"", QStringLiteral("Tolvane事件卡-No42-20260305-0907.png")},
        {"  HY-01 ", QStringLiteral("Tolvane事件卡-HY-01-20260305-0907.png")},
        {"a/b\\c:d*e?f\"g<h>i|j", QStringLiteral("Tolvane事件卡-a_b_c_d_e_f_g_h_i_j-20260305-0907.png")},
        {"../../etc", QStringLiteral("Tolvane事件卡-.._.._etc-20260305-0907.png")},
        {"x\ty", QStringLiteral("Tolvane事件卡-x_y-20260305-0907.png")},
    };
    for (const Case &k : cases) {
        Task t;
        t.id = 42;
        t.code = QString::fromUtf8(k.code);
        EXPECT_EQ(eventCardFileName(t, now), k.name) << k.code;
    }
    Task longCode;
    longCode.code = QString(80, QLatin1Char('Z'));
    EXPECT_EQ(eventCardFileName(longCode, now), QStringLiteral("Tolvane事件卡-") + QString(60, QLatin1Char('Z')) + QStringLiteral("-20260305-0907.png"));
    // The type name before the colon is dropped, whether the colon is ASCII or full width, and the
    // rest is trimmed. Text of blanks gives the general message; 70 characters become 60 and an
    // ellipsis.
    EXPECT_EQ(shortErrorText(QStringLiteral("FileSystemException: 磁盘已满")), QStringLiteral("磁盘已满"));
    EXPECT_EQ(shortErrorText(QStringLiteral("StateError：坏了 ")), QStringLiteral("坏了"));
    EXPECT_EQ(shortErrorText(QStringLiteral("  ")), QStringLiteral("未知错误"));
    EXPECT_EQ(shortErrorText(QString(70, QLatin1Char('x'))), QString(60, QLatin1Char('x')) + QStringLiteral("…"));
}

TEST(EventCard, MinimumCardTextsByKeyAndA1080By1440Png)
{
    Task t;
    t.id = 3;
    t.name = QStringLiteral("起草通知");
    t.category = QStringLiteral("  ");
    t.partners = QStringLiteral("[]");
    t.assignDate = at(2026, 3, 1, 9, 5);
    t.deadline = at(2026, 3, 20, 23, 59, 59);
    const EventShareCardData d = eventCardDataOf(t, at(2026, 3, 12, 15, 0), {}, {}, {});
    EventShareCard card(d);
    // A blank category is shown as 任务, while a missing code gets no widget at all. The deadline at
    // 23:59:59 is shown as a date.
    EXPECT_EQ(card.findChild<QWidget *>(QStringLiteral("event-card-category"))->accessibleName(), QStringLiteral("任务"));
    EXPECT_EQ(card.findChild<QWidget *>(QStringLiteral("event-card-code")), nullptr);
    EXPECT_EQ(card.findChild<QWidget *>(QStringLiteral("event-card-time-assign"))->accessibleName(), QStringLiteral("交办  2026-03-01 09:05"));
    EXPECT_EQ(card.findChild<QWidget *>(QStringLiteral("event-card-time-deadline"))->accessibleName(), QStringLiteral("截止  2026-03-20"));
    EXPECT_EQ(card.findChild<QWidget *>(QStringLiteral("event-card-footer-brand"))->accessibleName(),
        QStringLiteral("由Tolvane App 生成 · download.tolvane.com"));
    EXPECT_EQ(card.findChild<QWidget *>(QStringLiteral("event-card-footer-date"))->accessibleName(), QStringLiteral("2026-03-12"));
    EXPECT_EQ(card.findChild<QWidget *>(QStringLiteral("event-card-meta")), nullptr);
    // The card is rendered without being shown in a window. With so little content the picture
    // takes the smallest height, 1440.
    const QByteArray png = captureEventCardPng(&card);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("card.png"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(png);
    f.close();
    const QImage back(path);
    EXPECT_EQ(back.size(), QSize(1080, 1440));
}

TEST_F(ShareFixture, SaveCancelledDoneFailingShareInEventCardsAndBatch)
{
    start();
    const qint64 id = addTask(QStringLiteral("季度会议"), QStringLiteral("a/b"));
    dialogs->openForReal(QStringLiteral("event-share-sheet"), nav);
    async::spawn(showEventShareSheet(nav, clock.now(), task(id)), "test");
    ASSERT_TRUE(testsupport::waitUntil([&] { return find(QStringLiteral("event-share-save")) != nullptr; }));
    settle();
    testsupport::saveScreenshot(scope.get(), QStringLiteral("event_share_sheet_390"));

    files->answers.enqueue({});
    click(QStringLiteral("event-share-save"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !toasts.messages().isEmpty(); }));
    EXPECT_EQ(toasts.messages().last(), QStringLiteral("已取消保存"));

    const QString target = tmp.filePath(QStringLiteral("out.png"));
    files->answers.enqueue({target});
    click(QStringLiteral("event-share-save"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return toasts.messages().last().startsWith(QStringLiteral("已保存")); }));
    EXPECT_EQ(toasts.messages().last(), QStringLiteral("已保存：") + target);
    EXPECT_EQ(QImage(target).width(), 1080);
    ASSERT_FALSE(files->saveRequests.isEmpty());

    // The folder does not exist and is not created, so writing fails and the sheet reports it.
    files->answers.enqueue({tmp.filePath(QStringLiteral("no/such/dir/x.png"))});
    click(QStringLiteral("event-share-save"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return toasts.messages().last().startsWith(QStringLiteral("保存失败：")); }));

    // Sharing needs a file, so the card is written to an event_cards folder first. The name ends
    // in 1500 because the manual clock still stands at 15:00.
    click(QStringLiteral("event-share-wechat"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !share->shared.isEmpty(); }));
    const QString shared = share->shared.first().files.first().path;
    EXPECT_EQ(QFileInfo(shared).dir().dirName(), QStringLiteral("event_cards"));
    EXPECT_EQ(QFileInfo(shared).fileName(), QStringLiteral("Tolvane事件卡-a_b-20260312-1500.png"));
    click(QStringLiteral("event-share-close"));
    settle();

    // Batch: three ids, one missing, two sheets one after the other.
    dialogs = std::make_shared<ui::ScriptedDialogService>();
    // The new service knows no names to open for real, so the sheets of the batch are answered
    // from the script. It replaces the one given to the navigator by start().
    nav->setDialogService(dialogs);
    const qint64 other = addTask(QStringLiteral("第二项"));
    toasts.clear();
    bool finished = false;
    // Two dismissals are enough for three ids, since 999 has no task and opens no sheet.
    dialogs->answerDismiss();
    dialogs->answerDismiss();
    // The lambda captures nothing and takes its data as parameters: those are kept in the
    // coroutine frame, while the captures of this temporary would be gone once the statement ends
    // with the coroutine suspended.
    async::spawn([](QWidget *w, QList<qint64> ids, bool *done) -> QCoro::Task<> {
        co_await shareTasksAsEventCards(w, ids);
        *done = true;
    }(nav, {id, 999, other}, &finished), "test");
    ASSERT_TRUE(testsupport::waitUntil([&] { return finished; }));
    // The announced number is that of the ids given, with the missing task still among them.
    EXPECT_EQ(toasts.messages().first(), QStringLiteral("将依次打开 3 张事件卡"));
    ASSERT_EQ(dialogs->requests().size(), 2);
    EXPECT_EQ(dialogs->requests().at(0).name, QStringLiteral("event-share-sheet"));
}

TEST_F(ShareFixture, Screenshots)
{
    struct Case
    {
        const char *suffix;
        QSize size;
        AppThemeMode mode;
    };
    const Case cases[] = {
        {"390_light", {390, 844}, AppThemeMode::light},
        {"390_dark", {390, 844}, AppThemeMode::dark},
        {"1280_light", {1280, 800}, AppThemeMode::light},
        {"1280_dark", {1280, 800}, AppThemeMode::dark},
    };
    for (const Case &c : cases) {
        // The old widgets are removed and their events run before start() builds the next scope.
        // The database stays, so every round adds one more task and works with the id it got.
        scope.reset();
        settle();
        dialogs = std::make_shared<ui::ScriptedDialogService>();
        start(c.size);
        theme->setThemes(buildLightTheme(AppAccent::blue), buildDarkTheme(AppAccent::blue), c.mode);
        settle();
        const QString sfx = QString::fromLatin1(c.suffix);
        const qint64 id = addTask(QStringLiteral("季度工作会议筹备与材料报送"), QStringLiteral("HY-2026-03"));
        QWidget *page = nav->findChild<QWidget *>();
        const QHash<qint64, TaskStatus> st {{id, TaskStatus::progress}};
        const RadialActionSet set = taskListRadialActions(false, {id}, st, TaskStatus::progress, PaletteContextExt::palette(theme), {});
        QPointer<RadialMenuSession> m = RadialActionMenu::show(page, nav->mapToGlobal(QPoint(c.size.width() / 2, 400)), set.hubLabel, set.items, true);
        ASSERT_TRUE(m);
        // The menu animates on the manual clock, which stands still unless it is moved, so the
        // opening gets its time here.
        clock.advance(250);
        // 60 right and 20 up is about 63 from the centre and 72 degrees from up, so sector 1 of
        // the five is active in the picture.
        m->handleMove(m->centre() + QPoint(60, -20));
        settle();
        testsupport::saveScreenshot(scope.get(), QStringLiteral("radial_menu_") + sfx);
        m->close();
        clock.advance(200);
        settle();

        dialogs->openForReal(QStringLiteral("task-share-picker"), nav);
        dialogs->openForReal(QStringLiteral("event-share-sheet"), nav);
        async::spawn(showTaskSharePicker(nav, clock.now(), task(id)), "test");
        ASSERT_TRUE(testsupport::waitUntil([&] { return find(QStringLiteral("task-share-opt-text")) != nullptr; }));
        settle();
        testsupport::saveScreenshot(scope.get(), QStringLiteral("share_picker_options_") + sfx);
        click(QStringLiteral("task-share-opt-text"));
        settle();
        testsupport::saveScreenshot(scope.get(), QStringLiteral("share_picker_text_") + sfx);
        // Goes back to the options and on to the card; the picker must be gone when the sheet is
        // there.
        click(QStringLiteral("task-share-back"));
        click(QStringLiteral("task-share-opt-card"));
        ASSERT_TRUE(testsupport::waitUntil([&] { return find(QStringLiteral("event-share-save")) != nullptr; }));
        EXPECT_EQ(find(QStringLiteral("task-share-picker")), nullptr);
        settle(20);
        testsupport::saveScreenshot(scope.get(), QStringLiteral("event_share_sheet_") + sfx);
        click(QStringLiteral("event-share-close"));
        settle();
    }
}

TEST(EventCard, FullCardPngUnderBothThemes)
{
    QTemporaryDir dir;
    const QString photo = dir.filePath(QStringLiteral("p.png"));
    QImage img(800, 500, QImage::Format_RGB32);
    img.fill(QColor(0x88, 0xAA, 0xCC));
    img.save(photo);
    Task t;
    t.id = 9;
    t.name = QStringLiteral("季度工作会议筹备与材料报送，涉及多个部门协同");
    t.category = QStringLiteral("会议");
    t.code = QStringLiteral("HY-2026-03");
    t.remark = QStringLiteral("会议材料请于周五前报送办公室，纸质版一式三份。");
    t.partners = QStringLiteral("[{\"name\":\"财务处\"},{\"name\":\"办公室\"},{\"name\":\"人事处\"}]");
    t.assignDate = at(2026, 3, 1, 9, 5);
    t.deadline = at(2026, 3, 9, 17, 0);
    t.checklist = QStringLiteral("[{\"id\":\"c1\",\"text\":\"订会议室\",\"done\":true,\"attIds\":[1]},{\"id\":\"c2\",\"text\":\"通知参会人员\",\"done\":false}]");
    Attachment a;
    a.id = 1;
    a.isImage = true;
    a.path = photo;
    TaskFieldValues fields;
    fields.insert(QStringLiteral("会议地点"), QStringLiteral("三楼会议室"));
    const EventShareCardData d = eventCardDataOf(t, at(2026, 3, 12, 15, 0), {a}, fields, {});
    for (AppThemeMode mode : {AppThemeMode::light, AppThemeMode::dark}) {
        ThemeScope scope;
        scope.setThemes(buildLightTheme(AppAccent::blue), buildDarkTheme(AppAccent::blue), mode);
        auto *card = new EventShareCard(d);
        scope.setContent(card);
        const QByteArray png = captureEventCardPng(card);
        const QImage back = QImage::fromData(png, "PNG");
        EXPECT_EQ(back.width(), 1080);
        // The content needs more than the smallest height, so the card grows downward while its
        // width stays 1080.
        EXPECT_GT(back.height(), 1440);
        // The card is light whatever the theme.
        EXPECT_GT(qGray(back.pixel(30, back.height() - 30)), 240);
        // The picture goes into a screens folder beside the program's own, which mkpath() creates
        // when needed.
        const QString out = QDir(QCoreApplication::applicationDirPath()).filePath(
            QStringLiteral("../screens/event_card_full_") + (mode == AppThemeMode::dark ? QStringLiteral("dark") : QStringLiteral("light")) + QStringLiteral(".png"));
        QDir().mkpath(QFileInfo(out).path());
        QFile f(out);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(png);
    }
}
