#pragma once
// What the sign-in and profile tests share: a private credentials store, the fake account
// service with a home of three users, and small helpers for views in a real window.
#include <QImage>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <nlohmann/json.hpp>

#include "fake_account_service.h"
#include "next_frame.h"
#include "services/storage_service.h"

class PreferencesStore;
class QQuickItem;
class QQuickWindow;
class QQuickView;
class QWindow;

struct SigninEnv {
  SigninEnv();
  ~SigninEnv();

  QTemporaryDir dir;
  std::unique_ptr<PreferencesStore> prefs;
  std::unique_ptr<StorageService> storage;
  testing_support::FakeAccountService account;
};

// A home of three users: Alice (admin), Kid (protected, restricted) and Guest (restricted),
// with "Guest" shown under its friendly name "Visitor".
nlohmann::json threeUserHome();
// One server resource for the fake account service.
nlohmann::json oneServerResources(const QString& name = QStringLiteral("Living Room"));

// A navigator stack (first route: whatever the test registers) and the notice host.
extern const QByteArray kShellQml;

QQuickItem* findItem(QObject* root, const QString& name);
QQuickItem* findInWindow(QQuickWindow* window, const QString& name);
void click(QQuickWindow* window, QQuickItem* item);
void typeText(QWindow* window, const QString& text);
// A window with the module's import path showing `qml`, of the given size.
std::unique_ptr<QQuickView> showView(const QByteArray& qml, QSize size = QSize(1280, 720));
// The theme in force for the view's engine, without its animation (ThemeMode by name:
// "light", "dark").
void setThemeMode(QQuickView* view, const QString& mode);
// The rows of a data table over the light and dark themes at 1280x720 and 1920x1080 (columns
// "theme" and "size").
void addThemeAndSizeRows();
// Saves the window's picture under the test artefacts folder; returns the path.
QString saveArtifact(QQuickWindow* window, const QString& name);
// The text the QR codes in the picture encode (zbarimg), empty when none decodes.
QString decodeQr(const QImage& image);
// The picture of one item as the window shows it.
QImage grabItem(QQuickWindow* window, QQuickItem* item);
