// The libraries screen in a real window, over the application's root.
#include "main/main_app_state.h"

#include <QGuiApplication>
#include <QTest>

#include "posted_work.h"
#include "test_classes.h"

int runLibrariesViewTests(int argc, char** argv);
int runLibrarySheetsViewTests(int argc, char** argv);

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  MainAppState::start();
  int status = runLibrariesViewTests(argc, argv);
  status |= runLibrarySheetsViewTests(argc, argv);
  // The last cleanup leaves work queued for a later turn of the loop (a disconnect's ended
  // discovery sweeps, a reset page's waiting push): it runs before the application goes, which
  // would otherwise drop it with the coroutine frames it was to resume.
  postedWorkDone();
  status |= test_classes::unknownFunctions(argc, argv);
  return status;
}
