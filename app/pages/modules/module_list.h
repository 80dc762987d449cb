// The records of one work module, newest first: a search box, the count line and one card per
// matching record, or an empty state that invites the first record. ModuleListView is the list
// itself (the desktop shell embeds it); ModuleListPage is the page of the route "/module" around it.
// Rows are built only for the records in view plus a margin and are brought up to date by id, so
// a module with thousands of records scrolls and filters without rebuilding what did not change.
#pragma once

#include "core/db/module_items.h"

#include "platform/state/consumer.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QSet>
#include <QWidget>

#include <functional>

class AppText;
class CompactTopBar;
class ListErrorState;
class QLineEdit;
class QStackedWidget;
struct ModuleSchema;

// One record's card: a dot in the module's colour, the title, the subtitle when there is one, the
// demo badge, the date as "MM-dd HH:mm" and a chevron. A tap calls the handler with the record.
class ModuleRow : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHeight = 62;

    ModuleRow(const ModuleSchema &schema, std::function<void(const ModuleItem &)> onTap, QWidget *parent = nullptr);
    void set(const ModuleItem &item, bool demo);
    const ModuleItem &item() const { return _item; }
    QString subtitle() const { return _subtitle; }
    bool demo() const { return _demo; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeBadge();

    const ModuleSchema &_schema;
    std::function<void(const ModuleItem &)> _onTap;
    ModuleItem _item;
    QString _subtitle;
    QString _when;
    bool _demo = false;
    bool _pressed = false;
    QWidget *_badge;
};

// The scrolling column of rows. Only the rows in view plus a margin exist; a new list of records
// updates the existing rows by id and keeps the scroll position.
class ModuleRowList : public QAbstractScrollArea
{
    Q_OBJECT
public:
    static constexpr int kGap = 8;
    static constexpr int kMarginRows = 4;

    ModuleRowList(const ModuleSchema &schema, std::function<void(const ModuleItem &)> onTap, QWidget *parent = nullptr);
    void setItems(QList<ModuleItem> items, QSet<qint64> demoIds);
    void setInsets(QMargins insets);
    const QList<ModuleItem> &items() const { return _items; }
    // The rows that exist now (those in view plus the margin), by record id.
    const QHash<qint64, ModuleRow *> &liveRows() const { return _live; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent *event) override;

private:
    void relayout();

    const ModuleSchema &_schema;
    std::function<void(const ModuleItem &)> _onTap;
    QList<ModuleItem> _items;
    QSet<qint64> _demo;
    QHash<qint64, ModuleRow *> _live;
    QMargins _insets {0, 4, 0, 16};
};

class ModuleListView : public QWidget
{
    Q_OBJECT
public:
    ModuleListView(WorkModule module, std::function<void(const ModuleItem &)> onTap, QMargins insets = {},
        QWidget *parent = nullptr);

    WorkModule module() const { return _module; }
    QString query() const { return _query; }
    int total() const { return int(_records.size()); }
    // Whether the records could not be read: then nothing is counted.
    bool readFailed() const { return !_failure.isEmpty(); }
    int matchCount() const { return int(_matches.size()); }
    const QList<ModuleItem> &matches() const { return _matches; }
    // The records as the watched query gave them (tests and the benchmark set them directly).
    void setRecords(QList<ModuleItem> records);
    void setDemoIds(QSet<qint64> ids);
    void setQuery(const QString &query);
    QLineEdit *searchField() const { return _search; }
    void setOnTap(std::function<void(const ModuleItem &)> onTap) { _onTap = std::move(onTap); }

Q_SIGNALS:
    void totalChanged(int total);

protected:
    bool event(QEvent *event) override;

private:
    void bind();
    void refilter();
    // moduleMatchQuery over a lower-cased query, with each record's lower-cased title and searched
    // detail values kept from one keystroke to the next (read again when the record changes).
    bool matches(const ModuleItem &item, const QString &lowerQuery);

    struct SearchText
    {
        QString title;
        QString detail;
        QString titleLower;
        std::optional<QStringList> valuesLower; // decoded only once the title has failed to match
    };
    QHash<qint64, SearchText> _searchText;
    QWidget *buildEmpty(bool searching);

    WorkModule _module;
    const ModuleSchema &_schema;
    std::function<void(const ModuleItem &)> _onTap;
    QString _query;
    QList<ModuleItem> _records;
    QList<ModuleItem> _matches;
    QSet<qint64> _demoIds;
    QLineEdit *_search;
    AppText *_count;
    QStackedWidget *_stack;
    ModuleRowList *_list;
    QWidget *_emptyHost;
    ListErrorState *_error;
    QString _failure;
    std::optional<bool> _shownEmpty;
    bool _bound = false;
    state::Consumer _consumer {this};
};

// The page of the route "/module": the compact top bar with the label, "共 N 条 · 按时间倒序" and
// the add button, and the list view, whose rows open "/module-detail".
class ModuleListPage : public QWidget
{
    Q_OBJECT
public:
    explicit ModuleListPage(WorkModule module, QWidget *parent = nullptr);
    ModuleListView *view() const { return _view; }

private:
    WorkModule _module;
    CompactTopBar *_bar;
    ModuleListView *_view;
};

// Pushes "/module-detail" with the record's id.
void openModuleDetail(QWidget *context, const ModuleItem &item);
