#pragma once
// The stream of addresses that discovery delivers for one server: at most two, the first
// address that answered and later a better one. One listener takes them with next().
#include <QList>
#include <memory>
#include <optional>
#include <utility>

#include <qcoro/qcorotask.h>

#include "models/plex_server.h"
#include "utils/async_event.h"

struct PlexConnectionStreamState {
  QList<PlexConnection> pending;
  bool ended = false;
  bool cancelled = false;
  // Set and replaced on every change; the listener waits on it.
  std::shared_ptr<AsyncEvent> changed = std::make_shared<AsyncEvent>();

  void push(const PlexConnection& connection);
  void end();
  void notify() { std::exchange(changed, std::make_shared<AsyncEvent>())->set(); }
};

class PlexConnectionStream {
 public:
  // An ended stream.
  PlexConnectionStream();
  explicit PlexConnectionStream(std::shared_ptr<PlexConnectionStreamState> state) : state_(std::move(state)) {}

  // The next address; none once the stream has ended or was cancelled.
  QCoro::Task<std::optional<PlexConnection>> next();
  // Stops listening: nothing more is delivered, and discovery stops at its next step.
  void cancel();
  bool isCancelled() const { return state_->cancelled; }

 private:
  std::shared_ptr<PlexConnectionStreamState> state_;
};
