// Several test classes run by one program. Function names given on the command line go only to
// the class that has them (Qt Test would fail every other class with "Function not found"); a
// class none of whose functions is named does not run. A name no class has fails the program.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaMethod>
#include <QObject>
#include <QSet>
#include <QTest>
#include <cstdio>

namespace test_classes {

// The command line split into options (with their values) and function names ("name" or
// "name:data tag").
struct CommandLine {
  QList<QByteArray> options;
  QList<QByteArray> functions;
};

inline CommandLine split(int argc, char** argv) {
  // Qt Test's options that take the next argument as their value.
  static const QSet<QByteArray> withValue{"-o",          "-maxwarnings", "-eventdelay", "-keydelay", "-mousedelay",
                                          "-iterations", "-median",      "-minimumvalue", "-minimumtotal",
                                          "-repeat",     "-seed",        "-perfcounter", "-callgrindexe"};
  CommandLine line;
  for (int i = 1; i < argc; ++i) {
    const QByteArray arg(argv[i]);
    if (arg.startsWith('-')) {
      line.options.append(arg);
      if (withValue.contains(arg) && i + 1 < argc) line.options.append(argv[++i]);
    } else {
      line.functions.append(arg);
    }
  }
  return line;
}

inline bool hasFunction(const QObject& test, const QByteArray& name) {
  const QByteArray bare = name.left(name.indexOf(':') < 0 ? name.size() : name.indexOf(':'));
  const QMetaObject* meta = test.metaObject();
  for (int i = 0; i < meta->methodCount(); ++i) {
    const QMetaMethod method = meta->method(i);
    if (method.methodType() == QMetaMethod::Slot && method.access() == QMetaMethod::Private &&
        method.parameterCount() == 0 && method.name() == bare)
      return true;
  }
  return false;
}

// The names some class has taken so far.
inline QSet<QByteArray>& taken() {
  static QSet<QByteArray> names;
  return names;
}

// Runs `test` with the options and only its own named functions; all of them when none is named.
inline int run(QObject& test, int argc, char** argv) {
  const CommandLine line = split(argc, argv);
  QList<QByteArray> own;
  for (const QByteArray& name : line.functions)
    if (hasFunction(test, name)) own.append(name);
  if (!line.functions.isEmpty() && own.isEmpty()) return 0;
  for (const QByteArray& name : own) taken().insert(name);
  QList<QByteArray> args{QByteArray(argv[0])};
  args += line.options;
  args += own;
  QList<char*> pointers;
  for (QByteArray& arg : args) pointers.append(arg.data());
  return QTest::qExec(&test, int(pointers.size()), pointers.data());
}

// 1 when a named function belongs to no class the program ran.
inline int unknownFunctions(int argc, char** argv) {
  int status = 0;
  for (const QByteArray& name : split(argc, argv).functions)
    if (!taken().contains(name)) {
      std::fprintf(stderr, "Function not found: %s\n", name.constData());
      status = 1;
    }
  return status;
}

}  // namespace test_classes
