// The notify templates: the sheet "通知单位模板" that lists them, applies one to a notify list and
// opens the editor, and the editor of one template. The stored list lives in the synchronised row
// "sync_kv_notify_party_templates"; each save or delete applies its one change to the row as it is
// stored at that moment (a template pushed from another device meanwhile stays), then asks for a push.
#pragma once

#include "core/logic/tasks/notify_templates.h"

#include "platform/state/consumer.h"

#include <QMetaType>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

Q_DECLARE_METATYPE(NotifyTemplate)

class ListErrorState;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

// The name, then each unit row with a trimmed name or contact as name + U+0001 + contact, joined
// with U+0000; rows blank in both fields do not count.
QString notifyTemplateSnapshot(const QString &name, const QList<std::pair<QString, QString>> &rows);
// Trimmed units in order; nameless rows and repeated names are dropped.
QList<NotifyTemplateUnit> notifyTemplateUnitsOf(const QList<std::pair<QString, QString>> &rows);
// The row's second line: "甲、乙", "甲、乙 等" or "（未录单位）".
QString notifyTemplateUnitLine(const NotifyTemplate &notifyTemplate);

class NotifyTemplateSheet : public QWidget
{
    Q_OBJECT
public:
    static inline const QString sheetName = QStringLiteral("notify-template-sheet");
    static inline const QString editorName = QStringLiteral("notify-template-editor");

    // Opens the sheet; "套用" closes it first and then hands the template to onApply.
    static QCoro::Task<> show(QWidget *context, std::function<void(NotifyTemplate)> onApply);

    explicit NotifyTemplateSheet(std::function<void(NotifyTemplate)> onApply, QWidget *parent = nullptr);
    void setTemplates(const QList<NotifyTemplate> &templates);

    QCoro::Task<> edit(std::optional<NotifyTemplate> notifyTemplate);
    QCoro::Task<> remove(NotifyTemplate notifyTemplate);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *templateRow(const NotifyTemplate &t);
    // One change of the stored list, then the push. False when the write failed (toasted).
    QCoro::Task<bool> store(std::function<QList<NotifyTemplate>(QList<NotifyTemplate>)> change);

    // Shows the error view in place of the list while the stored list cannot be read.
    void showFailure(const QString &failure);

    std::function<void(NotifyTemplate)> _onApply;
    QList<NotifyTemplate> _templates;
    QVBoxLayout *_rows;
    QScrollArea *_scroll;
    ListErrorState *_error;
    QWidget *_create;
    state::Consumer _consumer {this};
    bool _bound = false;
};

class NotifyTemplateEditSheet : public QWidget
{
    Q_OBJECT
public:
    NotifyTemplateEditSheet(std::optional<NotifyTemplate> editing, QList<NotifyTemplate> all, QWidget *parent = nullptr);

    QString formSnapshot() const;
    bool isDirty() const { return formSnapshot() != _initialSnapshot; }
    void addUnitRow(const QString &name = {}, const QString &contact = {});
    void removeUnitRow(int pos);
    // Checks the name (error toast and stay), else closes with the template.
    void save();

private:
    void renumber();
    QList<std::pair<QString, QString>> rows() const;

    std::optional<NotifyTemplate> _editing;
    QList<NotifyTemplate> _all;
    QLineEdit *_nameCtrl;
    QList<std::pair<QLineEdit *, QLineEdit *>> _unitCtrls;
    QList<QWidget *> _unitRows;
    QVBoxLayout *_unitColumn;
    QString _initialSnapshot;
};
