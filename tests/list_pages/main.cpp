// Runs the list pages' test classes in one executable, over the application's root (its
// server manager is connected to the fake server by each test).
#include "main/main_app_state.h"

#include <QGuiApplication>
#include <QTest>

#include "test_classes.h"

int runListLogicTests(int argc, char** argv);
int runListViewTests(int argc, char** argv);

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  MainAppState::start();
  int status = 0;
  status |= runListLogicTests(argc, argv);
  status |= runListViewTests(argc, argv);
  status |= test_classes::unknownFunctions(argc, argv);
  return status;
}
