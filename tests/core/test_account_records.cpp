// The account records (home, home users, profile, switch answer), the server list
// records and the player-option records: strict reading, defaults and round trips.
#include "models/mpv_config_entry.h"
#include "models/mpv_preset.h"
#include "models/plex_home.h"
#include "models/plex_server.h"
#include "models/user_switch_response.h"

#include <QTest>
#include <nlohmann/json.hpp>

using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;

// The tests share no state: each parses its own JSON text or takes a new copy from the helpers
// below, so a test may change its copy freely.
class TestAccountRecords : public QObject {
  Q_OBJECT
 private slots:
  void homeDefaultsAndLookups();
  void homeUserDefaults();
  void homeRoundTrip();
  void homeReadFailures_data();
  void homeReadFailures();
  void unreadableHomeUsersAreSkipped();
  void profileDefaultsAndWrapper();
  void profileReadFailures_data();
  void profileReadFailures();
  void switchAnswer();
  void switchRequiredValues_data();
  void switchRequiredValues();
  void serverReading();
  void serverReadFailures_data();
  void serverReadFailures();
  void serverRoundTripKeepsConnections();
  void httpDirectUrl_data();
  void httpDirectUrl();
  void playerOptions();
};

namespace {
// A complete answer with all 28 keys, from which single tests remove or replace one. The helper
// has the same name as a test method, so inside the class it must be called as ::switchAnswer().
ordered_json switchAnswer() {
  return ordered_json::parse(R"({
    "id": 42, "uuid": "u-42", "username": "kid", "title": "Kid", "email": "kid@example.com",
    "friendlyName": null, "locale": "en", "confirmed": true, "joinedAt": 1700000000,
    "emailOnlyAuth": false, "hasPassword": false, "protected": true, "thumb": "https://img/t.png",
    "authToken": "switch-token", "mailingListActive": null, "scrobbleTypes": "", "country": "SE",
    "restricted": true, "anonymous": null, "home": true, "guest": false, "homeSize": 3,
    "homeAdmin": false, "maxHomeSize": 15,
    "profile": {"autoSelectAudio": false, "defaultAudioLanguages": ["sv", "en"], "defaultSubtitleForced": 0},
    "twoFactorEnabled": false, "backupCodesCreated": false, "attributionPartner": null})");
}

// Of the six connections the first two are valid. The others fail one by one: an empty address, a
// port given as text, a relay flag given as text, and an entry that is not an object.
ordered_json serverJson() {
  return ordered_json::parse(R"({
    "name": "Living Room", "clientIdentifier": "abc123", "accessToken": "srv-token",
    "connections": [
      {"protocol": "https", "address": "192.168.1.10", "port": 32400,
       "uri": "https://192-168-1-10.abc123.plex.direct:32400", "local": true},
      {"protocol": "http", "address": "fe80::1", "port": 32400, "uri": "http://[fe80::1]:32400", "IPv6": true},
      {"protocol": "http", "address": "", "port": 32400, "uri": "http://x:32400"},
      {"protocol": "http", "address": "10.0.0.2", "port": "32400", "uri": "http://10.0.0.2:32400"},
      {"protocol": "http", "address": "10.0.0.3", "port": 32400, "uri": "http://10.0.0.3:32400", "relay": "yes"},
      17
    ],
    "owned": true, "product": "Plex Media Server", "lastSeenAt": "2024-05-01T12:00:00Z"})");
}
}  // namespace

void TestAccountRecords::homeDefaultsAndLookups() {
  // The user list is the one key a home can't do without. Everything else gets a default, and the
  // admin lookup on an empty list gives no value instead of failing.
  const PlexHome empty = PlexHome::fromJson(json::parse(R"({"users": []})"));
  QCOMPARE(empty.id, 0);
  QCOMPARE(empty.name, QString());
  QVERIFY(!empty.guestUserID);
  QVERIFY(!empty.guestEnabled);
  QVERIFY(!empty.subscription);
  QVERIFY(empty.users.isEmpty());
  QVERIFY(!empty.adminUser());

  const PlexHome home = PlexHome::fromJson(json::parse(R"({"id": 7.9, "users": [
      {"id": 1, "uuid": "a", "title": "A"}, {"id": 2, "uuid": "b", "admin": true, "title": "B"},
      {"id": 3, "uuid": "c", "admin": true, "title": "C", "friendlyName": "Cee"}]})"));
  QCOMPARE(home.id, 7);  // an integer from any number, truncated
  // Users 2 and 3 are both admins. The first one in list order is returned.
  QCOMPARE(home.adminUser()->id, 2);
  // The friendly name wins over the title when there is one. User "b" has none and is shown by the
  // title.
  QCOMPARE(home.getUserByUUID("c")->displayName(), QString("Cee"));
  QCOMPARE(home.getUserByUUID("b")->displayName(), QString("B"));
  // The lookup is case sensitive: "C" does not find the user "c".
  QVERIFY(!home.getUserByUUID("C"));
}

