// The tag editor of one cabinet file: a dialog of chips, one per tag of the vocabulary as it was
// when the editor opened, that toggle the file's tags, and a field that creates a tag at once.
// Tags of the file that are not in the vocabulary get no chip but are kept; a tag selected anew
// goes to the end. Saving writes the selection in its order; cancelling leaves the file alone
// (tags created in the field stay in the vocabulary).
#pragma once

#include "core/db/attachments.h"

#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class FlowLayout;
class QLineEdit;

namespace state {
class ProviderContainer;
}

// The dialog's name with the dialog service, so tests open it for real or answer it.
inline const QString kAttachmentTagEditorName = QStringLiteral("attachment-tag-editor");

// The tag vocabulary's names, oldest first, as the state holder has them now; when it has not
// delivered yet, its first delivery (the query answers at once).
QCoro::Task<QStringList> cabinetVocabularyNow(state::ProviderContainer &ref);

// Completes when the editor has closed and, on "保存", the tags are written.
QCoro::Task<> editAttachmentTags(QWidget *context, state::ProviderContainer &ref, Attachment file);

// The working state of one open editor.
struct AttachmentTagSelection
{
    QStringList vocabulary;
    QStringList selected;

    // Adds the name at the end, or takes it out when present.
    void toggle(const QString &name);
    // Appends the trimmed name to the vocabulary unless there and selects it (at the end when new to
    // the selection); false for a blank name.
    bool addNew(const QString &typed);
};

// The content of the editor's dialog.
class AttachmentTagEditor : public QWidget
{
    Q_OBJECT
public:
    // onCreated gets every name the field adds, to write it into the vocabulary at once.
    AttachmentTagEditor(std::shared_ptr<AttachmentTagSelection> selection, std::function<void(QString)> onCreated,
        QWidget *parent = nullptr);

private:
    void showChips();

    std::shared_ptr<AttachmentTagSelection> _selection;
    std::function<void(QString)> _onCreated;
    QWidget *_chipsBox;
    FlowLayout *_chips;
    QLineEdit *_field;
};
