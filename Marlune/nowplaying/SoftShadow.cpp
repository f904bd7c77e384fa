/*
 * Paints a blurred rounded rectangle from a small cached image stretched over the item. The
 * setters and size changes go through invalidate(), which drops the image and asks for a repaint;
 * the next paint() that has something to show builds it again, and later paints only draw it.
 */
#include "Marlune/nowplaying/SoftShadow.h"

#include "Marlune/nowplaying/BlurredImage.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace marlune::nowplaying {

namespace {

// The silhouette is blurred at a quarter of its size at most: a shadow has no detail to lose.
constexpr double kWorkScale = 0.25;

} // namespace

SoftShadow::SoftShadow(QQuickItem *parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    connect(this, &QQuickItem::widthChanged, this, &SoftShadow::invalidate);
    connect(this, &QQuickItem::heightChanged, this, &SoftShadow::invalidate);
}

void SoftShadow::invalidate() {
    // The null image is what makes paint() rebuild; update() alone would draw the old shadow
    // again.
    cached_ = {};
    update();
}

void SoftShadow::setColor(const QColor &color) {
    if (color == color_) return;
    color_ = color;
    Q_EMIT changed();
    invalidate();
}

void SoftShadow::setCornerRadius(double radius) {
    if (radius == cornerRadius_) return;
    cornerRadius_ = radius;
    Q_EMIT changed();
    invalidate();
}

void SoftShadow::setBlur(double blur) {
    if (blur == blur_) return;
    blur_ = blur;
    Q_EMIT changed();
    invalidate();
}

void SoftShadow::paint(QPainter *painter) {
    const QSize pixels = size().toSize();
    if (pixels.isEmpty() || color_.alpha() == 0) return;
    if (cached_.isNull() || cachedFor_ != pixels) {
        // An item of 200 x 100 is worked on at 50 x 25. One of 1 x 1 would round to 0 x 0, an
        // image that can't be painted on, hence the minimum of one pixel.
        const QSize work = (QSizeF(pixels) * kWorkScale).toSize().expandedTo(QSize(1, 1));
        QImage silhouette(work, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds uninitialised pixels, which would show up in the margin.
        silhouette.fill(Qt::transparent);
        {
            // The enclosing braces end this painter before the silhouette is read for blurring.
            QPainter p(&silhouette);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(color_);
            // With a blur of 40 the margin is 2 * 40 * 0.25 = 20 work pixels, or 80 in the item.
            // When two margins don't fit, the shape shrinks to size zero instead of a negative
            // one.
            const double margin = 2 * blur_ * kWorkScale;
            const QRectF shape(margin, margin, std::max(0.0, work.width() - 2 * margin),
                               std::max(0.0, work.height() - 2 * margin));
            p.drawRoundedRect(shape, cornerRadius_ * kWorkScale, cornerRadius_ * kWorkScale);
        }
        const int side = std::max(work.width(), work.height());
        cached_ = blurredCopy(silhouette, side, blur_ * kWorkScale);
        cachedFor_ = pixels;
    }
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(QRectF(QPointF(0, 0), size()), cached_);
}

} // namespace marlune::nowplaying

#include "moc_SoftShadow.cpp"
