// The Cinepak frame decoder: one compressed video frame (the payload of an
// AVI "00dc" chunk) painted as RGB565 straight into a surface whose rows are
// 640 pixels apart. Colour codebooks come whole in every frame; intra, inter
// and V1-only vector chunks are decoded, every other chunk is skipped. Every
// strip spans 576 pixels. Skipped blocks keep what the surface shows.
#pragma once

#include <cstdint>

constexpr int32_t VIDEO_WIDTH = 576;
constexpr int32_t VIDEO_PITCH = 640;  // pixels from one surface row to the next

// Clamp-and-pack tables, indexed by a value v in -512..511 stored at v + 512.
constexpr int COLOUR_TABLE_SIZE = 1024;
extern uint16_t red_table[COLOUR_TABLE_SIZE];
extern uint16_t green_table[COLOUR_TABLE_SIZE];
extern uint16_t blue_table[COLOUR_TABLE_SIZE];

// Fills the three colour tables; once at start-up, before the first frame.
// It also picks the best decoder for this processor (see below).
void colour_tables_build();

// The decoders, which all paint the same pixels. Every build holds PLAIN32,
// pairs of pixels in 32-bit words, the one the 32-bit builds without vector
// instructions run. Builds with SSE2 and the 64-bit builds hold WIDE (SSE2
// where the build has it, 64-bit words elsewhere), and x86-64 builds AVX2
// as well, for processors with AVX2, BMI and LZCNT.
enum class CinepakDecoder { PLAIN32, WIDE, AVX2 };
constexpr CinepakDecoder CINEPAK_DECODERS[] = {CinepakDecoder::PLAIN32, CinepakDecoder::WIDE, CinepakDecoder::AVX2};
// The fastest decoder the build holds that this processor runs.
CinepakDecoder cinepak_best_decoder();
// Decodes with that decoder from now on; false (nothing changed) when the
// build does not hold it or the processor cannot run it.
bool cinepak_use_decoder(CinepakDecoder decoder);

// The RGB565 pixel of luminance y with the chroma u, v of its codebook entry.
uint16_t cinepak_pixel(int32_t y, int32_t u, int32_t v);

// surface: top-left pixel; rows are 640 pixels apart; nothing is written past
// room_width pixels to the right or room_rows rows down; never reads past data + size.
void cinepak_decode_frame(uint16_t* surface, int32_t room_width, int32_t room_rows,
                          const uint8_t* data, int32_t size);
