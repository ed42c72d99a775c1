// Runs the server operation tests in one executable.
#include <QGuiApplication>
#include <QTest>

#include "test_classes.h"

// Runs the server operation test classes one after another in one process under a single
// QGuiApplication. Their results are joined with a bitwise or, so a failing class does not stop
// later ones yet still makes the exit status nonzero.
int runBrowseOperationsTests(int argc, char** argv);
int runItemOperationsTests(int argc, char** argv);
int runChangeOperationsTests(int argc, char** argv);
int runErrorMessagesTests(int argc, char** argv);
int runScreenCapabilitiesTests(int argc, char** argv);

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  int status = 0;
  status |= runBrowseOperationsTests(argc, argv);
  status |= runItemOperationsTests(argc, argv);
  status |= runChangeOperationsTests(argc, argv);
  status |= runErrorMessagesTests(argc, argv);
  status |= runScreenCapabilitiesTests(argc, argv);
  status |= test_classes::unknownFunctions(argc, argv);
  return status;
}
