/*
 * Keeps one dark-or-light flag from two sources, the desktop portal over D-Bus and the application
 * palette. The palette gives the first value at once; the portal's answer arrives later and
 * outranks it while it states a preference. Both sources end in update(), which emits the signal
 * only on a real change.
 */
#include "theme/platform_brightness.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

namespace {
const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kColorScheme = QStringLiteral("color-scheme");

// The portal wraps the value in one or two variants depending on its version.
QVariant unwrap(QVariant value) {
  // Peels one layer per round, and leaves a value that is not wrapped as it is.
  while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
    value = value.value<QDBusVariant>().variant();
  return value;
}

// Dark means the window background is darker than its text; equal lightness counts as light.
bool paletteIsDark() {
  const QPalette palette = QGuiApplication::palette();
  return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}
}  // namespace

// Created on first use and never deleted, so references to it stay valid until the process ends.
PlatformBrightness& PlatformBrightness::instance() {
  static auto* brightness = new PlatformBrightness();
  return *brightness;
}

PlatformBrightness::PlatformBrightness() {
  if (qGuiApp) {
    // Set directly, without a signal, as nothing can be connected during construction.
    dark_ = paletteIsDark();
    qGuiApp->installEventFilter(this);
  }
  followPortal();
}

void PlatformBrightness::update(bool dark) {
  if (dark == dark_) return;
  dark_ = dark;
  emit changed();
}

bool PlatformBrightness::eventFilter(QObject* watched, QEvent* event) {
  if (watched == qGuiApp &&
      (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::ThemeChange))
    followPalette();
  // False lets the event go on to the application; this only watches.
  return false;
}

void PlatformBrightness::followPalette() {
  // Ignored while the portal states a preference, which would otherwise be overridden by a palette
  // change.
  if (!portalAnswered_) update(paletteIsDark());
}

void PlatformBrightness::followPortal() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  // Subscribes before asking for the current value, so a change in between is not missed.
  bus.connect(kPortalService, kPortalPath, kSettingsInterface, QStringLiteral("SettingChanged"), this,
              SLOT(onPortalSettingChanged(QDBusMessage)));
  QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kSettingsInterface,
                                                     QStringLiteral("Read"));
  call << kAppearance << kColorScheme;
  // Never start a portal just to ask: a missing one means no answer.
  call.setAutoStartService(false);
  // Asynchronous, with a limit of 2000 ms, so construction does not wait for the reply.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 2000), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
    w->deleteLater();
    QDBusPendingReply<QVariant> reply = *w;
    // On an error or timeout the value so far stays.
    if (reply.isError()) return;
    takePortalValue(unwrap(reply.value()).toUInt());
  });
}

void PlatformBrightness::takePortalValue(uint value) {
  // 1 prefers dark, 2 prefers light, 0 states no preference (the palette decides).
  portalAnswered_ = value == 1 || value == 2;
  // A later 0 also hands control back to the palette, since the flag is set anew each time.
  update(portalAnswered_ ? value == 1 : paletteIsDark());
}

void PlatformBrightness::onPortalSettingChanged(const QDBusMessage& message) {
  const QList<QVariant> args = message.arguments();
  // The signal reports other settings too. The size test must come first, as it guards the
  // indexing.
  if (args.size() < 3 || args[0].toString() != kAppearance || args[1].toString() != kColorScheme) return;
  takePortalValue(unwrap(args[2]).toUInt());
}
