#pragma once
// The environment of one run of a benchmark's side: a home folder of its own, and the one cache
// folder of the whole benchmark. The renderer keeps its compiled shaders there, as on a user's
// machine where the program has run before (the warm-up pair fills it); a fresh cache would put
// the software renderer's compiling inside every figure. BENCH_CACHE_HOME names a folder to use
// instead, kept from one benchmark to the next (to look at a single run with the caches filled).
#include <QDir>
#include <QProcessEnvironment>
#include <QTemporaryDir>

namespace bench {

inline QProcessEnvironment childEnvironment(const QString& home) {
  static QTemporaryDir cache;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("HOME", home);
  env.insert("XDG_CONFIG_HOME", QDir(home).filePath("config"));
  env.insert("XDG_DATA_HOME", QDir(home).filePath("data"));
  const QString kept = qEnvironmentVariable("BENCH_CACHE_HOME");
  env.insert("XDG_CACHE_HOME", kept.isEmpty() ? cache.path() : kept);
  env.remove("MESA_SHADER_CACHE_DIR");
  return env;
}

}  // namespace bench
