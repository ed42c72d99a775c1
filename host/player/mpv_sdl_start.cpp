#include "host/player/mpv_sdl_start.h"

#include "host/player/mpv_debug_log.h"

#include <SDL.h>
#include <dlfcn.h>

namespace mpvlib {

bool startSdlFirst() {
  static bool started = false;
  static bool tried = false;
  if (tried) return started;
  tried = true;
  // Only an SDL already in the process (libmpv's own, or the game controllers'): never loaded here.
  void* library = ::dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
  if (!library) return false;
  auto setHint = reinterpret_cast<decltype(&::SDL_SetHint)>(::dlsym(library, "SDL_SetHint"));
  auto initSubSystem = reinterpret_cast<decltype(&::SDL_InitSubSystem)>(::dlsym(library, "SDL_InitSubSystem"));
  auto getError = reinterpret_cast<decltype(&::SDL_GetError)>(::dlsym(library, "SDL_GetError"));
  if (setHint && initSubSystem) {
    // The program's own signal handling stays as it is.
    setHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    started = initSubSystem(SDL_INIT_EVENTS) == 0;
  }
  if (!started) mpv::MpvDebugLog("SDL could not be started before libmpv: %s", getError ? getError() : "");
  // The handle is kept: SDL stays loaded with libmpv anyway.
  return started;
}

}  // namespace mpvlib
