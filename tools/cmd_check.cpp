// molvo-tool check DATA: every problem a player would hit, listed at once.
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <concepts>
#include <cstring>
#include <map>
#include <set>
#include <tuple>

#include "core/archive.h"
#include "core/buttons.h"
#include "core/captions.h"
#include "core/image.h"
#include "core/inventory.h"
#include "core/layout.h"
#include "core/mixer.h"
#include "core/script.h"
#include "tools/caption_lines.h"
#include "tools/media.h"
#include "tools/scene_check.h"
#include "tools/tool.h"
#include "tools/wad.h"

namespace {

const char* cmd = "check";

// Where the game finds a resource for one language. Its place in messages
// (GameData::where) is made only for a message: nearly every resource
// found is fine.
struct Found {
    std::string path;  // file to read
    uint64_t offset = 0, size = 0;
    size_t entry = 0;  // in the archive at path; 0 for a loose file
    std::string name;
    int type = 0;
    int archive_language = -1;  // the game whose archive holds it; -1 for a loose file
    int language = 0;           // of the archive entry or the loose file's folder

    // Both languages can lead to the same stored bytes, for instance when the English game uses
    // the plain archive. Loose files all have entry 0, so for them the path alone decides.
    bool same_resource(const Found& other) const { return path == other.path && entry == other.entry; }
};

// The first entry of each key and name in a directory, looked up by both:
// the entry the game takes (a directory holds up to 1024 entries, and a
// check looks up every resource it needs). A name is at most 8 bytes
// without a NUL, so its bytes as one number stand for it.
class FirstEntries {
public:
    // Can never be the position of an entry, so a result can be compared with a position directly,
    // as check_entries does.
    static constexpr size_t NONE = SIZE_MAX;

    // Sorts by key, then name, then position, and keeps the leader of each run. If entries 3 and 7
    // share key and name, only 3 stays and find returns 3 for both.
    void index(const std::vector<WadEntry>& entries) {
        sorted_.clear();
        sorted_.reserve(entries.size());
        for (size_t i = 0; i < entries.size(); i++)
            sorted_.push_back({{entries[i].key, name_bits(entries[i].name)}, i});
        std::sort(sorted_.begin(), sorted_.end());  // equal keys and names by their place: the first leads
        // Leaves the position out of the comparison; with it no two elements would be equal and
        // duplicates would stay.
        auto same = [](const Indexed& a, const Indexed& b) { return a.first == b.first; };
        sorted_.erase(std::unique(sorted_.begin(), sorted_.end(), same), sorted_.end());
    }

    size_t find(int key, const std::string& name) const {
        // A ninth byte would push the first one out of the 64-bit number: "ABCDEFGHI" would then
        // match an entry named "BCDEFGHI".
        if (name.size() > 8) return NONE;
        // Position 0 sorts before or level with any stored position, so lower_bound lands on the
        // element of this key and name whatever its position is.
        Indexed wanted{{key, name_bits(name)}, 0};
        auto at = std::lower_bound(sorted_.begin(), sorted_.end(), wanted);
        return at != sorted_.end() && at->first == wanted.first ? at->second : NONE;
    }

private:
    using Indexed = std::pair<std::pair<int, uint64_t>, size_t>;

    // The first character ends up in the highest used byte: "AB" gives 0x4142. Because names hold
    // no NUL byte, names of different lengths cannot give the same number.
    static uint64_t name_bits(const std::string& name) {
        uint64_t bits = 0;
        for (unsigned char c : name) bits = bits << 8 | c;
        return bits;
    }

    // One element for each key and name, in ascending order; the binary search in find depends on
    // that order.
    std::vector<Indexed> sorted_;
};

// The problems found, escaped and joined as they come into the text
// printed at the end: a damaged scene table gives a line for every scene.
// The text is held in parts of a fixed room, never moved to grow.
class ProblemLines {
public:
    void add(std::string_view line) {
        // Reserving for the worst case keeps the append from reallocating: a line of 100 bytes
        // asks for 401 free bytes, though it mostly takes about 101.
        const size_t room = 4 * line.size() + 1;  // every byte escaped, and the newline
        if (parts_.empty() || parts_.back().capacity() - parts_.back().size() < room) {
            parts_.emplace_back();
            // A line of 4096 bytes or more needs over 16384 bytes of room, so it gets a part sized
            // for itself.
            parts_.back().reserve(std::max(PART_ROOM, room));
        }
        append_printable_line(parts_.back(), line);
        ++count_;
    }
    size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    void print(FILE* out) const {
        for (const std::string& part : parts_) std::fwrite(part.data(), 1, part.size(), out);
    }

private:
    static constexpr size_t PART_ROOM = 16384;
    std::vector<std::string> parts_;
    size_t count_ = 0;
};

// Hides the two layouts of the game data behind find and read. With an archive, lookups go through
// the index that open builds; without one, they test for loose files in the folder. So open must
// run first, even for the loose layout, because it also sets the folder.
class GameData {
public:
    std::string folder;
    std::string archive_path[2];  // per language; empty in the loose layout
    std::vector<WadEntry> entries[2];
    FirstEntries first[2];
    uint64_t archive_size[2] = {0, 0};
    ProblemLines problems;

