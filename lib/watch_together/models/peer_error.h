#pragma once
// What the relay connection reports when it fails: a kind, a human reason and, when there is
// one, the underlying error's text. Thrown by the connection's set-up and published on its
// error stream.
#include <QMetaType>
#include <QString>
#include <exception>
#include <optional>
#include <stdexcept>

enum class PeerErrorType { connectionFailed, timeout, serverError };

class PeerError : public std::runtime_error {
 public:
  PeerError(PeerErrorType type, QString message, std::optional<QString> cause = std::nullopt);
  PeerError() : PeerError(PeerErrorType::connectionFailed, QString()) {}

  PeerErrorType type() const { return type_; }
  const QString& message() const { return message_; }
  const std::optional<QString>& cause() const { return cause_; }
  // The relay's own reason, when its "error" frame gave one ("Room is full").
  const std::optional<QString>& relayMessage() const { return relayMessage_; }
  PeerError withRelayMessage(std::optional<QString> text) const {
    PeerError copy = *this;
    copy.relayMessage_ = std::move(text);
    return copy;
  }
  // "PeerError(PeerErrorType.timeout): Timed out joining session".
  QString toString() const;

 private:
  PeerErrorType type_;
  QString message_;
  std::optional<QString> cause_;
  std::optional<QString> relayMessage_;
};

// The text form of a failure: a PeerError's own, another error's message.
QString failureTextOf(const std::exception_ptr& error);

Q_DECLARE_METATYPE(PeerError)
