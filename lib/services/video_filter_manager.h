#pragma once
// Picture fit: contain (letterbox), cover (fill and crop) or stretch (fill and distort),
// set as three player properties. Size changes of the player view are followed through a
// 50-ms debounce; picture-in-picture switches to contain for its duration.
#include "utils/debouncer.h"

#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <optional>

#include <QCoro/QCoroTask>

class Player;
class AmbientLightingService;

class VideoFilterManager : public QObject {
  Q_OBJECT

 public:
  enum Mode { contain = 0, cover = 1, stretch = 2 };

  explicit VideoFilterManager(Player* player, Clock* clock = nullptr, QObject* parent = nullptr);

  void setAmbientLighting(AmbientLightingService* ambientLighting) { ambientLighting_ = ambientLighting; }
  int boxFitMode() const { return boxFitMode_; }
  std::optional<QSizeF> playerSize() const { return playerSize_; }

  // Applies the current mode now; never fails.
  QCoro::Task<> updateVideoFilter();
  void debouncedUpdateVideoFilter() { debouncer_.request(); }

  void toggleContainCover();
  void cycleBoxFitMode();
  void resetToContain();
  void updatePlayerSize(QSizeF size);

  void enterPipMode();
  void exitPipMode();
  // Set when picture-in-picture turned ambient lighting off; the screen reads and clears it.
  std::optional<bool> ambientLightingBeforePip;
  bool isPinching = false;

  // Cancels a pending debounced update.
  void dispose() { debouncer_.cancel(); }

 private:
  void setMode(int mode);

  QPointer<Player> player_;
  QPointer<AmbientLightingService> ambientLighting_;
  int boxFitMode_ = contain;
  std::optional<int> modeBeforePip_;
  std::optional<QSizeF> playerSize_;
  Debouncer debouncer_;
};
