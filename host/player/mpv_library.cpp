/*
 * Opens libmpv at run time and forwards calls to it through a table of function pointers. load()
 * opens the library and fills the table once per process; mpv_create() goes through it, while most
 * other wrappers call their pointer unchecked. A caller therefore has to get a handle from
 * mpv_create() before using those, and has to stop when it gets null.
 */
#include "host/player/mpv_library.h"

#include "host/player/mpv_debug_log.h"
#include "host/player/mpv_sdl_start.h"

#include <dlfcn.h>
#include <mutex>

namespace mpvlib {
namespace {

// One pointer per libmpv function we use, filled once by load().
struct Api {
  // decltype takes the types from libmpv's header without evaluating the expressions, so these
  // lines need no libmpv at link time.
  decltype(&::mpv_create) create = nullptr;
  decltype(&::mpv_initialize) initialize = nullptr;
  decltype(&::mpv_terminate_destroy) terminateDestroy = nullptr;
  decltype(&::mpv_error_string) errorString = nullptr;
  decltype(&::mpv_free) free = nullptr;
  decltype(&::mpv_set_option_string) setOptionString = nullptr;
  decltype(&::mpv_command) command = nullptr;
  decltype(&::mpv_command_async) commandAsync = nullptr;
  decltype(&::mpv_set_property_string) setPropertyString = nullptr;
  decltype(&::mpv_get_property_string) getPropertyString = nullptr;
  decltype(&::mpv_observe_property) observeProperty = nullptr;
  decltype(&::mpv_request_log_messages) requestLogMessages = nullptr;
  decltype(&::mpv_wait_event) waitEvent = nullptr;
  decltype(&::mpv_wakeup) wakeup = nullptr;
  decltype(&::mpv_render_context_create) renderContextCreate = nullptr;
  decltype(&::mpv_render_context_set_update_callback) renderContextSetUpdateCallback = nullptr;
  decltype(&::mpv_render_context_render) renderContextRender = nullptr;
  decltype(&::mpv_render_context_free) renderContextFree = nullptr;
};

// Written by loadOnce() alone; call_once makes the result visible to a thread that has gone
// through load().
Api api;
bool loaded = false;
std::once_flag loading;

template <class F>
bool resolve(void* library, F& target, const char* name) {
  // dlsym gives an untyped address, so the type of `target` must be that of the named function;
  // nothing checks the pairing.
  target = reinterpret_cast<F>(::dlsym(library, name));
  return target != nullptr;
}

void loadOnce() {
  // RTLD_NOW settles undefined functions here, so a broken dependency shows as a failed load and
  // not at a later call. RTLD_LOCAL keeps libmpv's symbols out of the global scope.
  void* library = ::dlopen("libmpv.so.2", RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    mpv::MpvDebugLog("libmpv could not be loaded: %s", ::dlerror());
    return;
  }
  // The library stays loaded for the life of the process.
  loaded = resolve(library, api.create, "mpv_create") && resolve(library, api.initialize, "mpv_initialize") &&
           resolve(library, api.terminateDestroy, "mpv_terminate_destroy") &&
           resolve(library, api.errorString, "mpv_error_string") && resolve(library, api.free, "mpv_free") &&
           resolve(library, api.setOptionString, "mpv_set_option_string") &&
           resolve(library, api.command, "mpv_command") && resolve(library, api.commandAsync, "mpv_command_async") &&
           resolve(library, api.setPropertyString, "mpv_set_property_string") &&
           resolve(library, api.getPropertyString, "mpv_get_property_string") &&
           resolve(library, api.observeProperty, "mpv_observe_property") &&
           resolve(library, api.requestLogMessages, "mpv_request_log_messages") &&
           resolve(library, api.waitEvent, "mpv_wait_event") && resolve(library, api.wakeup, "mpv_wakeup") &&
           resolve(library, api.renderContextCreate, "mpv_render_context_create") &&
           resolve(library, api.renderContextSetUpdateCallback, "mpv_render_context_set_update_callback") &&
           resolve(library, api.renderContextRender, "mpv_render_context_render") &&
           resolve(library, api.renderContextFree, "mpv_render_context_free");
  // The && chain stops at the first missing symbol and leaves the pointers after it null; load()
  // then answers false for good.
  if (!loaded) mpv::MpvDebugLog("libmpv lacks a function the player needs");
}

}  // namespace

bool load() {
  // A failed attempt also counts as done, so it is not repeated.
  std::call_once(loading, loadOnce);
  return loaded;
}

// Every call but mpv_create runs on a handle that mpv_create made, so the library is loaded.
mpv_handle* mpv_create() {
  // SDL is started only when libmpv is there, and before the handle is created.
  if (!load()) return nullptr;
  startSdlFirst();
  return api.create();
}
int mpv_initialize(mpv_handle* ctx) { return api.initialize(ctx); }
void mpv_terminate_destroy(mpv_handle* ctx) { api.terminateDestroy(ctx); }
// Needs no handle, so it goes through load() itself and can still give a text after mpv_create()
// returned null.
const char* mpv_error_string(int error) { return load() ? api.errorString(error) : "libmpv not loaded"; }
// The memory must be libmpv's own, such as the string from mpv_get_property_string().
void mpv_free(void* data) { api.free(data); }
int mpv_set_option_string(mpv_handle* ctx, const char* name, const char* data) {
  return api.setOptionString(ctx, name, data);
}
int mpv_command(mpv_handle* ctx, const char** args) { return api.command(ctx, args); }
int mpv_command_async(mpv_handle* ctx, uint64_t reply_userdata, const char** args) {
  return api.commandAsync(ctx, reply_userdata, args);
}
int mpv_set_property_string(mpv_handle* ctx, const char* name, const char* data) {
  return api.setPropertyString(ctx, name, data);
}
// The caller owns the string and gives it back with mpv_free(); null means failure.
char* mpv_get_property_string(mpv_handle* ctx, const char* name) { return api.getPropertyString(ctx, name); }
int mpv_observe_property(mpv_handle* ctx, uint64_t reply_userdata, const char* name, mpv_format format) {
  return api.observeProperty(ctx, reply_userdata, name, format);
}
int mpv_request_log_messages(mpv_handle* ctx, const char* min_level) { return api.requestLogMessages(ctx, min_level); }
// The event belongs to libmpv and is valid until the next call for the same handle.
mpv_event* mpv_wait_event(mpv_handle* ctx, double timeout) { return api.waitEvent(ctx, timeout); }
void mpv_wakeup(mpv_handle* ctx) { api.wakeup(ctx); }
int mpv_render_context_create(mpv_render_context** res, mpv_handle* mpv, mpv_render_param* params) {
  return api.renderContextCreate(res, mpv, params);
}
// The callback may run on a libmpv thread and must not call libmpv itself, so it can do little
// more than wake the thread that renders.
void mpv_render_context_set_update_callback(mpv_render_context* ctx, mpv_render_update_fn callback,
                                            void* callback_ctx) {
  api.renderContextSetUpdateCallback(ctx, callback, callback_ctx);
}
int mpv_render_context_render(mpv_render_context* ctx, mpv_render_param* params) {
  return api.renderContextRender(ctx, params);
}
// Comes before mpv_terminate_destroy() of the handle the context was made with.
void mpv_render_context_free(mpv_render_context* ctx) { api.renderContextFree(ctx); }

}  // namespace mpvlib
