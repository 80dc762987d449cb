/*
 * Builds one attachment's list row once, in the constructor, and afterwards patches only the
 * labels, pills and thumbnail whose data changed. Data reaches it by two paths: the owner calls
 * the setters, and a consumer created by bind() delivers upload progress and, for images, the
 * user's token. Binding needs a state container among the surroundings, so it is tried in the
 * constructor when there is a parent and again on each show until it succeeds. Both callbacks live
 * in members that the click handlers read when they run.
 */
#include "pages/cabinet/attachment_row.h"

#include "core/logic/cabinet/cabinet_file_filter.h"
#include "core/utils/date_util.h"
#include "design_system/app_fonts.h"
#include "design_system/components/app_icon.h"
#include "design_system/components/app_text.h"
#include "design_system/theme_scope.h"
#include "pages/cabinet/attachment_thumb_view.h"
#include "pages/cabinet/cabinet_widgets.h"
#include "providers/auth_providers.h"
#include "providers/upload_providers.h"

#include "platform/state/provider_scope.h"

#include <cmath>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// One tag of the second line: the primary colour on a 10 % primary tint.
class TagPill : public QWidget
{
public:
    // The width is fixed from the measured text, rounded up so that a fractional advance is not
    // cut: 20.3 becomes 21, plus 12 of padding gives 33. The font here must be the one paintEvent
    // uses.
    explicit TagPill(QString text)
        : _text(std::move(text))
    {
        setAccessibleName(_text);
        setAttribute(Qt::WA_TranslucentBackground);
        const QFontMetricsF m(font());
        setFixedSize(int(std::ceil(m.horizontalAdvance(_text))) + 12, 16);
    }
    static QFont font() { return appfonts::textFont(10, 600); }
    const QString &text() const { return _text; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppPalette &palette = PaletteContextExt::palette(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(palette.primary, 0.10));
        p.drawRoundedRect(QRectF(rect()), 8, 8);
        p.setFont(font());
        p.setPen(palette.primary);
        p.drawText(rect(), Qt::AlignCenter, _text);
    }
    bool event(QEvent *e) override
    {
        // The colours are looked up on every paint, so a repaint is enough to follow a theme
        // change.
        if (isThemeChangeEvent(e))
            update();
        return QWidget::event(e);
    }

private:
    QString _text;
};

QString rowKey(qint64 id)
{
    return QStringLiteral("attachment-row-") + QString::number(id);
}

} // namespace

AttachmentRow::AttachmentRow(Attachment attachment, std::optional<QString> subtitle, std::function<void()> onTap,
    std::function<void()> onTags, QWidget *parent)
    : GlassContainer(GlassLevel::g2, 13, QMargins(10, 9, 10, 9), false, parent)
    , _attachment(std::move(attachment))
    , _subtitle(std::move(subtitle))
{
    setObjectName(rowKey(_attachment.id));
    setAccessibleName(_attachment.name);
    setMargin(QMargins(0, 0, 0, 6));
    // The numbers add up: 60 less the 6 gap below and 9 of padding above and below leaves 36,
    // exactly the thumbnail's height. Changing one of them means changing the others.
    setFixedHeight(kHeight);

    auto *inner = new QWidget;
    inner->setAttribute(Qt::WA_TranslucentBackground);
    auto *line = new QHBoxLayout(inner);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);

    _thumb = new AttachmentThumbView(_attachment, {8, 0.10, 18, false});
    _thumb->setFixedSize(36, 36);
    line->addWidget(_thumb);

    auto *texts = new QWidget;
    texts->setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(texts);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    _name = cabinetLabel(_attachment.name, {13.5, 700}, paletteRole(&AppPalette::textPrimary),
        QStringLiteral("attachment-row-name-") + QString::number(_attachment.id));
    // With the width hint ignored, a long file name cannot widen the row; the label takes whatever
    // the layout leaves it.
    _name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    column->addWidget(_name);
    auto *second = new QHBoxLayout;
    second->setContentsMargins(0, 0, 0, 0);
    second->setSpacing(6);
    _second = cabinetLabel(QString(), {11, 500}, paletteRole(&AppPalette::textTertiary));
    // The date gives way first when the tags need the room.
    _second->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    _second->setMinimumWidth(0);
    second->addWidget(_second, 0);
    _pillsBox = new QWidget;
    _pillsBox->setAttribute(Qt::WA_TranslucentBackground);
    _pills = new QHBoxLayout(_pillsBox);
    _pills->setContentsMargins(0, 0, 0, 0);
    _pills->setSpacing(4);
    second->addWidget(_pillsBox, 0);
    second->addStretch(1);
    column->addLayout(second);
    line->addWidget(texts, 1);

    _progress = cabinetLabel(QString(), {11.5, 700}, paletteRole(&AppPalette::primary),
        QStringLiteral("attachment-row-progress-") + QString::number(_attachment.id));
    _progress->hide();
    line->addWidget(_progress);

    _tagsButton = new CabinetPill(QStringLiteral("标签"), QStringLiteral("sell"), paletteRole(&AppPalette::textSecondary),
        CabinetPill::Look::surface, 24);
    _tagsButton->setObjectName(QStringLiteral("attachment-row-tags-") + QString::number(_attachment.id));
    _tagsButton->hide();
    connect(_tagsButton, &QAbstractButton::clicked, this, [this] {
        if (_onTags)
            _onTags();
    });
    line->addWidget(_tagsButton);

    auto *chevron = new AppIcon(QStringLiteral("chevron_right"), 18, paletteRole(&AppPalette::textTertiary));
    chevron->setFixedSize(18, 18);
    line->addWidget(chevron);

    setChild(inner);
    // These calls fill labels and layouts created above, so they have to stay after the building
    // code.
    setSubtitle(_subtitle);
    showTags();
    setOnTap(std::move(onTap));
    setOnTags(std::move(onTags));
    if (parent)
        bind();
}

