#pragma once
// libmpv, loaded when the first player starts rather than with the program: libmpv and the
// libraries it pulls in (ffmpeg and friends, some 180 of them) would otherwise be mapped and
// relocated before the window can draw its first frame. The calls below are libmpv's own,
// reached through the loaded library; when libmpv cannot be loaded, mpv_create answers null
// and the player reports that it could not start.
#include <mpv/client.h>
#include <mpv/render.h>

namespace mpvlib {

// Loads libmpv if it is not loaded yet; false when it cannot be loaded (then logged once).
bool load();

// On the GUI thread: SDL is started first (mpv_sdl_start.h).
mpv_handle* mpv_create();
int mpv_initialize(mpv_handle* ctx);
void mpv_terminate_destroy(mpv_handle* ctx);
const char* mpv_error_string(int error);
void mpv_free(void* data);
int mpv_set_option_string(mpv_handle* ctx, const char* name, const char* data);
int mpv_command(mpv_handle* ctx, const char** args);
int mpv_command_async(mpv_handle* ctx, uint64_t reply_userdata, const char** args);
int mpv_set_property_string(mpv_handle* ctx, const char* name, const char* data);
char* mpv_get_property_string(mpv_handle* ctx, const char* name);
int mpv_observe_property(mpv_handle* ctx, uint64_t reply_userdata, const char* name, mpv_format format);
int mpv_request_log_messages(mpv_handle* ctx, const char* min_level);
mpv_event* mpv_wait_event(mpv_handle* ctx, double timeout);
void mpv_wakeup(mpv_handle* ctx);
int mpv_render_context_create(mpv_render_context** res, mpv_handle* mpv, mpv_render_param* params);
void mpv_render_context_set_update_callback(mpv_render_context* ctx, mpv_render_update_fn callback,
                                            void* callback_ctx);
int mpv_render_context_render(mpv_render_context* ctx, mpv_render_param* params);
void mpv_render_context_free(mpv_render_context* ctx);

}  // namespace mpvlib