void TestAccountRecords::homeUserDefaults() {
  const PlexHomeUser user = PlexHomeUser::fromJson(json::parse(R"({"id": 5})"));
  QCOMPARE(user.id, 5);
  QCOMPARE(user.title, QString("Unknown"));
  QCOMPARE(user.uuid, QString());
  QCOMPARE(user.thumb, QString());
  QVERIFY(!user.username && !user.email && !user.friendlyName && !user.updatedAt);
  QVERIFY(!user.hasPassword && !user.restricted && !user.admin && !user.guest && !user.isProtected);
}

void TestAccountRecords::homeRoundTrip() {
  // The first user has nearly every field and the second only an id, so the round trip covers both
  // filled and absent values.
  const PlexHome home = PlexHome::fromJson(json::parse(R"({"id": 9, "name": "Home", "guestUserID": 11,
      "guestUserUUID": "g", "guestEnabled": true, "subscription": true, "users": [
      {"id": 1, "uuid": "a", "title": "A", "username": "ua", "email": "a@x", "thumb": "t", "hasPassword": true,
       "restricted": true, "updatedAt": 1700000000, "admin": true, "guest": false, "protected": true},
      {"id": 2}]})"));
  const ordered_json written = home.toJson();
  // The written keys have a fixed order, which only ordered_json preserves; plain json would sort
  // them. Comparing the start of the text catches a changed order that a comparison of values
  // would miss.
  QVERIFY(QString::fromStdString(written.dump())
              .startsWith(R"({"id":9,"name":"Home","guestUserID":11,"guestUserUUID":"g","guestEnabled":true,)"
                          R"("subscription":true,"users":[{"id":1,"uuid":"a","title":"A","username":"ua",)"));
  const ordered_json user = written["users"][1];
  // Absent values are written as null and not left out, so even the user with only an id has all
  // 13 keys.
  QCOMPARE(user.size(), size_t(13));
  QVERIFY(user["username"].is_null());
  // For this to hold, a null must be read back in the same way as a missing key.
  QCOMPARE(PlexHome::fromJson(written), home);
}

void TestAccountRecords::homeReadFailures_data() {
  QTest::addColumn<QByteArray>("text");
  QTest::newRow("users missing") << QByteArray(R"({"id": 1})");
  QTest::newRow("users not a list") << QByteArray(R"({"users": {}})");
  // Text is refused as an id here because it is not a number. A text with digits is accepted, as
  // the "7" in the test of skipped users shows.
  QTest::newRow("id as words") << QByteArray(R"({"id": "one", "users": []})");
  QTest::newRow("name as number") << QByteArray(R"({"name": 1, "users": []})");
}

void TestAccountRecords::homeReadFailures() {
  QFETCH(QByteArray, text);
  // The expected type matters: text that is not JSON makes the parser throw a different exception,
  // so a typing error in a row can't pass as a read failure.
  QVERIFY_THROWS_EXCEPTION(std::invalid_argument, PlexHome::fromJson(json::parse(text.constData())));
}

// A home user that does not read is skipped; the other users stay.
void TestAccountRecords::unreadableHomeUsersAreSkipped() {
  // Three of the four entries fail: a plain number, an admin flag given as text and a guest flag
  // given as a number. Only "Kid" remains, and the home itself still reads, with its text id "7"
  // taken as 7.
  const PlexHome home = PlexHome::fromJson(json::parse(
      R"({"id": "7", "users": [1, {"admin": "true"}, {"guest": 1}, {"id": 3, "uuid": "u-3", "title": "Kid"}]})"));
  QCOMPARE(home.id, 7);
  QCOMPARE(home.users.size(), 1);
  QCOMPARE(home.users[0].uuid, QString("u-3"));
}