    // Returns false when neither archive exists, which means the loose layout. Damage in an
    // archive does not make it false; it goes into problems, and the check carries on with what
    // could be read.
    bool open(const std::string& data_folder) {
        folder = data_folder;
        std::string plain = join_path(folder, "GAME1.WAD"), english = join_path(folder, "EN/GAME1.WAD");
        if (!is_regular_file(plain) && !is_regular_file(english)) return false;
        // The English game opens EN/GAME1.WAD when it is there, the Russian one never does.
        archive_path[0] = is_regular_file(plain) ? plain : "";
        // With only EN/GAME1.WAD present, the Russian path stays empty and find fails for each
        // Russian lookup; with only the plain archive, both languages share it.
        archive_path[1] = is_regular_file(english) ? english : plain;
        for (int language = 0; language < 2; language++) {
            if (archive_path[language].empty()) continue;
            // The shared archive is copied from the first pass and not read again, so its problems
            // are listed once.
            if (language == 1 && archive_path[1] == archive_path[0]) {
                entries[1] = entries[0];
                first[1] = first[0];
                archive_size[1] = archive_size[0];
                continue;
            }
            uint64_t size = 0;
            std::string error;
            if (!read_wad_directory(archive_path[language], entries[language], size, error)) {
                problems.add(error);
                // The path stays set, so the data still counts as an archive and loose files are
                // not consulted. The index stays empty, so lookups in this archive fail.
                continue;
            }
            archive_size[language] = size;
            check_as_the_game_opens(language);
            // The index must exist before check_entries, which recognises a duplicate by finding a
            // different position for its key and name.
            first[language].index(entries[language]);
            check_entries(language);
        }
        return true;
    }

    // Each damaged entry's problems, written after the entry's place in one
    // line kept for the directory (a damaged one gives a line for nearly
    // every entry).
    void check_entries(int language) {
        std::string line = shown_archive(language) + ": ";
        const size_t archive_shown = line.size();
        for (size_t i = 0; i < entries[language].size(); i++) {
            const WadEntry& e = entries[language][i];
            // The three faults are independent, so one entry can give up to three lines. An entry
            // is stored twice when the index leads to an earlier position than its own.
            const bool unfound = !e.terminated, past_end = e.offset() + e.size > archive_size[language],
                       twice = first[language].find(e.key, e.name) != i;
            if (!unfound && !past_end && !twice) continue;
            line.resize(archive_shown);
            line.append(e.name);
            const size_t shown = line.size();
            // Cuts the line back to the entry's name first, so that a second problem replaces the
            // first one's text and does not follow it.
            const auto add = [&](const char* problem) {
                line.resize(shown);
                line.append(problem);
                problems.add(line);
            };
            if (unfound) add(": the name fills all 8 bytes; the game never finds it");
            if (past_end) add(": its data runs past the end of the archive (the game refuses the archive as damaged)");
            if (twice) add(": stored twice; the game reads only the first");
        }
    }

    // What the game's own check at start finds, beyond the entries that run
    // past the end (each named above).
    void check_as_the_game_opens(int language) {
        // Puts the parsed entries back into the directory form that archive_directory_damage
        // takes, so that the game's own rule decides and is not repeated here. Slots beyond the
        // parsed entries stay zero.
        ResourceEntry directory[DIRECTORY_ENTRIES] = {};
        for (size_t i = 0; i < entries[language].size(); i++) {
            const WadEntry& e = entries[language][i];
            std::memcpy(directory[i].name, e.name.data(), std::min<size_t>(e.name.size(), 8));
            directory[i].key = e.key;
            // The sector number is stored in three bytes, lowest first: 0x012345 becomes 45 23 01.
            directory[i].sector[0] = uint8_t(e.sector);
            directory[i].sector[1] = uint8_t(e.sector >> 8);
            directory[i].sector[2] = uint8_t(e.sector >> 16);
            directory[i].size = e.size;
        }
        uint64_t size = archive_size[language];
        // A size beyond the signed range would turn negative in the cast; capped, it still counts
        // as very large.
        int64_t shown_size = size > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(size);
        switch (archive_directory_damage(directory, shown_size, nullptr)) {
        case ArchiveDamage::TOO_LARGE:
            problems.add(format("%s: %llu bytes; the game opens archives of at most %d bytes and refuses this one",
                                shown_archive(language).c_str(), (unsigned long long)size, ARCHIVE_MAX_BYTES));
            break;
        case ArchiveDamage::NO_ENTRIES:
            problems.add(shown_archive(language) + ": the directory holds no entry (the first has size 0); the "
                                                   "game refuses the archive as damaged");
            break;
        default: break;
        }
    }

