/*
 * Turns an item's download state into the look of one button and carries out the action that look
 * names. itemDownloadButton asks ItemDownloads about the item's global key and returns a map; the
 * action word in it is one that pressItemDownloadButton branches on, so both functions have to use
 * the same words. A press works through coroutines: it asks first where a deletion is at stake,
 * then calls ItemDownloads, then shows a notice if the page is still there.
 */
#include "widgets/media_menu/item_download_button.h"

#include "i18n/translations.h"
#include "services/error_message_mapper.h"
#include "utils/app_logger.h"
#include "utils/dialogs.h"
#include "utils/failure_text.h"
#include "utils/global_key.h"
#include "utils/snackbar_helper.h"
#include "widgets/media_menu/item_downloads.h"

// The state is read in a fixed order: queueing, then stored progress, then the plain download look
// when neither exists. Nothing is cached, so a page has to call this again after a download
// change.
QVariantMap itemDownloadButton(const PlexMetadata& m, const QString& serverId) {
  const QString key = buildGlobalKey(serverId, m.ratingKey);
  ItemDownloads& downloads = ItemDownloads::instance();
  // Enabled follows from the action: an empty action makes a disabled button, so a state is made
  // pressable just by naming an action.
  auto button = [](QString kind, int icon, QString color, QString tooltip, QString action) {
    return QVariantMap{{QStringLiteral("kind"), kind},     {QStringLiteral("icon"), icon},
                       {QStringLiteral("color"), color},   {QStringLiteral("tooltip"), tooltip},
                       {QStringLiteral("action"), action}, {QStringLiteral("enabled"), !action.isEmpty()}};
  };
  // Tested before the progress record, so the spinner wins even when a record for the same key
  // already exists.
  if (downloads.isQueueing(key)) return button(QStringLiteral("spinner"), 0, QString(), QString(), QString());
  const std::optional<DownloadProgress> p = downloads.progress(key);
  if (p) {
    appLogger().d(QStringLiteral("UI rebuilding for %1: status=%2, progress=%3%")
                      .arg(key)
                      .arg(int(p->status))
                      .arg(p->progress));
    const auto& tr = t().downloads();
    // A show or season names how many of its episodes are done.
    const QString counted = (m.isShow() || m.isSeason()) ? p->currentFile.value_or(QString()) : QString();
    switch (p->status) {
      case DownloadStatus::queued:
        return button(QStringLiteral("icon"), 0xEFD6, QString(),
                      counted.isEmpty() ? tr.queued() : tr.queuedProgress(counted), QString());
      case DownloadStatus::downloading: {
        // The queued and downloading looks carry no action and so stay disabled; of the two, this
        // one adds a progress entry to the map.
        QVariantMap b = button(QStringLiteral("progress"), 0, QString(),
                               counted.isEmpty() ? tr.downloading() : tr.downloadingProgress(counted), QString());
        // The record holds a percentage and the button wants a fraction, so 45 becomes 0.45. The
        // divisor is a double, which keeps integer division from cutting it to 0.
        b[QStringLiteral("progress")] = p->progress / 100.0;
        return b;
      }
      case DownloadStatus::paused:
        return button(QStringLiteral("icon"), 0xE1A2, QStringLiteral("amber"), tr.resumeDownload(),
                      QStringLiteral("resume"));
      case DownloadStatus::failed:
        return button(QStringLiteral("icon"), 0xF8B6, QStringLiteral("red"), tr.retryDownload(), QStringLiteral("retry"));
      case DownloadStatus::cancelled:
        return button(QStringLiteral("icon"), 0xE888, QStringLiteral("grey"), tr.cancelledDownload(),
                      QStringLiteral("cancelled"));
      // Here currentFile is tested directly and not through counted, so its text is used whatever
      // the item's kind. The action leads to queueMissingEpisodes.
      case DownloadStatus::partial:
        return button(QStringLiteral("icon"), 0xF001, QStringLiteral("orange"),
                      p->currentFile ? tr.partialProgress(*p->currentFile) : tr.partiallyDownloaded(),
                      QStringLiteral("complete"));
      case DownloadStatus::completed:
        return button(QStringLiteral("icon"), 0xF091, QStringLiteral("green"), tr.deleteDownload(),
                      QStringLiteral("delete"));
    }
  }
  // Reached without a progress record, and also for a status that none of the cases above handles.
  return button(QStringLiteral("icon"), 0xF090, QString(), t().downloads().downloadNow(), QStringLiteral("download"));
}

