/*
 * Turns a server's filter list and a map of chosen values into the rows of a two-page sheet, and
 * hands the edited map back. Both pages are read from the working map and an index into the sorted
 * filters, which is -1 while the list shows. A pick edits the map, announces the change to the
 * bindings, then reports the map and asks to close. Values come from a coroutine whose answer
 * counts only while its request number is the latest. The sort half needs no server: it keeps an
 * option index and a direction.
 */
#include "screens/libraries/filters_bottom_sheet.h"

#include "main/main_app_state.h"
#include "providers/multi_server_provider.h"
#include "providers/provider_extensions.h"
#include "services/plex_client.h"

#include <QUrlQuery>

FiltersBottomSheetState::FiltersBottomSheetState(QObject* parent) : QObject(parent) {}

void FiltersBottomSheetState::setServers(MultiServerProvider* servers) { servers_ = servers; }

// Two passes instead of a sort keep each group in its incoming order: genre, unwatched (boolean),
// year becomes unwatched, genre, year.
QList<PlexFilter> FiltersBottomSheetState::sortFilters(const QList<PlexFilter>& filters) {
  QList<PlexFilter> sorted;
  for (const PlexFilter& f : filters)
    if (isBooleanFilter(f)) sorted.append(f);
  for (const PlexFilter& f : filters)
    if (!isBooleanFilter(f)) sorted.append(f);
  return sorted;
}

// Handles three key shapes. For the filter "genre", "/all?genre=42" gives "42" from the query,
// "/genre/action" gives "action" from the last path segment, and a bare "42" comes back as it is.
QString FiltersBottomSheetState::extractFilterValue(const QString& key, const QString& filterName) {
  const qsizetype question = key.indexOf(QLatin1Char('?'));
  if (question >= 0) {
    const QUrlQuery query(key.mid(question + 1));
    if (query.hasQueryItem(filterName)) return query.queryItemValue(filterName, QUrl::FullyDecoded);
    // A query without the named parameter yields the whole key; it does not fall through to the
    // path rule below.
    return key;
  }
  if (key.startsWith(QLatin1Char('/'))) return key.section(QLatin1Char('/'), -1);
  return key;
}

void FiltersBottomSheetState::setFilters(const QVariantList& filters) {
  filtersInput_ = filters;
  QList<PlexFilter> list;
  for (const QVariant& entry : filters) {
    const QVariantMap m = entry.toMap();
    PlexFilter f;
    f.filter = m.value(QStringLiteral("filter")).toString();
    f.filterType = m.value(QStringLiteral("filterType")).toString();
    f.key = m.value(QStringLiteral("key")).toString();
    f.title = m.value(QStringLiteral("title")).toString();
    f.type = m.value(QStringLiteral("type")).toString();
    list.append(f);
  }
  sorted_ = sortFilters(list);
  emit changed();
}

void FiltersBottomSheetState::setSelectedFilters(const QVariantMap& filters) {
  working_ = filters;
  emit changed();
}

QVariantList FiltersBottomSheetState::rows() const {
  QVariantList rows;
  for (const PlexFilter& f : sorted_) {
    // A filter missing from the map reads as an empty string, so a yes/no row is on for exactly
    // "1" and off otherwise.
    const QString value = working_.value(f.filter).toString();
    rows.append(QVariantMap{{QStringLiteral("title"), f.title},
                            {QStringLiteral("isBoolean"), isBooleanFilter(f)},
                            {QStringLiteral("isOn"), value == QLatin1String("1")},
                            {QStringLiteral("value"), isBooleanFilter(f) ? QString() : value}});
  }
  return rows;
}

QVariantList FiltersBottomSheetState::values() const {
  QVariantList list;
  if (current_ < 0) return list;
  const PlexFilter& filter = sorted_[current_];
  const QString chosen = working_.value(filter.filter).toString();
  // Kept apart from the text, because a missing filter and one stored as "" both read as "".
  // Without it, a value that extracts to "" would look selected while "All" is in effect.
  const bool has = working_.contains(filter.filter);
  for (const PlexFilterValue& v : values_)
    list.append(QVariantMap{{QStringLiteral("title"), v.title},
                            {QStringLiteral("selected"), has && extractFilterValue(v.key, filter.filter) == chosen}});
  return list;
}

// "All" has no stored value of its own: it is the absence of the filter's entry in the map.
bool FiltersBottomSheetState::allSelected() const {
  return current_ >= 0 && !working_.contains(sorted_[current_].filter);
}

