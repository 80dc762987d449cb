// The document-template tab of the office knowledge base: a note, the count, one card per template
// (name, category, the first line of the body, and generate, edit and delete controls) or the
// empty state, and "新建模板". The list is one synchronised settings row; every change is applied
// to the row as stored at the moment of writing, in one write, and then its push is asked for.
#pragma once

#include "core/logic/documents/doc_templates.h"

#include "platform/state/consumer.h"

#include <QList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class AppText;
class QVBoxLayout;

// The second line of a template's card: the first line of the body that is not blank, trimmed, or
// "（空骨架）".
QString docTemplateFirstLine(const QString &body);

class DocTemplatePanel : public QWidget
{
    Q_OBJECT
public:
    explicit DocTemplatePanel(QWidget *parent = nullptr);
    ~DocTemplatePanel() override;

    // The templates on screen now.
    const QList<DocTemplate> &shownTemplates() const { return _templates; }

    // Opens the edit sheet for the template, none for a new one, and stores what it returns.
    QCoro::Task<> _edit(QList<DocTemplate> list, std::optional<DocTemplate> tpl);
    // Asks before the template is removed.
    QCoro::Task<> _remove(QList<DocTemplate> list, DocTemplate tpl);
    // Applies change to the stored list in one write, then asks for the push. A failure throws.
    QCoro::Task<> _save(std::function<QList<DocTemplate>(QList<DocTemplate>)> change);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void bind();
    void showTemplates(const QList<DocTemplate> &templates);
    QWidget *card(const DocTemplate &tpl);

    state::Consumer _consumer;
    bool _bound = false;
    QList<DocTemplate> _templates;
    bool _shownOnce = false;
    AppText *_count;
    QWidget *_empty;
    QWidget *_cardsBox;
    QVBoxLayout *_cards;
};
