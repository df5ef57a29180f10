/*
 * Reads pictures, sounds and videos from bytes in memory and checks them, and builds a picture in
 * the other direction. The three readers share one pattern: they fill the info struct as they walk
 * the headers and return at the first problem with its text, or an empty string when none is
 * found. On a problem the fields read up to then stay filled, so a caller must look at the
 * returned text before it relies on them.
 */
#include "tools/media.h"

#include <cstring>

#include "tools/tool.h"

std::string picture_info(const std::vector<uint8_t>& f, PictureInfo& info) {
    // 54 bytes are the 14-byte file header and the 40-byte information header, so the fixed
    // offsets below lie inside the file.
    if (f.size() < 54 || f[0] != 'B' || f[1] != 'M') return "not a BMP picture";
    info.data_offset = load_u32le(&f[10]);
    info.width = int32_t(load_u32le(&f[18]));
    info.height = int32_t(load_u32le(&f[22]));
    info.bits = load_u16le(&f[28]);
    if (info.bits != 16) return format("%d bits per pixel, not 16", info.bits);
    if (info.width <= 0 || info.height <= 0)
        return format("size %dx%d (a top-down or empty picture)", info.width, info.height);
    if (info.data_offset < 54) return format("its pixel data offset %u lies inside the header", info.data_offset);
    // Counted in 64 bits, since width times height can pass 32 bits. A 640x480 picture with its
    // data at 54 needs 54 + 614400 = 614454 bytes.
    uint64_t need = uint64_t(info.data_offset) + uint64_t(info.width) * uint64_t(info.height) * 2;
    if (need > f.size())
        return format("%dx%d pixels need %llu bytes, the file has %zu", info.width, info.height,
                      (unsigned long long)need, f.size());
    return "";
}

std::string sound_info(const std::vector<uint8_t>& f, SoundInfo& info) {
    if (f.size() < 12 || memcmp(&f[0], "RIFF", 4) != 0 || memcmp(&f[8], "WAVE", 4) != 0) return "not a RIFF WAVE file";
    bool have_fmt = false;
    size_t at = 12;
    while (at + 8 <= f.size()) {
        uint32_t size = load_u32le(&f[at + 4]);
        const uint8_t* id = &f[at];
        size_t payload = at + 8;
        if (memcmp(id, "fmt ", 4) == 0) {
            // The fields read here end at byte 14 of the chunk, so a longer fmt chunk is accepted
            // and its rest ignored.
            if (size < 14 || payload + 14 > f.size()) return "its fmt chunk is cut short";
            info.format = load_u16le(&f[payload]);
            info.channels = load_u16le(&f[payload + 2]);
            info.rate = load_u32le(&f[payload + 4]);
            info.block_align = load_u16le(&f[payload + 12]);
            if (info.format != 2) return format("format %d, not MS ADPCM (2)", info.format);
            if (info.channels != 1) return format("%d channels, not mono", info.channels);
            // Also keeps a block size of 0 or below 7 away from the division and the subtraction
            // made for the data chunk.
            if (info.block_align < 7) return format("block size %u, less than the 7-byte block header", info.block_align);
            have_fmt = true;
        } else if (memcmp(id, "data", 4) == 0) {
            if (!have_fmt) return "its data chunk comes before the fmt chunk";
            if (uint64_t(payload) + size > f.size())
                return format("its data chunk claims %u bytes, the file holds %zu", size, f.size() - payload);
            if (size % info.block_align != 0)
                return format("its data (%u bytes) is not a whole number of %u-byte blocks", size, info.block_align);
            // The first byte of a mono block picks one of seven coefficient pairs, hence 0 to 6.
            // size is a multiple of block_align here, so the last block is a whole one.
            for (uint32_t block = 0; block < size; block += info.block_align)
                if (f[payload + block] > 6)
                    return format("the block at data byte %u names predictor %u (0..6 exist)", block, f[payload + block]);
            info.data_length = size;
            // The block header holds two samples and each byte after it two more: a block of 512
            // bytes gives 2 + 2 * 505 = 1012 samples.
            info.samples = uint64_t(size / info.block_align) * (2 + 2 * uint64_t(info.block_align - 7));
            return "";
        }
        at = payload + size;  // chunk sizes are not padded, as the mixer walks them
    }
    return have_fmt ? "no data chunk" : "no fmt chunk";
}

std::string sound_warning(const SoundInfo& info) {
    if (info.rate != uint32_t(GAME_SAMPLE_RATE))
        return format("sample rate %u Hz; the game plays every sound at 22050 Hz", info.rate);
    return "";
}

