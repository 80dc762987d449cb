// The state of the phone file manager and of the Records tab's side switch: which side is shown,
// the folder being browsed, the order of its files and the search text. None is stored and none is
// reset when its screen goes away, so leaving the tab keeps the folder, the order and the search.
#pragma once

#include "core/logic/cabinet/cabinet_files.h"
#include "core/logic/cabinet/cabinet_tree.h"

#include "platform/state/state.h"

#include <QString>

class RecordsModeNotifier : public state::Notifier<RecordsMode>
{
public:
    RecordsMode build() { return RecordsMode::tasks; }
    void set(RecordsMode mode) { state = mode; }
};

// The browsed folder's id; never checked against the folder table, so a deleted folder's id stays
// until the user picks another folder.
class FmCurrentFolderNotifier : public state::Notifier<QString>
{
public:
    QString build() { return kCabinetRootId.toString(); }
    void set(const QString &folderId) { state = folderId; }
};

class FmRecordsSortNotifier : public state::Notifier<FmSortMode>
{
public:
    FmSortMode build() { return FmSortMode::name; }
    void set(FmSortMode mode) { state = mode; }
};

// The search text as typed, blanks and all.
class FmRecordsSearchNotifier : public state::Notifier<QString>
{
public:
    QString build() { return {}; }
    void set(const QString &text) { state = text; }
};

extern const state::NotifierProvider<RecordsModeNotifier> recordsModeProvider;
extern const state::NotifierProvider<FmCurrentFolderNotifier> fmCurrentFolderProvider;
extern const state::NotifierProvider<FmRecordsSortNotifier> fmRecordsSortProvider;
extern const state::NotifierProvider<FmRecordsSearchNotifier> fmRecordsSearchProvider;