    // One archive in either language is enough: from then on find and read ignore loose files for
    // both languages.
    bool archive() const { return !archive_path[0].empty() || !archive_path[1].empty(); }

    // Drops the data folder and the slash after it: with the folder "data", "data/EN/GAME1.WAD" is
    // shown as "EN/GAME1.WAD".
    std::string shown_archive(int language) const {
        std::string p = archive_path[language];
        return p.size() > folder.size() && p.compare(0, folder.size(), folder) == 0 ? p.substr(folder.size() + 1) : p;
    }

    // Follows the game's lookup for one language and fills out only on success. Callers ask once
    // per language, so a resource that just one of the games can reach is noticed.
    bool find(const std::string& name, int type, int language, Found& out) const {
        if (!resource_name_usable(name.c_str())) return false;  // the game never looks it up
        if (archive()) {
            if (archive_path[language].empty()) return false;
            // The first pass looks for the game's own language, the second for the other one in
            // the same archive. For type 3 the English game tries key 49, then 48; the Russian
            // game tries 48, then 49.
            for (int pass = 0; pass < 2; pass++) {
                // The game takes the first entry of the name (one of 8 characters is never
                // terminated, and never found); data past the end makes it missing.
                size_t at = first[language].find(type * 16 + (language ^ pass), name);
                if (at == FirstEntries::NONE || !entries[language][at].terminated) continue;
                const WadEntry& e = entries[language][at];
                // Ends the search without trying the other language, unlike an absent or
                // unterminated name, which moves on to the next pass.
                if (e.offset() + e.size > archive_size[language]) return false;
                out = {archive_path[language], e.offset(), e.size, at, name, type, language, language ^ pass};
                return true;
            }
            return false;
        }
        // The English game tries its own folder first and then the plain one. The Russian game
        // starts at 0 and so never sees a file that exists only for English.
        for (int english = language; english >= 0; english--) {
            std::string path = join_path(folder, loose_path(type, english, name));
            if (is_regular_file(path)) {
                out = {path, 0, 0, 0, name, type, -1, english};
                return true;
            }
        }
        return false;
    }

    // Shown in messages: "IMG/EN/HALL.BMP" or "GAME1.WAD: HALL (image, en)".
    std::string where(const Found& f) const {
        if (f.archive_language < 0) return loose_path(f.type, f.language, f.name);
        return format("%s: %s (%s, %s)", shown_archive(f.archive_language).c_str(), f.name.c_str(),
                      type_word(f.type), f.language ? "en" : "ru");
    }

