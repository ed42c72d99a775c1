#include "screens/search/search_screen.h"

#include "i18n/translations.h"
#include "main/main_app_state.h"
#include "providers/multi_server_provider.h"
#include "screens/lists/list_detail_base.h"
#include "services/data_aggregation_service.h"
#include "utils/app_logger.h"
#include "utils/clock.h"
#include "utils/error_message_mapper.h"
#include "utils/failure_text.h"
#include "utils/snackbar_helper.h"

#include <QCoro/QCoroSignal>
#include <algorithm>
#include <cmath>

SearchScreenState::SearchScreenState(QObject* parent) : QObject(parent), model_(new MediaItemModel(this)) {}

SearchScreenState::~SearchScreenState() = default;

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
    debounce_ = clock.startPeriodic(std::chrono::milliseconds(kDebounceMs), [this] {
      const QString query = pendingQuery_;
      debounce_.reset();
      startSearch(query);
    });
    return;
  }
  // Emptied: back to the prompt; a search still running is forgotten.
  debounce_.reset();
  ++generation_;
  setResults({});
  hasSearched_ = false;
  isSearching_ = false;
  lastSearchedQuery_.clear();
  emit stateChanged();
}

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
    MultiServerProvider* provider =
        servers_ ? servers_.data() : (MainAppState::exists() ? MainAppState::instance().multiServerProvider() : nullptr);
    if (!provider || provider->onlineServerIds().isEmpty()) throw std::runtime_error("No servers available");
    auto searching = provider->aggregationService()->searchAcrossServers(query);
    QList<PlexMetadata> answer = co_await searching;
    if (!self || number != generation_) co_return;  // a newer search or an emptied field
    setResults(std::move(answer));
    isSearching_ = false;
    lastSearchedQuery_ = query.trimmed();
    emit stateChanged();
  } catch (...) {
    appLogger().e(QStringLiteral("Search failed"), currentFailureText());
    const QString text = describeFailure(std::current_exception(), QStringLiteral("search results"));
    if (!self || number != generation_) co_return;
    isSearching_ = false;
    emit stateChanged();
    showErrorSnackBar(view_ ? static_cast<QObject*>(view_) : this, t().errors().searchFailed(text));
  }
}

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
  const KeyEventKind kind = keyEventKind(event, released);
  // The key-up of a back press acted on at its key-down stays here.
  if (kind == KeyEventKind::up) {
    const bool back = DpadKeyExtension::isBackKey(key);
    if (back) event->setProperty("accepted", true);
    return back;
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

int SearchScreenState::calculateColumnCount(double width, double maxCardWidth) {
  if (maxCardWidth + 8 <= 0) return 1;
  return std::clamp(int(std::ceil((width + 8) / (maxCardWidth + 8))), 1, 100);
}

void SearchScreenState::setServers(MultiServerProvider* servers) { servers_ = servers; }
