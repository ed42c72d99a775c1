#pragma once
// A held key under X11 repeats as release + press pairs, and Qt marks such a release as a
// repeat only when the press is already in its queue as the release is read: on a busy or
// remote display some releases reach the views as key-ups, so a held back key closed page
// after page. With the X server's detectable auto-repeat on, a held key sends presses only
// and its one release is its real key-up.
namespace host {

// Turns detectable auto-repeat on for this program's X connection. False when the program
// does not run on X or the server cannot do it (nothing changes then).
bool enableDetectableAutoRepeat();

}  // namespace host
