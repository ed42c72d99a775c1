#pragma once
// The overlay's artwork, kept private. The address the application hands over points at the
// media server and carries the account's access token; MPRIS would show it to every program
// on the session bus. So the picture is fetched here into a file only this user can read
// (folder 0700, file 0600) and the overlay gets that file's file:// address instead.
#include <QDir>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QUrl>

class QNetworkReply;

namespace mediora_host {

class ArtworkCache : public QObject {
  Q_OBJECT
 public:
  // `folder` holds the files (created 0700 when missing).
  explicit ArtworkCache(QString folder, QObject* parent = nullptr);
  ~ArtworkCache() override;

  // The private folder in the user's cache location.
  static QString defaultFolder();

  // Fetches `source` (http or https only) unless it is the one fetched last (then `ready`
  // repeats its file at once); `ready` follows with the source and the file:// address, or
  // nothing comes when the fetch fails.
  void fetch(const QUrl& source);
  // Forgets the current picture and deletes its file.
  void clear();

  static constexpr qint64 kMaxBytes = 16 * 1024 * 1024;
  static constexpr int kTimeoutMs = 10000;

 signals:
  void ready(const QUrl& source, const QUrl& file);

 private:
  void finished(QNetworkReply* reply, const QUrl& source);
  void removeFile();

  QString folder_;
  QNetworkAccessManager network_;
  QPointer<QNetworkReply> pending_;
  QUrl source_;
  QString file_;
  int counter_ = 0;
};

}  // namespace mediora_host