// The parameters are taken by value because they have to outlive the waits; a reference to the
// caller's data could dangle after the first co_await.
QCoro::Task<> pressItemDownloadButton(ItemDownloadTarget target, QString action) {
  const PlexMetadata item = target.item;
  const QString key = buildGlobalKey(target.serverId, item.ratingKey);
  // A QPointer turns null when the view is destroyed, which is how stillShown notices a page that
  // has gone. A target without a shown function is judged by its view alone.
  const QPointer<QQuickItem> view = target.view;
  const std::function<bool()> shown = target.shown;
  // The page may go while a call runs; its notices go with it.
  const auto stillShown = [view, shown] { return view && (!shown || shown()); };
  ItemDownloads& downloads = ItemDownloads::instance();
  try {
    // This state is no operation yet: the dialog's answer replaces the action. Delete is finished
    // here without a second question, while retry goes on to the client lookup and the common
    // branches below.
    if (action == QLatin1String("cancelled")) {
      // Delete it, or try it again.
      auto* request = new DialogRequest();
      request->title = t().downloads().cancelledTitle();
      request->message = t().downloads().cancelledMessage();
      const QVariant choice = co_await openDialog(view, QStringLiteral("CancelledDownloadDialog"), request);
      if (!stillShown()) co_return;
      action = choice.toString();
      // A dialog closed without a choice gives an empty string, which ends the press here like any
      // other unknown answer.
      if (action != QLatin1String("delete") && action != QLatin1String("retry")) co_return;
      if (action == QLatin1String("delete")) {
        co_await downloads.deleteDownload(key);
        if (stillShown()) showSuccessSnackBar(view, t().downloads().downloadDeleted());
        co_return;
      }
    }
    // Handled before the client lookup, because deleting needs only the key and so works without a
    // server.
    if (action == QLatin1String("delete")) {
      const bool confirmed = co_await showDeleteConfirmation(view, t().downloads().deleteDownload(),
                                                             t().downloads().deleteConfirm(item.title));
      if (!confirmed || !stillShown()) co_return;
      co_await downloads.deleteDownload(key);
      if (stillShown()) showSuccessSnackBar(view, t().downloads().downloadDeleted());
      co_return;
    }
    std::shared_ptr<PlexClient> client;
    // A lookup that throws counts the same as one that returns null: the press ends without a
    // notice.
    try {
      if (target.client) client = target.client();
    } catch (const std::exception&) {
    }
    if (!client) co_return;
    if (action == QLatin1String("download")) {
      // The count picks the text: 1 gives the single-download notice, 12 gives the notice that
      // names 12 episodes.
      const int queued = co_await downloads.queueDownload(item, client);
      if (stillShown())
        showSuccessSnackBar(view, queued <= 1 ? t().downloads().downloadQueued() : t().downloads().episodesQueued(queued));
    } else if (action == QLatin1String("retry")) {
      // Retry removes the old download first and then queues the item afresh, so it does not go
      // through ItemDownloads::retryDownload. The order matters: deleting last would remove the
      // new entry.
      co_await downloads.deleteDownload(key);
      if (!stillShown()) co_return;
      co_await downloads.queueDownload(item, client);
      if (stillShown()) showSuccessSnackBar(view, t().downloads().downloadQueued());
    } else if (action == QLatin1String("resume")) {
      co_await downloads.resumeDownload(key, client);
      if (stillShown()) showAppSnackBar(view, t().downloads().downloadResumed());
    } else if (action == QLatin1String("complete")) {
      // A count of 0 means nothing was missing, which gets its own text; 3 gives the notice that
      // names 3 episodes.
      const int queued = co_await downloads.queueMissingEpisodes(item, client);
      if (stillShown())
        showAppSnackBar(view, queued <= 0 ? t().downloads().allEpisodesDownloaded() : t().downloads().episodesQueued(queued));
    }
  } catch (const CellularDownloadBlockedException&) {
    if (stillShown()) showErrorSnackBar(view, t().settings().cellularDownloadBlocked());
  } catch (const std::exception& e) {
    // Every other failure is said as well, not only the cellular block.
    appLogger().e(QStringLiteral("Failed to queue download"), failureText(e));
    if (stillShown()) showErrorSnackBar(view, t().messages().errorLoading(describeCurrentFailure()));
  }
}
