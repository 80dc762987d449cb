// The seams of the settings pages where a neighbouring screen has not landed yet: a stand-in named
// "pending-" + the class name in its place, and the sync status sheet opened as a stand-in dialog.
#pragma once

#include <QString>

class QWidget;

QWidget *settingsPending(const QString &className);
// Opens the sync status sheet (a stand-in dialog "sync-status-sheet" until it lands).
void showSyncStatusSheetSeam(QWidget *context);
