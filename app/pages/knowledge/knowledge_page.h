// The page of the route "/knowledge": the knowledge base under the top bar "办公知识库". A new page
// holds a new view, so each showing starts on the collected attachments with no search or filter.
#pragma once

#include "pages/knowledge/list_page_frame.h"

class KnowledgeView;

class KnowledgePage : public ListPageFrame
{
    Q_OBJECT
public:
    explicit KnowledgePage(QWidget *parent = nullptr);

    KnowledgeView *view() const;
};