    bool read(const Found& f, std::vector<uint8_t>& bytes, std::string& error) const {
        if (!archive()) return read_whole_file(f.path, bytes, error);
        Input in(input_open(f.path, error));
        if (!in) return false;
        // find has already checked that the entry ends within the archive, so this size is bounded
        // by the archive's and a damaged size field cannot ask for more.
        bytes.resize(size_t(f.size));
        // A short read counts as a failure too. The message then names the resource, since the
        // path alone would not tell which entry failed.
        bool ok = input_read(in.get(), f.offset, bytes.data(), bytes.size(), error) == int64_t(bytes.size());
        if (!ok) error = where(f) + ": cannot be read";
        return ok;
    }
};

// What a resource must be.
enum Rule { PICTURE_SIZE, PICTURE_ROOM, POINTER, SOUND, VIDEO };

// What a and b hold depends on the rule: the exact width and height for PICTURE_SIZE, the largest
// ones for PICTURE_ROOM, and the channel in a for SOUND. POINTER and VIDEO do not use them.
struct Need {
    std::string name;
    int type;
    Rule rule;
    int32_t a = 0, b = 0;  // size, room or channel
    std::string why;       // who needs it
    bool optional = false; // a soundtrack: its lack only makes the video silent
};

const char* channel_word(int channel) {
    return channel == CHANNEL_MUSIC ? "music" : channel == CHANNEL_VIDEO ? "video soundtrack" : "effects";
}

// Returns the first problem found, or an empty string when the resource meets the rule. A note is
// for something that does no harm and can come with an empty result. Whether the data can be
// parsed is tested first, because the later tests read the parsed fields.
std::string rule_problem(const Need& need, const std::vector<uint8_t>& bytes, std::string& note) {
    switch (need.rule) {
    case PICTURE_SIZE:
    case PICTURE_ROOM:
    case POINTER: {
        PictureInfo p;
        std::string bad = picture_info(bytes, p);
        if (!bad.empty()) return "the game cannot load it: " + bad;
        if (need.rule == PICTURE_SIZE && (p.width != need.a || p.height != need.b))
            return format("%dx%d, not %dx%d", p.width, p.height, need.a, need.b);
        if (need.rule == PICTURE_ROOM && (p.width > need.a || p.height > need.b))
            return format("%dx%d, larger than the %dx%d room it is shown in", p.width, p.height, need.a, need.b);
        // A pointer picture is measured in square frames as wide as the picture: 32x32 passes,
        // while 32x20 does not hold even one frame.
        if (need.rule == POINTER && p.width > 60) return format("%d pixels wide; pointers are at most 60", p.width);
        if (need.rule == POINTER && p.height < p.width)
            return format("%dx%d: shorter than one square frame", p.width, p.height);
        return "";
    }
    case SOUND: {
        SoundInfo s;
        std::string bad = sound_info(bytes, s);
        if (!bad.empty()) return "the mixer cannot play it: " + bad;
        // The size of the whole resource is compared with the channel's capacity, headers
        // included, not just the sample data.
        if (bytes.size() > size_t(channel_capacity(need.a)))
            return format("%zu bytes, more than the %d bytes of the %s channel", bytes.size(),
                          channel_capacity(need.a), channel_word(need.a));
        // A warning about a playable sound is returned like any other problem, so it affects the
        // exit status; it does not become a note.
        return sound_warning(s);
    }
    case VIDEO: {
        VideoInfo v;
        std::string bad = video_info(bytes, v);
        if (!bad.empty()) return "the player cannot play it: " + bad;
        // Compared in lower case, so "CVID" and "cvid" are both accepted.
        if (lower_ascii(v.compression) != "cvid")
            return format("compressed as '%s', not Cinepak", v.compression.c_str());
        if (v.width != VIDEO_WIDTH || v.height != VIDEO_HEIGHT)
            return format("%dx%d, not 576x324", v.width, v.height);
        if (v.largest_chunk > VIDEO_CHUNK_LIMIT)
            return format("a frame takes %u bytes, more than the player's 65536", v.largest_chunk);
        if (v.has_sound_stream) note = "its sound stream is never played (the soundtrack is the sound of the same name)";
        return "";
    }
    }
    return "";
}

// Writes text at put; returns its end.
char* put_text(char* put, std::string_view text) {
    // Adds no terminating NUL and does not check for room; the caller has to provide a buffer that
    // is large enough.
    std::memcpy(put, text.data(), text.size());
    return put + text.size();
}

// Writes the label and the number (of at most 11 characters) of a place
// in scene data at put, nothing for a number below 0; returns the end.
char* put_place(char* put, std::string_view label, int32_t number) {
    if (number < 0) return put;
    put = put_text(put, label);
    return std::to_chars(put, put + 11, number).ptr;
}

// Works in two stages: game_needs and scene_data_needs collect what must exist, then check_needs
// looks each need up in both languages and tests it. Captions are checked apart, because no script
// asks for them. The data must be opened, or loose_files filled, before the first stage.
class Checker {
public:
    GameData data;
    ProblemLines problems;
    std::vector<std::string> notes;
    std::vector<Need> needs;
    // The reason and the optional flag are not part of the key, so the first request decides both.
    // The channel is part of it: a sound used as music and as an effect is two needs, as each
    // channel has its own capacity.
    std::set<std::tuple<std::string, int, Rule, int32_t, int32_t>> needed;  // what needs holds
    std::vector<LooseFile> loose_files;  // the layout's files when there is no archive

    // Each resource and rule once, in the order first needed (scene data
    // names hundreds, a damaged table thousands). Who needs it, a text or
    // what makes one, is made only for a need not seen before.
    template <typename Why>
    void need(const std::string& name, int type, Rule rule, int32_t a, int32_t b, Why why,
              bool optional = false) {
        // The reason is turned into text only when the insertion succeeds, which spares building a
        // string for each repeated request.
        if (needed.insert({name, type, rule, a, b}).second)
            needs.push_back({name, type, rule, a, b, why_text(why), optional});
    }
    static std::string why_text(const char* text) { return text; }
    template <std::invocable Make>
    static std::string why_text(const Make& make) {
        return make();
    }

