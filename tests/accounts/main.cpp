// Runs every test class of the accounts and servers area in one executable.
#include <QGuiApplication>
#include <QTest>

#include "test_classes.h"

// Runs the test classes below through their runner functions, one after the other in one process
// that shares a QGuiApplication, and folds their results into the exit code.
int runPlexAuthServiceTests(int argc, char** argv);
int runConnectionDiscoveryTests(int argc, char** argv);
int runMultiServerManagerTests(int argc, char** argv);
int runTmdbServiceTests(int argc, char** argv);
int runDataAggregationTests(int argc, char** argv);
int runServerRegistryTests(int argc, char** argv);
int runStateHolderTests(int argc, char** argv);

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  // Or-ing keeps an earlier failure while the later classes still run: results 0, 2, 0 leave
  // status 2.
  int status = 0;
  status |= runPlexAuthServiceTests(argc, argv);
  status |= runConnectionDiscoveryTests(argc, argv);
  status |= runMultiServerManagerTests(argc, argv);
  status |= runTmdbServiceTests(argc, argv);
  status |= runDataAggregationTests(argc, argv);
  status |= runServerRegistryTests(argc, argv);
  status |= runStateHolderTests(argc, argv);
  status |= test_classes::unknownFunctions(argc, argv);
  return status;
}