AttachmentRow::~AttachmentRow() = default;

// Starts following the providers, at most once. Without a container in reach it returns with
// _consumer still null, which lets the next showEvent try again.
void AttachmentRow::bind()
{
    if (_consumer || !state::findContainer(this))
        return;
    _consumer = std::make_unique<state::Consumer>(this);
    _consumer->watch(attachmentUploadProgressProvider, [this](const AttachmentUploadProgress &p) { showProgress(p); });
    // Only an image row follows the sign-in state, since the token is needed by its thumbnail
    // alone.
    if (_attachment.isImage)
        _consumer->watch(authStateProvider, [this](const AuthState &s) { _thumb->setToken(s.token); });
}

void AttachmentRow::showEvent(QShowEvent *event)
{
    GlassContainer::showEvent(event);
    bind();
}

// Compares the new record with a copy of the old one and refreshes only the parts that differ.
// _attachment is replaced first because the helpers called below read it.
void AttachmentRow::setAttachment(const Attachment &attachment)
{
    if (attachment == _attachment)
        return;
    const Attachment before = _attachment;
    _attachment = attachment;
    setAccessibleName(_attachment.name);
    if (before.name != _attachment.name) {
        _name->setText(_attachment.name);
        _name->setAccessibleName(_attachment.name);
    }
    // The date is on show only when no subtitle was given; passing nullopt again makes setSubtitle
    // format the new date.
    if (!_subtitle && before.createdAt != _attachment.createdAt)
        setSubtitle(std::nullopt);
    if (before.tags != _attachment.tags)
        showTags();
    _thumb->setAttachment(_attachment);
    // A row that turns into an image after binding has no token watch yet. If it is not bound yet,
    // bind() will add the watch itself from the updated record.
    if (_attachment.isImage && !before.isImage && _consumer)
        _consumer->watch(authStateProvider, [this](const AuthState &s) { _thumb->setToken(s.token); });
}

void AttachmentRow::setSubtitle(std::optional<QString> subtitle)
{
    _subtitle = std::move(subtitle);
    const QString text = _subtitle ? *_subtitle : fmtMd(_attachment.createdAt);
    if (_second->text() != text) {
        _second->setText(text);
        _second->setAccessibleName(text);
    }
}

// The card gets a handler only when there is an action, and nullptr otherwise, so that a row
// without one does not react to taps.
void AttachmentRow::setOnTap(std::function<void()> onTap)
{
    _onTap = std::move(onTap);
    if (_onTap)
        GlassContainer::setOnTap([this] {
            if (_onTap)
                _onTap();
        });
    else
        GlassContainer::setOnTap(nullptr);
}

void AttachmentRow::setOnTags(std::function<void()> onTags)
{
    _onTags = std::move(onTags);
    _tagsButton->setVisible(static_cast<bool>(_onTags));
}

// Rebuilds the pills only when the parsed list differs from _pillTexts; a change in the stored
// text that parses to the same tags leaves them alone.
void AttachmentRow::showTags()
{
    const QStringList tags = parseAttachmentTags(_attachment.tags);
    if (tags == _pillTexts)
        return;
    _pillTexts = tags;
    // takeAt hands over the layout item but not its widget, so both are disposed of. The pill is
    // hidden and detached at once, and deleted later from the event loop.
    while (QLayoutItem *item = _pills->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
    for (const QString &tag : tags)
        _pills->addWidget(new TagPill(tag));
    _pillsBox->setVisible(!tags.isEmpty());
}

// An empty text stands for "not uploading". If attachment 7 is being sent without a percentage
// yet, row 7 shows "上传中" while row 8 gets an empty text and keeps its label hidden.
void AttachmentRow::showProgress(const AttachmentUploadProgress &progress)
{
    QString text;
    // The id is optional and must be tested before it is dereferenced.
    if (progress.attachmentId && *progress.attachmentId == _attachment.id)
        text = progress.percentLabel().value_or(QStringLiteral("上传中"));
    // Ticks of another attachment's upload leave this row untouched.
    if (text == _progress->text() && _progress->isVisibleTo(this) == !text.isEmpty())
        return;
    _progress->setText(text);
    _progress->setAccessibleName(text);
    _progress->setVisible(!text.isEmpty());
}

QString AttachmentRow::secondLine() const
{
    return _second->text();
}

QStringList AttachmentRow::tagPills() const
{
    return _pillTexts;
}

QString AttachmentRow::progressText() const
{
    // isVisibleTo asks whether the label would show if the row did, so the result is right even
    // while the row itself is not on screen.
    return _progress->isVisibleTo(this) ? _progress->text() : QString();
}

QString AttachmentRow::thumbKind() const
{
    return _thumb->shownKind();
}
