// The libraries screen in a real window, over the application's root.
#include "main/main_app_state.h"

#include <QGuiApplication>
#include <QTest>

int runLibrariesViewTests(int argc, char** argv);

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  MainAppState::start();
  return runLibrariesViewTests(argc, argv);
}
