#include "pages/settings/desktop_import_section.h"

#include "design_system/components/section_header.h"
#include "design_system/glass_container.h"
#include "design_system/theme_scope.h"
#include "pages/settings/backup_import_page.h"
#include "pages/settings/setting_row.h"

#include "platform/async/spawn.h"

#include <QPointer>
#include <QVBoxLayout>

namespace {
const QString kTag = QStringLiteral("[settings-import]");
} // namespace

DesktopImportSection::DesktopImportSection(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("desktop-import-section"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(new SectionHeader(QStringLiteral("备份与导入")));
    auto *card = new GlassContainer(GlassLevel::g1, 16, QMargins(0, 0, 0, 0), false);
    SettingRowOptions o;
    o.icon = QStringLiteral("archive");
    o.color = PaletteContextExt::palette(this).primary;
    o.title = QStringLiteral("导入备份文件");
    o.value = QStringLiteral(".tvbak 全量恢复");
    o.isLast = true;
    o.key = QStringLiteral("desktop-import-entry");
    QPointer<DesktopImportSection> self(this);
    // The one import dialog of the desktop: the backup import page in a frame of at most 560 × 720
    // with rounded corners, which a tap beside it does not close.
    o.onTap = [self] {
        if (self)
            async::spawn(showBackupImportDialog(self), kTag);
    };
    card->setChild(new SettingRow(std::move(o)));
    column->addWidget(card);
}
