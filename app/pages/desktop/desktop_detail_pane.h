// The right-hand pane of the desktop shell: for the workbench the full detail of the task chosen in
// the middle column (or the empty detail over the duty ledger), for every other section that
// section's screen under its title and one-line description. While the middle column is hidden,
// the pane carries the buttons that bring the panes back. Also the statistics domain action and the
// backup-import entry of the desktop data settings.
#pragma once

#include "providers/desktop_providers.h"

#include "platform/state/consumer.h"

#include <QPointer>
#include <QWidget>

class QVBoxLayout;

struct DesktopPaneText
{
    QString title;
    QString description;
};
// The title and description of a section's screen; both empty for the workbench.
DesktopPaneText desktopPaneText(DesktopSection section);

// What a domain card of the statistics screen does on the desktop: a task category sets the
// category filter and goes to the workbench; "cabinet" and "knowledge" go to their sections;
// anything else does nothing.
void _openStatsDomain(state::ProviderContainer &container, const QString &domain);

// The pane's header buttons that reopen collapsed panes.
class PaneRestoreToggles : public QWidget
{
    Q_OBJECT
public:
    PaneRestoreToggles(bool sideCollapsed, bool midCollapsed, QWidget *parent = nullptr);
};

// "加载中…" while a chosen task is first read, else "从中间列表选择任务".
class EmptyDetail : public QWidget
{
    Q_OBJECT
public:
    explicit EmptyDetail(bool loading, QWidget *parent = nullptr);
    void setLoading(bool loading);
    QString line() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool _loading;
};

class DesktopDetailPane : public QWidget
{
    Q_OBJECT
public:
    explicit DesktopDetailPane(QWidget *parent = nullptr);
    ~DesktopDetailPane() override;

    DesktopSection section() const { return _section; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void bind();
    void rebuild();
    QWidget *sectionScreen();
    QWidget *workbench();
    void placeFloatingToggles();

    state::Consumer _consumer {this};
    QVBoxLayout *_box;
    QPointer<QWidget> _body;
    QPointer<QWidget> _floating;
    DesktopSection _section = DesktopSection::workbench;
    DesktopLayoutState _layout;
    std::optional<qint64> _taskId;
    bool _built = false;
};
