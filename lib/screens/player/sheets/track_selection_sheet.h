#pragma once
// The audio and subtitle sheets: the player's tracks of one kind (without "auto" and "no"),
// labelled by TrackLabelBuilder, the selected one marked, following the player's track list
// and selection while open. Choosing a row selects it on the player without waiting, tells
// the caller, and closes the sheet; the subtitle sheet has an "Off" row above the tracks.
#include "mpv/player.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>

#include <QtQml/qqmlregistration.h>

class TrackSelectionSheetController : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(TrackSelectionSheetModel)
  Q_PROPERTY(Player* player READ player WRITE setPlayer NOTIFY playerChanged)
  // "audio" or "subtitle".
  Q_PROPERTY(QString kind READ kind WRITE setKind NOTIFY kindChanged)
  Q_PROPERTY(QString title READ title NOTIFY kindChanged)
  Q_PROPERTY(int icon READ icon NOTIFY kindChanged)
  // Rows in order: {label, selected, off}.
  Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
  Q_PROPERTY(bool empty READ empty NOTIFY rowsChanged)
  Q_PROPERTY(QString emptyMessage READ emptyMessage NOTIFY kindChanged)

 public:
  explicit TrackSelectionSheetController(QObject* parent = nullptr);

  Player* player() const { return player_; }
  void setPlayer(Player* player);
  QString kind() const { return kind_; }
  void setKind(const QString& kind);
  bool isSubtitle() const { return kind_ == QLatin1String("subtitle"); }
  QString title() const;
  int icon() const { return isSubtitle() ? 0xE048 : 0xE405; }
  QVariantList rows() const { return rows_; }
  bool empty() const { return empty_; }
  QString emptyMessage() const;

  // Selects the row's track (the "Off" row: subtitles off), tells trackChosen, asks to close.
  Q_INVOKABLE void choose(int row);

 signals:
  void playerChanged();
  void kindChanged();
  void rowsChanged();
  // The chosen track as a map (id, title, language, codec, ...).
  void trackChosen(const QVariantMap& track);
  void closeRequested();

 private:
  void rebuild();

  QPointer<Player> player_;
  QString kind_ = QStringLiteral("audio");
  QVariantList rows_;
  bool empty_ = true;
  QList<AudioTrack> audio_;
  QList<SubtitleTrack> subtitles_;
};
