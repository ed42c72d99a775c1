/*
 * Takes picture-in-picture changes reported by the native side over a message channel and sends
 * one message the other way. An incoming call goes through handleCall, which stores the flag and
 * emits the signal on a real change. Managers that are given no service share the process-wide
 * one, so they read the same flag.
 */
#include "services/pip_service.h"

#include "mpv/player.h"
#include "utils/app_logger.h"

PipService& PipService::instance() {
  // Allocated once and never deleted, so its destructor does not run while the process shuts down.
  static auto* service = new PipService();
  return *service;
}

PipService::PipService(engine::BinaryMessenger* messenger, QObject* parent)
    : QObject(parent),
      messenger_(messenger ? messenger : &engine::BinaryMessenger::instance()),
      channel_(kChannel, messenger_) {
  messenger_->setAppMessageHandler(kChannel, [this](const QVariant& message) { handleCall(message); }, this);
}

PipService::~PipService() { messenger_->removeAppMessageHandler(kChannel, this); }

void PipService::handleCall(const QVariant& message) {
  // A message that is not a map converts to an empty one, so its method is empty and it is
  // ignored.
  const QVariantMap call = message.toMap();
  if (call.value(QStringLiteral("method")).toString() != QLatin1String("onPipChanged")) return;
  const QVariant value = call.value(QStringLiteral("args"));
  // Anything but a bool fails the call and keeps the flag.
  if (value.typeId() != QMetaType::Bool) return;
  if (value.toBool() == active_) return;
  active_ = value.toBool();
  emit isPipActiveChanged(active_);
}

QCoro::Task<engine::MethodResponse> PipService::setAutoPipReady(bool ready) {
  const QVariantMap args{{QStringLiteral("ready"), ready}, {QStringLiteral("width"), QVariant()},
                         {QStringLiteral("height"), QVariant()}};
  co_return co_await channel_.call(QStringLiteral("setAutoPipReady"), args);
}

VideoPIPManager::VideoPIPManager(Player* player, PipService* service, QObject* parent)
    : QObject(parent), player_(player), service_(service ? service : &PipService::instance()) {}

QCoro::Task<> VideoPIPManager::disableAutoPip() {
  const engine::MethodResponse response = co_await service_->setAutoPipReady(false);
  if (!response.isSuccess()) appLogger().d(QStringLiteral("Auto picture-in-picture is not available on this host"));
}
