// The controls above the desktop file list: the view switch, the sort menu, the search field, the
// collect button and the line of tag chips. They only set the file manager's state holders (or open
// the collect sheet and the tag dialogs); the list follows from the holders.
#pragma once

#include "core/db/cabinet_tags.h"
#include "core/logic/cabinet/cabinet_files.h"

#include "platform/state/consumer.h"

#include <QWidget>

class QHBoxLayout;
class QLineEdit;

namespace fm {

class FmPill;

class ViewSwitch : public QWidget
{
    Q_OBJECT
public:
    explicit ViewSwitch(state::ProviderContainer &scope, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void showMode(FmViewMode mode);
    state::Consumer _consumer;
    QList<FmPill *> _segments;
};

class SortDropdown : public QWidget
{
    Q_OBJECT
public:
    explicit SortDropdown(state::ProviderContainer &scope, QWidget *parent = nullptr);
    FmPill *face() const { return _face; }

private:
    state::Consumer _consumer;
    FmPill *_face;
    FmSortMode _mode = FmSortMode::name;
};

class SearchField : public QWidget
{
    Q_OBJECT
public:
    explicit SearchField(state::ProviderContainer &scope, QWidget *parent = nullptr);
    QLineEdit *edit() const { return _edit; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    state::Consumer _consumer;
    QLineEdit *_edit;
};

class CollectButton : public QWidget
{
    Q_OBJECT
public:
    explicit CollectButton(state::ProviderContainer &scope, QWidget *parent = nullptr);

private:
    state::Consumer _consumer;
};

class TagChips : public QWidget
{
    Q_OBJECT
public:
    explicit TagChips(state::ProviderContainer &scope, QWidget *parent = nullptr);

private:
    void rebuild();
    void onChip(const QString &label, bool isAdd);
    void onRemove(const QString &name);

    state::Consumer _consumer;
    QList<CabinetTag> _tags;
    QString _filter;
    QHBoxLayout *_row;
    QWidget *_line;
};

} // namespace fm
