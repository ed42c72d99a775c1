#pragma once
// The one rule for card widths and column counts of item grids, by the window's logical width
// and the library density; and the sizes of a hub row's cards, which follow a table of their
// own. Pure functions; QML reaches them through the singleton of the same name.
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include "services/settings_service.h"

// The grid cell rule: no tile wider than maxTileWidth, width / height = aspectRatio.
struct MediaGridLayout {
  double maxTileWidth = 0;
  double aspectRatio = 0;
};

// A hub row's measures for the width it is offered.
struct HubRowLayout {
  double cardWidth = 0;
  double artworkHeight = 0;
  double itemExtent = 0;  // card width + 4
  double rowHeight = 0;   // artwork height + 66
};

class GridSizeCalculator : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  static constexpr double kPosterAspectRatio = 1.0 / 1.65;
  static constexpr double kWideAspectRatio = 1.4;

  explicit GridSizeCalculator(QObject* parent = nullptr) : QObject(parent) {}

  static double getMaxCrossAxisExtent(double windowWidth, LibraryDensity density);
  static double getMaxCrossAxisExtentWithPadding(double windowWidth, LibraryDensity density);
  // availableWidth / maxCrossAxisExtent rounded up, within 1..100.
  static int getColumnCount(double availableWidth, double maxCrossAxisExtent);
  static MediaGridLayout createDelegate(double windowWidth, LibraryDensity density, bool usePaddingAware = false,
                                        bool useWideAspectRatio = false);
  // Columns of a grid of tiles at most maxTileWidth wide in crossAxisExtent (at least 1).
  static int columnsForMaxExtent(double crossAxisExtent, double maxTileWidth);

  static HubRowLayout hubRowLayout(double offeredWidth, LibraryDensity density, bool wideLayout);
  // The scroll position that puts card `index` in the middle of the viewport.
  static double hubScrollTarget(int index, double itemExtent, double viewportWidth, double maxScrollExtent);

  // From QML; densities by value name ("compact", "normal", "comfortable").
  Q_INVOKABLE static double maxCrossAxisExtent(double windowWidth, const QString& density);
  Q_INVOKABLE static double maxCrossAxisExtentWithPadding(double windowWidth, const QString& density);
  Q_INVOKABLE static int columnCount(double availableWidth, double maxCrossAxisExtent);
  Q_INVOKABLE static int columnsFor(double crossAxisExtent, double maxTileWidth);
  // {maxTileWidth, aspectRatio}.
  Q_INVOKABLE static QVariantMap delegate(double windowWidth, const QString& density, bool usePaddingAware,
                                          bool useWideAspectRatio);
  // {cardWidth, artworkHeight, itemExtent, rowHeight}.
  Q_INVOKABLE static QVariantMap hubRow(double offeredWidth, const QString& density, bool wideLayout);
  Q_INVOKABLE static double scrollTarget(int index, double itemExtent, double viewportWidth, double maxScrollExtent);

  static LibraryDensity densityByName(const QString& name);
};