void FiltersBottomSheetState::applyFilters() {
  // Emitted before the close request, so the opener has the result by the time the sheet is told
  // to close.
  emit filtersChanged(working_);
  emit closeRequested();
}

void FiltersBottomSheetState::selectRow(int row) {
  if (row < 0 || row >= sorted_.size()) return;
  const PlexFilter& filter = sorted_[row];
  if (isBooleanFilter(filter)) {
    // Off is stored by removing the entry, not as "0", so hasWorkingFilters() does not count a
    // filter switched off.
    if (working_.value(filter.filter).toString() == QLatin1String("1"))
      working_.remove(filter.filter);
    else
      working_.insert(filter.filter, QStringLiteral("1"));
    emit changed();
    applyFilters();
    return;
  }
  // The coroutine starts at the call and runs on after the task object is dropped.
  QCoro::Task<> loading = loadFilterValues(row);
  Q_UNUSED(loading);
}

void FiltersBottomSheetState::clearAll() {
  working_.clear();
  emit changed();
  applyFilters();
}

void FiltersBottomSheetState::goBack() {
  current_ = -1;
  values_.clear();
  // Makes the number of a fetch still under way outdated, so its late answer cannot fill the page
  // just left.
  ++valuesRequest_;
  isLoadingValues_ = false;
  emit changed();
}

void FiltersBottomSheetState::selectValue(int index) {
  if (current_ < 0) return;
  const PlexFilter& filter = sorted_[current_];
  if (index < 0) {
    working_.remove(filter.filter);
  } else if (index < values_.size()) {
    working_.insert(filter.filter, extractFilterValue(values_[index].key, filter.filter));
  } else {
    // An index past the list, as with a press while the values are still loading, changes nothing
    // and leaves the sheet open.
    return;
  }
  emit changed();
  applyFilters();
}

// Opens the value page at once, empty and marked as loading, and fills it when the answer arrives.
// The row is not checked here, so callers must pass a valid index, as selectRow() does.
QCoro::Task<> FiltersBottomSheetState::loadFilterValues(int row) {
  current_ = row;
  isLoadingValues_ = true;
  values_.clear();
  // If this fetch is number 5 and the user goes back, goBack() moves the counter to 6 and the
  // answer of 5 is dropped below.
  const int request = ++valuesRequest_;
  emit changed();
  QPointer<FiltersBottomSheetState> self(this);
  QList<PlexFilterValue> answer;
  try {
    MultiServerProvider* servers = servers_ ? servers_.data() : MainAppState::instance().multiServerProvider();
    std::shared_ptr<PlexClient> client = ProviderExtensions::getClientForServer(*servers, serverId_);
    answer = co_await client->getFilterValues(sorted_[row].key);
  } catch (...) {
    answer.clear();  // only "All" remains
  }
  // The pointer is tested first because valuesRequest_ is itself a member and cannot be read once
  // the sheet is gone.
  if (!self || request != valuesRequest_) co_return;
  values_ = answer;
  isLoadingValues_ = false;
  emit changed();
}

// ---------------------------------------------------------------- sort sheet

void SortBottomSheetState::setSelectedIndex(int index) {
  // The first index set, even -1, is remembered as the one at opening; later ones move only the
  // current option, so the initial focus row stays put.
  if (!initialSet_) {
    initial_ = index;
    initialSet_ = true;
  }
  current_ = index;
  emit changed();
}

void SortBottomSheetState::setDescending(bool descending) {
  descending_ = descending;
  emit changed();
}

void SortBottomSheetState::selectOption(int index) {
  if (index < 0 || index >= options_.size()) return;
  // Worked out before current_ is overwritten, since it depends on the old choice. With option 2
  // current and descending, pressing 2 again stays descending, while pressing 0 takes option 0's
  // default.
  const bool direction = index == current_ ? descending_
                                           : options_[index].toMap().value(QStringLiteral("defaultDescending")).toBool();
  current_ = index;
  descending_ = direction;
  emit changed();
  emit sortChanged(index, direction);
}

void SortBottomSheetState::changeDirection(int index, bool descending) {
  if (index < 0 || index >= options_.size()) return;
  current_ = index;
  descending_ = descending;
  emit changed();
  emit sortChanged(index, descending);
  emit closeRequested();
}

void SortBottomSheetState::clear() {
  current_ = -1;
  descending_ = false;
  emit changed();
  emit cleared();
}
