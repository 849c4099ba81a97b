// Stand-in until the drawing code lands.
#include "platform/gfx.h"
const uint32_t Palette16[16] = {};
void gfx_screen(int32_t, std::source_location) {}
PictureHandle img_new(int, int, int, std::source_location) { return -1; }
PictureHandle img_load(const std::string&) { return -1; }
void img_put(PictureHandle, PictureHandle, std::source_location) {}
void img_put(float, float, float, float, PictureHandle, std::source_location) {}
void img_free(PictureHandle, std::source_location) {}
void img_free_offscreen() {}
void gfx_set_dest(PictureHandle, std::source_location) {}
void gfx_set_source(PictureHandle, std::source_location) {}
void gfx_cls() {}
void gfx_line(float, float, float, float, uint32_t, int) {}
void gfx_circle(double, double, double, uint32_t) {}
void gfx_paint(float, float, uint32_t, uint32_t) {}
int64_t gfx_point(float, float) { return -1; }
void gfx_clear_color(uint32_t) {}
uint32_t gfx_rgb(int, int, int) { return 0; }
uint32_t gfx_red32(uint32_t c) { return (c >> 16) & 255; }
uint32_t gfx_green32(uint32_t c) { return (c >> 8) & 255; }
uint32_t gfx_blue32(uint32_t c) { return c & 255; }
std::mutex& gfx_mutex() { static std::mutex m; return m; }
Picture* gfx_picture(PictureHandle) { return nullptr; }
PictureHandle gfx_dest() { return 0; }
PictureHandle gfx_source() { return 0; }
PictureHandle gfx_screen_handle() { return 0; }
int32_t gfx_screen_mode() { return 0; }
bool gfx_capture(std::vector<uint32_t>&, int&, int&, uint64_t&) { return false; }
bool img_save_png(PictureHandle, const std::string&) { return false; }
void gfx_reset() {}
