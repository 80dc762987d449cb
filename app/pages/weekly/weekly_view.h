// The weekly-report writer: the input stage (range, material categories, template, preview) and
// the editor stage (typed blocks in official-document style, polish, Word export). WeeklyPage is
// the "/weekly" route; the desktop pane shows WeeklyView with its desktop flag set, which drops the
// editor's guard so that switching sections discards a draft.
#pragma once

#include "core/logic/gov_block.h"

#include "platform/state/consumer.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

class QTextEdit;
class QVBoxLayout;

// One block of the draft: its kind and the field that holds its text.
struct WeeklyEditableBlock
{
    GovBlockKind kind = GovBlockKind::body;
    QPointer<QTextEdit> field;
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

    state::Consumer _consumer {this};
    bool _bound = false;
    bool _desktop;
    Stage _stage = Stage::input;
    QList<WeeklyEditableBlock> _blocks;
    QStringList _savedTexts;
    bool _hasSaved = false;
    QPointer<QTextEdit> _focused;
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

private:
    WeeklyView *_view;
};
