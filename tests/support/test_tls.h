#pragma once
// TLS for loopback tests: a test certificate authority, a server certificate for the alias
// hosts "<a-b-c-d>.0123abcd.direct.test" (the test stand-in for the servers' alias domain),
// and an alias resolver that reaches those hosts on 127.0.0.1 without the system's
// resolver: an HTTP CONNECT proxy on loopback that the process uses for alias hosts only.
// Valid from 2000 to 2100.
#include <QObject>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>
#include <QTcpServer>

namespace testing_support {

class TestTls {
 public:
  // The domain whose hosts the server certificate covers (one label below its hash label).
  static QString aliasDomain() { return QStringLiteral("direct.test"); }
  // "127-0-0-1.0123abcd.direct.test".
  static QString aliasHost(const QString& ipv4 = QStringLiteral("127.0.0.1"));
  static QSslCertificate caCertificate();
  // Server side: the alias certificate and its key.
  static QSslConfiguration serverConfiguration();
  // Adds the test authority to the process's default TLS configuration, so every client
  // made afterwards trusts the alias certificate.
  static void trustTestCa();
};

// Resolves alias hosts of TestTls::aliasDomain() to 127.0.0.1 (same port). HTTPS requests
// to them tunnel through this proxy; plain HTTP requests to them are answered 502, as an
// alias that cannot be reached without TLS. Other hosts are not touched.
class AliasResolver : public QObject {
  Q_OBJECT
 public:
  explicit AliasResolver(QObject* parent = nullptr);
  ~AliasResolver() override;

  // Listens and installs itself as the process's proxy for alias hosts.
  bool start();

 private:
  void onConnection();

  QTcpServer server_;
};

}  // namespace testing_support
