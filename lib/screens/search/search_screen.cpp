/*
 * Turns the text of the search field into server searches and keeps the merged results in step
 * with the card model. Text enters through onSearchChanged, waits in debounce_, then passes
 * through startSearch to performSearch, which asks the aggregation service and hands the answer to
 * setResults. The counter generation_ ties this together: starting a search or emptying the field
 * raises it, and an answer compares its own number before it changes what is shown. Key presses
 * take a separate path that ends in signals for the view, while watch-state events replace single
 * entries in place.
 */
#include "screens/search/search_screen.h"

#include "i18n/translations.h"
#include "main/main_app_state.h"
#include "providers/multi_server_provider.h"
#include "providers/provider_extensions.h"
#include "screens/lists/list_detail_base.h"
#include "services/data_aggregation_service.h"
#include "services/error_message_mapper.h"
#include "utils/app_logger.h"
#include "utils/clock.h"
#include "utils/failure_text.h"
#include "utils/snackbar_helper.h"

#include <QCoro/QCoroSignal>
#include <algorithm>
#include <cmath>

SearchScreenState::SearchScreenState(QObject* parent) : QObject(parent), model_(new MediaItemModel(this)) {
  // Results of several servers: one title from two of them says which server each card is.
  model_->setNamesServersOfSharedTitles(true);
  startWatchStateUpdates(this);
}

// Updates stop here and not in a base destructor, because the overrides of this class can no
// longer be reached once this body has ended.
SearchScreenState::~SearchScreenState() { stopWatchStateUpdates(); }

// A provider that was set explicitly wins; otherwise the application-wide one is used if the
// application state exists. Callers must expect null.
MultiServerProvider* SearchScreenState::servers() const {
  return servers_ ? servers_.data() : (MainAppState::exists() ? MainAppState::instance().multiServerProvider() : nullptr);
}

QSet<QString> SearchScreenState::watchedRatingKeys() const {
  QSet<QString> keys;
  for (const PlexMetadata& item : results_) keys.insert(item.ratingKey);
  return keys;
}

// The server is the part of the global key before the first colon, so "srv1:42" gives "srv1".
// Matching keys are collected before any update starts, since updateItemInLists rewrites results_
// and the walk over it must be finished by then.
void SearchScreenState::onWatchStateChanged(const WatchStateEvent& event) {
  const QString serverId = event.globalKey.section(QLatin1Char(':'), 0, 0);
  QStringList affected;
  for (const PlexMetadata& item : results_)
    if (item.serverId.value_or(QString()) == serverId && event.affectsItem(item.ratingKey)) affected.append(item.ratingKey);
  // One fetch per key is enough, because updateItemInLists replaces every entry that matches.
  affected.removeDuplicates();
  for (const QString& ratingKey : affected) {
    // The values are parameters and not captures: a coroutine keeps its parameters in its frame,
    // while this temporary closure is gone after the statement.
    [](QPointer<SearchScreenState> self, QString ratingKey, QString serverId) -> QCoro::Task<> {
      auto updating = self->updateItem(ratingKey, serverId);
      co_await updating;
    }(this, ratingKey, serverId);
  }
}

std::shared_ptr<PlexClient> SearchScreenState::itemUpdateClient(const QString& serverId) {
  MultiServerProvider* provider = servers();
  if (!provider || serverId.isEmpty()) return nullptr;
  return ProviderExtensions::getClientForServer(*provider, serverId);
}

void SearchScreenState::updateItemInLists(const QString& ratingKey, const PlexMetadata& item) {
  bool touched = false;
  for (PlexMetadata& entry : results_) {
    // The server must match too, so an entry with the same key from another server stays as it is.
    if (entry.ratingKey == ratingKey && entry.serverId == item.serverId) {
      entry = item;
      touched = true;
    }
  }
  if (touched) model_->setMetadata(results_);
}

void SearchScreenState::setView(QQuickItem* view) {
  if (view_ == view) return;
  view_ = view;
  emit viewChanged();
}

