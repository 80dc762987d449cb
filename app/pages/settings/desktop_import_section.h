// The entry of the data settings that imports a backup on the desktop: the header "备份与导入" over
// one row; a tap opens the backup import page in a dialog that a tap outside does not close.
#pragma once

#include <QWidget>

class DesktopImportSection : public QWidget
{
    Q_OBJECT
public:
    explicit DesktopImportSection(QWidget *parent = nullptr);
};
