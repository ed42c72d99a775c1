#pragma once
// The first screen's check (the controller of SetupScreen.qml): decides, without asking
// anything, where the application starts (sign-in, the main screen online with the first
// connected server, or the main screen offline) and replaces the first screen with it. It runs
// once per first screen; a first screen that has left the navigator changes nothing.
#include "main/app_navigator.h"

#include <QObject>
#include <chrono>
#include <QPointer>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>


class SetupScreenState : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)

 public:
  // The longest the check waits for the first frame of the splash.
  static constexpr int kFirstFrameWaitMs = 250;
  // The longest the check waits for the account service's server list before it goes on with
  // the stored one. A later answer still replaces the stored list, and a later refusal of the
  // token still leads to sign-in.
  static constexpr std::chrono::milliseconds kServerRefreshLimit{5000};
  // Replaces that limit (tests make it zero and hold the answer back).
  static void setServerRefreshLimit(std::chrono::milliseconds limit);

  explicit SetupScreenState(QObject* parent = nullptr);

  void classBegin() override {}
  // Starts the check once the splash has been drawn (the page is on the navigator by then).
  void componentComplete() override;

 signals:
  // The check has ended (with a change of screen or without one).
  void finished();

 private:
  QCoro::Task<> loadSavedCredentials_();
  // Still shown: the page is the navigator's route (or is shown outside it).
  bool mounted() const;
  void replaceWithAuth();
  void replaceWithMain(QObject* client, bool offline);
  QCoro::Task<> waitForDownloads();

  PageMount mount_;
  bool started_ = false;
};
