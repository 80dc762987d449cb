// The frame of a page that shows one view on its own route: the page background (clear of the top
// inset), one scrolling column padded 16 at the sides, 10 at the top and 84 at the bottom, holding
// the compact top bar with a title and a subtitle and no buttons, 6 px of space and the view. The
// knowledge base's page is one; the cabinet list's page is built the same way:
//
//   class CabinetPage : public ListPageFrame {
//   public:
//       CabinetPage() : ListPageFrame(QStringLiteral("文件柜"), QStringLiteral("收文件专库 · 拍照/文件统一收录"),
//                                     new CabinetView) {}
//   };
#pragma once

#include <QWidget>

class CompactTopBar;
class QScrollArea;

class ListPageFrame : public QWidget
{
    Q_OBJECT
public:
    ListPageFrame(const QString &title, const QString &subtitle, QWidget *body, QWidget *parent = nullptr);

    QWidget *body() const { return _body; }
    CompactTopBar *topBar() const { return _bar; }
    QScrollArea *scrollArea() const { return _scroll; }

private:
    QWidget *_body;
    CompactTopBar *_bar;
    QScrollArea *_scroll;
};
