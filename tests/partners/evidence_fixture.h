// The ground of the evidence card and preview page tests: the task detail's fixture (real SQLite
// file, manual clock, scripted dialogs and pickers, toast sink) with a signed-in account whose
// token the screens read, a server client on the loopback server, and recording doubles of the
// file opener and the URL launcher.
#pragma once

#include "providers/controllers/auth_controller.h"
#include "core/files/owned_folders.h"
#include "core/logic/tasks/task_stage_store.h"
#include "core/network/http_client.h"
#include "design_system/components/app_text.h"
#include "pages/task_detail/stage_bridge.h"
#include "providers/auth_providers.h"
#include "providers/file_opener_providers.h"
#include "providers/network_providers.h"

#include "platform/plugins/testing/recording_plugins.h"

#include "support/fixed_auth.h"
#include "support/loopback_server.h"
#include "taskdetail/detail_fixture.h"

#include <QFile>
#include <QImage>

namespace evidencetest {

using namespace detailtest;

using testsupport::FixedAuth;

// Stands in for the opener that would start an outside program: it notes the path and answers with
// the program's own isOpenableOwnedFile check. The path is noted before the check, so a refused
// path is in the list too, and an unchanged list proves that open was not called at all.
class RecordingFileOpener : public OwnedFileOpener
{
public:
    QStringList opened;
    QCoro::Task<bool> open(QString path) override
    {
        opened << path;
        co_return isOpenableOwnedFile(path);
    }
};

// Call startSignedIn before using token, scope, theme or nav, since it fills them. The helpers
// below write straight to the attachment folder and the database, past the screens.
struct EvidenceFixture : DetailFixture
{
    testsupport::LoopbackServer server;
    QString token;
    // Shared with the provider override, so the test can still read the recorded paths after the
    // scope that used it is gone.
    std::shared_ptr<RecordingFileOpener> opener = std::make_shared<RecordingFileOpener>();
    std::shared_ptr<plugins::RecordingUrlLauncher> launcher = std::make_shared<plugins::RecordingUrlLauncher>();

    // The detail's fixture with the extra roots of these screens.
    void startSignedIn(QSize size = QSize(390, 844), bool signedIn = true)
    {
        // A test may build its screens more than once; the account and the plugins stay.
        if (token.isEmpty()) {
            // A non-empty token doubles as the mark of the first run. Without that guard a second
            // build would create the account "zhang" again and register the plugins twice.
            token = server.createAccount(QStringLiteral("zhang"), QStringLiteral("pw123456"));
            registry.add<plugins::FilePicker>(files);
            registry.add<plugins::ImagePicker>(images);
            registry.add<plugins::UrlLauncher>(launcher);
        }
        AuthState auth;
        auth.loggedIn = signedIn;
        if (signedIn)
            auth.token = token;
        // The token is copied into the callback, so this client keeps the sign-in state of this
        // build. The raw pointer gets its owner only in the httpClientProvider override below.
        auto *client = new HttpClient([t = auth.token] { return t; }, nullptr);
        client->setBaseUrlForTesting(server.baseUrl());
        std::vector<state::Override> overrides;
        overrides.push_back(dbProvider.overrideWithValue(db.get()));
        overrides.push_back(prefsProvider.overrideWithValue(static_cast<plugins::PreferencesStore *>(&prefs)));
        // The context holds plain addresses of fixture members, so the screens must not outlive
        // the fixture.
        overrides.push_back(engineContextProvider.overrideWithValue(ui::EngineContext {&host.messenger, &registry, nullptr}));
        overrides.push_back(kvPushRequesterProvider.overrideWithValue(std::shared_ptr<KvPushRequester>(pushes)));
        // The provider yields a null service here, so the screens have no upload service to call.
        overrides.push_back(attachmentUploadProvider.overrideWithValue(std::shared_ptr<AttachmentUploadService>()));
        overrides.push_back(authStateProvider.overrideWith([auth] { return std::make_unique<FixedAuth>(auth); }));
        overrides.push_back(httpClientProvider.overrideWithValue(std::shared_ptr<HttpClient>(client)));
        overrides.push_back(ownedFileOpenerProvider.overrideWithValue(std::shared_ptr<OwnedFileOpener>(opener)));
        // Assigning builds the new scope before the old one is destroyed. A test that builds twice
        // resets the scope and settles first, so the two never overlap.
        scope = std::make_unique<state::ProviderScope>(std::move(overrides));
        theme = new ThemeScope;
        scope->setContent(theme);
        // The navigator goes inside the theme and the theme inside the scope, so pages can reach
        // both. Dialogs and routes are set before anything is shown.
        nav = new ui::Navigator;
        theme->setContent(nav);
        nav->setDialogService(dialogs);
        installAppRoutes(*nav);
        scope->resize(size);
        scope->show();
        settle();
    }

    // A picture of w × h in the attachment store, as a picked photo would be.
    static QString storedImage(int w = 640, int h = 420, QColor colour = QColor(0x3B, 0x82, 0xF6))
    {
        // White lines at every 40th row, 11 of them at the default height of 420, give the plain
        // fill a direction, so a quarter turn is visible.
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(colour);
        for (int y = 0; y < h; y += 40)
            for (int x = 0; x < w; ++x)
                image.setPixelColor(x, y, Qt::white);
        // The stamp comes from the real clock, not the fixture's manual one, which may stand still
        // between two calls.
        const QString path = ownedfs::createUniqueFile(
            ownedfs::attachmentsDir(), QStringLiteral("t"), QString::number(QDateTime::currentMSecsSinceEpoch()), ".png");
        image.save(path, "PNG");
        return path;
    }
    static QString storedFile(const QByteArray &bytes, const QString &ext)
    {
        // ext carries its dot, as in ".pdf". The bytes are written as given and need not be a
        // valid file of that type. Leaving the function closes the file and flushes it.
        const QString path = ownedfs::createUniqueFile(
            ownedfs::attachmentsDir(), QStringLiteral("f"), QString::number(QDateTime::currentMSecsSinceEpoch()), ext);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }

    qint64 addAttachment(qint64 taskId, const QString &name, const QString &path, bool image,
        std::optional<QString> remote = std::nullopt)
    {
        // An empty path makes a row without a local copy. Without remote the column is left unset,
        // which differs from passing an empty string.
        AttachmentsCompanion c = AttachmentsCompanion::insert(name, path);
        c.isImage = image;
        c.taskId = std::optional<qint64>(taskId);
        if (remote)
            c.remoteUrl = std::optional<QString>(*remote);
        return testsupport::await(dao().insertAttachment(c));
    }
    QList<Attachment> attachments(qint64 taskId) { return testsupport::await(dao().getTaskAttachments(taskId)); }
    std::optional<TaskStageRecord> stageRecord(qint64 taskId)
    {
        // Reads the database, not the provider state, so a test can compare the two. The pointer
        // leads into the local map, so the record is copied before the map goes away.
        const TaskStagesMap map = testsupport::await(getTaskStagesOnce(*db));
        const TaskStageRecord *r = map.find(taskKeyOf(taskId));
        return r ? std::optional(*r) : std::nullopt;
    }
};

} // namespace evidencetest
