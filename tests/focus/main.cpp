// Runs the focus rules and the focusable gallery in one executable, over the application's
// root (its input-mode tracker and theme back the views).
#include "main/main_app_state.h"

#include <QGuiApplication>

#include "test_classes.h"

int runFocusRuleTests(int argc, char** argv);
int runFocusGalleryTests(int argc, char** argv);

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  MainAppState::start();
  int status = 0;
  status |= runFocusRuleTests(argc, argv);
  status |= runFocusGalleryTests(argc, argv);
  status |= test_classes::unknownFunctions(argc, argv);
  return status;
}
