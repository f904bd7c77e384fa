/*
 * Turns an image address into a small blurred picture and paints it across the item. A new
 * address, radius or size leads to startLoad, which stamps the request with a fresh generation and
 * hands it to the load coroutine. There the answer comes from the cache, from a blur already
 * running under the same key, or from a fetch followed by blurredCopy on a worker thread. A
 * finished blur with an outdated generation is still cached but not shown. The cache and the table
 * of running blurs have no lock, so only main-thread code may touch them.
 */
#include "Marlune/nowplaying/BlurredImage.h"

#include "Marlune/model/RemoteImage.h"

#include <QAtomicInt>
#include <QCache>
#include <QFuture>
#include <QHash>
#include <QPainter>
#include <QSGNode>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <algorithm>
#include <cmath>
#include <vector>

namespace marlune::nowplaying {

namespace {

QAtomicInt blurJobs;

// Blurred copies by address, blur size and item size (main thread only). Each is a few kilobytes.
QCache<QString, QImage> &blurCache() {
    // The limit counts bytes, because load inserts each picture with its byte size as the cost. A
    // full 48 by 48 copy costs 48 * 48 * 4 = 9216.
    static QCache<QString, QImage> cache(4 * 1024 * 1024);
    return cache;
}
QHash<QString, QFuture<QImage>> &runningBlurs() {
    static QHash<QString, QFuture<QImage>> running;
    return running;
}

// One horizontal or vertical box pass of `box` pixels over premultiplied ARGB rows.
void boxPass(const QImage &from, QImage &to, int box, bool horizontal) {
    // Keeps a running sum per channel, so the cost per pixel does not grow with the box. Both
    // images must have the same size and be distinct: the pixel leaving the window is read after
    // its place in the output was written.
    const int w = from.width(), h = from.height();
    const int lines = horizontal ? h : w;
    const int length = horizontal ? w : h;
    const int half = box / 2;
    for (int line = 0; line < lines; ++line) {
        const auto pixel = [&](int i) -> QRgb {
            // Pixels beyond the edge count as transparent, which is what makes the border fade.
            if (i < 0 || i >= length) return 0;
            return horizontal ? reinterpret_cast<const QRgb *>(from.constScanLine(line))[i]
                              : reinterpret_cast<const QRgb *>(from.constScanLine(i))[line];
        };
        // The window for pixel i runs from i - half to i - half + box - 1. With box 5 that is two
        // pixels either side; with box 4 it is two before and one after.
        int a = 0, r = 0, g = 0, b = 0;
        for (int i = -half; i < box - half; ++i) {
            const QRgb p = pixel(i);
            a += qAlpha(p), r += qRed(p), g += qGreen(p), b += qBlue(p);
        }
        for (int i = 0; i < length; ++i) {
            QRgb &out = horizontal ? reinterpret_cast<QRgb *>(to.scanLine(line))[i]
                                   : reinterpret_cast<QRgb *>(to.scanLine(i))[line];
            // Dividing the premultiplied sums by the same box keeps each colour at or below its
            // alpha, as the format requires.
            out = qRgba(r / box, g / box, b / box, a / box);
            const QRgb leaving = pixel(i - half), entering = pixel(i - half + box);
            a += qAlpha(entering) - qAlpha(leaving);
            r += qRed(entering) - qRed(leaving);
            g += qGreen(entering) - qGreen(leaving);
            b += qBlue(entering) - qBlue(leaving);
        }
    }
}

} // namespace

QImage blurredCopy(const QImage &source, int workSide, double radius) {
    if (source.isNull()) return {};
    // A 3000 by 1500 picture becomes 48 by 24 for a work side of 48. The lower bound keeps a very
    // thin picture, such as 1000 by 1, from shrinking to zero height.
    const QSize work = source.size().scaled(workSide, workSide, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    // Three box passes approximate a Gaussian whose deviation is half the radius.
    const double sigma = std::max(radius / 2.0, 0.0);
    // Box width whose three passes together have the variance of sigma. Radius 10 gives sigma 5,
    // then sqrt(101), rounded to 10; radius 0 gives 1, which leaves the pixels unchanged.
    const int box = std::max(1, int(std::lround(std::sqrt(12.0 * sigma * sigma / 3.0 + 1.0))));
    // Three passes reach at most one and a half boxes outwards, so two boxes of margin hold all
    // the spread until the final crop.
    const int pad = box * 2;
    QImage padded(work + QSize(2 * pad, 2 * pad), QImage::Format_ARGB32_Premultiplied);
    padded.fill(Qt::transparent);
    {
        QPainter painter(&padded);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(QPoint(pad, pad), work), source);
    }
    QImage scratch(padded.size(), QImage::Format_ARGB32_Premultiplied);
    for (int i = 0; i < 3; ++i) {
        boxPass(padded, scratch, box, true);
        boxPass(scratch, padded, box, false);
    }
    return padded.copy(QRect(QPoint(pad, pad), work));
}

BlurredImageItem::BlurredImageItem(QQuickItem *parent) : QQuickPaintedItem(parent) {
    // The blur scale follows the item's size; a view laid out after it was made starts its load then.
    connect(this, &QQuickItem::widthChanged, this, [this] {
        // With a picture already held, a resize only repaints it at the new size and starts no new
        // blur.
        if (blurred_.isNull() && isComponentComplete()) startLoad();
        update();
    });
    connect(this, &QQuickItem::heightChanged, this, [this] {
        if (blurred_.isNull() && isComponentComplete()) startLoad();
        update();
    });
}

int BlurredImageItem::blurJobsStarted() {
    return blurJobs.loadRelaxed();
}

void BlurredImageItem::setUrl(const QString &url) {
    if (url == url_) return;
    url_ = url;
    Q_EMIT urlChanged();
    if (clearOnChange_) setBlurred({});
    // While QML is still assigning the initial properties nothing is loaded; componentComplete
    // then starts a single load with all of them.
    if (isComponentComplete()) startLoad();
}

void BlurredImageItem::setBlurRadius(double radius) {
    if (radius == blurRadius_) return;
    blurRadius_ = radius;
    Q_EMIT blurRadiusChanged();
    if (isComponentComplete()) startLoad();
}

void BlurredImageItem::setClearOnChange(bool clear) {
    if (clear == clearOnChange_) return;
    clearOnChange_ = clear;
    Q_EMIT clearOnChangeChanged();
}

void BlurredImageItem::componentComplete() {
    QQuickPaintedItem::componentComplete();
    startLoad();
}

void BlurredImageItem::startLoad() {
    // Raised before the early returns, so an emptied address also invalidates a load still in
    // flight.
    const quint64 generation = ++generation_;
    if (url_.isEmpty()) {
        setBlurred({});
        setLoading(false);
        return;
    }
    // The blur scale needs a real size. While no picture is held, the size handlers from the
    // constructor call this again.
    if (width() < 1 || height() < 1) return;
    setLoading(true);
    load(url_, blurRadius_, size(), generation);
}

QCoro::Task<> BlurredImageItem::load(QString url, double radius, QSizeF size, quint64 generation) {
    // The item may be destroyed while the coroutine is suspended. After each wait self has to be
    // tested before generation_, which is a read through this.
    const QPointer<BlurredImageItem> self(this);
    // Sizes are grouped in steps of 16, so small layout changes reuse a blur: widths 296 to 311
    // all give 19.
    const QString key = url + u'|' + QString::number(radius) + u'|' +
                        QString::number(qRound(size.width() / 16)) + u'|' +
                        QString::number(qRound(size.height() / 16));
    if (const QImage *hit = blurCache().object(key)) {
        finish(*hit);
        co_return;
    }
    QFuture<QImage> job = runningBlurs().value(key);
    if (!job.isValid()) {
        const std::optional<QImage> image = co_await app::loadRemoteImage(url);
        if (!self || generation != generation_) co_return;
        if (!image) {
            finish({});
            co_return;
        }
        // Another item may have finished or started the same blur during the download, so both
        // tables are consulted again before a job is made.
        if (const QImage *hit = blurCache().object(key)) {
            finish(*hit);
            co_return;
        }
        job = runningBlurs().value(key);
        if (!job.isValid()) {
            // Points of blur as the picture is drawn (filling the item) in pixels of the working copy.
            const double fill = std::max(size.width() / image->width(), size.height() / image->height());
            // A 600 by 600 picture in a 300 by 300 item has fill 0.5, so one point is 48 / (0.5 *
            // 600) = 0.16 working pixels and a radius of 60 becomes 9.6.
            const double workPerPoint =
                double(kWorkSide) / (fill * std::max(image->width(), image->height()));
            blurJobs.ref();
            job = QtConcurrent::run(&blurredCopy, *image, int(kWorkSide), radius * workPerPoint);
            runningBlurs().insert(key, job);
        }
    }
    QImage blurred = co_await job;
    // The shared tables are updated before the generation test, so the work is kept even if this
    // item has gone or moved on. Several waiters can arrive here for one job, hence the check
    // before inserting; a null result is not cached.
    runningBlurs().remove(key);
    if (!blurred.isNull() && !blurCache().contains(key))
        blurCache().insert(key, new QImage(blurred), std::max<qsizetype>(1, blurred.sizeInBytes()));
    if (!self || generation != generation_) co_return;
    finish(std::move(blurred));
}

void BlurredImageItem::finish(QImage image) {
    setBlurred(std::move(image));
    setLoading(false);
}

void BlurredImageItem::setLoading(bool loading) {
    if (loading == loading_) return;
    loading_ = loading;
    Q_EMIT loadingChanged();
}

void BlurredImageItem::setBlurred(QImage image) {
    // Taken before the swap, so replacing one picture by another repaints without announcing
    // readyChanged.
    const bool wasReady = ready();
    if (image.isNull() && blurred_.isNull()) return;
    blurred_ = std::move(image);
    update();
    if (wasReady != ready()) Q_EMIT readyChanged();
}

// While there is no picture nothing is drawn: no node, so no pixmap of the item's size is kept for
// an empty frame (as Qt does for an item of no size). Nothing uses these items as a texture source,
// which would want the node kept.
QSGNode *BlurredImageItem::updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *data) {
    if (blurred_.isNull()) {
        // Returning null gives the old node back to nobody, so it has to be deleted here.
        delete oldNode;
        return nullptr;
    }
    return QQuickPaintedItem::updatePaintNode(oldNode, data);
}

void BlurredImageItem::paint(QPainter *painter) {
    if (blurred_.isNull() || width() <= 0 || height() <= 0) return;
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    QSizeF drawn = blurred_.size();
    // Fills the item and centres the excess: a 48 by 24 copy in a 100 by 100 item is drawn 200 by
    // 100, starting at x = -50.
    drawn.scale(size(), Qt::KeepAspectRatioByExpanding);
    const QRectF target((width() - drawn.width()) / 2, (height() - drawn.height()) / 2, drawn.width(),
                        drawn.height());
    painter->drawImage(target, blurred_);
}

} // namespace marlune::nowplaying

#include "moc_BlurredImage.cpp"
