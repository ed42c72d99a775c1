/*
 * Keeps the subtitle page's working copy of six style values, filled once from the settings store
 * when the object is built. Sliders change that copy as they move and write it only when the drag
 * ends, while a chosen colour is shown and written in one step. Both paths end in startStore(),
 * which runs store() in the background and counts it in pending_ until it finishes or fails. The
 * two static functions convert between colours and their hex text.
 */
#include "screens/settings/subtitle_styling_screen.h"

#include "services/settings_service.h"
#include "utils/app_logger.h"
#include "utils/failure_text.h"

#include <QCoro/QCoroSignal>
#include <cmath>

SubtitleStylingScreenState::SubtitleStylingScreenState(QObject* parent) : QObject(parent) {
  // The lambda captures nothing: its arguments are copied into the coroutine, so they outlive this
  // constructor. Failures are caught here because nobody awaits the task.
  [](QPointer<SubtitleStylingScreenState> self) -> QCoro::Task<> {
    try {
      co_await self->loadSettings();
    } catch (...) {
      appLogger().e(QStringLiteral("Subtitle styling could not be loaded"), currentFailureText());
    }
  }(this);
}

QCoro::Task<> SubtitleStylingScreenState::loadSettings() {
  QPointer<SubtitleStylingScreenState> self(this);
  SettingsService* settings = co_await SettingsService::getInstance();
  // The page may have been destroyed during the wait, so no member is touched before this check.
  if (!self) co_return;
  settings_ = settings;
  fontSize_ = settings->getSubtitleFontSize();
  textColor_ = settings->getSubtitleTextColor();
  borderSize_ = settings->getSubtitleBorderSize();
  borderColor_ = settings->getSubtitleBorderColor();
  backgroundOpacity_ = settings->getSubtitleBackgroundOpacity();
  backgroundColor_ = settings->getSubtitleBackgroundColor();
  loading_ = false;
  emit changed();
}

void SubtitleStylingScreenState::slide(const QString& which, double value) {
  const int whole = int(value);  // the fraction dropped
  if (which == QLatin1String("fontSize")) fontSize_ = whole;
  else if (which == QLatin1String("borderSize")) borderSize_ = whole;
  else if (which == QLatin1String("backgroundOpacity")) backgroundOpacity_ = whole;
  else return;
  emit changed();
}

void SubtitleStylingScreenState::slideEnded(const QString& which) { startStore(which); }

void SubtitleStylingScreenState::chooseColor(const QString& which, const QColor& color) {
  const QString hex = colorToHex(color);
  if (which == QLatin1String("textColor")) textColor_ = hex;
  else if (which == QLatin1String("borderColor")) borderColor_ = hex;
  else if (which == QLatin1String("backgroundColor")) backgroundColor_ = hex;
  else return;
  emit changed();
  startStore(which);
}

void SubtitleStylingScreenState::startStore(const QString& which) {
  // Counted before the coroutine starts, so a store() that finishes without suspending still
  // brings the count back to zero.
  ++pending_;
  [](QPointer<SubtitleStylingScreenState> self, QString key) -> QCoro::Task<> {
    try {
      co_await self->store(key);
    } catch (...) {
      appLogger().e(QStringLiteral("A subtitle style could not be stored"), currentFailureText());
    }
    // Reached after a failed write too, since the catch above only logs; otherwise writesSettled()
    // would wait forever.
    if (self && --self->pending_ == 0) emit self->writesIdle();
  }(this, which);
}

QCoro::Task<> SubtitleStylingScreenState::store(QString which) {
  // Null until loadSettings() has finished; until then the call returns with nothing written.
  SettingsService* s = settings_;
  if (!s) co_return;
  if (which == QLatin1String("fontSize")) co_await s->setSubtitleFontSize(fontSize_);
  else if (which == QLatin1String("borderSize")) co_await s->setSubtitleBorderSize(borderSize_);
  else if (which == QLatin1String("backgroundOpacity")) co_await s->setSubtitleBackgroundOpacity(backgroundOpacity_);
  else if (which == QLatin1String("textColor")) co_await s->setSubtitleTextColor(textColor_);
  else if (which == QLatin1String("borderColor")) co_await s->setSubtitleBorderColor(borderColor_);
  else if (which == QLatin1String("backgroundColor")) co_await s->setSubtitleBackgroundColor(backgroundColor_);
}

QCoro::Task<> SubtitleStylingScreenState::writesSettled() {
  // With nothing pending no signal is due, so waiting for one here would hang.
  if (pending_ == 0) co_return;
  co_await qCoro(this, &SubtitleStylingScreenState::writesIdle);
}

QString SubtitleStylingScreenState::colorToHex(const QColor& color) {
  auto part = [](double component) {
    // Two digits with a leading zero: 0.5 gives 127.5, rounded to 128, "80"; a component of 10
    // gives "0a", upper-cased at the end.
    return QStringLiteral("%1").arg(int(std::lround(component * 255.0)) & 0xFF, 2, 16, QLatin1Char('0'));
  };
  return (QStringLiteral("#") + part(color.redF()) + part(color.greenF()) + part(color.blueF())).toUpper();
}

QColor SubtitleStylingScreenState::hexToColor(const QString& text) {
  QString buffer;
  // Seven characters means "#RRGGBB", which lacks alpha: "#FF8000" becomes "ffFF8000", while
  // "#80FF8000" keeps its own alpha of 128.
  if (text.size() == 7) buffer = QStringLiteral("ff");
  QString rest = text;
  const int hash = rest.indexOf(QLatin1Char('#'));
  if (hash >= 0) rest.remove(hash, 1);
  buffer += rest;
  bool ok = false;
  const quint32 argb = buffer.toUInt(&ok, 16);
  if (!ok) return {};
  return QColor::fromRgba(argb);
}
