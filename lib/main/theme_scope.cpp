/*
 * Keeps three themes: the one a change started from, the one it heads for and the one views see
 * now. The provider's changed signal runs follow, which moves the target and either jumps to it or
 * starts the animation, whose ticks blend the visible theme.
 */
#include "main/theme_scope.h"

#include "main/main_app_state.h"
#include "providers/theme_provider.h"

#include <QJSEngine>
#include <QVariantAnimation>

ThemeScope::ThemeScope(ThemeProvider* provider, QObject* parent)
    : QObject(parent), provider_(provider), animation_(new QVariantAnimation(this)) {
  target_ = provider ? provider->currentTheme() : monoTheme(false);
  // A provider already loaded has no first load to come, so its next change is animated.
  loadSeen_ = provider && provider->isLoaded();
  current_ = from_ = target_;
  animation_->setStartValue(0.0);
  animation_->setEndValue(1.0);
  animation_->setDuration(kAnimationMs);
  connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    current_ = ThemeData::lerp(from_, target_, value.toDouble());
    emit themeChanged();
  });
  connect(animation_, &QVariantAnimation::stateChanged, this, &ThemeScope::animatingChanged);
  // Ends on the target itself instead of a blend computed at 1.0.
  connect(animation_, &QVariantAnimation::finished, this, [this] {
    current_ = target_;
    emit themeChanged();
  });
  // Connected only with a provider, which is why follow uses provider_ unchecked.
  if (provider) connect(provider, &ThemeProvider::changed, this, &ThemeScope::follow);
}

ThemeScope::~ThemeScope() = default;

ThemeScope* ThemeScope::create(QQmlEngine*, QJSEngine*) {
  ThemeProvider* provider = MainAppState::exists() ? MainAppState::instance().themeProvider() : nullptr;
  return new ThemeScope(provider);
}

QString ThemeScope::mode() const {
  if (!provider_) return QStringLiteral("light");
  switch (provider_->themeMode()) {
    case ThemeMode::system:
      return QStringLiteral("system");
    case ThemeMode::light:
      return QStringLiteral("light");
    case ThemeMode::dark:
    case ThemeMode::oled:
      return QStringLiteral("dark");
  }
  return QStringLiteral("system");
}

bool ThemeScope::animating() const { return animation_->state() == QAbstractAnimation::Running; }

void ThemeScope::follow() {
  const ThemeData next = provider_->currentTheme();
  // The stored mode arriving at start is no change the user made: it shows at once.
  const bool firstLoad = !loadSeen_ && provider_->isLoaded();
  // Latched before the early return, so a first load that leaves the theme as it was still counts.
  loadSeen_ = loadSeen_ || provider_->isLoaded();
  if (next == target_) {
    emit targetChanged();  // the mode may have changed while the side stays
    return;
  }
  // stop() does not emit finished, so current_ keeps its blend. Reversed at 100 of 200 ms, the new
  // move starts from the half-way colours without a jump.
  animation_->stop();
  from_ = current_;
  target_ = next;
  emit targetChanged();  // after target_ moved, so `dark` reads the new side
  if (!animated_ || firstLoad) {
    current_ = target_;
    emit themeChanged();
    return;
  }
  animation_->start();
}
