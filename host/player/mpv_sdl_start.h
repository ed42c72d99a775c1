#pragma once
// libmpv brings SDL in, and its SDL audio output (tried when no sound server answers) starts SDL
// itself when nothing else has, from libmpv's own thread: that first start, done there, now and
// then never returned and left the player buffering at 0 s. So SDL's one-time start (its event
// part, the least that carries it) is made here, on the GUI thread, before a player's libmpv is
// created, whether or not the game controllers started SDL already: libmpv's audio output then
// only adds and removes its own part. The part taken here is kept for the life of the process,
// so a controller's SDL coming and going never leaves libmpv to start SDL again.
namespace mpvlib {

// Call on the GUI thread with libmpv loaded; once per process, later calls do nothing. True when
// SDL is started (here or before); false when libmpv did not bring SDL in (then nothing to do).
bool startSdlFirst();

}  // namespace mpvlib
