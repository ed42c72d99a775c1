#pragma once
// The account's home users, the active one and its playback profile. The root makes it with
// nothing loaded; the main screen initialises it once signed in.
#include <QObject>
#include <QString>
#include <optional>

class UserProfileProvider : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)
  Q_PROPERTY(bool isInitialized READ isInitialized NOTIFY changed)

 public:
  using QObject::QObject;

  bool isLoading() const { return isLoading_; }
  bool isInitialized() const { return isInitialized_; }
  std::optional<QString> error() const { return error_; }

 signals:
  void changed();

 private:
  bool isLoading_ = false;
  bool isInitialized_ = false;
  std::optional<QString> error_;
};
