// The weekly-report writer: the input stage (range, material categories, template, preview) and
// the editor stage (typed blocks in official-document style, polish, Word export). WeeklyPage is
// the "/weekly" route; the desktop pane shows WeeklyView with its desktop flag set, which drops the
// editor's guard so that switching sections discards a draft.
#pragma once

#include "core/logic/documents/gov_block.h"
#include "core/logic/documents/weekly_material.h"
#include "providers/weekly_providers.h"

#include "platform/state/consumer.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QTextEdit;
class QVBoxLayout;
class WeeklyBlockColumn;

// One block of the draft. The text is the block's own; a draft can hold thousands of blocks, so a
// field exists only while the block is in view, and the text and the last selection stay here.
struct WeeklyEditableBlock
{
    GovBlockKind kind = GovBlockKind::body;
    QString text;
    quint64 key = 0; // names the block in the lazy column across removals
    int anchor = -1; // the last selection, -1 when there is none
    int position = -1;
    QPointer<QTextEdit> field; // while built
};

class WeeklyView : public QWidget
{
    Q_OBJECT
public:
    enum class Stage { input, editor };

    explicit WeeklyView(bool desktop = false, QWidget *parent = nullptr);
    ~WeeklyView() override;

    Stage stage() const { return _stage; }
    bool desktop() const { return _desktop; }
    // Unsaved changes in the draft.
    bool isDirty() const;
    // The current texts of the blocks, in order.
    QStringList blockTexts() const;
    QList<GovBlockKind> blockKinds() const;

    void generateDraft();
    void addBodyBlock();
    void removeBlockAt(int index);
    QCoro::Task<> backToInput();
    QCoro::Task<> exportWord();
    QCoro::Task<> aiPolish();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void bind();
    void render();
    QWidget *buildInput();
    QWidget *buildEditor();
    QCoro::Task<> pickRangeEnd(bool start);
    QCoro::Task<> openTemplateDialog();
    void releaseBlocks();
    void appendBlock(GovBlockKind kind, const QString &text);
    // Shows the category choice on the chips, the badge and the count, in place.
    void showChoice();
    // The material of every option, kept while the data, the range and the day stay the same.
    WeeklyMaterial previewMaterial(
        const QList<Task> &tasks, const QList<ModuleItem> &modules, const WeeklyRange &range, const QStringList &options);
    friend class WeeklyBlockColumn;

    state::Consumer _consumer {this};
    bool _bound = false;
    bool _desktop;
    Stage _stage = Stage::input;
    QList<WeeklyEditableBlock> _blocks;
    QStringList _savedTexts;
    bool _hasSaved = false;
    std::optional<quint64> _focusedKey;
    quint64 _nextKey = 1;
    QPointer<WeeklyBlockColumn> _blockColumn;
    // The input stage's material counts per category, computed once per change of the data, the
    // range or the template, so that a chip tap only repaints.
    QStringList _options;
    QHash<QString, int> _counts;
    std::function<void(const QSet<QString> &shown)> _showChoice;
    struct PreviewCache
    {
        QList<Task> tasks;
        QList<ModuleItem> modules;
        WeeklyRange range;
        QStringList options;
        QDate day;
        WeeklyMaterial material;
    };
    std::optional<PreviewCache> _preview;
    bool _exporting = false;
    bool _polishing = false;
    QVBoxLayout *_column;
    QWidget *_content = nullptr;
};

class WeeklyPage : public QWidget
{
    Q_OBJECT
public:
    explicit WeeklyPage(QWidget *parent = nullptr);
    WeeklyView *view() const { return _view; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Leaves the route, asking first while the draft has unsaved changes.
    void leave();

    WeeklyView *_view;
    bool _guarded = false;
    bool _asking = false;
};