void TestAccountRecords::profileDefaultsAndWrapper() {
  // An empty object is a valid profile. The defaults are not all zero: audio selection is on, and
  // forced subtitles and the watched indicator are 1, so a zero-filled record is not the same
  // thing.
  const PlexUserProfile defaults = PlexUserProfile::fromJson(json::object());
  QVERIFY(defaults.autoSelectAudio);
  QCOMPARE(defaults.defaultSubtitleForced, 1);
  QCOMPARE(defaults.watchedIndicator, 1);
  QCOMPARE(defaults.defaultAudioAccessibility, 0);
  QCOMPARE(defaults.autoSelectSubtitle, 0);
  QCOMPARE(defaults.mediaReviewsVisibility, 0);
  QVERIFY(!defaults.defaultAudioLanguages);

  // A profile may come bare or inside a "profile" object. When the wrapper is there its content
  // alone counts, so the outer 5 is ignored and the default 1 applies.
  const PlexUserProfile inner = PlexUserProfile::fromJson(
      json::parse(R"({"watchedIndicator": 5, "profile": {"autoSelectSubtitle": 2, "defaultAudioLanguages": ["de"]}})"));
  QCOMPARE(inner.autoSelectSubtitle, 2);
  QCOMPARE(inner.watchedIndicator, 1);  // read from the inner object only
  QCOMPARE(*inner.defaultAudioLanguages, QStringList{"de"});
  // Writing puts the wrapper around the profile and fills in all 12 keys, although only two were
  // given. The result is accepted by the same reader.
  const ordered_json written = inner.toJson();
  QCOMPARE(written.size(), size_t(1));
  QCOMPARE(written["profile"].size(), size_t(12));
  QCOMPARE(PlexUserProfile::fromJson(written), inner);
}

void TestAccountRecords::profileReadFailures_data() {
  QTest::addColumn<QByteArray>("text");
  // The profile is stricter than the home: 1.0 is refused where an integer belongs, while a home
  // id of 7.9 is truncated to 7.
  QTest::newRow("real where an integer belongs") << QByteArray(R"({"defaultSubtitleForced": 1.0})");
  QTest::newRow("words where an integer belongs") << QByteArray(R"({"profile": {"watchedIndicator": "yes"}})");
  // One bad language fails the whole profile. It is not skipped in the way an unreadable home user
  // is.
  QTest::newRow("non-text language") << QByteArray(R"({"defaultSubtitleLanguages": ["en", 2]})");
  QTest::newRow("flag as number") << QByteArray(R"({"autoSelectAudio": 1})");
}

void TestAccountRecords::profileReadFailures() {
  QFETCH(QByteArray, text);
  QVERIFY_THROWS_EXCEPTION(std::invalid_argument, PlexUserProfile::fromJson(json::parse(text.constData())));
}

void TestAccountRecords::switchAnswer() {
  const UserSwitchResponse r = UserSwitchResponse::fromJson(::switchAnswer());
  QCOMPARE(r.id, 42);
  QCOMPARE(r.authToken, QString("switch-token"));
  QVERIFY(r.isProtected);
  // A null in an optional field is read as "no value", not as false.
  QVERIFY(!r.mailingListActive);
  QCOMPARE(r.profile.autoSelectAudio, false);
  QCOMPARE(r.profile.defaultSubtitleForced, 0);
  const ordered_json written = r.toJson();
  QCOMPARE(written.size(), size_t(28));
  QCOMPARE(written["profile"].size(), size_t(12));  // the inner object, no wrapper
  // The 28 written keys match those of the sample answer, and reading them again must give an
  // equal record.
  QCOMPARE(UserSwitchResponse::fromJson(written), r);

  ordered_json sparse = ::switchAnswer();
  // These four may be missing and then read as empty texts. The test below covers keys whose
  // absence is an error, such as the token and the uuid.
  for (const char* key : {"username", "email", "scrobbleTypes", "country"}) sparse.erase(key);
  const UserSwitchResponse s = UserSwitchResponse::fromJson(sparse);
  QCOMPARE(s.username, QString());
  QCOMPARE(s.email, QString());
  QCOMPARE(s.scrobbleTypes, QString());
  QCOMPARE(s.country, QString());
}

void TestAccountRecords::switchRequiredValues_data() {
  QTest::addColumn<QString>("key");
  QTest::addColumn<QByteArray>("replacement");  // empty: removed
  QTest::newRow("no authToken") << "authToken" << QByteArray();
  QTest::newRow("no uuid") << "uuid" << QByteArray();
  // A null is refused for a required value just like a missing key.
  QTest::newRow("null title") << "title" << QByteArray("null");
  QTest::newRow("homeSize as real") << "homeSize" << QByteArray("3.0");
  QTest::newRow("home as 1") << "home" << QByteArray("1");
  QTest::newRow("no joinedAt") << "joinedAt" << QByteArray();
  // This field is optional, and the sample holds null for it. A value of the wrong type is still
  // an error and is not treated as absent.
  QTest::newRow("mailingListActive as text") << "mailingListActive" << QByteArray("\"yes\"");
}

