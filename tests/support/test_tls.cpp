#include "test_tls.h"

#include <memory>

#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QSslKey>
#include <QTcpSocket>

namespace testing_support {

namespace {

// Made once with the openssl program: an EC P-256 authority "Orbel Test CA" (self-signed with
// `openssl ca -selfsign`) and a server certificate for "*.0123abcd.direct.test" signed by it
// (extendedKeyUsage serverAuth), both valid from 2000-01-01 to 2100-01-01. Test material only.
const char kCaPem[] = R"PEM(
-----BEGIN CERTIFICATE-----
MIIBZTCCAQqgAwIBAgICEAAwCgYIKoZIzj0EAwIwGDEWMBQGA1UEAwwNT3JiZWwg
VGVzdCBDQTAgFw0wMDAxMDEwMDAwMDBaGA8yMTAwMDEwMTAwMDAwMFowGDEWMBQG
A1UEAwwNT3JiZWwgVGVzdCBDQTBZMBMGByqGSM49AgEGCCqGSM49AwEHA0IABCob
4MWM1XR9QO373AmzjypJdfhI2CHAgG6ExTXuYF4Wx6T8gPEfKaVUCRsosgPX12yn
JtSsPdKAEc2cefz7oKqjQjBAMA8GA1UdEwEB/wQFMAMBAf8wDgYDVR0PAQH/BAQD
AgEGMB0GA1UdDgQWBBRGh7qfyOqeCuaUonTnncHYLxBp2DAKBggqhkjOPQQDAgNJ
ADBGAiEAqnjCymE9G1xuWNZmELREb3DS41IOgH7AMyiNFi4RdrQCIQDi3A0P0pcF
ebtJPNiN+vKVZfbrNeC/DiJBrK5eD6qZ3Q==
-----END CERTIFICATE-----
)PEM";
const char kServerPem[] = R"PEM(
-----BEGIN CERTIFICATE-----
MIIBwDCCAWWgAwIBAgICEAEwCgYIKoZIzj0EAwIwGDEWMBQGA1UEAwwNT3JiZWwg
VGVzdCBDQTAgFw0wMDAxMDEwMDAwMDBaGA8yMTAwMDEwMTAwMDAwMFowITEfMB0G
A1UEAwwWKi4wMTIzYWJjZC5kaXJlY3QudGVzdDBZMBMGByqGSM49AgEGCCqGSM49
AwEHA0IABE2BUr+Hkprz5Ackmoabl6W0q3gW3Gu1oV88CCclvLYb8/OIievx6qj8
wjOqmUWP9t2TsGU5T75WxEF87Zog5GejgZMwgZAwIQYDVR0RBBowGIIWKi4wMTIz
YWJjZC5kaXJlY3QudGVzdDAJBgNVHRMEAjAAMAsGA1UdDwQEAwIHgDATBgNVHSUE
DDAKBggrBgEFBQcDATAdBgNVHQ4EFgQUXzCwnIncyI7g25ZYrtrN78lFf5UwHwYD
VR0jBBgwFoAURoe6n8jqngrmlKJ0553B2C8QadgwCgYIKoZIzj0EAwIDSQAwRgIh
AMQ6831vgEmDFpWupCAYLCJ6OMkFrU+5qRnf8ubHMxiMAiEA2jYD/SuQnWOawQ/Z
w7Sg4W7U3hiiRr8G1gPvfVA8MWg=
-----END CERTIFICATE-----
)PEM";
const char kServerKeyPem[] = R"PEM(
-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgAP70srwS5bqVF707
TU6aQVruIm1f2E1gS3PVsjf9v5WhRANCAARNgVK/h5Ka8+QHJJqGm5eltKt4Ftxr
taFfPAgnJby2G/PziInr8eqo/MIzqplFj/bdk7BlOU++VsRBfO2aIORn
-----END PRIVATE KEY-----
)PEM";

bool isAliasHost(const QString& host) {
  return host.endsWith(QLatin1Char('.') + TestTls::aliasDomain(), Qt::CaseInsensitive);
}

