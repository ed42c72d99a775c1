#include "services/file_download_client.h"

#include "utils/clock.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QCoro/QCoroSignal>
#include <cstdio>
#include <optional>

namespace {
// The reply holds at most this much unread; the socket waits while it is full. Qt's network
// thread holds about as much again before handing it over, and the allocator keeps freed blocks
// of these sizes: 1 MiB keeps a transfer's resident growth to a few MiB (4 MiB let it reach
// 16-24 MiB) while the transfer still outpaces curl on loopback.
constexpr qint64 kReadBufferSize = 1 << 20;
constexpr qint64 kChunkSize = 256 << 10;

FileDownloadErrorKind kindOf(QNetworkReply::NetworkError error, bool gotHeaders) {
  switch (error) {
    case QNetworkReply::TimeoutError:
      return gotHeaders ? FileDownloadErrorKind::receiveTimeout : FileDownloadErrorKind::connectionTimeout;
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
      return FileDownloadErrorKind::connectionError;
    case QNetworkReply::OperationCanceledError:
      return FileDownloadErrorKind::cancel;
    default:
      return error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownServerError
                 ? FileDownloadErrorKind::badResponse
                 : FileDownloadErrorKind::other;
  }
}
}  // namespace

FileDownloadError::FileDownloadError(FileDownloadErrorKind kind, const QString& message, int statusCode)
    : std::runtime_error(message.toStdString()), kind_(kind), statusCode_(statusCode) {}

bool FileDownloadError::isNetworkError() const {
  switch (kind_) {
    case FileDownloadErrorKind::connectionTimeout:
    case FileDownloadErrorKind::sendTimeout:
    case FileDownloadErrorKind::receiveTimeout:
    case FileDownloadErrorKind::connectionError:
      return true;
    default:
      return false;
  }
}

void DownloadCancelToken::cancel(const QString& reason) {
  if (cancelled_) return;
  cancelled_ = true;
  reason_ = reason;
  emit cancelled();
}

FileDownloadClient::FileDownloadClient(Clock& clock, QObject* parent)
    : QObject(parent), clock_(clock), network_(new QNetworkAccessManager(this)) {}

FileDownloadClient::~FileDownloadClient() = default;

QString FileDownloadClient::displayUrl(const QUrl& url) {
  return url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString();
}

QCoro::Task<> FileDownloadClient::download(QUrl url, QString target, std::shared_ptr<DownloadCancelToken> token,
                                           ProgressCallback onProgress) {
  const QString shown = displayUrl(url);
  if (token && token->isCancelled())
    throw FileDownloadError(FileDownloadErrorKind::cancel, token->reason());
  const QString partPath = target + QStringLiteral(".part");
  QFile part(partPath);
  if (!part.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
    throw FileDownloadError(FileDownloadErrorKind::fileSystem,
                            QStringLiteral("Could not write %1: %2").arg(partPath, part.errorString()));

  QNetworkRequest request(url);
  // The body as stored on the server: no transparent decompression, so sizes stay true.
  request.setRawHeader("Accept-Encoding", "identity");
  QPointer<QNetworkReply> reply = network_->get(request);
  reply->setReadBufferSize(kReadBufferSize);

  // One buffer for the whole transfer: no allocation per chunk.
  QByteArray chunk(kChunkSize, Qt::Uninitialized);
  std::optional<FileDownloadError> failure;
  bool gotHeaders = false;
  qint64 received = 0;
  qint64 total = -1;
  std::unique_ptr<ClockTimer> idle;
  auto fail = [&](FileDownloadError error) {
    if (!failure) failure = std::move(error);
    // Aborted in a later turn: abort() finishes the reply at once, which would resume this
    // coroutine inside the handler that called fail().
    if (reply && reply->isRunning()) QMetaObject::invokeMethod(reply.get(), &QNetworkReply::abort, Qt::QueuedConnection);
  };
  auto armIdle = [&] {
    idle = clock_.startSingleShot(inactivityTimeout_, [&] {
      fail(FileDownloadError(gotHeaders ? FileDownloadErrorKind::receiveTimeout
                                        : FileDownloadErrorKind::connectionTimeout,
                             QStringLiteral("No data from %1 for %2 ms").arg(shown).arg(inactivityTimeout_.count())));
    });
  };
  auto statusOk = [&] {
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return status == 0 || (status >= 200 && status < 300);
  };
  auto drain = [&] {
    if (failure || !reply) return;
    if (!statusOk()) return;  // an error body is never written
    while (reply->bytesAvailable() > 0) {
      const qint64 got = reply->read(chunk.data(), chunk.size());
      if (got <= 0) break;
      if (part.write(chunk.constData(), got) != got) {
        fail(FileDownloadError(FileDownloadErrorKind::fileSystem,
                               QStringLiteral("Could not write %1: %2").arg(partPath, part.errorString())));
        return;
      }
      received += got;
    }
    if (onProgress) onProgress(received, total);
  };

  QObject context;
  QObject::connect(reply, &QNetworkReply::metaDataChanged, &context, [&] {
    gotHeaders = true;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status >= 300 && status < 400) return;  // a redirect is followed
    bool known = false;
    const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    total = known ? length : -1;
    if (!statusOk())
      fail(FileDownloadError(FileDownloadErrorKind::badResponse,
                             QStringLiteral("HTTP %1 from %2").arg(status).arg(shown), status));
    armIdle();
  });
  QObject::connect(reply, &QNetworkReply::readyRead, &context, [&] {
    armIdle();
    drain();
  });
  if (token)
    QObject::connect(token.get(), &DownloadCancelToken::cancelled, &context, [&] {
      fail(FileDownloadError(FileDownloadErrorKind::cancel, token->reason()));
    });
  armIdle();

  if (reply->isRunning()) co_await qCoro(reply.get(), &QNetworkReply::finished);
  idle.reset();
  if (!reply) {  // the client went away with its network manager
    part.close();
    QFile::remove(partPath);
    throw FileDownloadError(FileDownloadErrorKind::cancel, QStringLiteral("Transfer ended"));
  }
  drain();
  const QNetworkReply::NetworkError error = reply->error();
  const QString errorText = reply->errorString();
  QObject::disconnect(reply, nullptr, &context, nullptr);
  reply->deleteLater();

  if (!failure && error != QNetworkReply::NoError) {
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Qt's error text quotes the whole URL, token included: only the kind and the bare URL go on.
    Q_UNUSED(errorText);
    failure = FileDownloadError(kindOf(error, gotHeaders),
                                status > 0 ? QStringLiteral("HTTP %1 from %2").arg(status).arg(shown)
                                           : QStringLiteral("Network error %1 from %2").arg(int(error)).arg(shown),
                                status);
  }
  if (!failure && total >= 0 && received != total)
    failure = FileDownloadError(FileDownloadErrorKind::connectionError,
                                QStringLiteral("Connection closed after %1 of %2 bytes from %3")
                                    .arg(received)
                                    .arg(total)
                                    .arg(shown));
  if (!failure && !part.flush())
    failure = FileDownloadError(FileDownloadErrorKind::fileSystem,
                                QStringLiteral("Could not write %1: %2").arg(partPath, part.errorString()));
  part.close();
  if (failure) {
    QFile::remove(partPath);
    throw *failure;
  }
  // rename() replaces an older file of the same name in one step.
  if (std::rename(QFile::encodeName(partPath).constData(), QFile::encodeName(target).constData()) != 0) {
    QFile::remove(partPath);
    throw FileDownloadError(FileDownloadErrorKind::fileSystem, QStringLiteral("Could not move %1 into place").arg(partPath));
  }
}
