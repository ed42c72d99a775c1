#pragma once
// Receives one URL into one file, streaming: the body goes chunk by chunk into "<target>.part"
// beside the target, which is renamed over the target once the whole body is there and removed
// on any failure or cancel, so no partial file is ever left under the target's name. Memory
// stays bounded whatever the size (the reply's read buffer is capped). All transfers share one
// QNetworkAccessManager. A transfer that receives nothing for `inactivityTimeout` is a receive
// time-out; time runs on the given clock.
//
// Failures are FileDownloadError with a kind, so callers can tell a cancel and a network
// interruption from a refusal. Their text never holds the URL's query (it carries the token).
#include <QObject>
#include <QString>
#include <QUrl>
#include <QCoro/QCoroTask>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>

class Clock;
class QNetworkAccessManager;

enum class FileDownloadErrorKind {
  connectionTimeout,
  sendTimeout,
  receiveTimeout,
  connectionError,
  badResponse,  // an HTTP error status
  cancel,
  fileSystem,
  other,
};

class FileDownloadError : public std::runtime_error {
 public:
  FileDownloadError(FileDownloadErrorKind kind, const QString& message, int statusCode = 0);
  FileDownloadErrorKind kind() const { return kind_; }
  int statusCode() const { return statusCode_; }
  // The network kinds: time-outs and connection errors.
  bool isNetworkError() const;

 private:
  FileDownloadErrorKind kind_;
  int statusCode_;
};

// Stops a running transfer with a cancel error carrying the reason.
class DownloadCancelToken : public QObject {
  Q_OBJECT
 public:
  void cancel(const QString& reason);
  bool isCancelled() const { return cancelled_; }
  QString reason() const { return reason_; }
 signals:
  void cancelled();

 private:
  bool cancelled_ = false;
  QString reason_;
};

class FileDownloadClient : public QObject {
  Q_OBJECT
 public:
  // (bytes received, total announced or -1)
  using ProgressCallback = std::function<void(qint64 received, qint64 total)>;
  static constexpr std::chrono::milliseconds kDefaultInactivityTimeout{60000};

  explicit FileDownloadClient(Clock& clock, QObject* parent = nullptr);
  ~FileDownloadClient() override;

  void setInactivityTimeout(std::chrono::milliseconds timeout) { inactivityTimeout_ = timeout; }

  // Completes when `target` holds the whole body; throws FileDownloadError otherwise. The
  // target's folder must exist.
  QCoro::Task<> download(QUrl url, QString target, std::shared_ptr<DownloadCancelToken> token = {},
                         ProgressCallback onProgress = {});

  // The URL as it may be shown or logged: without query and fragment.
  static QString displayUrl(const QUrl& url);

 private:
  Clock& clock_;
  QNetworkAccessManager* network_;
  std::chrono::milliseconds inactivityTimeout_ = kDefaultInactivityTimeout;
};
