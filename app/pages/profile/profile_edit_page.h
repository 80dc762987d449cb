// The editor of the user's profile ("/profile-edit"): name, organisation and role, the biography,
// six personal details and the work history, one record of which is open for editing at a time.
// Nothing is written before the save, which hands everything to the account controller and, for a
// signed-in user who is not a guest, stores the synchronised profile and asks for its push. An
// avatar change from here takes effect at once.
#pragma once

#include "core/logic/profile/user_profile_kv.h"

#include "platform/state/consumer.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class AppText;
class CompactTopBar;
class ModulePillButton;
class ProfileAvatarEntry;
class QLineEdit;
class QPlainTextEdit;
class QVBoxLayout;
class FlowLayout;

class ProfileEditPage : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 560;
    static constexpr int kBioMax = 500;

    explicit ProfileEditPage(QWidget *parent = nullptr);

    const QList<WorkRecord> &works() const { return _works; }
    std::optional<int> editingIndex() const { return _editing; }
    bool isSaving() const { return _saving; }
    bool nameValid() const;

    // The work-list operations, each followed by one rebuild of the work card.
    void expandWork(int index);
    void addWork();
    void moveWork(int index, int delta);
    void deleteWork(int index);
    void collapseEditing();
    QCoro::Task<> save();

protected:
    bool event(QEvent *event) override;

private:
    void load();
    void applyBioColours();

    struct Field
    {
        QLineEdit *edit = nullptr;
        QStringList suggestions;
        QWidget *chipHost = nullptr;
        FlowLayout *chips = nullptr;
    };

    QLineEdit *addField(QVBoxLayout *column, const QString &label, bool required, const QString &hint,
        const QString &key, QStringList suggestions = {});
    void refreshChips(Field &field);
    void refreshSave();
    void commitEditing();
    void renderWorks();

    QList<Field> _fields;
    QLineEdit *_name = nullptr;
    QLineEdit *_org = nullptr;
    QLineEdit *_role = nullptr;
    QLineEdit *_birth = nullptr;
    QLineEdit *_political = nullptr;
    QLineEdit *_education = nullptr;
    QLineEdit *_join = nullptr;
    QLineEdit *_phone = nullptr;
    QLineEdit *_email = nullptr;
    QPlainTextEdit *_bio = nullptr;
    AppText *_bioCount = nullptr;
    ProfileAvatarEntry *_avatar = nullptr;
    QList<WorkRecord> _works;
    std::optional<int> _editing;
    WorkRecord _draft; // the texts of the open record as typed
    bool _saving = false;
    QWidget *_worksHeader = nullptr;
    QVBoxLayout *_worksHeaderHost = nullptr;
    QVBoxLayout *_worksColumn = nullptr;
    ModulePillButton *_saveButton = nullptr;
    CompactTopBar *_bar = nullptr;
    bool _loaded = false;
    state::Consumer _consumer {this};
};
