/*
 * Defines the four holders of the phone file manager's state. They are independent: setting the
 * folder, for instance, leaves the sort order and the search text alone.
 */
#include "providers/fm_compact_providers.h"

const state::NotifierProvider<RecordsModeNotifier> recordsModeProvider = state::NotifierProvider<RecordsModeNotifier>();

const state::NotifierProvider<FmCurrentFolderNotifier> fmCurrentFolderProvider = state::NotifierProvider<FmCurrentFolderNotifier>();

const state::NotifierProvider<FmRecordsSortNotifier> fmRecordsSortProvider = state::NotifierProvider<FmRecordsSortNotifier>();

const state::NotifierProvider<FmRecordsSearchNotifier> fmRecordsSearchProvider = state::NotifierProvider<FmRecordsSearchNotifier>();
