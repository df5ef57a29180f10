// molvo-tool decode FILE OUT: a picture, sound or video as the game decodes it.
#include <bit>
#include <cerrno>
#include <climits>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "core/archive.h"
#include "core/cinepak.h"
#include "core/host.h"
#include "core/image.h"
#include "core/mixer.h"
#include "core/video.h"
#include "tools/tool.h"

namespace {

// Recognises a picture, sound or video by its first bytes and hands it to the matching decoder,
// which writes raw 16-bit words and prints a size or count. The three decoders share Output, which
// collects the result in a temporary file. They call commit() only after the last word is written,
// and print only after commit() succeeds. Any earlier return lets Output's destructor remove the
// partial file, so a failed decode leaves what was at OUT before.
const char* cmd = "decode";

// OUT is written beside itself under a temporary name and renamed into place
// only when everything decoded.
class Output {
public:
    // mkstemp replaces the six X in place, so temp_ holds the real name afterwards. Keeping it in
    // the directory of path_ lets rename work within one file system. A constructor cannot return
    // failure, so callers must check ok() before the first write.
    explicit Output(const std::string& path) : path_(path), temp_(path + ".partXXXXXX") {
        fd_ = mkstemp(temp_.data());
        if (fd_ >= 0) {
            // mkstemp creates the file for its owner alone, and the mode survives the rename, so
            // it is widened here.
            fchmod(fd_, 0644);
            file_ = fdopen(fd_, "wb");
        }
    }
    ~Output() {
        if (file_) fclose(file_);
        // Covers a failed commit() too: done_ is still false then, and the temporary file goes
        // away.
        if (!done_ && fd_ >= 0) unlink(temp_.c_str());
    }
    bool ok() const { return file_ != nullptr; }
    bool write(const void* data, size_t size) { return fwrite(data, 1, size, file_) == size; }
    // 16-bit words written little-endian: straight from memory where the
    // machine is little-endian, a piece at a time through a copy elsewhere.
    bool write_words(const void* words, size_t count) {
        if constexpr (std::endian::native == std::endian::little) return write(words, 2 * count);
        const uint16_t* pixels = static_cast<const uint16_t*>(words);
        uint8_t bytes[2 * 1024];
        while (count) {
            // The last piece may be short: 2500 words go out as 1024, 1024 and 452.
            size_t n = count < 1024 ? count : 1024;
            for (size_t i = 0; i < n; i++) store_u16le(&bytes[2 * i], pixels[i]);
            if (!write(bytes, 2 * n)) return false;
            pixels += n;
            count -= n;
        }
        return true;
    }
    bool commit(std::string& error) {
        // fclose flushes what is still buffered, so a full disk may show up only here. The rename
        // is then skipped and path_ keeps its old content.
        int closed = fclose(file_);
        // Cleared even when fclose failed: the stream must not be used again, and the destructor
        // would otherwise close it a second time.
        file_ = nullptr;
        if (closed != 0 || rename(temp_.c_str(), path_.c_str()) != 0) {
            error = path_ + ": " + strerror(errno);
            return false;
        }
        done_ = true;
        return true;
    }
    std::string error() const { return path_ + ": " + strerror(errno); }

private:
    std::string path_, temp_;
    int fd_ = -1;
    FILE* file_ = nullptr;
    bool done_ = false;
};

int decode_picture(const std::string& path, const std::string& in, const std::string& out) {
    int32_t size = 0, width = 0, height = 0;
    ResourceHandle handle = resource_open_path(path.c_str(), &size);
    if (handle.kind == ResourceHandle::NONE) return fail(cmd, in + ": cannot be opened");
    uint16_t* pixels = image_load_handle(&handle, size, nullptr, 0, &width, &height, 0, 0);
    // Closed before the result is looked at, so a picture that fails to load releases the handle
    // too.
    resource_close(&handle);
    if (!pixels) return fail(cmd, in + ": the game cannot load this picture (damaged, or not 16 bits per pixel)");
    Output o(out);
    std::string error;
    // ok() comes first because write_words needs an open stream. The casts widen both factors
    // before multiplying, so the product is not computed in 32-bit int. The outcome is kept in a
    // flag so that the pixels are freed on success and failure alike.
    bool written = o.ok() && o.write_words(pixels, size_t(width) * size_t(height));
    image_free(pixels);
    if (!written) return fail(cmd, o.error());
    if (!o.commit(error)) return fail(cmd, error);
    printf("%dx%d\n", width, height);
    return EXIT_OK;
}

// The sound is decoded whole from the file's bytes, in large calls, by the
// mixer's decoder: a sound longer than any channel's buffer decodes too.
int decode_sound(const std::string& path, const std::string& in, const std::string& out) {
    std::vector<uint8_t> image;
    std::string error;
    if (!read_whole_file(path, image, error)) return fail(cmd, error);
    // The decoder takes the length as int32_t; a larger size would not survive the cast below.
    if (image.size() > size_t(INT32_MAX)) return fail(cmd, in + ": larger than a WAVE file can be");
    SoundDecoding sound;
    if (!sound_decoding_start(&sound, image.data(), int32_t(image.size())))
        return fail(cmd, in + ": the mixer refuses this sound (damaged, or not mono MS ADPCM)");
    Output o(out);
    if (!o.ok()) return fail(cmd, o.error());
    // 65536 samples take 128 KiB, kept in static storage rather than on the stack.
    static int16_t samples[1 << 16];
    int64_t total = 0;
    // A result of zero or less ends the loop. total grows only after a block is written: blocks of
    // 65536 and 1000 samples print 66536.
    for (int32_t got; (got = sound_decoding_next(&sound, samples, int32_t(std::size(samples)))) > 0; total += got)
        if (!o.write_words(samples, size_t(got))) return fail(cmd, o.error());
    if (!o.commit(error)) return fail(cmd, error);
    printf("%lld\n", (long long)total);
    return EXIT_OK;
}

int decode_video(const std::string& path, const std::string& in, const std::string& out) {
    int32_t size = 0;
    ResourceHandle handle = resource_open_path(path.c_str(), &size);
    if (handle.kind == ResourceHandle::NONE) return fail(cmd, in + ": cannot be opened");
    colour_tables_build();
    static uint16_t surface[FRAME_WIDTH * FRAME_HEIGHT];
    memset(surface, 0, sizeof surface);
    // Points at the view's top left pixel inside the full frame. Rows of the view stay FRAME_WIDTH
    // pixels apart, so each frame is saved row by row, not as one block.
    uint16_t* view = surface + VIEW_Y * FRAME_WIDTH + VIEW_X;
    // The clock is driven by hand: it starts at zero and moves on by FRAME_TICKS after each saved
    // frame, so decoding does not wait for real time.
    tick_count = 0;
    VideoStream video;
    if (!avi_open_handle(&video, handle, 0)) return fail(cmd, in + ": the player cannot open this video");
    if (video.frame_count <= 0) {
        avi_close(&video);
        return fail(cmd, in + ": the video has no frames");
    }
    Output o(out);
    if (!o.ok()) {
        avi_close(&video);
        return fail(cmd, o.error());
    }
    // The last frame index saved. Each round must move video.frame_index away from it before the
    // view is written.
    int32_t shown = 0;
    while (!avi_ended(&video)) {
        avi_advance(&video, view, VIEW_WIDTH, VIEW_HEIGHT);
        if (video.broken) break;
        // An unchanged index is fine when this advance reached the end: there is nothing new to
        // save. Anywhere else it is an error; going on would write the same picture again.
        if (video.frame_index == shown) {
            if (avi_ended(&video)) break;
            avi_close(&video);
            return fail(cmd, in + ": the video stopped before its last frame");
        }
        shown = video.frame_index;
        for (int row = 0; row < VIEW_HEIGHT; row++)
            if (!o.write_words(view + row * FRAME_WIDTH, VIEW_WIDTH)) {
                avi_close(&video);
                return fail(cmd, o.error());
            }
        tick_count = tick_count + FRAME_TICKS;
    }
    // Taken before the video is closed. On failure the frames already written are dropped with the
    // temporary file.
    bool broken = video.broken != 0;
    avi_close(&video);
    if (broken)
        return fail(cmd, in + format(": the video cannot be read past frame %d of %d", shown, video.frame_count));
    std::string error;
    if (!o.commit(error)) return fail(cmd, error);
    printf("%d\n", shown);
    return EXIT_OK;
}

int run_decode(const std::vector<std::string>& raw) {
    ToolArgs args = parse_args(raw, {}, {});
    if (args.help) return print_help(cmd);
    if (!args.error.empty()) return usage_error(cmd, args.error);
    if (args.positional.size() != 2) return usage_error(cmd, "needs FILE and OUT");
    // The decoders open the file by this absolute path, while messages keep the spelling given on
    // the command line.
    const std::string in = absolute_path(args.positional[0]);
    std::string error;
    Input f(input_open(args.positional[0], error));
    if (!f) return fail(cmd, error);
    uint8_t bytes[12] = {};
    int64_t got = input_read(f.get(), 0, bytes, sizeof bytes, error);
    f.reset();
    // Two bytes are enough for a BMP, so a file shorter than 12 bytes can still match here. The
    // RIFF kinds need all 12: the tag at 0 to 3 and the form at 8 to 11. Bytes 4 to 7 are not
    // compared.
    if (got >= 2 && bytes[0] == 'B' && bytes[1] == 'M') return decode_picture(in, args.positional[0], args.positional[1]);
    if (got == 12 && memcmp(bytes, "RIFF", 4) == 0 && memcmp(bytes + 8, "WAVE", 4) == 0)
        return decode_sound(in, args.positional[0], args.positional[1]);
    if (got == 12 && memcmp(bytes, "RIFF", 4) == 0 && memcmp(bytes + 8, "AVI ", 4) == 0)
        return decode_video(in, args.positional[0], args.positional[1]);
    return fail(cmd, args.positional[0] + ": not a BMP picture, a WAVE sound or an AVI video");
}

}  // namespace

extern const ToolCommand command_decode = {
    "decode", "a picture, sound or video as the game decodes it, as raw samples",
    "Usage: molvo-tool decode FILE OUT\n"
    "\n"
    "Decodes FILE with the game's own loaders and writes the raw result:\n"
    "  BMP   the picture as the game loads it: RGB565 little-endian, rows top\n"
    "        to bottom; prints WIDTHxHEIGHT.\n"
    "  WAVE  what the mixer plays for it alone at full volume, as signed\n"
    "        16-bit little-endian mono samples at 22050 Hz, until it stops,\n"
    "        however long the sound; prints the number of samples.\n"
    "  AVI   every frame as the player paints it into the 576x324 view of a\n"
    "        frame buffer that starts black: RGB565 little-endian, frames one\n"
    "        after another; prints the number of frames.\n"
    "The kind is told by the content, not the name.\n"
    "\n"
    "Exit status: 0 decoded, 1 an unknown kind or a damaged file (one line on\n"
    "standard error, OUT not written), 2 wrong usage.\n",
    run_decode,
};
