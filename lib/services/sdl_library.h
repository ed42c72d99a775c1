#pragma once
// SDL, loaded when the game controllers are first opened rather than with the program: SDL and
// the libraries it pulls in (sound servers, codecs, Wayland, some 50 of them) would otherwise be
// mapped and relocated before the window can draw its first frame, and kept in memory by a user
// who never holds a gamepad. The calls below are SDL's own, reached through the loaded library;
// when SDL cannot be loaded, SDL_InitSubSystem fails and SDL_GetError says why.
#define SDL_MAIN_HANDLED
#include <SDL.h>

namespace sdllib {

// Loads SDL if it is not loaded yet; false when it cannot be loaded.
bool load();

SDL_bool SDL_SetHint(const char* name, const char* value);
void SDL_SetMainReady();
int SDL_InitSubSystem(Uint32 flags);
void SDL_QuitSubSystem(Uint32 flags);
const char* SDL_GetError();
int SDL_NumJoysticks();
SDL_bool SDL_IsGameController(int index);
const char* SDL_GameControllerNameForIndex(int index);
SDL_JoystickID SDL_JoystickGetDeviceInstanceID(int index);
SDL_GameController* SDL_GameControllerOpen(int index);
SDL_GameController* SDL_GameControllerFromInstanceID(SDL_JoystickID id);
void SDL_GameControllerClose(SDL_GameController* controller);
const char* SDL_GameControllerName(SDL_GameController* controller);
int SDL_PollEvent(SDL_Event* event);

}  // namespace sdllib
