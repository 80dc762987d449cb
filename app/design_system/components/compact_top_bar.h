// The compact top bar of pages: an optional back button, the small brand mark, the title with an
// optional subtitle, and optional search, add and close buttons, each a small round glass button.
#pragma once

#include <QWidget>

#include <functional>
#include <optional>

class AppText;

struct CompactTopBarOptions
{
    QString title;
    QString subtitle {};
    std::optional<double> titleSize {};
    bool showSearch = false;
    std::function<void()> onSearch {};
    bool showAdd = false;
    std::function<void()> onAdd {};
    // What the add button says to a screen reader.
    QString addLabel = QStringLiteral("新建");
    std::function<void()> onBack {};
    std::function<void()> onClose {};
};

class CompactTopBar : public QWidget
{
    Q_OBJECT
public:
    explicit CompactTopBar(CompactTopBarOptions options, QWidget *parent = nullptr);

    void setTitle(const QString &title);
    void setSubtitle(const QString &subtitle);

private:
    CompactTopBarOptions _options;
    AppText *_title;
    AppText *_subtitle;
};
