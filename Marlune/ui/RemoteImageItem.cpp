/*
 * Fetches the picture of the current address in a coroutine and paints a scaled copy of it. A
 * changed address, or the end of QML construction, leads to startLoad, which raises the generation
 * and starts load. The result reaches setImage and setStatus only while the item lives and the
 * generation is still the latest. A new picture, fill mode or inset throws the scaled copy away,
 * and the next paint makes another.
 */
#include "Marlune/ui/RemoteImageItem.h"

#include "Marlune/model/RemoteImage.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QQuickWindow>
#include <QSGNode>

namespace marlune::ui {

RemoteImageItem::RemoteImageItem(QQuickItem *parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    connect(this, &QQuickItem::widthChanged, this, [this] { update(); });
    connect(this, &QQuickItem::heightChanged, this, [this] { update(); });
}

void RemoteImageItem::setUrl(const QString &url) {
    if (url == url_) return;
    url_ = url;
    Q_EMIT urlChanged();
    // During QML construction the address is only recorded; componentComplete starts the load once
    // policy and detectInk have their values too.
    if (isComponentComplete()) startLoad();
}

// Read when a load starts, so a change leaves the picture shown and a load under way as they are.
void RemoteImageItem::setPolicy(Policy policy) {
    if (policy == policy_) return;
    policy_ = policy;
    Q_EMIT policyChanged();
}

void RemoteImageItem::setFillMode(FillMode mode) {
    if (mode == fillMode_) return;
    fillMode_ = mode;
    scaled_ = {};
    Q_EMIT fillModeChanged();
    update();
}

// The scaled copy stays valid: the radius only shapes the clip set while painting.
void RemoteImageItem::setRadius(double radius) {
    if (radius == radius_) return;
    radius_ = radius;
    Q_EMIT radiusChanged();
    update();
}

void RemoteImageItem::setInset(double inset) {
    if (inset == inset_) return;
    inset_ = inset;
    scaled_ = {};
    Q_EMIT insetChanged();
    update();
}

// Does not load again; darkInk follows the new setting from the next load on.
void RemoteImageItem::setDetectInk(bool detect) {
    if (detect == detectInk_) return;
    detectInk_ = detect;
    Q_EMIT detectInkChanged();
}

void RemoteImageItem::componentComplete() {
    QQuickPaintedItem::componentComplete();
    startLoad();
}

void RemoteImageItem::startLoad() {
    // Raised before the test for an empty address, so that clearing the address also outdates a
    // running load: with load 4 waiting, the count becomes 5 and result 4 is dropped.
    const quint64 generation = ++generation_;
    if (url_.isEmpty()) {
        setImage({}, false);
        setStatus(Status::Null);
        return;
    }
    if (policy_ == Policy::ClearOnChange) setImage({}, false);
    setStatus(Status::Loading);
    load(url_, detectInk_, generation);
}

// The address is taken by value because the coroutine outlives the call; a reference to url_ could
// change or dangle during the wait.
QCoro::Task<> RemoteImageItem::load(QString url, bool detectInk, quint64 generation) {
    const QPointer<RemoteImageItem> self(this);
    app::RemoteImage result;
    if (detectInk)
        result = co_await app::loadRemoteCGImage(url);
    else
        result.image = co_await app::loadRemoteImage(url);
    // self is tested first: generation_ is a member, and reading it after the item was destroyed
    // would touch freed memory.
    if (!self || generation != generation_) co_return; // gone, or showing another address now
    const bool loaded = result.image.has_value();
    // The picture goes in before the status, so a statusChanged handler that sees Ready finds the
    // new picture. A failed load passes a null image, which also removes one kept by
    // KeepUntilLoaded.
    setImage(result.image.value_or(QImage()), result.isDarkInk);
    setStatus(loaded ? Status::Ready : Status::Failed);
}

void RemoteImageItem::setImage(QImage image, bool darkInk) {
    // Only a null image replacing a null one is skipped; a real picture is taken without comparing
    // pixels.
    if (image.isNull() && image_.isNull() && darkInk == darkInk_) return;
    image_ = std::move(image);
    darkInk_ = darkInk;
    scaled_ = {};
    Q_EMIT imageChanged();
    update();
}

void RemoteImageItem::setStatus(Status status) {
    if (status == status_) return;
    status_ = status;
    Q_EMIT statusChanged();
}

// While there is no picture nothing is drawn: no node, so no pixmap of the item's size is kept for
// an empty frame (as Qt does for an item of no size). Nothing uses these items as a texture source,
// which would want the node kept.
QSGNode *RemoteImageItem::updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *data) {
    if (image_.isNull()) {
        // Returning another node than oldNode leaves its deletion to this function.
        delete oldNode;
        return nullptr;
    }
    return QQuickPaintedItem::updatePaintNode(oldNode, data);
}

void RemoteImageItem::paint(QPainter *painter) {
    if (image_.isNull() || width() <= 0 || height() <= 0) return;
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    if (radius_ > 0) {
        QPainterPath clip;
        clip.addRoundedRect(QRectF(0, 0, width(), height()), radius_, radius_);
        painter->setClipPath(clip);
    }
    // Clamped at zero: a width of 20 with an inset of 12 gives 0, not -4.
    const QRectF box(inset_, inset_, std::max(0.0, width() - 2 * inset_),
                     std::max(0.0, height() - 2 * inset_));
    QSizeF drawn = image_.size();
    // For a picture of 200x100 in a box of 50x50, Fit gives 50x25, Fill gives 100x50 with 25
    // hanging over at the left and right, and Stretch gives 50x50.
    switch (fillMode_) {
    case FillMode::Fit:
        drawn.scale(box.size(), Qt::KeepAspectRatio);
        break;
    case FillMode::Fill:
        drawn.scale(box.size(), Qt::KeepAspectRatioByExpanding);
        break;
    case FillMode::Stretch:
        drawn = box.size();
        break;
    }
    const QRectF target(box.center().x() - drawn.width() / 2, box.center().y() - drawn.height() / 2,
                        drawn.width(), drawn.height());
    // Scaling is done in device pixels to stay sharp: 50x25 at a ratio of 2 makes a copy of
    // 100x50, drawn into the 50x25 target. Moving to a screen with another ratio changes pixels
    // and so renews the copy.
    const double dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const QSizeF pixels = drawn * dpr;
    if (scaled_.isNull() || scaledFor_ != pixels) {
        // At least one pixel each way, as a side that rounds to 0 would give a null image. The
        // aspect ratio is ignored because drawn already settles the proportions.
        scaled_ = image_.scaled(pixels.toSize().expandedTo(QSize(1, 1)), Qt::IgnoreAspectRatio,
                                Qt::SmoothTransformation);
        scaledFor_ = pixels;
    }
    // Cuts off what Fill hangs over the box; intersecting keeps the rounded clip set above.
    if (fillMode_ == FillMode::Fill) painter->setClipRect(box, Qt::IntersectClip);
    painter->drawImage(target, scaled_);
}

} // namespace marlune::ui

#include "moc_RemoteImageItem.cpp"
