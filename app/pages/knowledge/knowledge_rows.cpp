/*
 * Supplies a lazy column with keyed entries of one fixed height and makes their widgets on
 * request. Each entry is a holder that stays in place while the row widget inside it is replaced
 * when its data changes. _builds counts the row widgets made, not the updates asked for.
 */
#include "pages/knowledge/knowledge_rows.h"

#include "pages/cabinet/attachment_row.h"
#include "pages/widgets/attachments/attachment_preview.h"

#include <QPointer>
#include <QVBoxLayout>

#include <optional>

namespace {

// Holds one row widget and the record it shows; a changed record gets a new row widget.
class RowHolder : public QWidget
{
public:
    explicit RowHolder(QWidget *parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        auto *box = new QVBoxLayout(this);
        // The row card keeps the gap below itself.
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(0);
    }

    // Returns true when a new row widget was made. The comparison covers the attachment and the
    // subtitle, so a renamed task also rebuilds its row.
    bool present(const KnowledgeRow &row)
    {
        if (_row && *_row == row)
            return false;
        _row = row;
        setObjectName(QStringLiteral("kview-row-") + QString::number(row.attachment.id));
        setAccessibleName(row.attachment.name + QLatin1Char(' ') + row.subtitle);
        if (_child) {
            // Hidden and detached at once so it leaves the layout, but deleted later because the
            // old row may still be handling an event.
            _child->hide();
            _child->setParent(nullptr);
            _child->deleteLater();
        }
        // The callback keeps its own copy of the attachment and does nothing once the holder is
        // gone.
        QPointer<RowHolder> self(this);
        const Attachment attachment = row.attachment;
        _child = new AttachmentRow(attachment, row.subtitle, [self, attachment] {
            if (self)
                openAttachmentPreview(self, attachment);
        });
        layout()->addWidget(_child);
        return true;
    }

private:
    std::optional<KnowledgeRow> _row;
    QWidget *_child = nullptr;
};

} // namespace

KnowledgeRows::KnowledgeRows(QWidget *parent)
    : LazyColumn(parent)
{
    setObjectName(QStringLiteral("kview-rows"));
    setAttribute(Qt::WA_TranslucentBackground);
}

void KnowledgeRows::setRows(QList<KnowledgeRow> rows)
{
    // Stored before setEntries, since createEntry and updateEntry index into _rows.
    _rows = std::move(rows);
    QList<Entry> entries;
    entries.reserve(_rows.size());
    for (const KnowledgeRow &r : _rows)
        entries.append(Entry {Key(r.attachment.id), kRowHeight});
    setEntries(std::move(entries));
}

QWidget *KnowledgeRows::createEntry(int index)
{
    auto *holder = new RowHolder(this);
    holder->present(_rows.at(index));
    ++_builds;
    return holder;
}

void KnowledgeRows::updateEntry(QWidget *widget, int index)
{
    // The cast holds because createEntry makes nothing but RowHolder widgets.
    if (static_cast<RowHolder *>(widget)->present(_rows.at(index)))
        ++_builds;
}
