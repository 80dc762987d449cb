// The evidence card of a task with 200 attachments, each a 12-megapixel JPEG: the card is shown with
// all its boxes (goal: 50 ms) and every thumbnail is decoded (goal: 2 s). Thumbnails are decoded at
// box size on workers, never on the UI thread and never while painting, so the first figure does not
// grow with the photos' size.
#include "providers/controllers/auth_controller.h"
#include "core/db/app_database.h"
#include "core/db/task_dao.h"
#include "design_system/theme_scope.h"
#include "pages/task_detail/attachment_thumb.h"
#include "pages/task_detail/task_evidence_card.h"
#include "pages/widgets/attachments/attachment_thumb_loader.h"
#include "providers/auth_providers.h"
#include "providers/core_providers.h"
#include "providers/upload_providers.h"

#include "platform/state/provider_scope.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QTemporaryDir>

#include "bench_support.h"

#include <benchmark/benchmark.h>

namespace {

// Times the evidence card of one task inside a phone-sized scope. Ground stores the task and its
// 200 picture attachments in a temporary database before the clock runs. showCard() then puts a
// new card into the scroll area, pumps events until the card lists all attachments, and forces
// layout and a repaint. The first benchmark ends there; the second starts each round with the
// thumbnail loader cleared and keeps pumping until the thumbnail boxes are settled.
constexpr int kAttachments = 200;

// Overrides the auth state with a default AuthState that is there at once, so no sign-in work
// enters the figures.
class FixedAuth : public AuthController
{
public:
    AuthState build() { return {}; }
};

// Handling an event can post others, so three passes give those a turn. It does not wait for work
// on other threads.
void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

struct Ground
{
    // The order of these members matters: db opens a file inside dir, and scope holds a pointer to
    // db. Destruction runs the other way round, so the scope goes first and the directory last.
    QTemporaryDir dir;
    AppDatabase db {openAppDatabaseConnectionAt(dir.filePath(QStringLiteral("bench.sqlite3")))};
    state::ProviderScope scope {{dbProvider.overrideWithValue(&db),
        attachmentUploadProvider.overrideWithValue(std::shared_ptr<AttachmentUploadService>()),
        authStateProvider.overrideWith([] { return std::make_unique<FixedAuth>(); })}};
    ThemeScope *theme = new ThemeScope;
    QScrollArea *scroll = new QScrollArea;
    Task task;

    Ground()
    {
        // One 4000 × 3000 photo with detail in it, stored under 200 names.
        QImage photo(4000, 3000, QImage::Format_RGB32);
        QPainter p(&photo);
        // Fills an 80 by 60 grid of squares whose hue changes from one to the next: the square at
        // x = 50, y = 100 gets 7 + 26 = 33.
        for (int y = 0; y < 3000; y += 50)
            for (int x = 0; x < 4000; x += 50)
                p.fillRect(x, y, 50, 50, QColor::fromHsv((x / 50 * 7 + y / 50 * 13) % 360, 160, 200));
        // The painter has to be finished with the image before it is saved.
        p.end();
        const QString first = dir.filePath(QStringLiteral("p0.jpg"));
        photo.save(first, "JPG", 85);
        TasksCompanion c = TasksCompanion::insert(QStringLiteral("现场检查"), TaskSource::oral,
            QDateTime::currentDateTime(), QDateTime::currentDateTime(), TaskStatus::progress, TaskPriority::mid);
        task.id = wait(db.taskDao().insertTask(c));
        // Index 0 is the photo just saved, and QFile::copy() does not overwrite, so the copies
        // start at 1. Every attachment thus has a file of its own.
        for (int i = 0; i < kAttachments; ++i) {
            const QString path = dir.filePath(QStringLiteral("p%1.jpg").arg(i));
            if (i > 0)
                QFile::copy(first, path);
            AttachmentsCompanion a = AttachmentsCompanion::insert(QStringLiteral("现场%1.jpg").arg(i + 1), path);
            a.isImage = true;
            a.taskId = std::optional<qint64>(task.id);
            wait(db.taskDao().insertAttachment(a));
        }
        // Reads the row back so that the card gets the stored task; the dereference relies on the
        // insert above.
        task = *wait(db.taskDao().getById(task.id));
        scroll->setWidgetResizable(true);
        theme->setContent(scroll);
        scope.setContent(theme);
        scope.resize(390, 844);
        scope.show();
        settle();
    }

    // Pumps the event loop until the task has filled out. The runner captures nothing and takes
    // its inputs as parameters, because those are kept in the coroutine's frame while captures
    // would stay in the lambda object.
    template<class T> static T wait(QCoro::Task<T> t)
    {
        std::optional<T> out;
        auto runner = [](QCoro::Task<T> inner, std::optional<T> *o) -> QCoro::Task<> {
            o->emplace(co_await std::move(inner));
        };
        auto r = runner(std::move(t), &out);
        while (!out)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        return std::move(*out);
    }
};

// QScrollArea::setWidget() deletes the widget it held before, so the returned card is valid until
// the next call. From the second round on, that deletion is part of the measured time.
TaskEvidenceCard *showCard(Ground &ground)
{
    auto *card = new TaskEvidenceCard(ground.task, false, std::nullopt);
    ground.scroll->setWidget(card);
    while (card->shownAttachments().size() < kAttachments)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    // Delivers the pending layout requests now, so the repaint below draws the final geometry.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    ground.scroll->viewport()->repaint();
    return card;
}

void BM_EvidenceCardShownWith200Photos(benchmark::State &state)
{
    Ground ground;
    for (auto _ : state)
        showCard(ground);
}
BENCHMARK(BM_EvidenceCardShownWith200Photos)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_EvidenceThumbnailsAllDecoded(benchmark::State &state)
{
    Ground ground;
    for (auto _ : state) {
        state.PauseTiming();
        // Decoded thumbnails are kept for the run: each round starts from none.
        AttachmentThumbLoader::instance().waitForDecodesForTesting();
        // Cleared after the wait, so none of the earlier decodes is still running when the
        // thumbnails are dropped.
        AttachmentThumbLoader::instance().clear();
        state.ResumeTiming();
        TaskEvidenceCard *card = showCard(ground);
        for (;;) {
            // Stays true if every box found is settled. The boxes are looked up again on each
            // pass, so ones created in the meantime count too.
            bool settled = true;
            for (AttachmentThumbBox *box : card->findChildren<AttachmentThumbBox *>())
                settled = settled && box->isSettled();
            if (settled)
                break;
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        }
    }
}
// Two rounds are enough work here, as each one covers 200 large photos.
BENCHMARK(BM_EvidenceThumbnailsAllDecoded)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char **argv)
{
    return benchsupport::runWithWidgets(argc, argv);
}
