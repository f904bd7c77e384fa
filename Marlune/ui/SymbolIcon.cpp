/*
 * Draws a named SVG in one colour. setSymbol() looks the name up in SymbolTable and sets valid_,
 * which paint() tests before it asks render() for a bitmap at the item's size in device pixels.
 * render() keeps two static caches shared by the icons of the process: finished images by name,
 * colour and pixel size, and parsed SVGs by file.
 */
#include "Marlune/ui/SymbolIcon.h"

#include "Marlune/ui/SymbolTable.h"

#include <QCache>
#include <QLoggingCategory>
#include <QPainter>
#include <QQuickWindow>
#include <QSet>
#include <QSvgRenderer>

#include <cmath>

namespace marlune::ui {

Q_LOGGING_CATEGORY(lcSymbols, "marlune.symbols")

SymbolIcon::SymbolIcon(QQuickItem *parent) : QQuickPaintedItem(parent) {
    setImplicitSize(size_, size_);
    setAntialiasing(true);
}

void SymbolIcon::setSymbol(const QString &symbol) {
    if (symbol == symbol_) return;
    symbol_ = symbol;
    // `valid` has no signal of its own and is announced by symbolChanged, so it must be up to date
    // before the emit below.
    valid_ = SymbolTable::path(symbol).has_value();
    if (!valid_ && !symbol.isEmpty()) {
        static QSet<QString> warned;
        if (!warned.contains(symbol)) {
            warned.insert(symbol);
            qCWarning(lcSymbols, "SymbolIcon: no symbol named \"%s\"", qPrintable(symbol));
        }
    }
    Q_EMIT symbolChanged();
    update();
}

void SymbolIcon::setColor(const QColor &color) {
    if (color == color_) return;
    color_ = color;
    Q_EMIT colorChanged();
    update();
}

void SymbolIcon::setSize(double size) {
    if (size == size_) return;
    size_ = size;
    setImplicitSize(size, size);
    Q_EMIT sizeChanged();
    update();
}

QImage SymbolIcon::render(const QString &name, const QColor &color, int pixels) {
    const auto file = SymbolTable::path(name);
    if (!file || pixels <= 0) return {};
    static QCache<QString, QImage> cache(256);
    const QString key = name + u'|' + color.name(QColor::HexArgb) + u'|' + QString::number(pixels);
    if (const QImage *hit = cache.object(key)) return *hit;
    static QHash<QString, QSvgRenderer *> renderers;
    // Keyed by file rather than by name, so "hifispeaker" and "hifispeaker.2" share one parsed
    // SVG.
    QSvgRenderer *&renderer = renderers[*file];
    if (!renderer) renderer = new QSvgRenderer(*file);
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer->render(&painter, QRectF(0, 0, pixels, pixels));
        // SourceIn replaces the SVG's own colours with `color` and keeps its alpha as a mask, so
        // antialiased edges survive the tinting.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), color);
    }
    cache.insert(key, new QImage(image));
    return image;
}

void SymbolIcon::paint(QPainter *painter) {
    if (!valid_) return;
    const double side = std::min(width(), height());
    if (side <= 0) return;
    const double dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // Rounded up so that the bitmap is not smaller than its target: side 17 at ratio 1.25 makes
    // 21.25, so 22 pixels, which drawImage scales down slightly.
    const int pixels = int(std::ceil(side * dpr));
    const QImage image = render(symbol_, color_, pixels);
    if (image.isNull()) return;
    const QRectF target((width() - side) / 2, (height() - side) / 2, side, side);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(target, image);
}

} // namespace marlune::ui

#include "moc_SymbolIcon.cpp"