    template <typename Why>
    void need_picture(const std::string& name, int32_t w, int32_t h, Why why) {
        need(name, RESOURCE_IMAGE, PICTURE_SIZE, w, h, why);
    }
    template <typename Why>
    void need_sound(const std::string& name, int channel, Why why, bool optional = false) {
        need(name, RESOURCE_SOUND, SOUND, channel, 0, why, optional);
    }
    template <typename Why>
    void need_video(const std::string& name, Why why) {
        need(name, RESOURCE_VIDEO, VIDEO, 0, 0, why);
        // The soundtrack is looked up as a sound with the video's name. Capturing the name by
        // reference is enough, because need calls the lambda before it returns.
        need_sound(name, CHANNEL_VIDEO, [&name] { return "the soundtrack of video " + name; }, true);
    }

    void game_needs() {
        need_picture("TITLE", FRAME_WIDTH, FRAME_HEIGHT, "the title screen");
        need_picture("FRAME", FRAME_WIDTH, FRAME_HEIGHT, "the game screen");
        need_picture("BTNS", BUTTONS_IMAGE_WIDTH, BUTTONS_IMAGE_HEIGHT, "the button bar");
        // The room comes to 461x372 for OPT and 396x367 for PREVIEW; smaller pictures pass, as
        // PICTURE_ROOM sets only an upper limit.
        need("OPT", RESOURCE_IMAGE, PICTURE_ROOM, 640 - 179, 480 - 108, "the options screen");
        need("PREVIEW", RESOURCE_IMAGE, PICTURE_ROOM, 640 - 244, 480 - 113, "the item preview");
        for (int i = 0; i < 6; i++) need(format("CUR_%d", i), RESOURCE_IMAGE, POINTER, 0, 0, "the pointer");
        need_video("INTRO", "the intro");
        need_sound("MUS1", CHANNEL_MUSIC, "the music of a new game");
        need_sound("0S1", CHANNEL_EFFECTS, "a failed combination");
        need_sound("0S2", CHANNEL_EFFECTS, "a failed combination");
        need_picture("TODO", VIEW_WIDTH, VIEW_HEIGHT, "a scene without data");
    }

    template <typename Why>
    void item_needs(int item, Why why) {
        if (item & 0x80) return;  // hidden items are never drawn or previewed
        const std::string n = std::to_string(item & 0x7F);
        const auto preview = [item] { return "the preview of item " + std::to_string(item); };
        // Item 5 needs the pictures I5 and P5 and the sound H5. The icon picture is twice as high
        // as it is wide. Only the icon's reason says who brought the item in; the other two just
        // name the item.
        need_picture("I" + n, ICON_SIZE, ICON_SIZE * 2,
                     [&] { return "the icon of item " + std::to_string(item) + " (" + why_text(why) + ")"; });
        need_sound("H" + n, CHANNEL_EFFECTS, preview);
        need_picture("P" + n, PREVIEW_PICTURE_WIDTH, PREVIEW_PICTURE_HEIGHT, preview);
    }

    void scene_data_needs() {
        Found f[2];
        bool have[2] = {data.find("GAME", RESOURCE_SCENE, 0, f[0]), data.find("GAME", RESOURCE_SCENE, 1, f[1])};
        // With no scene data in either language one message covers both; when just one language
        // lacks it, the loop below names that game and still scans the other.
        if (!have[0] && !have[1]) {
            problems.add("no scene data (GAME.SEQ): every scene shows the picture TODO");
            return;
        }
        for (int language = 0; language < 2; language++) {
            if (!have[language]) {
                problems.add(format("the %s game has no scene data (GAME.SEQ)", language ? "English" : "Russian"));
                continue;
            }
            // When both games read the same resource, a second scan would only repeat its
            // problems.
            if (language == 1 && have[0] && f[1].same_resource(f[0])) continue;
            std::vector<uint8_t> bytes;
            std::string error;
            if (!data.read(f[language], bytes, error)) {
                problems.add(error);
                continue;
            }
            scan_scene_data(data.where(f[language]), bytes);
        }
    }

