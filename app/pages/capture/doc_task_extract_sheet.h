// Document to tasks: the user picks one txt, Markdown, Word or PDF file, the sheet reads its text,
// proposes tasks (through the user's language model when one is set up, else by fixed rules), and
// creates the ones the user keeps, retitled and re-dated as edited, in one step.
#pragma once

#include "core/logic/tasks/task_suggestions.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class AppText;
class QAbstractButton;
class QLineEdit;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;
namespace state {
class ProviderContainer;
}

// The whole flow from the file picker to the closed sheet. Cancelling the picker, or a caller that
// has gone by then, ends it silently.
QCoro::Task<> showDocTaskExtractFlow(QWidget *context);

class DocTaskExtractSheet : public QWidget
{
    Q_OBJECT
public:
    static inline const QString sheetName = QStringLiteral("doc-task-extract");
    static constexpr double kMaxHeightFactor = 0.82;

    // Starts reading the document as soon as it is shown.
    DocTaskExtractSheet(state::ProviderContainer &container, QString fileName, QByteArray bytes, QWidget *parent = nullptr);
    ~DocTaskExtractSheet() override;

    bool loading() const { return _loading; }
    const std::optional<QString> &errorText() const { return _error; }
    const std::optional<DocExtractOutcome> &outcome() const { return _outcome; }
    bool generating() const { return _generating; }
    int selectedCount() const;
    std::optional<QDateTime> deadlineOf(int index) const { return _deadlines.value(index); }

protected:
    bool event(QEvent *event) override;

private:
    struct Row;

    QCoro::Task<> run();
    QCoro::Task<> pickDeadline(int index);
    QCoro::Task<> generate();
    void toggleAll();
    void buildSuggestions();
    QWidget *buildRow(int index);
    void render();
    void renderRow(int index);

    state::ProviderContainer &_container;
    QString _fileName;
    QByteArray _bytes;

    bool _started = false;
    bool _loading = true;
    std::optional<QString> _error;
    std::optional<DocExtractOutcome> _outcome;
    // Parallel to the outcome's suggestions.
    QList<QLineEdit *> _titles;
    QList<std::optional<QDateTime>> _deadlines;
    QList<bool> _selected;
    bool _generating = false;

    QWidget *_panel = nullptr;
    QStackedLayout *_stack = nullptr;
    AppText *_errorText = nullptr;
    QWidget *_suggestionsView = nullptr;
    AppText *_headerCount = nullptr;
    AppText *_selectedText = nullptr;
    QAbstractButton *_toggle = nullptr;
    QAbstractButton *_generate = nullptr;
    QList<Row *> _rows;
};
