// Delegates a view's model lets go of are handed to the application and deleted later (Qt's
// way of not leaking them at exit). Let go as a window closes after the event loop has ended,
// they would be deleted by the application's own teardown, after the font database and the
// platform have gone, and a text of theirs laid out once more then aborts the program. The
// application's post routines run first in that teardown: they are deleted there.
#include <QCoreApplication>
#include <QQuickItem>

namespace {

void deleteReleasedDelegates() {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  // Deleting one can let go of more (the delegates of a view inside it): until none is left.
  for (;;) {
    QQuickItem* released = nullptr;
    for (QObject* child : app->children()) {
      if ((released = qobject_cast<QQuickItem*>(child))) break;
    }
    if (!released) return;
    delete released;
  }
}

void watchForReleasedDelegates() { qAddPostRoutine(deleteReleasedDelegates); }

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(watchForReleasedDelegates)
