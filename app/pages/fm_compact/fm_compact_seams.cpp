#include "pages/fm_compact/fm_compact_seams.h"

#include "design_system/components/app_text.h"
#include "pages/home/shell_seams.h"

#include "platform/ui/dialog_service.h"

#include <QVBoxLayout>
#include <QWidget>

namespace fmseams {

namespace {

// A plain box naming the neighbour and what it will show.
QWidget *pendingBox(const QString &className, const QString &line)
{
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("pending-") + className);
    box->setAttribute(Qt::WA_TranslucentBackground);
    box->setMinimumSize(320, 140);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(16, 14, 16, 14);
    auto *name = new AppText(className, {12.5, 700}, paletteRole(&AppPalette::textSecondary));
    name->setAccessibleName(className);
    column->addWidget(name);
    auto *text = new AppText(line, {11.5, 400}, paletteRole(&AppPalette::textTertiary));
    text->setOverflow(AppText::Overflow::Wrap);
    text->setAccessibleName(line);
    column->addWidget(text);
    column->addStretch(1);
    return box;
}

QCoro::Task<> openPending(QWidget *context, QString className, QString line)
{
    ui::DialogService *dialogs = context ? ui::dialogServiceFor(context) : nullptr;
    if (!dialogs)
        co_return;
    ui::SheetOptions options;
    options.dialog.maxWidth = 420;
    auto opening = dialogs->showSheet(
        QStringLiteral("pending-") + className, [className, line] { return pendingBox(className, line); }, options);
    co_await opening;
}

} // namespace

QCoro::Task<> showCollectSheet(QWidget *context, QStringList defaultTags, std::optional<QString> folderId)
{
    QString line = QStringLiteral("收录到文件夹 ") + folderId.value_or(QStringLiteral("（根）"));
    if (!defaultTags.isEmpty())
        line += QStringLiteral(" · 标签 ") + defaultTags.join(QStringLiteral("、"));
    auto opening = openPending(context, QStringLiteral("CollectSheet"), line);
    co_await opening;
}

QCoro::Task<> showRecordSheet(QWidget *context)
{
    auto opening = shellseams::showRecordSheet(context);
    co_await opening;
}

QCoro::Task<> showRecordingPlayerSheet(QWidget *context, QString name, QString path)
{
    Q_UNUSED(path)
    auto opening = openPending(context, QStringLiteral("RecordingPlayerSheet"), QStringLiteral("播放 ") + name);
    co_await opening;
}

} // namespace fmseams