    void scan_scene_data(const std::string& where, const std::vector<uint8_t>& bytes) {
        // Each problem's line written in place after where, which stays at
        // the start of one string: a damaged scene table gives a line for
        // every scene.
        constexpr size_t PLACE_AND_MESSAGE = 3 * (9 + 11) + 2 + sizeof SceneProblem::message;
        // Carries the state through the callback's void pointer, as a lambda without captures
        // cannot hold it. The string is sized in advance for the place, the longest message and
        // their separators, so the pointers into it stay valid while a line is written.
        struct Context {
            Checker* self;
            std::string line;
            size_t where_size;
        } context{this, where + std::string(PLACE_AND_MESSAGE, '\0'), where.size()};
        scene_data_check(
            bytes.data(), bytes.size(),
            [](const SceneProblem& p, void* c) {
                auto* ctx = static_cast<Context*>(c);
                char* const start = ctx->line.data();
                char* put = start + ctx->where_size;
                put = put_place(put, ": scene ", p.scene);
                put = put_place(put, " record ", p.record);
                put = put_place(put, " hotspot ", p.hotspot);
                put = put_text(put, ": ");
                put = put_text(put, p.message);
                // Only the part just written is passed on; what a longer earlier message left
                // behind it is not included.
                ctx->self->problems.add(std::string_view(start, size_t(put - start)));
            },
            &context);
        // The scene offsets and the combination table are read below without further length
        // checks, so they must be there in full.
        if (bytes.size() < size_t(SCENE_HEADER_BYTES)) return;
        if (load_u32le(&bytes[0]) == 0) problems.add(where + ": scene 0, where a new game starts, has no block");
        // Items 1 and 2 are needed even if no record gives them, because a new game starts with
        // them.
        item_needs(1, "a new game");
        item_needs(2, "a new game");
        for (int k = 0; k < COMBINATION_ENTRIES; k++) {
            // The combination entries follow the scene offsets, four bytes each. The first zero
            // entry ends the list, so anything after it is not examined.
            uint32_t e = load_u32le(&bytes[4 * size_t(SCENE_COUNT) + 4 * size_t(k)]);
            if (e == 0) break;
            // The upper half of an entry is the resulting item: 0x00050201 gives item 5. Results
            // of 0 or above 255 add no needs.
            int result = int(e >> 16);
            if (result == 0 || result > 255) continue;
            const auto why = [k] { return format("combination %d", k); };
            item_needs(result, why);
            // The video is needed even for a hidden result, for which item_needs asks nothing:
            // result 0x85 still needs V5.
            need_video("V" + std::to_string(result & 0x7F), why);
        }
        for (int n = 0; n < SCENE_COUNT; n++) {
            uint32_t offset = load_u32le(&bytes[4 * size_t(n)]);
            // An offset of 0 marks a scene without a block. The sum is made in 64 bits, since an
            // offset near the 32-bit limit would otherwise wrap round and pass the test.
            if (offset == 0 || uint64_t(offset) + 8 > bytes.size()) continue;
            int32_t count = int32_t(load_u32le(&bytes[offset]));
            // A block is 8 bytes followed by 12 bytes per record: at offset 1000, three records
            // need at least 1044 bytes of data. Blocks that do not fit are passed over, so the
            // record reads stay inside the data.
            if (count < 0 || count > SCENE_RECORDS || uint64_t(offset) + 8 + 12 * uint64_t(count) > bytes.size())
                continue;
            for (int32_t i = 0; i < count; i++) record_needs(n, i, &bytes[offset + 8 + 12 * size_t(i)]);
        }
    }

    // What record i of scene n needs: the resource its name holds, or the
    // items it gives (a damaged table holds thousands of records, nearly
    // all of other opcodes).
    void record_needs(int n, int32_t i, const uint8_t* r) {
        // The opcode follows the record's 8-byte name field. Testing it first avoids building a
        // name for records that need nothing.
        const uint16_t op = load_u16le(r + 8);
        const bool gives = op == OP_GIVE_ITEMS;
        if (!gives && op != OP_PLAY_VIDEO && op != OP_SHOW_PICTURE && op != OP_PLAY_SOUND && op != OP_PLAY_MUSIC)
            return;
        // The field ends at the first zero byte or after 8 bytes; it need not be terminated, so
        // its length cannot be taken with strlen.
        size_t length = 0;
        while (length < 8 && r[length]) length++;
        // A full field is no usable name, but for OP_GIVE_ITEMS it is a valid list of eight items,
        // so that opcode is exempt.
        if (!gives && (length == 0 || length == 8)) return;  // no name the game would look up
        const std::string name(reinterpret_cast<const char*>(r), length);
        const auto why = [n, i] { return format("scene %d record %d", n, i); };
        switch (op) {
        case OP_PLAY_VIDEO: need_video(name, why); break;
        case OP_SHOW_PICTURE: need_picture(name, VIEW_WIDTH, VIEW_HEIGHT, why); break;
        case OP_PLAY_SOUND: need_sound(name, CHANNEL_EFFECTS, why); break;
        case OP_PLAY_MUSIC: need_sound(name, CHANNEL_MUSIC, why); break;
        case OP_GIVE_ITEMS:
            // Here each byte of the field is an item number, not a character: 05 83 00 gives item
            // 5 and the hidden item 0x83, and only item 5 leads to needs.
            for (size_t k = 0; k < length; k++) item_needs(r[k], [&why] { return "given by " + why(); });
            break;
        default: break;
        }
    }

