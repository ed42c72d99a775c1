// The reference: the least Qt Quick program that draws something, one Text in a window placed
// and sized like orbel's, with the same graphics API.
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QSGRendererInterface>

int main(int argc, char** argv) {
  QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
  QGuiApplication app(argc, argv);
  QQuickView view;
  QQmlComponent component(view.engine());
  component.setData(R"(
    import QtQuick
    Rectangle {
      color: "black"
      Text { anchors.centerIn: parent; text: "Orbel"; color: "white"; font.pixelSize: 96 }
    })",
                    QUrl(QStringLiteral("file:///minimal.qml")));
  view.setContent(QUrl(), &component, component.create());
  view.setResizeMode(QQuickView::SizeRootObjectToView);
  view.setGeometry(10, 10, 1280, 720);
  view.show();
  return app.exec();
}
