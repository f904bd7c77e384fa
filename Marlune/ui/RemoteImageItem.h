#pragma once
// The one way a view shows an outside image: `RemoteImage { url: ... }` loads through the shared
// logo loaders (https first, only http and https, cached, size-capped, decoded off the main thread)
// and draws the result clipped to `radius`. Each load carries a generation: a result for an
// address the item no longer shows is dropped. Policies, as each view needs:
//   ClearOnChange   - the old picture goes as soon as the address changes;
//   KeepUntilLoaded - the old picture stays until the new load ends (with a picture or none).
// An empty address answers "no picture" at once and sends nothing.

#include <QImage>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

namespace marlune::ui {

class RemoteImageItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(RemoteImage)
    Q_PROPERTY(QString url READ url WRITE setUrl NOTIFY urlChanged FINAL)
    Q_PROPERTY(Policy policy READ policy WRITE setPolicy NOTIFY policyChanged FINAL)
    Q_PROPERTY(FillMode fillMode READ fillMode WRITE setFillMode NOTIFY fillModeChanged FINAL)
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY radiusChanged FINAL)
    // Space kept free on every side of the picture (a logo's margin inside its tile).
    Q_PROPERTY(double inset READ inset WRITE setInset NOTIFY insetChanged FINAL)
    // Also compute whether the picture is dark ink on a mostly transparent ground.
    Q_PROPERTY(bool detectInk READ detectInk WRITE setDetectInk NOTIFY detectInkChanged FINAL)
    Q_PROPERTY(Status status READ status NOTIFY statusChanged FINAL)
    Q_PROPERTY(bool hasImage READ hasImage NOTIFY imageChanged FINAL)
    Q_PROPERTY(bool darkInk READ darkInk NOTIFY imageChanged FINAL)
public:
    enum class Policy { ClearOnChange, KeepUntilLoaded };
    Q_ENUM(Policy)
    enum class FillMode { Fit, Fill, Stretch };
    Q_ENUM(FillMode)
    enum class Status { Null, Loading, Ready, Failed };
    Q_ENUM(Status)

    explicit RemoteImageItem(QQuickItem *parent = nullptr);

    QString url() const { return url_; }
    void setUrl(const QString &url);
    Policy policy() const { return policy_; }
    void setPolicy(Policy policy);
    FillMode fillMode() const { return fillMode_; }
    void setFillMode(FillMode mode);
    double radius() const { return radius_; }
    void setRadius(double radius);
    double inset() const { return inset_; }
    void setInset(double inset);
    bool detectInk() const { return detectInk_; }
    void setDetectInk(bool detect);
    Status status() const { return status_; }
    bool hasImage() const { return !image_.isNull(); }
    bool darkInk() const { return darkInk_; }

    void paint(QPainter *painter) override;
    void componentComplete() override;

protected:
    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *data) override;

Q_SIGNALS:
    void urlChanged();
    void policyChanged();
    void fillModeChanged();
    void radiusChanged();
    void insetChanged();
    void detectInkChanged();
    void statusChanged();
    void imageChanged();

private:
    void startLoad();
    QCoro::Task<> load(QString url, bool detectInk, quint64 generation);
    void setImage(QImage image, bool darkInk);
    void setStatus(Status status);

    QString url_;
    Policy policy_ = Policy::KeepUntilLoaded;
    FillMode fillMode_ = FillMode::Fit;
    double radius_ = 0;
    double inset_ = 0;
    bool detectInk_ = false;
    Status status_ = Status::Null;
    QImage image_;
    bool darkInk_ = false;
    quint64 generation_ = 0;
    // The picture scaled for the last paint, so repaints do not rescale.
    QImage scaled_;
    QSizeF scaledFor_;
};

} // namespace marlune::ui
