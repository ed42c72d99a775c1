// Runs every test class of the server client area in one executable.
#include <QGuiApplication>
#include <QTest>

int runPlexHttpClientTests(int argc, char** argv);
int runEndpointFailoverTests(int argc, char** argv);
int runPlexClientTests(int argc, char** argv);
int runPlexImageHelperTests(int argc, char** argv);
int runNotifierTests(int argc, char** argv);

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  int status = 0;
  status |= runPlexHttpClientTests(argc, argv);
  status |= runEndpointFailoverTests(argc, argv);
  status |= runPlexClientTests(argc, argv);
  status |= runPlexImageHelperTests(argc, argv);
  status |= runNotifierTests(argc, argv);
  return status;
}
