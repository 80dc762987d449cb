// Pictures of the cabinet's screens for review, light and dark, phone and desktop sizes: the
// cabinet page (empty, and with tagged files and pictures), the collect sheet, the tag editor, the
// template panel and the attachment section of trip, meeting and other records.
#include "cabinet_fixture.h"

#include "pages/cabinet/attachment_tag_editor.h"
#include "pages/cabinet/cabinet_collect.h"
#include "pages/cabinet/doc_template_panel.h"
#include "pages/cabinet/module_attachments_section.h"

#include "design_system/components/app_page_background.h"

#include "platform/async/spawn.h"

#include <QScrollArea>
#include <QVBoxLayout>

using namespace cabtest;

namespace {

// Takes pictures and compares nothing itself. fill() stores the sample data, cabinetPage() and
// panelAndSections() walk through the screens at a given size, and both() shoots the current
// screen in light and dark. The window width goes into the picture names, so phone and desktop
// runs do not overwrite each other.
struct CabinetScreens : CabinetFixture
{
    void fill()
    {
        for (const char *name : {"人事", "财务", "上级文件", "会议"}) {
            testsupport::await(dao().addCabinetTag(QString::fromUtf8(name)));
            // Moves the clock on so that no two tags are added at the same time.
            clock.advance(1000);
        }
        // The trip record that the second file is attached to; the other four belong to no record.
        const qint64 rec = addRecord(WorkModule::trip, QStringLiteral("外出调研"));
        addFile(QStringLiteral("关于做好春季防火工作的通知.pdf"), QStringLiteral("[\"上级文件\",\"人事\"]"), {}, {},
            at(2026, 3, 1));
        addFile(QStringLiteral("现场照片.png"), QStringLiteral("[]"), {}, rec, at(2026, 3, 2),
            imageFile(QStringLiteral("p1.png"), QSize(800, 600)), true);
        // A name too long for its tile, with an upright picture, to show the cut-off text and the
        // cropping next to the landscape one above.
        addFile(QStringLiteral("财务报销单据扫描件（三月份）非常长的名字会被截断.jpg"), QStringLiteral("[\"财务\"]"), {}, {},
            at(2026, 3, 3), imageFile(QStringLiteral("p2.jpg"), QSize(600, 900)), true);
        addFile(QStringLiteral("会议纪要.docx"), QStringLiteral("[\"会议\"]"), {}, {}, at(2026, 3, 4));
        // Marked as an image, but nothing is written at this path, so the picture shows how a tile
        // looks when its file is missing.
        addFile(QStringLiteral("丢失的图片.png"), QStringLiteral("[]"), {}, {}, at(2026, 3, 4, 12),
            testsupport::testDir() + QStringLiteral("/none.png"), true);
    }
    void cabinetPage(QSize size)
    {
        start(size);
        const QString tag = QString::number(size.width());
        push(routes::cabinet);
        // Shot before fill(), as the empty state can be had only while nothing is stored. The page
        // stays open and picks up the new files by itself.
        both(QStringLiteral("cabinet_page_empty_") + tag);
        fill();
        settle(20);
        both(QStringLiteral("cabinet_page_files_") + tag);
        click(QStringLiteral("cabinet-chip-财务"));
        both(QStringLiteral("cabinet_page_tag_") + tag);
    }
    void panelAndSections(QSize size)
    {
        start(size);
        const QString tag = QString::number(size.width());
        auto *scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(16, 16, 16, 16);
        column->addWidget(new DocTemplatePanel);
        column->addStretch(1);
        scroll->setWidget(content);
        // Without this the viewport would paint its own background over the page background behind
        // it.
        scroll->viewport()->setAutoFillBackground(false);
        show(new AppPageBackground(scroll));
        both(QStringLiteral("cabinet_doc_template_panel_") + tag);
        nav->pop();

        // The meeting gets no files and so shows the empty state; trip and supply get four each.
        const struct
        {
            WorkModule module;
            const char *name;
            bool files;
        } sections[] = {{WorkModule::trip, "trip", true}, {WorkModule::meeting, "meeting", false},
            {WorkModule::supply, "supply", true}};
        for (const auto &s : sections) {
            const qint64 id = addRecord(s.module, QStringLiteral("记录"));
            if (s.files) {
                addFile(QStringLiteral("现场一.png"), QStringLiteral("[]"), {}, id, {},
                    imageFile(QStringLiteral("m1.png"), QSize(500, 500)), true);
                addFile(QStringLiteral("行程安排表.xlsx"), QStringLiteral("[]"), {}, id);
                // An image whose path does not exist, placed between two real ones so the missing
                // tile can be compared with its neighbours.
                addFile(QStringLiteral("丢失.png"), QStringLiteral("[]"), {}, id, {}, QStringLiteral("/nowhere.png"), true);
                addFile(QStringLiteral("现场二.jpg"), QStringLiteral("[]"), {}, id, {},
                    imageFile(QStringLiteral("m2.jpg"), QSize(300, 700)), true);
            }
            auto *page = new QWidget;
            auto *col = new QVBoxLayout(page);
            col->setContentsMargins(16, 16, 16, 16);
            col->addWidget(new ModuleAttachmentsSection(*testsupport::await(dao().getModuleItem(id))));
            col->addStretch(1);
            show(new AppPageBackground(page));
            both(QStringLiteral("cabinet_module_section_") + QString::fromLatin1(s.name) + QStringLiteral("_") + tag);
            nav->pop();
        }
    }
    // One call gives two pictures: "cabinet_page_empty_390" becomes "cabinet_page_empty_390_light"
    // and "cabinet_page_empty_390_dark". It ends in light mode, so the steps that follow start
    // from the same look.
    void both(const QString &name)
    {
        setDark(false);
        shot(name + QStringLiteral("_light"));
        setDark(true);
        shot(name + QStringLiteral("_dark"));
        setDark(false);
    }
};

} // namespace

TEST_F(CabinetScreens, CabinetPagePhone)
{
    cabinetPage(QSize(390, 844));
}

TEST_F(CabinetScreens, CabinetPageDesktop)
{
    cabinetPage(QSize(1280, 800));
}

TEST_F(CabinetScreens, SheetsAndEditor)
{
    start();
    fill();
    push(routes::cabinet);
    // Both names are registered before anything opens, so the real sheets appear on screen instead
    // of being answered by the test's dialogs.
    dialogs->openForReal(kCollectSheetName, nav);
    dialogs->openForReal(kAttachmentTagEditorName, nav);
    click(QStringLiteral("cabinet-chip-人事"));
    click(QStringLiteral("cabinet-collect-camera"));
    both(QStringLiteral("cabinet_collect_sheet"));
    // Closes the collect sheet first, so the tag editor is not pictured on top of it.
    nav->pop();
    settle();
    // Finds the notice, which carries two tags, and stops there so that a single editor opens.
    for (const Attachment &a : allFiles())
        if (a.tags.contains(QStringLiteral("上级文件"))) {
            // Spawned, not awaited: the editor has to stay open while the test goes on to take its
            // picture.
            async::spawn(editAttachmentTags(nav->currentPage(), container(), a), QStringLiteral("[test]"));
            break;
        }
    settle(20);
    both(QStringLiteral("cabinet_tag_editor"));
}

TEST_F(CabinetScreens, PanelAndSectionsPhone)
{
    panelAndSections(QSize(390, 844));
}

TEST_F(CabinetScreens, PanelAndSectionsDesktop)
{
    panelAndSections(QSize(1280, 800));
}
