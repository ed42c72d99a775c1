/*
 * Opens the SDL shared library at run time and forwards each wrapper to a function pointer looked
 * up in it. load() runs loadOnce() a single time, which fills the shared table and sets loaded, or
 * leaves a reason in loadError. Wrappers that may run before a successful SDL_InitSubSystem go
 * through load() and have a fallback; the others use their pointer directly and depend on that
 * success.
 */
#include "services/sdl_library.h"

#include <dlfcn.h>
#include <mutex>

namespace sdllib {
namespace {

// One pointer per SDL function we use, filled once by load().
struct Api {
  // decltype takes the pointer's type from the SDL header without evaluating the operand, so no
  // link to SDL is needed. The leading :: picks SDL's own function, not the wrapper of the same
  // name in sdllib.
  decltype(&::SDL_SetHint) setHint = nullptr;
  decltype(&::SDL_SetMainReady) setMainReady = nullptr;
  decltype(&::SDL_InitSubSystem) initSubSystem = nullptr;
  decltype(&::SDL_QuitSubSystem) quitSubSystem = nullptr;
  decltype(&::SDL_GetError) getError = nullptr;
  decltype(&::SDL_NumJoysticks) numJoysticks = nullptr;
  decltype(&::SDL_IsGameController) isGameController = nullptr;
  decltype(&::SDL_GameControllerNameForIndex) controllerNameForIndex = nullptr;
  decltype(&::SDL_JoystickGetDeviceInstanceID) deviceInstanceId = nullptr;
  decltype(&::SDL_GameControllerOpen) controllerOpen = nullptr;
  decltype(&::SDL_GameControllerFromInstanceID) controllerFromInstanceId = nullptr;
  decltype(&::SDL_GameControllerClose) controllerClose = nullptr;
  decltype(&::SDL_GameControllerName) controllerName = nullptr;
  decltype(&::SDL_PollEvent) pollEvent = nullptr;
};

Api api;
bool loaded = false;
const char* loadError = "SDL is not loaded";
// Also covers the three variables above: a thread that arrives during the load waits in call_once
// until they are set.
std::once_flag loading;

// F is deduced from the table's field, so the untyped address from dlsym gets that field's type. A
// missing symbol leaves the field null.
template <class F>
bool resolve(void* library, F& target, const char* name) {
  target = reinterpret_cast<F>(::dlsym(library, name));
  return target != nullptr;
}

void loadOnce() {
  // A program that links SDL itself (the tests) gets the copy it already has.
  void* library = ::dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    loadError = "SDL could not be loaded";
    return;
  }
  // The library stays loaded for the life of the process.
  loaded = resolve(library, api.setHint, "SDL_SetHint") && resolve(library, api.setMainReady, "SDL_SetMainReady") &&
           resolve(library, api.initSubSystem, "SDL_InitSubSystem") &&
           resolve(library, api.quitSubSystem, "SDL_QuitSubSystem") && resolve(library, api.getError, "SDL_GetError") &&
           resolve(library, api.numJoysticks, "SDL_NumJoysticks") &&
           resolve(library, api.isGameController, "SDL_IsGameController") &&
           resolve(library, api.controllerNameForIndex, "SDL_GameControllerNameForIndex") &&
           resolve(library, api.deviceInstanceId, "SDL_JoystickGetDeviceInstanceID") &&
           resolve(library, api.controllerOpen, "SDL_GameControllerOpen") &&
           resolve(library, api.controllerFromInstanceId, "SDL_GameControllerFromInstanceID") &&
           resolve(library, api.controllerClose, "SDL_GameControllerClose") &&
           resolve(library, api.controllerName, "SDL_GameControllerName") &&
           resolve(library, api.pollEvent, "SDL_PollEvent");
  // The && chain stops at the first missing name, so that pointer and the later ones are null
  // although the library itself opened.
  if (!loaded) loadError = "SDL lacks a function the gamepad service needs";
}

}  // namespace

bool load() {
  // loadOnce() returns normally on failure too, so call_once counts it as done: a failed load is
  // not tried again.
  std::call_once(loading, loadOnce);
  return loaded;
}

// SDL_InitSubSystem is the first call; every other one follows its success, so the library is
// loaded (SDL_GetError also answers without it).
SDL_bool SDL_SetHint(const char* name, const char* value) { return load() ? api.setHint(name, value) : SDL_FALSE; }
void SDL_SetMainReady() {
  if (load()) api.setMainReady();
}
// -1 is SDL's own failure value, so callers treat a missing library like any failed
// initialisation.
int SDL_InitSubSystem(Uint32 flags) { return load() ? api.initSubSystem(flags) : -1; }
void SDL_QuitSubSystem(Uint32 flags) { api.quitSubSystem(flags); }
const char* SDL_GetError() { return load() ? api.getError() : loadError; }
int SDL_NumJoysticks() { return api.numJoysticks(); }
SDL_bool SDL_IsGameController(int index) { return api.isGameController(index); }
const char* SDL_GameControllerNameForIndex(int index) { return api.controllerNameForIndex(index); }
SDL_JoystickID SDL_JoystickGetDeviceInstanceID(int index) { return api.deviceInstanceId(index); }
SDL_GameController* SDL_GameControllerOpen(int index) { return api.controllerOpen(index); }
SDL_GameController* SDL_GameControllerFromInstanceID(SDL_JoystickID id) { return api.controllerFromInstanceId(id); }
void SDL_GameControllerClose(SDL_GameController* controller) { api.controllerClose(controller); }
const char* SDL_GameControllerName(SDL_GameController* controller) { return api.controllerName(controller); }
int SDL_PollEvent(SDL_Event* event) { return api.pollEvent(event); }

}  // namespace sdllib
