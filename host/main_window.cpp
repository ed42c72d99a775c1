#include "host/main_window.h"

#include "engine/plugin_registrar.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QScreen>
#include <cmath>

namespace host {

void applyTitleBarTheme(QWindow*) {}

namespace {
class QtPlacementSaveTimer : public PlacementSaveTimer {
 public:
  QtPlacementSaveTimer() {
    timer_.setSingleShot(true);
    timer_.setInterval(MainWindow::kPlacementSaveDelayMs);
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] {
      if (fire_) fire_();
    });
  }
  void start(std::function<void()> fire) override {
    fire_ = std::move(fire);
    timer_.start();
  }
  void stop() override { timer_.stop(); }

 private:
  QTimer timer_;
  std::function<void()> fire_;
};
}  // namespace

MainWindow::MainWindow(PlacementStore* store, std::unique_ptr<PlacementSaveTimer> saveTimer)
    : store_(store),
      placementTimer_(saveTimer ? std::move(saveTimer) : std::make_unique<QtPlacementSaveTimer>()) {
  setTitle(QStringLiteral("Orbel"));
  setColor(QColor(0x10, 0x11, 0x14));
  setGeometry(QRect(kDefaultOrigin, kDefaultSize));
  normalGeometry_ = geometry();
  applyTitleBarTheme(this);
  // Everything is drawn under one clip, the window's own: the renderer keeps a pipeline per
  // material for clipped and for unclipped drawing, and views that clip are everywhere.
  contentItem()->setClip(true);

  engine_ = new QQmlEngine(this);
  plugins_ = std::make_unique<engine::PluginRegistry>(this);

  connect(this, &QWindow::windowStateChanged, this, [this] {
    trackNormalGeometry();
    schedulePlacementSave();
  });
  connect(this, &QWindow::visibleChanged, this, &MainWindow::schedulePlacementSave);
}

MainWindow::~MainWindow() {
  // ~QWindow still hides the window and emits its signals, when this is no longer a
  // MainWindow: our own handlers must not hear them.
  disconnect(this, nullptr, this, nullptr);
  // Save once more when the window goes, even within 500 ms of the last move.
  if (!placementSavedOnClose_ && isVisible()) {
    placementTimer_->stop();
    savePlacement();
  }
  // Plug-ins go before the content they may draw into.
  plugins_.reset();
  delete root_;
  root_ = nullptr;
}

bool MainWindow::loadApplication(const QString& dataDir) {
  engine_->addImportPath(dataDir);
  QQmlComponent component(engine_);
  component.setData("import Orbel\nMain {}\n", QUrl::fromLocalFile(dataDir + QStringLiteral("/main.qml")));
  if (component.isError()) {
    for (const auto& error : component.errors()) qWarning("orbel: %s", qPrintable(error.toString()));
    return false;
  }
  QObject* object = component.create();
  root_ = qobject_cast<QQuickItem*>(object);
  if (!root_) {
    for (const auto& error : component.errors()) qWarning("orbel: %s", qPrintable(error.toString()));
    delete object;
    return false;
  }
  root_->setParentItem(contentItem());
  root_->setSize(contentItem()->size());
  connect(contentItem(), &QQuickItem::widthChanged, root_, [this] { root_->setWidth(contentItem()->width()); });
  connect(contentItem(), &QQuickItem::heightChanged, root_, [this] { root_->setHeight(contentItem()->height()); });
  return true;
}

static qreal ratioAt(const QPoint& point) {
  QScreen* screen = QGuiApplication::screenAt(point);
  if (!screen) screen = QGuiApplication::primaryScreen();
  return screen ? screen->devicePixelRatio() : 1.0;
}

WindowPlacement MainWindow::currentPlacement() const {
  WindowPlacement p;
  const auto states = windowStates();
  p.showCommand = states.testFlag(Qt::WindowMinimized)   ? WindowPlacement::Minimised
                  : states.testFlag(Qt::WindowMaximized) ? WindowPlacement::Maximised
                                                         : WindowPlacement::Normal;
  // In the normal state the window's own geometry is the truth (move events can lag behind).
  const QRect normal =
      states == Qt::WindowNoState || !normalGeometry_.isValid() ? geometry() : normalGeometry_;
  const qreal ratio = ratioAt(normal.topLeft());
  p.normalRect = QRect(static_cast<int>(normal.x() * ratio), static_cast<int>(normal.y() * ratio),
                       static_cast<int>(normal.width() * ratio), static_cast<int>(normal.height() * ratio));
  return p;
}

void MainWindow::savePlacement() {
  if (store_) store_->write(currentPlacement().encode());
}

void MainWindow::restorePlacementAndShow() {
  bool maximised = false;
  if (store_) {
    if (auto bytes = store_->read()) {
      if (auto placement = WindowPlacement::decode(*bytes)) {
        // Convert from physical pixels; a rectangle that no screen shows keeps the default.
        const qreal ratio = ratioAt(placement->normalRect.topLeft());
        const QRect logical(std::lround(placement->normalRect.x() / ratio),
                            std::lround(placement->normalRect.y() / ratio),
                            std::lround(placement->normalRect.width() / ratio),
                            std::lround(placement->normalRect.height() / ratio));
        bool onScreen = false;
        for (QScreen* screen : QGuiApplication::screens())
          if (screen->geometry().intersects(logical)) onScreen = true;
        if (onScreen && logical.width() > 0 && logical.height() > 0) {
          setGeometry(logical);
          normalGeometry_ = logical;
        }
        // A minimised window comes back as a normal one.
        maximised = placement->showCommand == WindowPlacement::Maximised;
      }
    }
  }
  // The window appears with its first drawn frame: until then it is mapped but fully
  // transparent, so no empty window shows before the application has drawn.
  setOpacity(0.0);
  connect(this, &QQuickWindow::frameSwapped, this, [this] { setOpacity(1.0); }, Qt::SingleShotConnection);
  if (maximised)
    showMaximized();
  else
    showNormal();
  placementTimer_->stop();  // the show itself is not a user change worth saving
}

void MainWindow::trackNormalGeometry() {
  if (windowStates() == Qt::WindowNoState && isVisible()) normalGeometry_ = geometry();
}

void MainWindow::schedulePlacementSave() {
  if (!isVisible()) return;
  placementTimer_->start([this] { savePlacement(); });
}

bool MainWindow::event(QEvent* e) {
  if (e->type() == QEvent::Close) {
    placementTimer_->stop();
    savePlacement();
    placementSavedOnClose_ = true;
  }
  return QQuickWindow::event(e);
}

void MainWindow::resizeEvent(QResizeEvent* e) {
  QQuickWindow::resizeEvent(e);
  trackNormalGeometry();
  schedulePlacementSave();
}

void MainWindow::moveEvent(QMoveEvent* e) {
  QQuickWindow::moveEvent(e);
  trackNormalGeometry();
  schedulePlacementSave();
}

}  // namespace host
