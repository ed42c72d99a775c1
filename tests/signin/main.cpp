// Runs every test class of the sign-in and profile area in one executable, over the
// application's root (its state holders back the views).
#include "main/main_app_state.h"

#include <QGuiApplication>
#include <QTest>

#include "test_classes.h"

int runUserProfileProviderTests(int argc, char** argv);
int runProfileViewTests(int argc, char** argv);
int runAuthScreenTests(int argc, char** argv);
int runPageChromeTests(int argc, char** argv);

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  MainAppState::start();
  int status = 0;
  status |= runUserProfileProviderTests(argc, argv);
  status |= runProfileViewTests(argc, argv);
  status |= runAuthScreenTests(argc, argv);
  status |= runPageChromeTests(argc, argv);
  status |= test_classes::unknownFunctions(argc, argv);
  return status;
}
