#pragma once
// Redaction of everything that reaches the application log: tokens and server addresses
// registered at run time, IPv4-like addresses, and the values behind credential labels
// ("Authorization:", "password=", "X-Plex-Token=", "token=", "pin=", "api_key=",
// "authToken") in free text, query strings and JSON.
//
// The registry may be used from any thread (Qt's own messages arrive on the thread that
// raised them); registration swaps in a new matcher, redaction works on a snapshot.
#include <QString>
#include <QStringList>

class LogRedactionManager {
 public:
  static constexpr int kMaxTokens = 50;
  static constexpr int kMaxUrls = 20;

  // Track a token (and its query-encoded form). Null, empty or blank is ignored.
  static void registerToken(const QString& token);
  // Track a server address, its form with and without a final slash, and its origin.
  // Addresses whose host is IPv4-like are left to the IPv4 rule.
  static void registerServerUrl(const QString& url);
  // Forget every tracked value.
  static void clearTrackedValues();

  // Tracked tokens ("[REDACTED_TOKEN]"), then IPv4 masking, then tracked addresses (masked
  // preview). Lone UTF-16 surrogates are replaced with U+FFFD first.
  static QString redact(const QString& text);

  static QStringList trackedTokens();
  static QStringList trackedUrls();

  // "https://host...[REDACTED_URL]...:32400" style preview of a tracked address.
  static QString maskUrlPreview(const QString& value);
};

// The whole pipeline the log applies to every message and error text.
QString redactSensitiveData(const QString& text);
