// The building blocks of the duty-roster page: the section card and its title row, the member
// chips and the date pill of the add sheets, and the shared look of small marks and badges.
#pragma once

#include "core/logic/duty/duty_roster_data.h"
#include "design_system/components/app_text.h"

#include <QDate>
#include <QPushButton>
#include <QWidget>

#include <functional>
#include <optional>

class GlassContainer;
class QVBoxLayout;

namespace dutyui {

// A section of the page: a g2 frosted card, radius 15, no highlight.
GlassContainer *sectionCard(QWidget *content);
// Title, subtitle (one line, cut) and an optional action at the end of the row.
QWidget *sectionTitle(const QString &title, const QString &subtitle, QWidget *action = nullptr);
// The gold " 录入" / " 加人" action with its add icon.
QPushButton *addAction(const QString &label, const QString &key, bool pill);
// A small close mark.
QPushButton *closeMark(const QString &key, const QString &accessibleName);
// A badge of a colour on itself at alpha.
QWidget *badge(const QString &text, PaletteColor colour, double alpha, const QString &key = {});
AppText *label(const QString &text, TextStyleSpec style, PaletteColor colour, const QString &key = {});
// A pill with an icon and a day key in the primary colour.
QPushButton *datePill(const QString &icon, const QDate &day, const QString &key);

// One chip per member, wrapping; the chosen chip in gold. Picking cannot go back to none.
class MemberPicker : public QWidget
{
    Q_OBJECT
public:
    MemberPicker(QList<DutyMember> members, QString label, std::function<void(const QString &)> onPick,
        QWidget *parent = nullptr);
    void setChosen(const std::optional<QString> &id);
    void setLabel(const QString &label);

private:
    void restyle();
    QList<DutyMember> _members;
    std::optional<QString> _chosen;
    AppText *_label;
    QList<QPushButton *> _chips;
};

} // namespace dutyui
