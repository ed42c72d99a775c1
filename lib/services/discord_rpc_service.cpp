#include "services/discord_rpc_service.h"

#include "services/settings_service.h"
#include "utils/app_logger.h"

DiscordRPCService& DiscordRPCService::instance() {
  static auto* service = new DiscordRPCService();
  return *service;
}

QCoro::Task<> DiscordRPCService::initialize() {
  if (initialized_) co_return;
  initialized_ = true;
  try {
    SettingsService* settings = co_await SettingsService::getInstance();
    enabled_ = settings->getEnableDiscordRPC();
    if (enabled_ && !clientId().isEmpty()) {
      auto connecting = connectToClient();
      co_await connecting;
    }
  } catch (const std::exception& e) {
    appLogger().w(QStringLiteral("Discord presence could not start"), QString::fromUtf8(e.what()));
  }
}

QCoro::Task<> DiscordRPCService::connectToClient() {
  connected_ = false;
  co_return;
}
