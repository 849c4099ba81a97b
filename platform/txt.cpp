// Stand-in until the text code lands.
#include "platform/txt.h"
void txt_locate(int, int, std::source_location) {}
void txt_color(int64_t, std::source_location) {}
void txt_color(int64_t, int64_t, std::source_location) {}
void txt_print(const std::string&, bool) {}
void txt_print_fit(const std::string&) {}
void txt_print_tab() {}
const uint8_t* txt_glyph(uint8_t) { static const uint8_t blank[16] = {}; return blank; }
void txt_draw_cell(PictureHandle, int, int, uint8_t, uint32_t, uint32_t) {}
