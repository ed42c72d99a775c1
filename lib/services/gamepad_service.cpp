#include "services/gamepad_service.h"

#include "utils/app_logger.h"

#include <QSysInfo>

#define SDL_MAIN_HANDLED
#include <SDL.h>

namespace {
constexpr int kAxisDeadZone = 8000;
}

GamepadService& GamepadService::instance() {
  static auto* service = new GamepadService();
  return *service;
}

GamepadService::GamepadService() {
  pump_.setInterval(16);
  connect(&pump_, &QTimer::timeout, this, &GamepadService::pumpEvents);
}

QCoro::Task<> GamepadService::start() {
  appLogger().i(QStringLiteral("GamepadService: Starting on ") + QSysInfo::kernelType());
  if (!sdlReady_) {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetMainReady();
    sdlReady_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    if (!sdlReady_)
      appLogger().e(QStringLiteral("GamepadService: Error listing gamepads"), QString::fromUtf8(SDL_GetError()));
  }
  if (sdlReady_) {
    int count = 0;
    QStringList lines;
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
      if (!SDL_IsGameController(i)) continue;
      ++count;
      lines << QStringLiteral("  - %1 (id: %2)")
                   .arg(QString::fromUtf8(SDL_GameControllerNameForIndex(i)))
                   .arg(SDL_JoystickGetDeviceInstanceID(i));
      SDL_GameControllerOpen(i);
    }
    appLogger().i(QStringLiteral("GamepadService: Found %1 gamepad(s)").arg(count));
    for (const QString& line : lines) appLogger().i(line);
    pump_.start();
    appLogger().i(QStringLiteral("GamepadService: Listening for gamepad events"));
  }
  co_return;
}

void GamepadService::pumpEvents() {
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    switch (event.type) {
      case SDL_CONTROLLERDEVICEADDED:
        SDL_GameControllerOpen(event.cdevice.which);
        emit padsChanged();
        break;
      case SDL_CONTROLLERDEVICEREMOVED:
        emit padsChanged();
        break;
      case SDL_CONTROLLERBUTTONDOWN:
      case SDL_CONTROLLERBUTTONUP: {
        const bool pressed = event.type == SDL_CONTROLLERBUTTONDOWN;
        if (pressed && onGamepadInput) onGamepadInput();
        emit buttonChanged(event.cbutton.which, event.cbutton.button, pressed);
        break;
      }
      case SDL_CONTROLLERAXISMOTION:
        if (std::abs(int(event.caxis.value)) > kAxisDeadZone && onGamepadInput) onGamepadInput();
        emit axisMoved(event.caxis.which, event.caxis.axis, event.caxis.value);
        break;
      default:
        break;
    }
  }
}
