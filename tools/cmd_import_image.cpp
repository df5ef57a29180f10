// molvo-tool import-image IN OUT.BMP
#include <cstring>

#include "tools/convert.h"
#include "tools/media.h"
#include "tools/tool.h"

namespace {

// Reads a PAM file with four 8-bit samples per pixel (RGB_ALPHA).
bool read_pam(const std::vector<uint8_t>& f, int32_t& width, int32_t& height, size_t& data, std::string& error) {
    std::string header;
    size_t end = 0;
    // Looks for the end of the header in the first 4096 offsets only, so a large file of another
    // kind is not searched to its end. Writing the bound as i + 7 <= size keeps memcmp inside the
    // data and also works for an empty file.
    for (size_t i = 0; i + 7 <= f.size() && i < 4096; i++)
        if (memcmp(&f[i], "ENDHDR\n", 7) == 0) {
            header.assign(f.begin(), f.begin() + long(i));
            end = i + 7;
            break;
        }
    // A header that was found puts end at 7 or more, so 0 can stand for "not found".
    if (end == 0 || header.rfind("P7\n", 0) != 0) {
        error = "the converter gave no picture";
        return false;
    }
    long w = 0, h = 0, depth = 0, maxval = 0;
    // Skips the three bytes of "P7\n", which were checked above.
    size_t p = 3;
    while (p < header.size()) {
        size_t nl = header.find('\n', p);
        if (nl == std::string::npos) nl = header.size();
        std::string line = header.substr(p, nl - p);
        // Lines with other keywords are passed over. A number that cannot be read comes out of
        // atol as 0, which the check below refuses.
        if (line.rfind("WIDTH ", 0) == 0) w = atol(line.c_str() + 6);
        if (line.rfind("HEIGHT ", 0) == 0) h = atol(line.c_str() + 7);
        if (line.rfind("DEPTH ", 0) == 0) depth = atol(line.c_str() + 6);
        if (line.rfind("MAXVAL ", 0) == 0) maxval = atol(line.c_str() + 7);
        p = nl + 1;
    }
    // The order matters: the sides are known to be from 1 to 16384 before they are multiplied, so
    // the product is at most 1 GiB and cannot overflow. The subtraction cannot wrap either, as end
    // lies within the file. Callers can therefore read width x height x 4 bytes from data onwards.
    if (w <= 0 || h <= 0 || w > 16384 || h > 16384 || depth != 4 || maxval != 255 ||
        f.size() - end < size_t(w) * size_t(h) * 4) {
        error = "the converter gave a picture in an unexpected form";
        return false;
    }
    width = int32_t(w);
    height = int32_t(h);
    data = end;
    return true;
}

// Reads "576x324" as two decimal numbers around the first x. The first number must stop exactly at
// the x and the second at the end of the string, so "576x324x2" and "57 6x324" are refused. In
// "576x" the second number is 0 and fails the range check. w and h are set only on success.
bool parse_size(const std::string& s, int32_t& w, int32_t& h) {
    size_t x = s.find('x');
    if (x == std::string::npos) return false;
    char* end1;
    char* end2;
    long a = strtol(s.c_str(), &end1, 10), b = strtol(s.c_str() + x + 1, &end2, 10);
    if (end1 != s.c_str() + x || *end2 || a <= 0 || b <= 0 || a > 16384 || b > 16384) return false;
    w = int32_t(a);
    h = int32_t(b);
    return true;
}

int run_import_image(const std::vector<std::string>& raw) {
    const char* cmd = "import-image";
    ToolArgs args = parse_args(raw, {}, {"--size"});
    if (args.help) return print_help(cmd);
    if (!args.error.empty()) return usage_error(cmd, args.error);
    if (args.positional.size() != 2) return usage_error(cmd, "needs IN and OUT.BMP");
    // Zero means that no size was asked for; parse_size accepts only positive sides, so the two
    // cases cannot be confused.
    int32_t want_w = 0, want_h = 0;
    if (args.has("--size") && !parse_size(args.value("--size"), want_w, want_h))
        return usage_error(cmd, "--size takes WIDTHxHEIGHT, for example 576x324");

    TempFolder folder("molvo-tool");
    if (!folder.ok()) return fail(cmd, "cannot make a temporary folder");
    std::string error;
    std::string input = stage_input(folder, args.positional[0], error);
    if (input.empty()) return fail(cmd, error);
    std::string pam = folder / "picture.pam";
    // The file: prefix makes ffmpeg take the rest as a plain path, even when it holds a colon that
    // would otherwise look like a protocol.
    std::vector<std::string> ff = {"-i", "file:" + input, "-frames:v", "1"};
    if (want_w) {
        ff.push_back("-vf");
        ff.push_back(format("scale=%d:%d:flags=lanczos", want_w, want_h));
    }
    // The rgba format gives the four 8-bit samples that read_pam insists on. With -update 1 the
    // image writer accepts one fixed file name instead of a numbered pattern.
    for (const char* a : {"-pix_fmt", "rgba", "-c:v", "pam", "-f", "image2", "-update", "1"}) ff.push_back(a);
    ff.push_back("file:" + pam);
    if (!run_ffmpeg(cmd, ff, false, error)) return fail(cmd, args.positional[0] + ": " + error);

    std::vector<uint8_t> bytes;
    if (!read_whole_file(pam, bytes, error)) return fail(cmd, args.positional[0] + ": the converter wrote nothing");
    int32_t width, height;
    size_t data;
    if (!read_pam(bytes, width, height, data, error)) return fail(cmd, args.positional[0] + ": " + error);

    std::vector<uint16_t> pixels(size_t(width) * size_t(height));
    size_t transparent = 0, opaque_key = 0;
    for (size_t i = 0; i < pixels.size(); i++) {
        const uint8_t* p = &bytes[data + 4 * i];
        // Alpha is only a threshold: 127 becomes the key, while 128 keeps its colour in full,
        // without blending.
        if (p[3] < 128) {
            pixels[i] = KEY_COLOUR;
            transparent++;
            continue;
        }
        // Adding 127 before dividing by 255 rounds to the nearest level instead of down. For red,
        // 4 gives 251 / 255 = 0 and 5 gives 282 / 255 = 1, while 255 gives 31. Green has 6 bits,
        // hence 63.
        uint16_t r = uint16_t((p[0] * 31 + 127) / 255), g = uint16_t((p[1] * 63 + 127) / 255),
                 b = uint16_t((p[2] * 31 + 127) / 255);
        pixels[i] = uint16_t(r << 11 | g << 5 | b);
        // Colours close to magenta can land on the key as well: 252, 1, 252 rounds to 31, 0, 31,
        // which is 0xF81F. They are counted for the warning and stored unchanged.
        if (pixels[i] == KEY_COLOUR) opaque_key++;
    }
    // A BMP row normally fills up to a multiple of 4 bytes. At 2 bytes a pixel only odd widths are
    // affected: 5 pixels take 10 bytes here, where other programs expect 12.
    if (width % 2)
        warn(cmd, format("the width %d is odd: rows are stored without padding, as the game reads them, which "
                         "other programs may show skewed",
                         width));
    if (opaque_key)
        warn(cmd, format("%zu opaque pixels have the colour key (magenta, 0xF81F) and are transparent in keyed "
                         "copies",
                         opaque_key));
    // The output is first touched here, after the conversion and all checks have succeeded.
    if (!write_whole_file(args.positional[1], write_bmp565(width, height, pixels), error)) return fail(cmd, error);
    say(stdout, format("%s: %dx%d, %zu transparent pixels", args.positional[1].c_str(), width, height, transparent));
    return EXIT_OK;
}

}  // namespace

extern const ToolCommand command_import_image = {
    "import-image", "a picture (PNG, JPEG, ...) into the game's 16-bit BMP",
    "Usage: molvo-tool import-image IN OUT.BMP [--size WIDTHxHEIGHT]\n"
    "\n"
    "Converts a picture in any format that ffmpeg reads (PNG, JPEG, GIF, TIFF,\n"
    "WebP, BMP, ...; the first frame of an animation) into the picture format\n"
    "of the game: a 16-bit RGB565 BMP, bottom row first, each row exactly\n"
    "width x 2 bytes. Pixels with an alpha below 50% become the colour key\n"
    "0xF81F (magenta), which keyed copies leave out: pointers, icons, buttons.\n"
    "--size scales the picture first (for example 576x324 for a scene).\n"
    "\n"
    "Needs ffmpeg. Exit status: 0 written, 1 the conversion failed (OUT.BMP\n"
    "is then not written), 2 wrong usage.\n",
    run_import_image,
};
