/*
 * Works out tile widths, column counts, hub card sizes and scroll positions from plain numbers,
 * keeping no state. The typed functions hold the arithmetic; the ones taking a density name
 * translate it through densityByName() and pass the work on, returning structs as maps. The
 * density's integer value indexes the tables, so a change to that enum's values or order must be
 * matched in each of them.
 */
#include "widgets/grid_size_calculator.h"

#include <algorithm>
#include <cmath>

double GridSizeCalculator::getMaxCrossAxisExtent(double windowWidth, LibraryDensity density) {
  // The limits belong to the narrower class: 600 still takes the first column and 1200 the second.
  const int column = windowWidth <= 600 ? 0 : windowWidth <= 1200 ? 1 : 2;
  static constexpr double table[3][3] = {{140, 170, 200}, {170, 200, 240}, {200, 240, 280}};
  return table[int(density)][column];
}

double GridSizeCalculator::getMaxCrossAxisExtentWithPadding(double windowWidth, LibraryDensity density) {
  // The width less 16 is shared among a target number of tiles, which may be fractional. At 1216
  // wide the middle density gives 1200 / 6 = 200; at 1976 it would give about 327 and is capped at
  // 260. Below 900 there is no cap.
  const double usable = windowWidth - 16;
  if (windowWidth >= 900) {
    static constexpr double columns[3] = {7.5, 6, 5};
    static constexpr double caps[3] = {200, 260, 320};
    return std::clamp(usable / columns[int(density)], 0.0, caps[int(density)]);
  }
  if (windowWidth >= 600) {
    static constexpr double columns[3] = {5, 4, 3};
    return usable / columns[int(density)];
  }
  static constexpr double columns[3] = {3, 3, 2};
  return usable / columns[int(density)];
}

int GridSizeCalculator::getColumnCount(double availableWidth, double maxCrossAxisExtent) {
  // Written as a negated comparison so that NaN is caught along with zero and negative extents.
  if (!(maxCrossAxisExtent > 0) || !std::isfinite(availableWidth)) return 1;
  // 1000 over 260 is 3.85, so 4 columns of 250. Clamping comes before the cast, since a double too
  // large for int has no defined conversion.
  return int(std::clamp(std::ceil(availableWidth / maxCrossAxisExtent), 1.0, 100.0));
}

MediaGridLayout GridSizeCalculator::createDelegate(double windowWidth, LibraryDensity density, bool usePaddingAware,
                                                   bool useWideAspectRatio) {
  double extent = usePaddingAware ? getMaxCrossAxisExtentWithPadding(windowWidth, density)
                                  : getMaxCrossAxisExtent(windowWidth, density);
  // Wide tiles get a larger limit, hence fewer columns: 200 becomes 360.
  if (useWideAspectRatio) extent *= 1.8;
  return {extent, useWideAspectRatio ? kWideAspectRatio : kPosterAspectRatio};
}

int GridSizeCalculator::columnsForMaxExtent(double crossAxisExtent, double maxTileWidth) {
  // The grid by maximum extent: as many equal columns as needed so that none is wider.
  return getColumnCount(crossAxisExtent, maxTileWidth);
}

HubRowLayout GridSizeCalculator::hubRowLayout(double offeredWidth, LibraryDensity density, bool wideLayout) {
  double width = offeredWidth >= 1600 ? 220 : offeredWidth >= 1200 ? 200 : offeredWidth >= 900 ? 190 : 160;
  static constexpr double factors[3] = {0.85, 1.0, 1.15};
  width *= factors[int(density)];
  if (wideLayout) width *= 1.5;
  // At 1300 offered, the middle density and no wide layout, the card is 200, the artwork (200 -
  // 16) * 1.5 = 276, the extent 204 and the row 342.
  HubRowLayout layout;
  layout.cardWidth = width;
  layout.artworkHeight = (width - 16) * (wideLayout ? 0.5625 : 1.5);
  layout.itemExtent = width + 4;
  layout.rowHeight = layout.artworkHeight + 66;
  return layout;
}

double GridSizeCalculator::hubScrollTarget(int index, double itemExtent, double viewportWidth,
                                           double maxScrollExtent) {
  // Card centre less half the viewport, with 12 ahead of the first card. Card 5 at extent 204 in a
  // viewport of 1000 gives 1020 + 12 + 102 - 500 = 634; card 0 comes out negative and stays at 0.
  const double target = index * itemExtent + 12 + itemExtent / 2 - viewportWidth / 2;
  // std::clamp needs its upper bound no lower than its lower one, so a negative maximum is raised
  // to 0 first.
  return std::clamp(target, 0.0, std::max(0.0, maxScrollExtent));
}

LibraryDensity GridSizeCalculator::densityByName(const QString& name) {
  if (name == QLatin1String("compact")) return LibraryDensity::compact;
  if (name == QLatin1String("comfortable")) return LibraryDensity::comfortable;
  // An unknown or empty name also counts as normal.
  return LibraryDensity::normal;
}

double GridSizeCalculator::maxCrossAxisExtent(double windowWidth, const QString& density) {
  return getMaxCrossAxisExtent(windowWidth, densityByName(density));
}

double GridSizeCalculator::maxCrossAxisExtentWithPadding(double windowWidth, const QString& density) {
  return getMaxCrossAxisExtentWithPadding(windowWidth, densityByName(density));
}

int GridSizeCalculator::columnCount(double availableWidth, double maxCrossAxisExtent) {
  return getColumnCount(availableWidth, maxCrossAxisExtent);
}

int GridSizeCalculator::columnsFor(double crossAxisExtent, double maxTileWidth) {
  return columnsForMaxExtent(crossAxisExtent, maxTileWidth);
}

QVariantMap GridSizeCalculator::delegate(double windowWidth, const QString& density, bool usePaddingAware,
                                         bool useWideAspectRatio) {
  const MediaGridLayout layout = createDelegate(windowWidth, densityByName(density), usePaddingAware, useWideAspectRatio);
  return {{QStringLiteral("maxTileWidth"), layout.maxTileWidth}, {QStringLiteral("aspectRatio"), layout.aspectRatio}};
}

QVariantMap GridSizeCalculator::hubRow(double offeredWidth, const QString& density, bool wideLayout) {
  const HubRowLayout layout = hubRowLayout(offeredWidth, densityByName(density), wideLayout);
  return {{QStringLiteral("cardWidth"), layout.cardWidth},
          {QStringLiteral("artworkHeight"), layout.artworkHeight},
          {QStringLiteral("itemExtent"), layout.itemExtent},
          {QStringLiteral("rowHeight"), layout.rowHeight}};
}

double GridSizeCalculator::scrollTarget(int index, double itemExtent, double viewportWidth, double maxScrollExtent) {
  return hubScrollTarget(index, itemExtent, viewportWidth, maxScrollExtent);
}
