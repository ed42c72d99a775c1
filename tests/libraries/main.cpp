// Runs the library browser's test classes in one executable, over the application's root (its
// server manager is connected to the two fake servers by each test).
#include "main/main_app_state.h"

#include <QGuiApplication>
#include <QTest>

int runBrowseTabTests(int argc, char** argv);
int runLibrariesScreenTests(int argc, char** argv);

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  MainAppState::start();
  int status = 0;
  status |= runBrowseTabTests(argc, argv);
  status |= runLibrariesScreenTests(argc, argv);
  return status;
}
