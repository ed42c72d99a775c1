#pragma once
// What the item page tests share: the application root connected to one loopback media
// server (its items, children, playlists, collections and play queues), a window with the
// navigator's stack and the notice host, pages pushed and popped through the navigator, and a
// download holder whose deletions and marks the test finishes itself.
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <QUrlQuery>
#include <algorithm>
#include <memory>

#include "discovery_fixture.h"
#include "fake_plex_server.h"
#include "main/app_navigator.h"
#include "main/main_app_state.h"
#include "main/route_names.h"
#include "providers/multi_server_provider.h"
#include "signin_test_util.h"
#include "utils/async_event.h"
#include "utils/dialogs.h"
#include "utils/snackbar_helper.h"
#include "wait_task.h"
#include "widgets/media_menu/item_downloads.h"

namespace item_pages {

using nlohmann::json;
using testing_support::FakePlexServer;
using testing_support::HttpRequest;

inline const QString kServerId = QStringLiteral("srvA");
inline const QString kServerName = QStringLiteral("Server srvA");

// A download holder the test steers: deletions wait until the test lets them end, marks and
// queueing are recorded, progress is what the test sets.
class ScriptedDownloads : public ItemDownloads {
 public:
  QStringList deleted;
  QStringList marks;  // "<ratingKey>:<watched>"
  int queueAnswer = 1;
  std::function<void()> queueFailure;  // throws when set
  std::shared_ptr<AsyncEvent> deletionGate;
  bool deletionFails = false;
  std::optional<DeletionProgress> progressOfDeletion;
  QSet<QString> downloadedKeys;
  QList<PlexMetadata> episodes;
  QStringList queued;  // global keys, in the order asked for
  QHash<QString, DownloadProgress> progressOf;
  QSet<QString> queueing;

  bool isDownloaded(const QString& key) const override { return downloadedKeys.contains(key); }
  std::optional<DownloadProgress> progress(const QString& key) const override {
    if (!progressOf.contains(key)) return std::nullopt;
    return progressOf.value(key);
  }
  bool isQueueing(const QString& key) const override { return queueing.contains(key); }
  QCoro::Task<int> queueDownload(PlexMetadata item, std::shared_ptr<PlexClient>) override {
    queued << item.globalKey();
    if (queueFailure) queueFailure();
    co_return queueAnswer;
  }
  QCoro::Task<> deleteDownload(QString key) override {
    deleted << key;
    if (deletionGate) {
      std::shared_ptr<AsyncEvent> gate = deletionGate;
      co_await gate->wait();
    }
    if (deletionFails) throw std::runtime_error("disk busy");
  }
  std::optional<DeletionProgress> deletionProgress(const QString&) const override { return progressOfDeletion; }
  QList<PlexMetadata> downloadedEpisodesForShow(const QString&) const override { return episodes; }
  QCoro::Task<> markWatchedOffline(QString ratingKey, QString, bool watched) override {
    marks << ratingKey + QStringLiteral(":") + (watched ? QStringLiteral("1") : QStringLiteral("0"));
    co_return;
  }
};

// The open dialogs' requests in the window (newest last).
inline QList<DialogRequest*> openRequests(QQuickWindow* window) {
  QList<DialogRequest*> found;
  for (DialogRequest* r : window->contentItem()->findChildren<DialogRequest*>())
    if (!r->isFinished()) found << r;
  return found;
}

// Answers a dialog as its own buttons do (the dialog closes), or finishes a request that has
// no buttons.
inline void answer(DialogRequest* request, const QVariant& value) {
  QObject* dialog = request->parent();
  if (dialog && dialog->metaObject()->indexOfMethod("answer(QVariant)") >= 0)
    QMetaObject::invokeMethod(dialog, "answer", Q_ARG(QVariant, value));
  else
    request->finish(value);
}

inline SnackBarHost* noticeHost(QQuickWindow* window) {
  return qobject_cast<SnackBarHost*>(findInWindow(window, QStringLiteral("noticeHost")));
}
inline QString noticeText(QQuickWindow* window) {
  SnackBarHost* host = noticeHost(window);
  return host ? host->message() : QString();
}
// Drops the notice on screen and every queued one.
inline void clearNotices(QQuickWindow* window) {
  SnackBarHost* host = noticeHost(window);
  while (host && (host->active() || host->queued() > 0)) host->dismiss();
}

// Whether the fake got a request with this method and path whose query holds every item of
// `query` ("key=202&identifier=..."; other items may be there too).
inline bool hasRequest(const FakePlexServer& fake, const QByteArray& method, const QString& path,
                       const QString& query = {}) {
  const auto expected = QUrlQuery(query).queryItems(QUrl::FullyDecoded);
  for (const HttpRequest& r : fake.requests()) {
    if (r.method != method || r.path() != path) continue;
    const QUrlQuery sent = r.query();
    if (std::all_of(expected.cbegin(), expected.cend(), [&sent](const auto& item) {
          return sent.hasQueryItem(item.first) && sent.queryItemValue(item.first, QUrl::FullyDecoded) == item.second;
        }))
      return true;
  }
  return false;
}

}  // namespace item_pages
