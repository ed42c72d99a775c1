#include "screens/watch_together/watch_together_screen.h"

#include "i18n/translations.h"
#include "main/main_app_state.h"
#include "services/error_message_mapper.h"
#include "utils/app_logger.h"
#include "utils/snackbar_helper.h"
#include "watch_together/models/peer_error.h"
#include "watch_together/services/watch_together_peer_service.h"
#include "watch_together/watch_together_provider.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {
constexpr int kCodeLength = 8;
constexpr int kMaxRelayReason = 160;

// One line of at most kMaxRelayReason characters, control characters turned into spaces.
QString plainLine(const QString& text) {
  QString line;
  for (const QChar c : text) line += c.isPrint() ? c : QLatin1Char(' ');
  line = line.simplified();
  if (line.size() > kMaxRelayReason) line = line.left(kMaxRelayReason - 1) + QChar(0x2026);
  return line;
}
}  // namespace

// The relay's and the socket's own words are English and go to the log; never the name of an
// error type.
QString WatchTogetherScreenState::failureSentence(const std::exception_ptr& failure, bool joining) {
  try {
    std::rethrow_exception(failure);
  } catch (const PeerError& error) {
    switch (error.type()) {
      case PeerErrorType::timeout: return t().watchTogether().relayTimedOut();
      case PeerErrorType::connectionFailed: return t().watchTogether().relayUnreachable();
      case PeerErrorType::serverError:
        // A socket that did not open carries the socket's error; the relay's own refusal
        // (an "error" answer, for a join most often an unknown code) carries none.
        if (error.cause()) return t().watchTogether().relayUnreachable();
        // The relay's own reason ("Room is full") says more than any sentence of ours; shown
        // as plain text on one line, and cut short, as it comes from the network.
        if (error.relayMessage()) return plainLine(*error.relayMessage());
        return joining ? t().watchTogether().joinRefused() : t().watchTogether().relayRefused();
    }
  } catch (...) {
  }
  return describeFailure(failure, QStringLiteral("session"));
}

WatchTogetherScreenState::WatchTogetherScreenState(QObject* parent) : QObject(parent) {
  if (MainAppState::exists()) setProvider(MainAppState::instance().watchTogetherProvider());
}

void WatchTogetherScreenState::setProvider(WatchTogetherProvider* provider) {
  QObject::disconnect(subscription_);
  provider_ = provider;
  if (provider) subscription_ = connect(provider, &WatchTogetherProvider::changed, this, &WatchTogetherScreenState::changed);
  emit changed();
}

WatchTogetherProvider* WatchTogetherScreenState::provider() const { return provider_; }

bool WatchTogetherScreenState::relayConfigured() const { return WatchTogetherPeerService::isRelayConfigured(); }

bool WatchTogetherScreenState::inSession() const { return provider_ && provider_->isInSession(); }

bool WatchTogetherScreenState::isHost() const { return provider_ && provider_->isHost(); }

QString WatchTogetherScreenState::sessionCode() const {
  return provider_ && provider_->session() ? provider_->session()->sessionId : QString();
}

bool WatchTogetherScreenState::anyoneControls() const {
  return provider_ && provider_->session() && provider_->session()->controlMode == ControlMode::anyone;
}

QString WatchTogetherScreenState::errorMessage() const {
  if (!provider_ || !provider_->session() || provider_->session()->state != SessionState::error) return {};
  const QString message = provider_->session()->errorMessage.value_or(QString());
  if (message.isEmpty()) return message;
  // The holder keeps English texts for the log; the page says them in the interface's words:
  // its own failed step as it told it, a live session's failure as the holder says it.
  if (message == failedStep_.recorded) return failedStep_.shown;
  return provider_->failureNotice();
}

QVariantList WatchTogetherScreenState::participants() const {
  QVariantList rows;
  if (!provider_) return rows;
  for (const Participant& p : provider_->participants())
    rows << QVariantMap{{QStringLiteral("name"), p.displayName},
                        {QStringLiteral("isHost"), p.isHost},
                        {QStringLiteral("isBuffering"), p.isBuffering}};
  return rows;
}

bool WatchTogetherScreenState::canLeavePage() const {
  if (!provider_ || !provider_->session()) return true;
  return provider_->isHost() || provider_->session()->state == SessionState::disconnected;
}

void WatchTogetherScreenState::createSession(int controlMode) {
  if (creating_ || joining_ || !provider_) return;
  runCreate(controlMode);
}

void WatchTogetherScreenState::joinSession(const QString& code) {
  if (creating_ || joining_ || !provider_) return;
  runJoin(code);
}

QCoro::Task<> WatchTogetherScreenState::runCreate(int controlMode) {
  creating_ = true;
  emit changed();
  const ControlMode mode = controlMode == 1 ? ControlMode::anyone : ControlMode::hostOnly;
  // The new session's code is read from the holder, not from the create.
  auto creating = [](QCoro::Task<QString> create) -> QCoro::Task<> { co_await create; }(provider_->createSession(mode));
  co_await runSessionStep(std::move(creating), &WatchTogetherScreenState::creating_,
                          QStringLiteral("Failed to create session"), t().watchTogether().failedToCreate());
}

QCoro::Task<> WatchTogetherScreenState::runJoin(QString code) {
  joining_ = true;
  emit changed();
  auto joining = provider_->joinSession(code);
  co_await runSessionStep(std::move(joining), &WatchTogetherScreenState::joining_,
                          QStringLiteral("Failed to join session"), t().watchTogether().failedToJoin());
}

QCoro::Task<> WatchTogetherScreenState::runSessionStep(QCoro::Task<> step, bool WatchTogetherScreenState::*busy,
                                                       QString logText, QString failedText) {
  QPointer<WatchTogetherScreenState> self(this);
  std::exception_ptr failure;
  try {
    co_await step;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  if (failure) {
    appLogger().e(logText, failureTextOf(failure));
    // The session keeps the failure's text form; the page shows it as the notice says it.
    failedStep_ = {failureTextOf(failure), failureSentence(failure, busy == &WatchTogetherScreenState::joining_)};
    showAppSnackBar(this, failedText + QStringLiteral(": ") + failedStep_.shown);
  }
  this->*busy = false;
  emit changed();
}

void WatchTogetherScreenState::leaveSession() {
  if (provider_) provider_->leaveSession();
}

void WatchTogetherScreenState::copySessionCode() {
  const QString code = sessionCode();
  if (code.isEmpty()) return;
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(code);
  showAppSnackBar(this, t().watchTogether().sessionCodeCopied());
}

QString WatchTogetherScreenState::filterCode(const QString& text) {
  QString kept;
  for (const QChar c : text)
    if ((c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
        (c >= QLatin1Char('0') && c <= QLatin1Char('9')))
      kept += c.toUpper();
  return kept;
}

QString WatchTogetherScreenState::validateCode(const QString& code) {
  if (code.isEmpty()) return t().watchTogether().pleaseEnterCode();
  if (code.size() != kCodeLength) return t().watchTogether().codeMustBe8Chars();
  return {};
}

QString WatchTogetherScreenState::pastedCode(const QString& current) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  const QString pasted = filterCode(clipboard ? clipboard->text() : QString());
  return pasted.isEmpty() ? current : pasted.left(kCodeLength);
}