std::string video_info(const std::vector<uint8_t>& f, VideoInfo& info) {
    if (f.size() < 12 || memcmp(&f[0], "RIFF", 4) != 0 || memcmp(&f[8], "AVI ", 4) != 0) return "not an AVI file";
    size_t at = 12;
    bool have_header = false;
    size_t movi = 0, movi_end = 0;
    // Walk the top level as the player does; also look at the stream headers.
    auto walk_hdrl = [&](size_t start, size_t end) {
        size_t p = start;
        bool first = true;
        bool video_stream = false;
        while (p + 8 <= end) {
            uint32_t size = load_u32le(&f[p + 4]);
            const uint8_t* id = &f[p];
            // The avih data is 56 bytes long, with the frame count, width and height at 16, 32 and
            // 36. It is read only as the first chunk of the list.
            if (first && memcmp(id, "avih", 4) == 0 && p + 8 + 56 <= f.size()) {
                info.frame_count = int32_t(load_u32le(&f[p + 8 + 16]));
                info.width = int32_t(load_u32le(&f[p + 8 + 32]));
                info.height = int32_t(load_u32le(&f[p + 8 + 36]));
                have_header = true;
            }
            first = false;
            if (memcmp(id, "LIST", 4) == 0 && p + 12 <= end && memcmp(&f[p + 8], "strl", 4) == 0) {
                size_t q = p + 12, q_end = std::min(end, p + 8 + size_t(size));
                while (q + 8 <= q_end) {
                    uint32_t s = load_u32le(&f[q + 4]);
                    if (memcmp(&f[q], "strh", 4) == 0 && q + 8 + 8 <= f.size()) {
                        // Remembered for the strf chunk that follows, whose layout depends on the
                        // stream type.
                        video_stream = memcmp(&f[q + 8], "vids", 4) == 0;
                        if (memcmp(&f[q + 8], "auds", 4) == 0) info.has_sound_stream = true;
                        if (video_stream && info.compression.empty())
                            info.compression.assign(reinterpret_cast<const char*>(&f[q + 12]), 4);
                    }
                    if (memcmp(&f[q], "strf", 4) == 0 && video_stream && q + 8 + 20 <= f.size()) {
                        std::string c(reinterpret_cast<const char*>(&f[q + 8 + 16]), 4);
                        // The compression code of the stream format replaces the handler code
                        // taken from strh, unless it is zero.
                        if (c != std::string(4, '\0')) info.compression = c;
                    }
                    // RIFF chunks are padded to an even length: a size of 5 moves on by 8 + 5 + 1
                    // = 14 bytes.
                    q += 8 + size_t(s) + (s & 1);
                }
            }
            p += 8 + size_t(size) + (size & 1);
        }
    };
    while (at + 8 <= f.size()) {
        uint32_t size = load_u32le(&f[at + 4]);
        if (memcmp(&f[at], "LIST", 4) == 0 && at + 12 <= f.size()) {
            if (memcmp(&f[at + 8], "hdrl", 4) == 0) {
                if (at + 20 > f.size() || memcmp(&f[at + 12], "avih", 4) != 0)
                    return "its hdrl list does not start with the avih header";
                walk_hdrl(at + 12, std::min(f.size(), at + 8 + size_t(size)));
            } else if (memcmp(&f[at + 8], "movi", 4) == 0) {
                movi = at + 12;
                movi_end = std::min(f.size(), at + 8 + size_t(size));
                // The walk stops at movi, so a header list placed after it is not seen and the
                // missing avih is reported.
                break;
            }
        }
        at += 8 + size_t(size) + (size & 1);
    }
    if (!have_header) return "no avih main header";
    if (movi == 0) return "no movi list";
    if (info.frame_count <= 0) return format("the main header gives %d frames", info.frame_count);
    for (size_t p = movi; p + 8 <= movi_end;) {
        uint32_t size = load_u32le(&f[p + 4]);
        if (memcmp(&f[p], "00dc", 4) == 0) {
            if (p + 8 + size_t(size) > f.size()) return format("frame %d runs past the end of the file", info.frame_chunks + 1);
            info.frame_chunks++;
            if (size > info.largest_chunk) info.largest_chunk = size;
        }
        p += 8 + size_t(size) + (size & 1);
    }
    // More frames than the header gives are accepted; fewer are not, as the player would run out
    // of them.
    if (info.frame_chunks < info.frame_count)
        return format("the header gives %d frames, the movi list holds %d", info.frame_count, info.frame_chunks);
    return "";
}

std::vector<uint8_t> write_bmp565(int32_t width, int32_t height, const std::vector<uint16_t>& pixels) {
    const uint32_t row = uint32_t(width) * 2;
    // The last 12 bytes are the three colour masks, so the pixels begin at byte 66.
    const uint32_t data_offset = 14 + 40 + 12;
    const uint32_t data_size = row * uint32_t(height);
    std::vector<uint8_t> out;
    out.reserve(data_offset + data_size);
    out.push_back('B');
    out.push_back('M');
    append_u32(out, data_offset + data_size);
    append_u32(out, 0);
    append_u32(out, data_offset);
    append_u32(out, 40);
    append_u32(out, uint32_t(width));
    append_u32(out, uint32_t(height));  // positive: bottom row first
    append_u16(out, 1);
    append_u16(out, 16);
    append_u32(out, 3);  // bit fields
    append_u32(out, data_size);
    append_u32(out, 2835);
    append_u32(out, 2835);
    append_u32(out, 0);
    append_u32(out, 0);
    append_u32(out, 0xF800);
    append_u32(out, 0x07E0);
    append_u32(out, 0x001F);
    // pixels has its top row first and the file its bottom row first: for a 2x2 picture, elements
    // 2 and 3 are written before 0 and 1. pixels must hold at least width * height values.
    for (int32_t y = height - 1; y >= 0; y--)
        for (int32_t x = 0; x < width; x++) append_u16(out, pixels[size_t(y) * size_t(width) + size_t(x)]);
    return out;
}
