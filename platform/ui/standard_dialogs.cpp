/*
 * Builds the widget trees for the confirm, text, date, action and menu dialogs. Except for the
 * menu, a builder starts with makeCard, adds its own controls to the returned layout and includes
 * a cancel button. The card comes back without a parent and must sit in a route before a button is
 * clicked, since answers leave through closeEnclosingRoute. What a later click needs is copied
 * into its lambda or read from the widgets, so the request need not outlive the call.
 */
#include "platform/ui/standard_dialogs.h"

#include "platform/ui/navigator.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace ui {

namespace {

QLabel *titleLabel(const QString &text, const DialogTheme &theme)
{
    auto *label = new QLabel(text);
    label->setObjectName(QStringLiteral("dialog-title"));
    label->setWordWrap(true);
    QFont f = label->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.15);
    label->setFont(f);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, theme.text);
    label->setPalette(pal);
    return label;
}

QLabel *messageLabel(const QString &text, const DialogTheme &theme)
{
    auto *label = new QLabel(text);
    label->setObjectName(QStringLiteral("dialog-message"));
    label->setWordWrap(true);
    // Keeps Qt from guessing the format: a message that contains HTML-like tags shows them as
    // typed.
    label->setTextFormat(Qt::PlainText);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, theme.secondaryText);
    label->setPalette(pal);
    return label;
}

QPushButton *plainButton(const QString &text, const QString &key, const DialogTheme &theme)
{
    auto *b = new QPushButton(text);
    b->setObjectName(key);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    QPalette pal = b->palette();
    pal.setColor(QPalette::ButtonText, theme.text);
    b->setPalette(pal);
    return b;
}

QPushButton *filledButton(const QString &text, const QString &key, const QColor &fill, const DialogTheme &theme)
{
    auto *b = new QPushButton(text);
    b->setObjectName(key);
    b->setCursor(Qt::PointingHandCursor);
    b->setDefault(true);
    QPalette pal = b->palette();
    pal.setColor(QPalette::Button, fill);
    pal.setColor(QPalette::ButtonText, theme.onFilled);
    b->setPalette(pal);
    return b;
}

struct Card
{
    ModalCard *card;
    QVBoxLayout *body;
};

// Leaves out an empty title or message altogether, so no blank row remains; the date dialog relies
// on this for its message. The layout is installed on the card first, so labels added to it become
// the card's children.
Card makeCard(const QString &title, const QString &message, const DialogTheme &theme)
{
    auto *card = new ModalCard(theme);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(22, 20, 22, 16);
    layout->setSpacing(10);
    if (!title.isEmpty())
        layout->addWidget(titleLabel(title, theme));
    if (!message.isEmpty())
        layout->addWidget(messageLabel(message, theme));
    return {card, layout};
}

// Cancel first as a plain button, confirm last as a filled one.
QPushButton *addButtons(
    Card card, const QString &cancelText, const QString &confirmText, const QColor &fill, const DialogTheme &theme)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    row->addStretch(1);
    auto *cancel = plainButton(cancelText, QStringLiteral("dialog-cancel"), theme);
    auto *confirm = filledButton(confirmText, QStringLiteral("dialog-confirm"), fill, theme);
    row->addWidget(cancel);
    row->addWidget(confirm);
    card.body->addSpacing(6);
    card.body->addLayout(row);
    // Cancel is wired here because it answers false wherever this row is used. Confirm is returned
    // unconnected, as its answer differs: true, a text or a date. With the card as context, the
    // connection ends with the card.
    QObject::connect(cancel, &QPushButton::clicked, card.card, [w = card.card] { closeEnclosingRoute(w, false); });
    return confirm;
}

} // namespace

ModalCard::ModalCard(const DialogTheme &theme, QWidget *parent)
    : QWidget(parent)
    , _surface(theme.surface)
    , _radius(theme.radius)
{
    setObjectName(QStringLiteral("dialog-card"));
    // Without this the corners outside the rounded shape could show the widget's own background;
    // paintEvent fills only the rounded path.
    setAttribute(Qt::WA_TranslucentBackground);
}

void ModalCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), _radius, _radius);
    p.fillPath(path, _surface);
}

QWidget *buildConfirmContent(const ConfirmRequest &request, const DialogTheme &theme)
{
    auto card = makeCard(request.title, request.message, theme);
    QLineEdit *word = nullptr;
    if (!request.requiredWord.isEmpty()) {
        word = new QLineEdit;
        word->setObjectName(QStringLiteral("dialog-word-field"));
        word->setPlaceholderText(QStringLiteral("请输入“%1”以确认").arg(request.requiredWord));
        card.body->addWidget(word);
    }
    auto *confirm = addButtons(
        card, request.cancelText, request.confirmText, request.destructive ? theme.danger : theme.accent, theme);
    if (!request.confirmKey.isEmpty())
        confirm->setObjectName(request.confirmKey);
    if (!request.cancelKey.isEmpty()) {
        // addButtons hands back only confirm, so cancel is looked up by its default key. This has
        // to come after addButtons and before cancel is renamed.
        if (auto *cancel = card.card->findChild<QPushButton *>(QStringLiteral("dialog-cancel")))
            cancel->setObjectName(request.cancelKey);
    }
    QObject::connect(confirm, &QPushButton::clicked, card.card, [w = card.card] { closeEnclosingRoute(w, true); });
    if (word) {
        const QString required = request.requiredWord;
        // The field starts empty and textChanged fires only on a change, so the button has to
        // begin disabled. After that the trimmed text must match exactly: for the word DELETE, a
        // trailing space is accepted, while delete or DELETED keeps confirm disabled.
        confirm->setEnabled(false);
        QObject::connect(word, &QLineEdit::textChanged, confirm,
            [confirm, required](const QString &text) { confirm->setEnabled(text.trimmed() == required); });
    }
    return card.card;
}

QWidget *buildTextPromptContent(const TextPromptRequest &request, const DialogTheme &theme)
{
    auto card = makeCard(request.title, request.message, theme);
    auto *field = new QLineEdit(request.initialText);
    field->setObjectName(QStringLiteral("dialog-text-field"));
    field->setPlaceholderText(request.placeholder);
    // Zero or a negative value keeps QLineEdit's own limit. A positive limit also cuts an initial
    // text that is already longer: with 5, abcdefg becomes abcde.
    if (request.maxLength > 0)
        field->setMaxLength(request.maxLength);
    card.body->addWidget(field);
    auto *confirm = addButtons(card, request.cancelText, request.confirmText, theme.accent, theme);
    // Shared by the confirm button and the Return key. A disabled button emits no click, but the
    // field still reports Return, so the check stops Return from sending a text the rule below
    // rejects. The text is returned as typed, outer spaces included.
    auto accept = [w = card.card, field, confirm] {
        if (confirm->isEnabled())
            closeEnclosingRoute(w, field->text());
    };
    QObject::connect(confirm, &QPushButton::clicked, card.card, accept);
    QObject::connect(field, &QLineEdit::returnPressed, card.card, accept);
    if (!request.allowEmpty) {
        auto update = [confirm, field] { confirm->setEnabled(!field->text().trimmed().isEmpty()); };
        QObject::connect(field, &QLineEdit::textChanged, confirm, update);
        // The initial text was set before the connection, so the state is worked out once by hand;
        // otherwise an empty prompt would open with confirm enabled. Three spaces count as empty
        // because this test trims the text.
        update();
    }
    return card.card;
}

QWidget *buildDatePickContent(const DatePickRequest &request, const DialogTheme &theme)
{
    auto card = makeCard(request.title, QString(), theme);
    auto *calendar = new QCalendarWidget;
    calendar->setObjectName(QStringLiteral("dialog-calendar"));
    calendar->setFirstDayOfWeek(Qt::Monday);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    if (request.minimum.isValid())
        calendar->setMinimumDate(request.minimum);
    if (request.maximum.isValid())
        calendar->setMaximumDate(request.maximum);
    // Set after the bounds so the calendar holds the choice within them: with a maximum of 10 May,
    // an initial 12 May becomes 10 May. An invalid initial date falls back to today, under the
    // same bounds.
    calendar->setSelectedDate(request.initial.isValid() ? request.initial : QDate::currentDate());
    card.body->addWidget(calendar);
    auto *confirm = addButtons(card, request.cancelText, request.confirmText, theme.accent, theme);
    QObject::connect(confirm, &QPushButton::clicked, card.card,
        [w = card.card, calendar] { closeEnclosingRoute(w, calendar->selectedDate()); });
    return card.card;
}

