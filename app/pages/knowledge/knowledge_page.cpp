/*
 * Sets up the frame with its title, subtitle and back button around a newly made view.
 */
#include "pages/knowledge/knowledge_page.h"

#include "pages/knowledge/knowledge_view.h"

KnowledgePage::KnowledgePage(QWidget *parent)
    : ListPageFrame(
          ListPageFrameOptions {.title = QStringLiteral("办公知识库"),
              .subtitle = QStringLiteral("工作中的依据与上级指示来源，自动归集"),
              .backButton = true},
          new KnowledgeView, parent)
{
    setObjectName(QStringLiteral("knowledge-page"));
}

KnowledgeView *KnowledgePage::view() const
{
    // The cast relies on the constructor passing a KnowledgeView as the body.
    return static_cast<KnowledgeView *>(body());
}
