// The backup section of the personal page (export and import rows) and the import page it opens:
// pick a backup file, see it against the local data, choose a strategy (overwrite armed by the
// typed word "覆盖"), apply it and see the result. The desktop data settings show the same page in
// a dialog, whose back action and "完成" close it.
#pragma once

#include "core/backup/backup_import.h"
#include "core/backup/backup_preview.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class AppText;
class QLineEdit;
class QVBoxLayout;
class SettingRow;

// "1023 B", "1.0 KB", "1.0 MB".
QString backupSizeText(qint64 bytes);
// The file's "createdAt" as local yyyy-MM-dd HH:mm, the text itself when it does not parse.
QString backupTimeText(const QString &createdAt);

class BackupSection : public QWidget
{
    Q_OBJECT
public:
    explicit BackupSection(QWidget *parent = nullptr);
    bool isBusy() const { return _busy; }

protected:
    bool event(QEvent *event) override;

private:
    void render();
    QCoro::Task<> exportAll();

    bool _busy = false;
    QVBoxLayout *_rows;
};

class BackupImportPage : public QWidget
{
    Q_OBJECT
public:
    enum class Stage { idle, analyzing, preview, applying, done, error };

    explicit BackupImportPage(QWidget *parent = nullptr);

    Stage stage() const { return _stage; }
    ImportStrategy strategy() const { return _strategy; }
    bool overwriteArmed() const;
    // Leaves the page (or closes its dialog) unless an import is being applied.
    bool leave();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void render();
    void buildIdle(QVBoxLayout *column);
    void buildPreview(QVBoxLayout *column);
    void buildDone(QVBoxLayout *column);
    void buildError(QVBoxLayout *column);
    void refreshConfirm();
    QCoro::Task<> pick();
    QCoro::Task<> analyze();
    QCoro::Task<> apply();
    void fail(QString message);
    void resetToIdle();

    Stage _stage = Stage::idle;
    std::optional<QString> _path; // the chosen backup file, read as needed, never whole
    std::optional<ImportPreview> _preview;
    std::optional<ImportResult> _result;
    ImportStrategy _strategy = ImportStrategy::merge;
    std::optional<QString> _error;
    QLineEdit *_confirmCtrl;
    QVBoxLayout *_content;
    QWidget *_mask;
    class PillButton *_confirm = nullptr;
};

// The import page in the dialog the desktop data settings open ("backup-import-dialog"): at most
// 560 × 720, not closed by a tap outside.
QCoro::Task<> showBackupImportDialog(QWidget *context);
