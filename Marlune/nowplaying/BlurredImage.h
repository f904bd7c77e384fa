#pragma once
// A blurred copy of an outside image, for the backdrops behind the now-playing views: loaded through the
// shared logo loaders, reduced and blurred once per image and blur size on a worker thread (a
// process-wide cache keeps the result, and two views asking for the same blur share one job), then
// drawn filling the item (aspect fill). The blur fades out at the edges, as a blur that is not opaque
// does. The old picture stays until the new one is ready; an empty or failing address shows nothing.
//
//   BlurredImage { url: artworkURL; blurRadius: 60; opacity: 0.35 }

#include <QImage>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

namespace marlune::nowplaying {

// The blur itself: `source` reduced so its longer side is `workSide` pixels, blurred with an
// approximately Gaussian blur of `radius` working pixels over a transparent surround.
QImage blurredCopy(const QImage &source, int workSide, double radius);

class BlurredImageItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(BlurredImage)
    Q_PROPERTY(QString url READ url WRITE setUrl NOTIFY urlChanged FINAL)
    // In points, as drawn at the item's size.
    Q_PROPERTY(double blurRadius READ blurRadius WRITE setBlurRadius NOTIFY blurRadiusChanged FINAL)
    // Drop the old picture as soon as the address changes (else it stays until the new one is ready).
    Q_PROPERTY(bool clearOnChange READ clearOnChange WRITE setClearOnChange NOTIFY clearOnChangeChanged FINAL)
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged FINAL)
    // A load or blur for the current address is under way.
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged FINAL)
public:
    // Longer side of the working copy: a blur this wide needs no more detail.
    static constexpr int kWorkSide = 48;

    explicit BlurredImageItem(QQuickItem *parent = nullptr);

    QString url() const { return url_; }
    void setUrl(const QString &url);
    double blurRadius() const { return blurRadius_; }
    void setBlurRadius(double radius);
    bool clearOnChange() const { return clearOnChange_; }
    void setClearOnChange(bool clear);
    bool ready() const { return !blurred_.isNull(); }
    bool loading() const { return loading_; }

    void paint(QPainter *painter) override;
    void componentComplete() override;

    // Blur jobs run since start (benchmarks and tests check that one image is blurred once).
    static int blurJobsStarted();

protected:
    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *data) override;

Q_SIGNALS:
    void urlChanged();
    void blurRadiusChanged();
    void clearOnChangeChanged();
    void readyChanged();
    void loadingChanged();

private:
    void startLoad();
    QCoro::Task<> load(QString url, double radius, QSizeF size, quint64 generation);
    void setBlurred(QImage image);
    void setLoading(bool loading);
    void finish(QImage image);

    QString url_;
    double blurRadius_ = 0;
    bool clearOnChange_ = false;
    QImage blurred_;
    bool loading_ = false;
    quint64 generation_ = 0;
};

} // namespace marlune::nowplaying
