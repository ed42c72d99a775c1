/*
 * Serves generated posters. The constructor registers two routes, both ending in one lambda that
 * reads the size from the query and calls jpeg(). The thumb route takes the seed from its own
 * path, the transcode route from the path inside its url parameter, so one key gives one colour
 * either way. requestsByTarget() groups what the server has recorded since it was last cleared.
 */
#include "artwork_server.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QPainter>

using testing_support::HttpRequest;
using testing_support::HttpResponse;

ArtworkServer::ArtworkServer(const QString& token) : server_(token) {
  const auto image = [](int seed, const HttpRequest& request) {
    const QUrlQuery query = request.query();
    const int width = query.hasQueryItem("width") ? query.queryItemValue("width").toInt() : 300;
    const int height = query.hasQueryItem("height") ? query.queryItemValue("height").toInt() : 450;
    return HttpResponse{200, jpeg(seed, width, height), "image/jpeg", {}};
  };
  server_.route("GET", "/library/metadata/{key}/thumb/{version}",
                [image](const HttpRequest& request, const QStringList& captures) {
                  return image(captures.value(0).toInt(), request);
                });
  server_.route("GET", "/photo/:/transcode", [image](const HttpRequest& request, const QStringList&) {
    const QString inner = request.query().queryItemValue("url", QUrl::FullyDecoded);
    // The leading slash makes the first part empty, so "/library/metadata/7/thumb/1" has "7" at
    // index 3. A missing part or a key that is no number gives seed 0.
    const QStringList parts = inner.split(u'/');
    return image(parts.value(3).toInt(), request);
  });
}

QHash<QString, int> ArtworkServer::requestsByTarget() const {
  QHash<QString, int> counts;
  for (const HttpRequest& request : server_.requests()) counts[QString::fromUtf8(request.target)] += 1;
  return counts;
}

QByteArray ArtworkServer::jpeg(int seed, int width, int height) {
  QImage picture(width, height, QImage::Format_RGB32);
  const QColor base = QColor::fromHsv((seed * 47) % 360, 160, 200);
  picture.fill(base);
  QPainter painter(&picture);
  painter.fillRect(QRect(0, height * 2 / 3, width, height / 3), base.darker(160));
  painter.setPen(QPen(Qt::white, std::max(2, width / 40)));
  painter.drawEllipse(QPoint(width / 2, height / 3), width / 5, width / 5);
  painter.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, "JPG", 85);
  return bytes;
}