QString SearchScreenState::contentState() const {
  if (isSearching_) return QStringLiteral("searching");
  if (hasSearched_) return results_.isEmpty() ? QStringLiteral("noResults") : QStringLiteral("results");
  return QStringLiteral("prompt");
}

void SearchScreenState::setResults(QList<PlexMetadata> results) {
  results_ = std::move(results);
  model_->setMetadata(results_);
}

void SearchScreenState::onSearchChanged(const QString& text) {
  if (text != text_) {
    text_ = text;
    emit textChanged();
  }
  const QString trimmed = text.trimmed();
  if (!trimmed.isEmpty()) {
    if (trimmed == lastSearchedQuery_.trimmed()) return;
    // Trailing debounce: every hand-over restarts the wait.
    pendingQuery_ = text;
    Clock& clock = clock_ ? *clock_ : Clock::system();
    // Assigning the new timer destroys the one still waiting. The timer is periodic, so its first
    // tick drops it, which makes it fire once per pause.
    debounce_ = clock.startPeriodic(std::chrono::milliseconds(kDebounceMs), [this] {
      const QString query = pendingQuery_;
      debounce_.reset();
      startSearch(query);
    });
    return;
  }
  // Emptied: back to the prompt; a search still running is forgotten.
  debounce_.reset();
  // Raising the number without starting a search makes the answer of a running one fail its
  // comparison in performSearch.
  ++generation_;
  setResults({});
  hasSearched_ = false;
  isSearching_ = false;
  lastSearchedQuery_.clear();
  emit stateChanged();
}

// running_ counts searches until they finish, superseded ones included, so searchesIdle is emitted
// when the last of them ends and not when the newest answer is shown.
void SearchScreenState::startSearch(QString query) {
  ++running_;
  startDetached(
      [](QPointer<SearchScreenState> self, QString query) -> QCoro::Task<> {
        auto searching = self->performSearch(query);
        co_await searching;
        if (self && --self->running_ == 0) emit self->searchesIdle();
      }(this, std::move(query)),
      QStringLiteral("Search failed"));
}

QCoro::Task<> SearchScreenState::searchesSettled() {
  // With nothing running no searchesIdle would follow, and waiting for it could hang.
  if (running_ == 0) co_return;
  co_await qCoro(this, &SearchScreenState::searchesIdle);
}

QCoro::Task<> SearchScreenState::performSearch(QString query) {
  QPointer<SearchScreenState> self(this);
  if (query.trimmed().isEmpty()) {
    setResults({});
    hasSearched_ = false;
    emit stateChanged();
    co_return;
  }
  const int number = ++generation_;
  ++started_;
  isSearching_ = true;
  hasSearched_ = true;
  emit stateChanged();
  try {
    MultiServerProvider* provider = servers();
    // Thrown so that having no online server ends in the same notice and state reset as a failed
    // request.
    if (!provider || provider->onlineServerIds().isEmpty())
      throw std::runtime_error(t().errors().serversUnreachable().toStdString());
    // A server answering after the others adds its results to this search's, if still shown.
    auto searching = provider->aggregationService()->searchAcrossServers(
        query, [self, number](const QString&, QList<PlexMetadata> late) {
          // Late results are appended to those already shown, so 20 cards and 5 late ones give 25.
          if (!self || number != self->generation_ || late.isEmpty()) return;
          QList<PlexMetadata> all = self->results_;
          all += late;
          self->setResults(std::move(all));
          emit self->stateChanged();
        });
    QList<PlexMetadata> answer = co_await searching;
    // A superseded search leaves isSearching_ alone, because that flag now belongs to the newer
    // search or was cleared with the field.
    if (!self || number != generation_) co_return;  // a newer search or an emptied field
    setResults(std::move(answer));
    isSearching_ = false;
    // Recorded on success only; onSearchChanged compares new text with it to skip what has already
    // been answered.
    lastSearchedQuery_ = query.trimmed();
    emit stateChanged();
  } catch (...) {
    appLogger().e(QStringLiteral("Search failed"), currentFailureText());
    const QString text = describeFailure(std::current_exception(), QStringLiteral("search results"));
    // The failure of a superseded search has been logged by now, but it shows no notice.
    if (!self || number != generation_) co_return;
    isSearching_ = false;
    emit stateChanged();
    showErrorSnackBar(view_ ? static_cast<QObject*>(view_) : this, t().errors().searchFailed(text));
  }
}