class AliasProxyFactory : public QNetworkProxyFactory {
 public:
  explicit AliasProxyFactory(quint16 port) : port_(port) {}
  QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override {
    if (isAliasHost(query.peerHostName()))
      return {QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), port_)};
    return {QNetworkProxy(QNetworkProxy::NoProxy)};
  }

 private:
  quint16 port_;
};

const QByteArray kBadGateway = "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

}  // namespace

QString TestTls::aliasHost(const QString& ipv4) {
  QString label = ipv4;
  label.replace(QLatin1Char('.'), QLatin1Char('-'));
  return label + QStringLiteral(".0123abcd.") + aliasDomain();
}

QSslCertificate TestTls::caCertificate() { return QSslCertificate(QByteArray(kCaPem), QSsl::Pem); }

QSslConfiguration TestTls::serverConfiguration() {
  QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
  configuration.setLocalCertificateChain({QSslCertificate(QByteArray(kServerPem), QSsl::Pem), caCertificate()});
  configuration.setPrivateKey(QSslKey(QByteArray(kServerKeyPem), QSsl::Ec, QSsl::Pem));
  configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
  return configuration;
}

void TestTls::trustTestCa() {
  QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
  configuration.addCaCertificate(caCertificate());
  QSslConfiguration::setDefaultConfiguration(configuration);
}

AliasResolver::AliasResolver(QObject* parent) : QObject(parent) {
  connect(&server_, &QTcpServer::newConnection, this, &AliasResolver::onConnection);
}

AliasResolver::~AliasResolver() {
  QNetworkProxyFactory::setApplicationProxyFactory(nullptr);
  for (QTcpSocket* socket : findChildren<QTcpSocket*>()) QObject::disconnect(socket, nullptr, this, nullptr);
}

bool AliasResolver::start() {
  if (!server_.listen(QHostAddress(QHostAddress::LocalHost), 0)) return false;
  QNetworkProxyFactory::setApplicationProxyFactory(new AliasProxyFactory(server_.serverPort()));
  return true;
}

void AliasResolver::onConnection() {
  while (QTcpSocket* client = server_.nextPendingConnection()) {
    client->setParent(this);
    // Owned by the handler below, which goes with the client or the resolver.
    auto buffer = std::make_shared<QByteArray>();
    connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
    connect(client, &QTcpSocket::readyRead, this, [this, client, buffer] {
      if (client->property("tunnel").toBool()) return;  // piped below
      *buffer += client->readAll();
      const int end = buffer->indexOf("\r\n\r\n");
      if (end < 0) return;
      const QList<QByteArray> first = buffer->left(buffer->indexOf("\r\n")).split(' ');
      const QByteArray authority = first.value(1);
      const int colon = authority.lastIndexOf(':');
      const QString host = QString::fromLatin1(authority.left(colon));
      const quint16 port = authority.mid(colon + 1).toUShort();
      if (first.value(0) != "CONNECT" || colon < 0 || !isAliasHost(host)) {
        client->write(kBadGateway);
        client->disconnectFromHost();
        return;
      }
      client->setProperty("tunnel", true);
      const QByteArray early = buffer->mid(end + 4);
      auto* upstream = new QTcpSocket(client);
      connect(upstream, &QTcpSocket::connected, this, [this, client, upstream, early] {
        client->setProperty("established", true);
        client->write("HTTP/1.1 200 Connection established\r\n\r\n");
        if (!early.isEmpty()) upstream->write(early);
        if (client->bytesAvailable() > 0) upstream->write(client->readAll());
        connect(client, &QTcpSocket::readyRead, upstream, [client, upstream] { upstream->write(client->readAll()); });
        connect(upstream, &QTcpSocket::readyRead, client, [client, upstream] { client->write(upstream->readAll()); });
      });
      connect(upstream, &QTcpSocket::disconnected, client, [client] { client->disconnectFromHost(); });
      connect(upstream, &QTcpSocket::errorOccurred, client, [client](QAbstractSocket::SocketError) {
        if (!client->property("established").toBool()) {
          client->write(kBadGateway);
          client->disconnectFromHost();
        }
      });
      connect(client, &QTcpSocket::disconnected, upstream, [upstream] { upstream->disconnectFromHost(); });
      upstream->connectToHost(QHostAddress(QHostAddress::LocalHost), port);
    });
  }
}

}  // namespace testing_support
