// The frame of a page that shows one view on its own route: the page background (clear of the top
// inset), one scrolling column padded 16 at the sides, 10 at the top and 84 at the bottom, holding
// the compact top bar with a title and a subtitle, 6 px of space and the view. The knowledge base's
// page is one (a back button, the view kept at its own height); the cabinet's page is one with a
// back button, its own keys and the view taking the whole column.
#pragma once

#include <QString>
#include <QWidget>

class CompactTopBar;
class QScrollArea;

struct ListPageFrameOptions
{
    QString title;
    QString subtitle {};
    QString scrollKey = QStringLiteral("list-page-scroll");
    QString barKey = QStringLiteral("list-page-bar");
    // A pushed page needs a way back on a desktop, which has no back gesture: the button, and
    // Escape anywhere on the page that nothing inside takes.
    bool backButton = false;
    // The space below a shorter view stays empty; otherwise the view takes it.
    bool stretchBelowBody = true;
};

class ListPageFrame : public QWidget
{
    Q_OBJECT
public:
    ListPageFrame(const QString &title, const QString &subtitle, QWidget *body, QWidget *parent = nullptr);
    ListPageFrame(const ListPageFrameOptions &options, QWidget *body, QWidget *parent = nullptr);

    QWidget *body() const { return _body; }
    CompactTopBar *topBar() const { return _bar; }
    QScrollArea *scrollArea() const { return _scroll; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QWidget *_body;
    CompactTopBar *_bar;
    QScrollArea *_scroll;
    bool _back = false;
};
