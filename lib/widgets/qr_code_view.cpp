/*
 * Encodes a text into a grid of modules and paints it centred on a white rounded background.
 * Encoding happens once, when the content changes, and paint reads the stored matrix. An empty
 * matrix leaves just the white background.
 */
#include "widgets/qr_code_view.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <qrencode.h>

QrMatrix encodeQrMatrix(const QString& text) {
  QrMatrix matrix;
  if (text.isEmpty()) return matrix;
  const QByteArray bytes = text.toUtf8();
  QRcode* code = QRcode_encodeData(int(bytes.size()), reinterpret_cast<const unsigned char*>(bytes.constData()), 0,
                                   QR_ECLEVEL_L);
  if (!code) return matrix;
  matrix.width = code->width;
  matrix.modules.resize(code->width * code->width);
  // Only the lowest bit holds the colour; libqrencode uses the others to mark a module's role.
  for (int i = 0; i < code->width * code->width; ++i) matrix.modules[i] = (code->data[i] & 1) != 0;
  QRcode_free(code);
  return matrix;
}

QrCodeView::QrCodeView(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
  setFillColor(Qt::transparent);
}

void QrCodeView::setContent(const QString& content) {
  if (content == content_) return;
  content_ = content;
  // Encoded before the signal, because contentChanged also announces the new moduleCount.
  matrix_ = encodeQrMatrix(content_);
  emit contentChanged();
  update();
}

void QrCodeView::setRadius(qreal radius) {
  if (qFuzzyCompare(radius, radius_)) return;
  radius_ = radius;
  emit radiusChanged();
  update();
}

void QrCodeView::setQuietMargin(qreal margin) {
  if (qFuzzyCompare(margin, quietMargin_)) return;
  quietMargin_ = margin;
  emit quietMarginChanged();
  update();
}

void QrCodeView::paint(QPainter* painter) {
  const QRectF bounds = boundingRect();
  if (bounds.isEmpty()) return;
  painter->setRenderHint(QPainter::Antialiasing, true);
  QPainterPath outline;
  outline.addRoundedRect(bounds, radius_, radius_);
  painter->fillPath(outline, Qt::white);
  if (matrix_.isEmpty()) return;

  // Modules on whole device pixels, so neighbours meet without seams.
  painter->setRenderHint(QPainter::Antialiasing, false);
  // The symbol is a square in the shorter side, less the margin at both ends.
  const qreal side = std::min(bounds.width(), bounds.height()) - 2 * quietMargin_;
  if (side <= 0) return;
  const qreal module = side / matrix_.width;
  const qreal left = bounds.left() + (bounds.width() - side) / 2;
  const qreal top = bounds.top() + (bounds.height() - side) / 2;
  // Rounding each edge from the origin keeps errors from adding up: from 0, modules of 4.4 have
  // edges at 0, 4, 9, 13 and 18, so widths vary by a pixel but neighbours share an edge.
  auto edge = [module](qreal origin, int index) { return std::round(origin + index * module); };
  for (int y = 0; y < matrix_.width; ++y) {
    const qreal y0 = edge(top, y);
    const qreal y1 = edge(top, y + 1);
    for (int x = 0; x < matrix_.width; ++x) {
      if (!matrix_.isDark(x, y)) continue;
      const qreal x0 = edge(left, x);
      painter->fillRect(QRectF(x0, y0, edge(left, x + 1) - x0, y1 - y0), Qt::black);
    }
  }
}
