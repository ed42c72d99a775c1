#pragma once
// A QR code drawn from libqrencode's matrix: black square modules on white with a quiet margin
// of 10 logical pixels, the symbol version chosen by the encoder and the lowest
// error-correction level, the white square's corners rounded. QML element QrCodeView.
#include <QQuickPaintedItem>
#include <QString>
#include <QVector>
#include <QtQml/qqmlregistration.h>

// The modules of one symbol, row by row; true is dark.
struct QrMatrix {
  int width = 0;
  QVector<bool> modules;
  bool isDark(int x, int y) const { return modules.at(y * width + x); }
  bool isEmpty() const { return width == 0; }
};

// The symbol of `text` in byte mode at the lowest error-correction level; empty when the text
// cannot be encoded (too long).
QrMatrix encodeQrMatrix(const QString& text);

class QrCodeView : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString content READ content WRITE setContent NOTIFY contentChanged)
  Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
  Q_PROPERTY(qreal quietMargin READ quietMargin WRITE setQuietMargin NOTIFY quietMarginChanged)
  Q_PROPERTY(int moduleCount READ moduleCount NOTIFY contentChanged)

 public:
  explicit QrCodeView(QQuickItem* parent = nullptr);

  QString content() const { return content_; }
  void setContent(const QString& content);
  qreal radius() const { return radius_; }
  void setRadius(qreal radius);
  qreal quietMargin() const { return quietMargin_; }
  void setQuietMargin(qreal margin);
  int moduleCount() const { return matrix_.width; }

  void paint(QPainter* painter) override;

 signals:
  void contentChanged();
  void radiusChanged();
  void quietMarginChanged();

 private:
  QString content_;
  QrMatrix matrix_;
  qreal radius_ = 12;
  qreal quietMargin_ = 10;
};