    void check_needs() {
        // A need whose two languages lead to the same entry is read and judged once. The rule and
        // its numbers are in the key, so the same resource is tested again when another use sets
        // other limits.
        std::set<std::tuple<std::string, size_t, Rule, int32_t, int32_t>> checked;  // resource and rule
        Progress progress(cmd, int64_t(needs.size()));
        int64_t done = 0;
        for (const Need& n : needs) {
            progress.update(++done, n.name);
            Found f[2];
            bool have[2] = {data.find(n.name, n.type, 0, f[0]), data.find(n.name, n.type, 1, f[1])};
            const char* word = n.type == RESOURCE_IMAGE ? "picture" : n.type == RESOURCE_SOUND ? "sound" : "video";
            // find fails for such a name as well, so this test comes before the missing-resource
            // messages and gives the real cause.
            if (!resource_name_usable(n.name.c_str())) {
                problems.add(format("%s names the %s '%s', which the game treats as missing: a resource name "
                                    "holds no '/', '\\', '..' or control character",
                                    n.why.c_str(), word, printable_text(n.name).c_str()));
                continue;
            }
            // One message covers a resource missing from both games. A missing optional soundtrack
            // becomes a note, which leaves the exit status alone.
            if (!have[0] && !have[1]) {
                if (n.optional)
                    notes.push_back(format("%s: no %s %s; it plays silently", n.why.c_str(), word, n.name.c_str()));
                else
                    problems.add(format("missing %s %s (%s needs it): %s", word, n.name.c_str(), n.why.c_str(),
                                        data.archive() ? "in neither language of the archive"
                                                       : loose_path(n.type, 0, n.name).c_str()));
                continue;
            }
            for (int language = 0; language < 2; language++) {
                if (!have[language]) {
                    if (!n.optional)
                        problems.add(format("missing %s %s in the %s game (%s needs it; the %s game does not "
                                            "look in EN/)",
                                            word, n.name.c_str(), language ? "English" : "Russian",
                                            n.why.c_str(), language ? "English" : "Russian"));
                    continue;
                }
                const Found& found = f[language];
                // Reached only for a language that has the resource, so one game's lack of it does
                // not stop the other game's copy from being checked.
                if (!checked.insert({found.path, found.entry, n.rule, n.a, n.b}).second) continue;
                std::vector<uint8_t> bytes;
                std::string error, note;
                if (!data.read(found, bytes, error)) {
                    problems.add(error);
                    continue;
                }
                std::string bad = rule_problem(n, bytes, note);
                if (!bad.empty())
                    problems.add(format("%s (%s): %s", data.where(found).c_str(), n.why.c_str(), bad.c_str()));
                if (!note.empty()) notes.push_back(data.where(found) + ": " + note);
            }
        }
        progress.finish();
    }

    // Merges the names from both archives, or from the loose files, into one sorted set, so a
    // caption stored for two languages is visited once. Unterminated names are left out, as find
    // would not return them.
    std::set<std::string> caption_names() const {
        std::set<std::string> names;
        for (const auto& entries : data.entries)
            for (const WadEntry& e : entries)
                if (e.type() == RESOURCE_CAPTION && e.terminated) names.insert(e.name);
        for (const LooseFile& f : loose_files)
            if (f.type == RESOURCE_CAPTION) names.insert(f.name);
        return names;
    }

    // A caption shows only while its sound plays, in at most three lines.
    void check_captions() {
        std::set<std::pair<std::string, size_t>> read;  // file and entry
        for (const std::string& name : caption_names()) {
            std::vector<std::string> silent;  // the games in which it has no sound
            for (int language = 0; language < 2; language++) {
                Found caption, sound;
                // A game without the caption is skipped silently: captions are optional, and only
                // one that exists must have its sound.
                if (!data.find(name, RESOURCE_CAPTION, language, caption)) continue;
                if (!data.find(name, RESOURCE_SOUND, language, sound)) silent.push_back(language ? "English" : "Russian");
                // Comes after the sound test on purpose: a caption shared by both games has its
                // text checked once, but its sound is looked up in each of them.
                if (!read.insert({caption.path, caption.entry}).second) continue;
                std::vector<uint8_t> bytes;
                std::string error;
                if (!data.read(caption, bytes, error)) {
                    problems.add(error);
                    continue;
                }
                std::string bad = caption_text_problem(bytes);
                if (!bad.empty()) problems.add(data.where(caption) + ": " + bad);
            }
            if (!silent.empty())
                problems.add(format("caption %s has no sound %s to go with (%s game)", name.c_str(), name.c_str(),
                                    silent.size() == 2 ? "neither the Russian nor the English"
                                                       : ("the " + silent[0]).c_str()));
        }
    }

