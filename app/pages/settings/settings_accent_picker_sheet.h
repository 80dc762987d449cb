// The accent picker: a bottom sheet with the five accents in a row; a tap applies and stores the
// accent and closes the sheet.
#pragma once

#include "design_system/app_palette.h"

#include <QWidget>

class SettingsAccentPickerSheet : public QWidget
{
    Q_OBJECT
public:
    explicit SettingsAccentPickerSheet(QWidget *parent = nullptr);

protected:
    bool event(QEvent *event) override;

private:
    void render(AppAccent selected);

    class QHBoxLayout *_options;
    bool _bound = false;
};

// Opens the sheet over the context's navigator ("settings-accent-sheet").
void showSettingsAccentPickerSheet(QWidget *context);
