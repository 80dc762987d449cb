// The office knowledge base: the tab of collected attachments (an information box, the search
// field, the filter chips, the count and the rows, or the empty view) and the tab of document
// templates. Its state (tab, filter key, query) lives as long as the view, so every new showing
// starts on the collected attachments with no search and no filter; switching tabs keeps both.
// Rows exist only in view plus a margin and are refreshed by attachment id.
#pragma once

#include "pages/knowledge/knowledge_logic.h"

#include "platform/state/consumer.h"

#include <QWidget>

class AppText;
class QHBoxLayout;
class QLineEdit;
class QScrollArea;
class KnowledgeRows;
class ListErrorState;

namespace recordsui {
class PillButton;
}

class KnowledgeView : public QWidget
{
    Q_OBJECT
public:
    explicit KnowledgeView(QWidget *parent = nullptr);

    int tab() const { return _tab; }
    const QString &filterKey() const { return _filterKey; }
    const QString &query() const { return _query; }
    const KnowledgeList &list() const { return _list; }
    QLineEdit *searchField() const { return _search; }
    // The filter chips in order: 全部, 任务附件, 模块附件, then the tags.
    QList<recordsui::PillButton *> chips() const;
    KnowledgeRows *rows() const { return _rows; }

    void setTab(int tab);
    void setFilterKey(const QString &key);

protected:
    bool event(QEvent *event) override;

private:
    void bind();
    void rebuild();
    void updateChips();

    int _tab = 0;
    QString _filterKey;
    QString _query;
    bool _bound = false;
    KnowledgeList _list;
    QStringList _chipTags;
    QString _chipCurrent;
    bool _chipsBuilt = false;
    recordsui::PillButton *_tabs[2] = {nullptr, nullptr};
    QWidget *_attachmentsTab = nullptr;
    QWidget *_templatesTab = nullptr;
    QLineEdit *_search = nullptr;
    QScrollArea *_chipScroll = nullptr;
    QHBoxLayout *_chipRow = nullptr;
    AppText *_count = nullptr;
    KnowledgeRows *_rows = nullptr;
    QWidget *_empty = nullptr;
    ListErrorState *_error = nullptr;
    state::Consumer _consumer {this};
};
