// The strip of staged photos over 20 camera-sized JPEGs (4000 × 3000): a form rebuilds its strip on
// every change, so after the first show a rebuild (new tiles, layout and paint) must fit in one
// frame, under 16 ms. The first show, which decodes every photo once at tile size, is measured beside.
#include "pages/capture/outdoor_photo_section.h"

#include "design_system/theme_scope.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include "bench_support.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kPhotos = 20;

struct Ground
{
    QTemporaryDir dir;
    QList<AttachmentsCompanion> rows;
    ThemeScope *theme = new ThemeScope;
    QWidget *form = new QWidget;
    QVBoxLayout *column = new QVBoxLayout(form);
    QWidget *strip = nullptr;

    Ground()
    {
        QImage photo(4000, 3000, QImage::Format_RGB32);
        QPainter p(&photo);
        p.fillRect(photo.rect(), QColor(0x3F, 0x8F, 0xC9));
        p.fillRect(QRect(500, 500, 2000, 1500), QColor(0xE0, 0x9A, 0x3B));
        p.end();
        for (int i = 0; i < kPhotos; ++i) {
            const QString path = dir.filePath(QStringLiteral("photo%1.jpg").arg(i));
            photo.save(path, "JPEG", 85);
            AttachmentsCompanion row = AttachmentsCompanion::insert(QStringLiteral("现场%1.jpg").arg(i), path);
            row.isImage = true;
            rows << row;
        }
        theme->setContent(form);
        theme->resize(390, 844);
        theme->show();
    }
    void rebuild()
    {
        if (strip) {
            strip->hide();
            strip->setParent(nullptr);
            delete strip;
        }
        strip = new OutdoorStagedPhotoStrip(rows, [](int) {});
        column->addWidget(strip);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        form->repaint();
    }
};

void BM_StripRebuildAfterFirstShow(benchmark::State &state)
{
    Ground ground;
    ground.rebuild(); // the first show decodes the photos
    for (auto _ : state)
        ground.rebuild();
}
BENCHMARK(BM_StripRebuildAfterFirstShow)->Unit(benchmark::kMillisecond);

void BM_StripFirstShow(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        Ground ground;
        state.ResumeTiming();
        ground.rebuild();
    }
}
BENCHMARK(BM_StripFirstShow)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char **argv)
{
    return benchsupport::runWithWidgets(argc, argv);
}