    // The encoding is tested first, so the measurement for the view gets only well-formed text
    // without a NUL byte inside, which would cut the C string short.
    static std::string caption_text_problem(const std::vector<uint8_t>& bytes) {
        std::string text = caption_text_of(bytes.data(), bytes.size());
        std::string bad = utf8_problem(text);
        if (!bad.empty()) return "the text is " + bad;
        if (!caption_fits_view(text.c_str()))
            return "too long for three lines of the view; the rest of it is never shown";
        return "";
    }
};

// Returns a usage error for wrong arguments, a failure when DATA is not a folder, and otherwise a
// status that depends only on whether problems were found. Everything is collected before anything
// is printed, so one damaged resource does not hide the others.
int run_check(const std::vector<std::string>& raw) {
    ToolArgs args = parse_args(raw, {"--quiet"}, {});
    if (args.help) return print_help(cmd);
    if (!args.error.empty()) return usage_error(cmd, args.error);
    if (args.positional.size() != 1) return usage_error(cmd, "needs one DATA folder");
    // Trailing slashes are removed so that paths in messages can be shortened by the folder's
    // length; a lone "/" is kept.
    std::string folder = args.positional[0];
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (!is_directory(folder)) return fail(cmd, folder + ": not a folder");
    Checker c;
    if (c.data.open(folder)) {
        // Takes over the problems found while opening the archives, so that they are printed ahead
        // of those the later steps add.
        c.problems = std::move(c.data.problems);
    } else {
        std::vector<std::string> problems, notes;
        scan_loose_layout(folder, c.loose_files, problems, notes);
        for (const std::string& p : problems) c.problems.add(p);
    }
    // The first two calls fill needs and must come before check_needs. The game's own needs go
    // first, so when a script wants the same resource under the same rule, the message names the
    // game's reason.
    c.game_needs();
    c.scene_data_needs();
    c.check_needs();
    c.check_captions();
    // Notes go to standard output ahead of the problems and do not count towards the exit status.
    if (!args.has("--quiet"))
        for (const auto& n : c.notes) say(stdout, "note: " + n);
    c.problems.print(stdout);
    if (!c.problems.empty()) {
        // The total goes to standard error, which leaves standard output with just the notes and
        // the problem lines.
        say(stderr, format("molvo-tool check: %s: %zu problem%s", folder.c_str(), c.problems.size(),
                           c.problems.size() == 1 ? "" : "s"));
        return EXIT_PROBLEMS;
    }
    // The number counts distinct needs, not files: a sound needed on two channels counts twice,
    // and an absent optional soundtrack is included.
    say(stdout, format("%s: no problems found (%zu resources checked, %s)", folder.c_str(), c.needs.size(),
                       c.data.archive() ? "archive" : "loose files"));
    return EXIT_OK;
}

}  // namespace

extern const ToolCommand command_check = {
    "check", "every problem a player would hit in a game's data",
    "Usage: molvo-tool check DATA [--quiet]\n"
    "\n"
    "Checks the game data in the folder DATA, the archive GAME1.WAD (and\n"
    "EN/GAME1.WAD for English) when it is there, else the loose files, as the\n"
    "game reads them in both languages, and lists every problem at once:\n"
    "  - scene data that breaks the data model (steps past the scene, unknown\n"
    "    opcodes, hotspots outside the view, ...);\n"
    "  - resources that are needed and missing: by the game itself (TITLE,\n"
    "    FRAME, BTNS, OPT, PREVIEW, CUR_0 to CUR_5, INTRO, MUS1, 0S1, 0S2,\n"
    "    TODO), by a script, by an item (icon I, preview sound H, preview\n"
    "    picture P) or by a combination (video V);\n"
    "  - pictures of the wrong size or not 16 bits per pixel;\n"
    "  - sounds that are not mono MS ADPCM, or too large for their channel;\n"
    "  - videos that are not 576x324 Cinepak, or with a frame over 65536 bytes;\n"
    "  - captions without the sound of their name, not in UTF-8, or too long\n"
    "    for three lines of the view.\n"
    "Notes (a video without a soundtrack) are printed too unless --quiet.\n"
    "\n"
    "Exit status: 0 no problems, 1 problems found, 2 wrong usage.\n",
    run_check,
};
