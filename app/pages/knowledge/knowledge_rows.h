// The rows of the knowledge base: one attachment row per shown attachment, each in a holder of a
// fixed height, built only while in view plus a margin; a new list refreshes only the holders whose
// attachment or subtitle changed.
#pragma once

#include "pages/knowledge/knowledge_logic.h"
#include "pages/tasks/lazy_column.h"

class KnowledgeRows : public LazyColumn
{
    Q_OBJECT
public:
    static constexpr int kRowHeight = 60;

    explicit KnowledgeRows(QWidget *parent = nullptr);

    void setRows(QList<KnowledgeRow> rows);
    const QList<KnowledgeRow> &rows() const { return _rows; }
    // How many holders were given a new row widget since the column was made.
    int rowBuilds() const { return _builds; }

protected:
    QWidget *createEntry(int index) override;
    void updateEntry(QWidget *widget, int index) override;

private:
    QList<KnowledgeRow> _rows;
    int _builds = 0;
};
