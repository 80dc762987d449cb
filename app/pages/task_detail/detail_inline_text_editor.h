// The in-place editor of a detail text (the remark, the work summary): a plain text field in the
// editor frame with the "保存" pill under it. It asks its owner to commit on "保存", when the field
// loses the focus and kAutosaveMs after the last change; the owner decides what is written.
#pragma once

#include "platform/async/stream.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class DetailEditorFrame;
class QPlainTextEdit;

class DetailInlineTextEditor : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kAutosaveMs = 900;

    struct Keys
    {
        QString inlineKey; // the editor as a whole
        QString fieldKey;
        QString saveKey;
        QString accessibleName; // of the field
        QString placeholder;
    };

    // onCommit(true) for "保存", onCommit(false) for the focus loss and the autosave.
    DetailInlineTextEditor(const Keys &keys, const QString &text, std::function<void(bool explicitSave)> onCommit,
        QWidget *parent = nullptr);
    ~DetailInlineTextEditor() override;

    QPlainTextEdit *field() const { return _field; }
    DetailEditorFrame *frame() const { return _frame; }
    QString trimmedText() const;
    // The owner has taken the text: no autosave or focus-loss commit follows, and the field lets
    // the focus go.
    void finish();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onChanged();

    QPlainTextEdit *_field; // inside the frame, so it lives as long as the editor
    DetailEditorFrame *_frame;
    std::function<void(bool)> _onCommit;
    async::Subscription _autosave;
    bool _finished = false;
};

// One in-place edit of a detail text as its owner keeps it: open or not, the task it was opened on
// and the text shown then (a commit after a task swap still belongs to that task), and its editor.
class DetailTextEditSession
{
public:
    bool isOpen() const { return _open; }
    // The text shown when the edit opened: the editor starts with it.
    const QString &shownAtStart() const { return _shownAtStart; }
    DetailInlineTextEditor *editor() const { return _editor; }

    void open(qint64 taskId, QString shown);
    void attach(DetailInlineTextEditor *editor) { _editor = editor; }

    struct Ended
    {
        qint64 taskId = 0; // the task the edit was opened on
        bool sameTask = true; // still the task shown
        // The text to write: the trimmed text when it differs from the one shown; an empty text
        // only for "保存" over a shown one (nothing else clears it); none otherwise.
        std::optional<QString> write;
    };
    // Closes the edit (its editor stops; the owner drops it). shownNow: the text shown for the
    // task the owner shows now.
    Ended close(qint64 currentTaskId, const QString &shownNow, bool explicitSave);

private:
    bool _open = false;
    qint64 _taskId = 0;
    QString _shownAtStart;
    QPointer<DetailInlineTextEditor> _editor;
};

// Which text of a task (or of one of its stages) an in-place edit writes.
enum class DetailTextField { remark, workSummary };

// Writes the text to the stage when one is given and the task keeps stage records, else to the
// task's own column. A non-empty text saved shows its toast ("备注已保存", "工作小结已保存"), a
// failure the failed-write toast; neither once the context is gone.
QCoro::Task<> writeDetailText(
    QWidget *context, DetailTextField field, qint64 taskId, std::optional<QString> stageId, QString text);