void TestAccountRecords::switchRequiredValues() {
  QFETCH(QString, key);
  QFETCH(QByteArray, replacement);
  ordered_json answer = ::switchAnswer();
  if (replacement.isEmpty()) {
    answer.erase(key.toStdString());
  } else {
    // The replacement is parsed as JSON, so the row text null becomes a JSON null and "yes" needs
    // its own quotes to be a text.
    answer[key.toStdString()] = ordered_json::parse(replacement.constData());
  }
  QVERIFY_THROWS_EXCEPTION(std::invalid_argument, UserSwitchResponse::fromJson(answer));
}

void TestAccountRecords::serverReading() {
  const PlexServer server = PlexServer::fromJson(serverJson());
  QCOMPARE(server.connections.size(), 3);  // https, its http twin, the IPv6 one; the invalid three skipped
  // Order is part of the result: the http twin follows directly after the https connection it was
  // made from, and the connections after it move down.
  QCOMPARE(server.connections[0].protocol, QString("https"));
  QCOMPARE(server.connections[1].protocol, QString("http"));
  // The twin keeps the host name and port of the https address and changes only the scheme. It
  // also takes over the local flag, checked on the next line.
  QCOMPARE(server.connections[1].uri, QString("http://192-168-1-10.abc123.plex.direct:32400"));
  QVERIFY(server.connections[1].local);
  QVERIFY(server.connections[2].IPv6);
  QVERIFY(server.owned);
  QCOMPARE(*server.product, QString("Plex Media Server"));
  QVERIFY(!server.platform);
  // The comparison is made in UTC, so it gives the same result in any time zone of the machine
  // running the test.
  QCOMPARE(server.lastSeenAt->toUTC(), QDateTime(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC));

  // The last-seen time is only informative, so a text that is no date, or a number, leaves it
  // without a value and the server still reads.
  ordered_json badDate = serverJson();
  badDate["lastSeenAt"] = "yesterday";
  QVERIFY(!PlexServer::fromJson(badDate).lastSeenAt);
  badDate["lastSeenAt"] = 1714564800;
  QVERIFY(!PlexServer::fromJson(badDate).lastSeenAt);
}

void TestAccountRecords::serverReadFailures_data() {
  QTest::addColumn<QString>("key");
  QTest::addColumn<QByteArray>("replacement");
  QTest::addColumn<QString>("message");
  const QString missing = "Invalid server data: missing required fields (name, clientIdentifier, accessToken, or connections)";
  // An empty text counts as missing. The same message serves all four required fields and does not
  // say which one is at fault.
  QTest::newRow("empty name") << "name" << QByteArray("\"\"") << missing;
  QTest::newRow("no token") << "accessToken" << QByteArray("null") << missing;
  QTest::newRow("no connections") << "connections" << QByteArray("[]") << missing;
  // This list is not empty, so it passes the check for required fields. It fails later, once no
  // entry has turned out readable, and so has a message of its own.
  QTest::newRow("only invalid connections")
      << "connections" << QByteArray(R"([{"protocol": "http"}, 3])") << "Server has no valid connections";
  // An empty expected message means that only the exception type is checked.
  QTest::newRow("owned as text") << "owned" << QByteArray("\"yes\"") << "";
  QTest::newRow("product as number") << "product" << QByteArray("5") << "";
}

void TestAccountRecords::serverReadFailures() {
  QFETCH(QString, key);
  QFETCH(QByteArray, replacement);
  QFETCH(QString, message);
  ordered_json server = serverJson();
  // The value is replaced and not removed, so the row "no token" tests a null token.
  server[key.toStdString()] = ordered_json::parse(replacement.constData());
  try {
    PlexServer::fromJson(server);
    // QFAIL records the failure and returns without throwing, so the handler below can't swallow
    // it. An exception of another type is not caught here and fails the test as well.
    QFAIL("read did not fail");
  } catch (const std::invalid_argument& e) {
    if (!message.isEmpty()) QCOMPARE(QString(e.what()), message);
  }
}

