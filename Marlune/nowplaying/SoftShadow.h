#pragma once
// The soft shadow under a rounded shape, drawn without shader effects (the software renderer has
// none): the shape's silhouette blurred once per size, corner radius, blur and colour. The item covers
// the shape grown by twice `blur` on every side (room for the whole blur); ShapeShadow.qml places it
// behind a shape with an offset:
//
//   ShapeShadow { target: art; cornerRadius: 24; blur: 40; color: Qt.rgba(0, 0, 0, 0.4); offsetY: 12 }

#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace marlune::nowplaying {

class SoftShadow : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed FINAL)
    Q_PROPERTY(double cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY changed FINAL)
    Q_PROPERTY(double blur READ blur WRITE setBlur NOTIFY changed FINAL)
public:
    explicit SoftShadow(QQuickItem *parent = nullptr);

    QColor color() const { return color_; }
    void setColor(const QColor &color);
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius);
    double blur() const { return blur_; }
    void setBlur(double blur);

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void changed();

private:
    void invalidate();
    QColor color_ = QColor(0, 0, 0, 80);
    double cornerRadius_ = 0;
    double blur_ = 10;
    QImage cached_;
    QSize cachedFor_;
};

} // namespace marlune::nowplaying