// Goes around both the pause and the comparison with lastSearchedQuery_, so unchanged text is
// searched again.
void SearchScreenState::refresh() {
  if (!text_.isEmpty()) startSearch(text_);
}

void SearchScreenState::fullRefresh() {
  appLogger().d(QStringLiteral("SearchScreen.fullRefresh() called - clearing search and reloading"));
  emit clearFieldRequested();
  debounce_.reset();
  ++generation_;
  if (!text_.isEmpty()) {
    text_.clear();
    emit textChanged();
  }
  setResults({});
  isSearching_ = false;
  hasSearched_ = false;
  lastSearchedQuery_.clear();
  emit stateChanged();
}

// Down leaves the field only when finished results are on show, and left only from the start of
// the text, so the cursor can still move elsewhere. Back clears a filled field first; a second
// press then goes to the sidebar.
SearchScreenState::InputKeyAction SearchScreenState::searchInputKeyAction(int key, KeyEventKind kind,
                                                                          int cursorPosition) const {
  if (kind == KeyEventKind::up) return InputKeyAction::none;
  if (DpadKeyExtension::isDownKey(key) && !results_.isEmpty() && !isSearching_ && hasSearched_)
    return InputKeyAction::focusFirstResult;
  if (DpadKeyExtension::isLeftKey(key) && cursorPosition == 0) return InputKeyAction::sidebar;
  if (DpadKeyExtension::isBackKey(key)) return text_.isEmpty() ? InputKeyAction::sidebar : InputKeyAction::clearField;
  return InputKeyAction::none;
}

bool SearchScreenState::searchInputKey(QObject* event, bool released, int cursorPosition) {
  if (!event) return false;
  const int key = event->property("key").toInt();
  KeyEventKind kind = keyEventKind(event, released);
  // Back acts on its key-up, as everywhere else: acted on at its key-down, focus went to the
  // rail, which then took the key-up as a back press of its own and closed the application.
  if (DpadKeyExtension::isBackKey(key)) {
    event->setProperty("accepted", true);
    if (kind != KeyEventKind::up) {
      backKeyDown_ = true;
      return true;
    }
    // A key-up whose key-down happened elsewhere is swallowed without acting.
    if (!backKeyDown_) return true;
    backKeyDown_ = false;
    // Passed on as a key-down, because searchInputKeyAction ignores key-ups.
    kind = KeyEventKind::down;
  } else if (kind == KeyEventKind::up) {
    return false;
  }
  const InputKeyAction action = searchInputKeyAction(key, kind, cursorPosition);
  switch (action) {
    case InputKeyAction::none: return false;
    case InputKeyAction::focusFirstResult: emit focusFirstResultRequested(); break;
    case InputKeyAction::sidebar: emit sidebarRequested(); break;
    case InputKeyAction::clearField:
      emit clearFieldRequested();
      onSearchChanged(QString());
      break;
  }
  event->setProperty("accepted", true);
  return true;
}

// The 8 added to both sides accounts for the last column having no gap after it: width 1000 with
// cards of at most 200 gives 1008 / 208 = 4.85, so 5 columns. The check before it keeps the
// divisor positive.
int SearchScreenState::calculateColumnCount(double width, double maxCardWidth) {
  if (maxCardWidth + 8 <= 0) return 1;
  return std::clamp(int(std::ceil((width + 8) / (maxCardWidth + 8))), 1, 100);
}

void SearchScreenState::setServers(MultiServerProvider* servers) { servers_ = servers; }
