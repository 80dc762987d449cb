// The two sheets of document templates: the edit sheet creates or changes one template and hands it
// back (the caller stores the list and asks for the push), the generate sheet asks one value per
// placeholder, previews the filled text and exports it as a Word file. Both are frosted cards at
// most 520 wide inside UnsavedFormGuard, opened as full-height bottom sheets.
//
//   auto editing = showDocTemplateEditSheet(this, std::nullopt, templates);   // "新建模板"
//   const std::optional<DocTemplate> saved = co_await std::move(editing);
//   auto generating = showDocTemplateGenerateSheet(this, tpl);                 // "生成"
//   co_await std::move(generating);
#pragma once

#include "core/logic/documents/doc_templates.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class AppText;
class DocTextBox;
class QHBoxLayout;
class QVBoxLayout;

namespace taskedit {
class FormField;
class SubmitButton;
} // namespace taskedit

namespace state {
class ProviderContainer;
}

namespace doctemplates {
inline const QString editSheetName = QStringLiteral("doc-template-edit-sheet");
inline const QString generateSheetName = QStringLiteral("doc-template-generate-sheet");
// The categories the edit sheet offers, in order; "红头文件" selects the red-head Word layout.
const QStringList &offeredCategories();
// The hint of a placeholder's input in the generate sheet: the table's, else the name itself.
QString placeholderHint(const QString &name);
// Placeholders whose input takes several lines.
bool isMultiLinePlaceholder(const QString &name);
} // namespace doctemplates

// Opens the edit sheet over the context's navigator for the template (none for a new one), checked
// against all current templates. Completes with the saved template, or none when the sheet was left
// without saving (or could not open).
QCoro::Task<std::optional<DocTemplate>> showDocTemplateEditSheet(
    QWidget *context, std::optional<DocTemplate> edited, QList<DocTemplate> templates);

// Opens the generate sheet for the template; completes when it has closed.
QCoro::Task<> showDocTemplateGenerateSheet(QWidget *context, DocTemplate tpl);

// The frame both sheets share: a g3 card of radius 26 at most 520 wide, centred, inside the guard,
// with a scrolling column; as high as its content up to the window.
class DocTemplateSheetFrame : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMaxCardWidth = 520;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    virtual bool isDirty() const = 0;

protected:
    explicit DocTemplateSheetFrame(const QString &key, QWidget *parent = nullptr);
    // Asks first when dirty, then closes the sheet's route.
    void requestClose();

    QVBoxLayout *_column = nullptr;
    QWidget *_body = nullptr;
};

class DocTemplateEditSheet : public DocTemplateSheetFrame
{
    Q_OBJECT
public:
    DocTemplateEditSheet(std::optional<DocTemplate> edited, QList<DocTemplate> templates, QWidget *parent = nullptr);

    // Name, U+0000, category, U+0000, body, as typed.
    QString formSnapshot() const;
    bool isDirty() const override { return formSnapshot() != _snapshot; }
    QString category() const { return _category; }
    // Checks and closes the sheet with the template; a failed check is a toast and the sheet stays.
    void save();

private:
    void renderCategories();

    std::optional<DocTemplate> _edited;
    QList<DocTemplate> _templates;
    QString _category;
    QString _snapshot;
    taskedit::FormField *_name = nullptr;
    DocTextBox *_bodyField = nullptr;
    QWidget *_catHost = nullptr;
    QHBoxLayout *_catRow = nullptr;
    AppText *_redNote = nullptr;
};

class DocTemplateGenerateSheet : public DocTemplateSheetFrame
{
    Q_OBJECT
public:
    DocTemplateGenerateSheet(state::ProviderContainer &container, DocTemplate tpl, QWidget *parent = nullptr);

    const QStringList &placeholders() const { return _placeholders; }
    // Each placeholder's current text, untrimmed.
    QMap<QString, QString> values() const;
    bool isDirty() const override;
    bool busy() const { return _busy; }
    QString previewText() const;

    // Builds, saves through the save dialog and reports; a second run while one is going does nothing.
    QCoro::Task<> exportWord();

private:
    QWidget *field(const QString &name);
    QString fieldText(const QString &name) const;
    void refreshPreview();

    state::ProviderContainer &_container;
    DocTemplate _tpl;
    QStringList _placeholders;
    QHash<QString, QWidget *> _inputs;
    QMap<QString, QString> _initial;
    bool _busy = false;
    AppText *_preview = nullptr;
    taskedit::SubmitButton *_export = nullptr;
};
