#pragma once
// The chapter sheet: one row per chapter with its start time and thumbnail, the chapter at
// the playing position marked (followed live); choosing a row seeks there and closes.
#include "models/plex_playback_extras.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <optional>

#include <QtQml/qqmlregistration.h>

#include "mpv/player.h"

class ChapterSheetController : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(ChapterSheetModel)
  Q_PROPERTY(Player* player READ player WRITE setPlayer NOTIFY playerChanged)
  // Maps {index, startTimeOffset, endTimeOffset, title, thumb} (see chaptersToVariant).
  Q_PROPERTY(QVariantList chapters READ chaptersVariant WRITE setChaptersVariant NOTIFY chaptersChanged)
  Q_PROPERTY(bool chaptersLoaded MEMBER chaptersLoaded_ NOTIFY chaptersChanged)
  Q_PROPERTY(QString serverId MEMBER serverId_ NOTIFY chaptersChanged)
  // {label, startText, thumb, localThumb, current}
  Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
  Q_PROPERTY(int currentIndex READ currentIndex NOTIFY rowsChanged)

 public:
  explicit ChapterSheetController(QObject* parent = nullptr);

  Player* player() const { return player_; }
  void setPlayer(Player* player);
  QVariantList chaptersVariant() const { return chaptersToVariant(chapters_); }
  void setChaptersVariant(const QVariantList& chapters);
  void setChapters(const QList<PlexChapter>& chapters);
  QVariantList rows() const;
  int currentIndex() const { return current_.value_or(-1); }

  // Seeks to the chapter's start (not throttled) and asks to close.
  Q_INVOKABLE void choose(int index);

  // The first chapter with start ≤ position < end; the end is its own end offset, else the
  // next chapter's start, else none (the last chapter).
  static std::optional<int> currentChapterIndex(const QList<PlexChapter>& chapters, qint64 positionMs);
  static QVariantList chaptersToVariant(const QList<PlexChapter>& chapters);
  static QList<PlexChapter> chaptersFromVariant(const QVariantList& chapters);

 signals:
  void playerChanged();
  void chaptersChanged();
  void rowsChanged();
  void closeRequested();

 private:
  void updateCurrent();

  QPointer<Player> player_;
  QList<PlexChapter> chapters_;
  bool chaptersLoaded_ = true;
  QString serverId_;
  std::optional<int> current_;
};
