// The user's avatar: the picture in a circle when the stored text decodes, otherwise the first
// character of the name (or "游") in white on a fixed blue gradient; optionally a green presence
// dot at the bottom right.
#pragma once

#include <QImage>
#include <QWidget>

class AvatarBubble : public QWidget
{
    Q_OBJECT
public:
    AvatarBubble(QString name, QString avatar, double size, bool online = false, QWidget *parent = nullptr);

    void setUser(QString name, QString avatar);
    void setOnline(bool online);

    // What the circle shows when there is no picture: the first user-perceived character of the
    // name, or "游" for an empty name.
    static QString initialOf(const QString &name);
    bool showsPicture() const { return !_picture.isNull(); }
    QString initial() const { return initialOf(_name); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _name;
    QImage _picture;
    double _size;
    bool _online;
};
