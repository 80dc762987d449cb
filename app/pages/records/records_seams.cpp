#include "pages/records/records_seams.h"

#include "core/utils/date_util.h"
#include "design_system/components/app_text.h"
#include "design_system/theme_scope.h"
#include "pages/cabinet/attachment_row.h"
#include "pages/cabinet/doc_template_panel.h"
#include "pages/home/shell_seams.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace recordsseams {

namespace {

// The look of every stand-in: a dashed frame around the neighbour's class name and a line of what
// it will show.
class PendingBox : public QWidget
{
public:
    PendingBox(const QString &className, const QString &line, std::function<void()> onTap = {})
        : _onTap(std::move(onTap))
    {
        setObjectName(QStringLiteral("pending-") + className);
        setAttribute(Qt::WA_TranslucentBackground);
        setAccessibleName(className + QLatin1Char(' ') + line);
        if (_onTap)
            setCursor(Qt::PointingHandCursor);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(12, 6, 12, 6);
        column->setSpacing(1);
        auto *name = new AppText(className, {11.5, 700}, paletteRole(&AppPalette::textSecondary));
        name->setAccessibleName(className);
        column->addWidget(name);
        auto *text = new AppText(line, {12, 500}, paletteRole(&AppPalette::textPrimary));
        text->setAccessibleName(line);
        text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        column->addWidget(text);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppPalette &palette = PaletteContextExt::palette(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(withOpacity(palette.textTertiary, 0.5), 1, Qt::DashLine));
        p.setBrush(withOpacity(palette.surface, 0.35));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (_onTap && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
            auto tap = _onTap;
            tap();
        }
    }

private:
    std::function<void()> _onTap;
};

} // namespace

QWidget *fileManagerRecordsView()
{
    auto *box = new PendingBox(QStringLiteral("FileManagerRecordsView"), QStringLiteral("资料库 · 文件夹 · 到期办理"));
    box->setMinimumHeight(120);
    return box;
}

QWidget *attachmentRow(const Attachment &attachment, std::optional<QString> subtitle, std::function<void()> onTap)
{
    // The knowledge base's rows give no tag editing: no tags button.
    return new AttachmentRow(attachment, std::move(subtitle), std::move(onTap));
}

QWidget *docTemplatePanel()
{
    return new DocTemplatePanel;
}

QCoro::Task<> showRecordSheet(QWidget *context)
{
    auto opening = shellseams::showRecordSheet(context);
    co_await opening;
}

} // namespace recordsseams
