#pragma once
// A symbol image by name (`symbol`), tinted with one colour, drawn aspect-fit and centred in the item. An
// unknown name draws nothing, sets `valid` false and warns once per name (tests fail on it).
//
//   SymbolIcon { symbol: "star.fill"; color: Theme.coral; size: 17 }

#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace marlune::ui {

class SymbolIcon : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString symbol READ symbol WRITE setSymbol NOTIFY symbolChanged FINAL)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged FINAL)
    // Side of the square the symbol is drawn in (the symbol font size in points); sets the implicit size.
    Q_PROPERTY(double size READ size WRITE setSize NOTIFY sizeChanged FINAL)
    Q_PROPERTY(bool valid READ valid NOTIFY symbolChanged FINAL)
public:
    explicit SymbolIcon(QQuickItem *parent = nullptr);

    QString symbol() const { return symbol_; }
    void setSymbol(const QString &symbol);
    QColor color() const { return color_; }
    void setColor(const QColor &color);
    double size() const { return size_; }
    void setSize(double size);
    bool valid() const { return valid_; }

    void paint(QPainter *painter) override;

    // The tinted symbol at a pixel size (cached); a null image for an unknown name.
    static QImage render(const QString &name, const QColor &color, int pixels);

Q_SIGNALS:
    void symbolChanged();
    void colorChanged();
    void sizeChanged();

private:
    QString symbol_;
    QColor color_ = Qt::black;
    double size_ = 17;
    bool valid_ = false;
};

} // namespace marlune::ui