// Shows one row per action in the order of the request; a click answers at once, without a confirm
// step. An id is a QString and cancel sends a bool, so the two answers differ in type.
QWidget *buildActionSheetContent(const ActionSheetRequest &request, const DialogTheme &theme)
{
    auto card = makeCard(request.title, request.message, theme);
    for (const auto &action : request.actions) {
        auto *b = plainButton(action.label, QStringLiteral("action-") + action.id, theme);
        b->setEnabled(action.enabled);
        if (action.destructive) {
            QPalette pal = b->palette();
            pal.setColor(QPalette::ButtonText, theme.danger);
            b->setPalette(pal);
        }
        const QString id = action.id;
        QObject::connect(b, &QPushButton::clicked, card.card, [w = card.card, id] { closeEnclosingRoute(w, id); });
        card.body->addWidget(b);
    }
    auto *cancel = plainButton(request.cancelText, QStringLiteral("dialog-cancel"), theme);
    QObject::connect(cancel, &QPushButton::clicked, card.card, [w = card.card] { closeEnclosingRoute(w, false); });
    card.body->addSpacing(4);
    card.body->addWidget(cancel);
    return card.card;
}

// Does not use makeCard: the margins are tighter, there is no spacing between rows, and without a
// cancel button the only answer given here is an action id.
QWidget *buildMenuContent(const MenuRequest &request, const DialogTheme &theme)
{
    auto *card = new ModalCard(theme);
    card->setObjectName(QStringLiteral("menu-card"));
    card->setMinimumWidth(request.minWidth);
    card->setMaximumWidth(request.maxWidth);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(0);
    if (!request.title.isEmpty()) {
        auto *title = new QLabel(request.title);
        title->setObjectName(QStringLiteral("menu-title"));
        title->setAccessibleName(request.title);
        title->setContentsMargins(10, 6, 10, 6);
        QPalette pal = title->palette();
        pal.setColor(QPalette::WindowText, theme.secondaryText);
        title->setPalette(pal);
        layout->addWidget(title);
    }
    for (const auto &action : request.actions) {
        auto *row = new QPushButton;
        row->setObjectName(QStringLiteral("menu-") + action.id);
        // The button has no text of its own, since the labels inside it show the icon and the
        // name, so assistive tools need the name set here.
        row->setAccessibleName(action.label);
        row->setFlat(true);
        row->setCursor(Qt::PointingHandCursor);
        row->setEnabled(action.enabled);
        // QPushButton works out its size from its own text, which is empty here, so the row height
        // is set by hand.
        row->setMinimumHeight(34);
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(10, 0, 10, 0);
        rowLayout->setSpacing(8);
        const QColor colour = action.destructive ? theme.danger : theme.text;
        auto paint = [&](QLabel *label) {
            QPalette pal = label->palette();
            pal.setColor(QPalette::WindowText, colour);
            label->setPalette(pal);
            // Lets the mouse act on the row button beneath instead of the label.
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
            label->setEnabled(action.enabled);
        };
        if (!action.icon.isEmpty()) {
            auto *icon = new QLabel(action.icon);
            QFont f(QStringLiteral("Material Icons"));
            f.setPixelSize(18);
            icon->setFont(f);
            paint(icon);
            rowLayout->addWidget(icon);
        }
        auto *label = new QLabel(action.label);
        paint(label);
        rowLayout->addWidget(label, 1);
        // Copied, because the request may be gone when the row is clicked.
        const QString id = action.id;
        QObject::connect(row, &QPushButton::clicked, card, [card, id] { closeEnclosingRoute(card, id); });
        layout->addWidget(row);
    }
    return card;
}

} // namespace ui