void TestAccountRecords::serverRoundTripKeepsConnections() {
  const PlexServer server = PlexServer::fromJson(serverJson());
  QCOMPARE(server.connections.size(), 3);
  PlexServer again = server;
  // The twin is written out with the other connections, so each reload meets an https entry whose
  // twin is already there. Adding another one each time would give 4, 5 and then 6 connections.
  for (int reload = 0; reload < 3; ++reload) {
    const ordered_json written = again.toJson();
    QCOMPARE(written["connections"].size(), size_t(3));
    // The time is written in UTC with milliseconds, so "12:00:00Z" becomes "12:00:00.000Z". It
    // must stay in that form on each reload.
    QCOMPARE(QString::fromStdString(written["lastSeenAt"].get<std::string>()), QString("2024-05-01T12:00:00.000Z"));
    again = PlexServer::fromJson(written);
    QCOMPARE(again, server);  // no twin added per reload
  }
}

void TestAccountRecords::httpDirectUrl_data() {
  QTest::addColumn<QString>("address");
  QTest::addColumn<QString>("expected");
  QTest::newRow("IPv4") << "192.168.1.10" << "http://192.168.1.10:32400";
  // A bare IPv6 address needs brackets, as its own colons could not be told from the one before
  // the port. The next row makes sure that brackets already present are not doubled.
  QTest::newRow("bare IPv6") << "fe80::1" << "http://[fe80::1]:32400";
  QTest::newRow("bracketed IPv6") << "[fe80::1]" << "http://[fe80::1]:32400";
  QTest::newRow("host name") << "plex.local" << "http://plex.local:32400";
}

void TestAccountRecords::httpDirectUrl() {
  QFETCH(QString, address);
  QFETCH(QString, expected);
  PlexConnection c;
  // Only the address and the port are set: the direct address is built from these two and not
  // taken from the connection's uri.
  c.address = address;
  c.port = 32400;
  QCOMPARE(c.httpDirectUrl(), expected);
}

void TestAccountRecords::playerOptions() {
  // An entry without the flag is enabled, and a null flag means the same further down. A flag of
  // another type is an error, as are a missing value and a value that is not text.
  const MpvConfigEntry plain = MpvConfigEntry::fromJson(json::parse(R"({"key": "hwdec", "value": "no"})"));
  QVERIFY(plain.isEnabled);
  // The copy changes the flag alone, and the record writes its three keys in this order.
  QCOMPARE(QString::fromStdString(plain.copyWith(false).toJson().dump()),
           QString(R"({"key":"hwdec","value":"no","isEnabled":false})"));
  QVERIFY(MpvConfigEntry::fromJson(json::parse(R"({"key": "a", "value": "b", "isEnabled": null})")).isEnabled);
  QVERIFY_THROWS_EXCEPTION(std::invalid_argument, MpvConfigEntry::fromJson(json::parse(R"({"key": "a"})")));
  QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                           MpvConfigEntry::fromJson(json::parse(R"({"key": "a", "value": 1})")));
  QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                           MpvConfigEntry::fromJson(json::parse(R"({"key": "a", "value": "b", "isEnabled": "no"})")));

  // The time has no zone given, so Qt takes it as local time. It is written without a trailing
  // "Z", unlike the last-seen time of a server.
  const MpvPreset preset{"Night", {{"hwdec", "auto", true}, {"volume-max", "150", false}},
                         QDateTime(QDate(2024, 5, 1), QTime(20, 15, 3, 123))};
  const ordered_json written = preset.toJson();
  QCOMPARE(QString::fromStdString(written["createdAt"].get<std::string>()), QString("2024-05-01T20:15:03.123"));
  QCOMPARE(MpvPreset::fromJson(written), preset);
  // Microsecond digits written by other versions still read.
  ordered_json micro = written;
  // The last three digits are dropped: .123456 is read as 123 milliseconds, which equals the time
  // of the preset.
  micro["createdAt"] = "2024-05-01T20:15:03.123456";
  QCOMPARE(MpvPreset::fromJson(micro).createdAt, preset.createdAt);
  // A preset needs its creation time. An unreadable or missing one fails the read, whereas a
  // server simply goes without its last-seen time.
  micro["createdAt"] = "not a date";
  QVERIFY_THROWS_EXCEPTION(std::invalid_argument, MpvPreset::fromJson(micro));
  micro.erase("createdAt");
  QVERIFY_THROWS_EXCEPTION(std::invalid_argument, MpvPreset::fromJson(micro));
}

// This test makes its own main function with a core application and no GUI, as the records need
// neither a window nor a display.
QTEST_GUILESS_MAIN(TestAccountRecords)
#include "test_account_records.moc"
