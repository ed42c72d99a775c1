#pragma once
// What a settings dialog shows beyond a title and a message: its choices (value, title,
// description) with the current one marked, or the bounds of a number and its suffix, or the
// label of its confirming button. The dialog answers with the chosen value, the accepted
// number, or a button's name. A confirmation that holds open stays on screen, busy, after its
// confirming answer until the page has done the work and closes it.
#include "utils/dialogs.h"

#include <QVariantList>

class SettingsDialogRequest : public DialogRequest {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the settings page")
  Q_PROPERTY(QVariantList options MEMBER options CONSTANT)
  Q_PROPERTY(QVariant current MEMBER current CONSTANT)
  // Choices whose current row is tinted (the language list).
  Q_PROPERTY(bool tintCurrent MEMBER tintCurrent CONSTANT)
  Q_PROPERTY(QString suffix MEMBER suffix CONSTANT)
  Q_PROPERTY(int minimum MEMBER minimum CONSTANT)
  Q_PROPERTY(int maximum MEMBER maximum CONSTANT)
  Q_PROPERTY(QString initialText MEMBER initialText CONSTANT)
  Q_PROPERTY(QString confirmText MEMBER confirmText CONSTANT)
  Q_PROPERTY(QString detail MEMBER detail CONSTANT)
  Q_PROPERTY(bool offersReset MEMBER offersReset CONSTANT)
  Q_PROPERTY(bool holdsOpen MEMBER holdsOpen CONSTANT)
  Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

 public:
  using DialogRequest::DialogRequest;

  // A choice as the dialog shows it.
  static QVariantMap option(const QVariant& value, const QString& title, const QString& description = {}) {
    return {{QStringLiteral("value"), value}, {QStringLiteral("title"), title},
            {QStringLiteral("description"), description}};
  }

  // The number dialog's error text for `text` ("" when accepted).
  Q_INVOKABLE QString validate(const QString& text) const;
  // The accepted number, or -1 when the text is not accepted.
  Q_INVOKABLE int accepted(const QString& text) const;

  bool busy() const { return busy_; }
  void setBusy(bool busy) {
    if (busy_ == busy) return;
    busy_ = busy;
    emit busyChanged();
  }
  // The work behind the confirming answer is done: the dialog closes.
  void close() { emit closeRequested(); }

  QVariantList options;
  QVariant current;
  bool tintCurrent = false;
  QString suffix;
  int minimum = 0;
  int maximum = 0;
  QString initialText;
  QString confirmText;
  QString detail;
  bool offersReset = false;
  bool holdsOpen = false;

 signals:
  void busyChanged();
  void closeRequested();

 private:
  bool busy_ = false;
};
