/*
 * makePeer wires a peer's clock, state holder and player together and counts the holder's
 * callbacks, while joining the player to the holder waits for a separate attach() call.
 */
#pragma once
// Peers of one watch-together session in one process: each a state holder on its own clock
// (a shared test clock, shifted) with a simulated player, all through one loopback relay.
#include "watch_together/services/watch_together_peer_service.h"
#include "watch_together/services/watch_together_sync_manager.h"
#include "watch_together/watch_together_provider.h"

#include "fake_relay_server.h"
#include "manual_clock.h"
#include "sim_player.h"
#include "wait_task.h"

#include <QTest>
#include <memory>

struct TestPeer {
  // Declared first so it is destroyed last: holder and player are both built with a raw pointer to
  // it.
  std::unique_ptr<OffsetClock> clock;
  std::unique_ptr<WatchTogetherProvider> holder;
  std::unique_ptr<SimPlayer> player;
  int mediaSwitches = 0;
  int hostExits = 0;
  QString lastSwitch;

  // Empty while there is no peer service or it has no id yet.
  QString id() const { return holder->peerService() ? holder->peerService()->peerId().value_or(QString()) : QString(); }
  WatchTogetherSyncManager* engine() const { return holder->syncManager(); }
  void attach() { holder->attachPlayer(player.get()); }
};

inline std::unique_ptr<TestPeer> makePeer(testing_support::FakeRelayServer& relay, Clock& base, qint64 offsetMs = 0) {
  auto peer = std::make_unique<TestPeer>();
  peer->clock = std::make_unique<OffsetClock>(&base, offsetMs);
  const QString address = relay.address();
  peer->holder = std::make_unique<WatchTogetherProvider>([address] { return address; }, peer->clock.get());
  peer->player = std::make_unique<SimPlayer>(peer->clock.get());
  // The callbacks capture the heap address, which stays valid when the returned unique_ptr is
  // moved.
  TestPeer* raw = peer.get();
  peer->holder->onMediaSwitched = [raw](const QString& key, const QString& server, const QString& title) {
    ++raw->mediaSwitches;
    // Key "42", server "s1" and title "Pilot" give "42@s1:Pilot".
    raw->lastSwitch = key + QLatin1Char('@') + server + QLatin1Char(':') + title;
  };
  peer->holder->onHostExitedPlayer = [raw] { ++raw->hostExits; };
  return peer;
}
