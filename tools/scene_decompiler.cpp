// The bytes of a GAME resource written back as scene text.
#include <map>
#include <string>
#include <vector>

#include "core/scene.h"
#include "tools/scene_text.h"
#include "tools/tool.h"

namespace {

// Returns a name as a bare word when it can stand unquoted, else in double quotes. An empty name
// is never bare, so it comes out as a pair of quotes and still takes a place on its line.
std::string name_text(const uint8_t* bytes, size_t length) {
    bool bare = length > 0;
    for (size_t i = 0; i < length; i++) {
        uint8_t c = bytes[i];
        if (c <= 0x20 || c >= 0x7F || c == '"' || c == '#' || c == '[' || c == ']' || c == '\\') bare = false;
    }
    // Label lines end in a colon, so a name ending in one must be quoted to stay distinct from
    // them.
    if (bare && length > 0 && bytes[length - 1] == ':') bare = false;
    std::string word(reinterpret_cast<const char*>(bytes), length);
    // These words mark step targets in the record lines below, so a name spelled like one is
    // quoted.
    if (word == "then" || word == "else" || word == "->") bare = false;
    if (bare) return std::string(reinterpret_cast<const char*>(bytes), length);
    std::string out = "\"";
    // Quotes and backslashes get a backslash in front; bytes outside printable ASCII become two
    // hex digits, so 0x0A is written \x0A.
    for (size_t i = 0; i < length; i++) {
        uint8_t c = bytes[i];
        if (c == '"' || c == '\\') out += '\\', out += char(c);
        else if (c < 0x20 || c >= 0x7F) out += format("\\x%02X", c);
        else out += char(c);
    }
    return out + "\"";
}

// Hidden items (bit 0x80) read best in hexadecimal.
std::string item_text(uint8_t item) { return item & 0x80 ? format("0x%02X", item) : std::to_string(item); }

// True for n == 0, which a list filling all eight operand bytes relies on.
bool all_zero(const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; i++)
        if (p[i]) return false;
    return true;
}

// The friendly form of an operand when it gives back exactly these bytes,
// else the bracketed bytes.
std::string operand_text(uint32_t opcode, const uint8_t* o) {
    // The bracketed form is built first because every friendly form below falls back to it when it
    // would lose a byte.
    std::string raw = "[";
    for (int i = 0; i < 8; i++) raw += format(i ? " %02X" : "%02X", o[i]);
    raw += "]";
    switch (opcode_info(opcode).operand) {
    case OPERAND_NAME: {
        size_t n = 0;
        while (n < 8 && o[n]) n++;
        // The name needs a zero within the eight bytes and nothing but zeros after it. Stray bytes
        // behind the zero would vanish from a friendly name, so they force the raw form.
        if (n == 8 || !all_zero(o + n, 8 - n)) return raw;
        for (size_t i = 0; i < n; i++)
            if (o[i] >= 0x80) return raw;  // names are ASCII; compile refuses others
        return name_text(o, n);
    }
    case OPERAND_NUMBER:
    case OPERAND_SCENE:
        if (!all_zero(o + 4, 4)) return raw;
        // The value is signed: FF FF FF FF 00 00 00 00 gives -1.
        return std::to_string(int32_t(load_u32le(o)));
    case OPERAND_ITEMS: {
        size_t n = 0;
        while (n < 8 && o[n]) n++;
        // Unlike a name, a list may fill all eight bytes without a zero. 05 83 followed by zeros
        // gives "5 0x83", and eight zeros give an empty text.
        if (!all_zero(o + n, 8 - n)) return raw;
        std::string out;
        for (size_t i = 0; i < n; i++) {
            if (i) out += ' ';
            out += item_text(o[i]);
        }
        return out;
    }
    case OPERAND_ITEM:
        if (!all_zero(o + 1, 7)) return raw;
        return item_text(o[0]);
    case OPERAND_NONE:
        return all_zero(o, 8) ? "" : raw;
    }
    return raw;
}

// The byte range of one scene block, with end exclusive. Several scenes may share a block.
struct Block {
    uint32_t offset;
    uint32_t end;
    int owner;  // lowest scene number using the block
};

}  // namespace

// Checks all blocks first, then writes the text in file order. On failure it returns false with
// error set and leaves text as it was; oddities that can still be written only add to warnings.
bool decompile_scene_data(const std::vector<uint8_t>& data, std::string& text, std::string& error,
                          std::vector<std::string>& warnings) {
    warnings.clear();
    if (data.size() < uint32_t(SCENE_HEADER_BYTES)) {
        error = format("%zu bytes, shorter than the 5120-byte header of scene data", data.size());
        return false;
    }
    // Offsets are held in 32 bits, so this limit lets a checked block end be narrowed without
    // loss.
    if (data.size() > UINT32_MAX) {
        error = "larger than 4 GiB";
        return false;
    }
    std::map<uint32_t, Block> blocks;
    std::map<int, uint32_t> offsets;
    for (int n = 0; n < SCENE_COUNT; n++) {
        uint32_t offset = load_u32le(&data[4 * size_t(n)]);
        if (offset == 0) continue;
        offsets[n] = offset;
        // A shared block is checked and stored once. Scenes are visited in ascending order, so the
        // first to arrive becomes the owner.
        if (blocks.count(offset)) continue;
        if (offset < uint32_t(SCENE_HEADER_BYTES)) {
            error = format("scene %d: its block at offset %u lies inside the header", n, offset);
            return false;
        }
        // The sum is made in 64 bits so that an offset near 4 GiB cannot wrap round and pass.
        if (uint64_t(offset) + 8 > data.size()) {
            error = format("scene %d: its block at offset %u lies past the end of the data", n, offset);
            return false;
        }
        int32_t records = int32_t(load_u32le(&data[offset]));
        int32_t hotspots = int32_t(load_u32le(&data[offset + 4]));
        if (records < 0 || records > SCENE_RECORDS || hotspots < 0 || hotspots > SCENE_HOTSPOTS) {
            error = format("scene %d: %d records and %d hotspots, outside 0..64", n, records, hotspots);
            return false;
        }
        // Two counts of 4 bytes, then 12 bytes per record and hotspot: 3 records and 2 hotspots at
        // offset 5120 end at 5188.
        uint64_t end = uint64_t(offset) + 8 + 12 * uint64_t(records + hotspots);
        if (end > data.size()) {
            error = format("scene %d: its block at offset %u runs past the end of the data", n, offset);
            return false;
        }
        blocks[offset] = {offset, uint32_t(end), n};
    }
    uint32_t previous_end = uint32_t(SCENE_HEADER_BYTES);
    int previous_owner = -1;
    // The map is sorted by offset, so comparing each block with the one before it finds any
    // overlap. Blocks that touch are accepted.
    for (auto& [offset, block] : blocks) {
        if (offset < previous_end && previous_owner >= 0) {
            error = format("the blocks of scenes %d and %d overlap", previous_owner, block.owner);
            return false;
        }
        previous_end = block.end;
        previous_owner = block.owner;
    }

    std::string out;
    out += "# Scene data written back as text; 'molvo-tool compile' turns it into the same bytes.\n";
    out += "# The format is described in docs/scene-format.md.\n\n";

    // Combinations up to the last entry that is not zero.
    int last = -1;
    for (int k = 0; k < COMBINATION_ENTRIES; k++)
        if (load_u32le(&data[4 * size_t(SCENE_COUNT) + 4 * size_t(k)]) != 0) last = k;
    bool terminated = false;
    for (int k = 0; k <= last; k++) {
        uint32_t e = load_u32le(&data[4 * size_t(SCENE_COUNT) + 4 * size_t(k)]);
        // Zero entries before the last used one are written out, which keeps later entries at
        // their index. Trailing zeros are left out.
        if (e == 0) {
            out += "combine end\n";
            terminated = true;
            continue;
        }
        // The low two bytes are the items combined and the upper half is the result: 0x00070305
        // gives "combine 5 + 3 = 7".
        out += format("combine %u + %u = %u%s\n", e & 0xFF, (e >> 8) & 0xFF, e >> 16,
                      terminated ? "    # after the end of the table: never read" : "");
    }
    if (last == COMBINATION_ENTRIES - 1 && !terminated)
        warnings.push_back("the combination table has no zero entry to end it");
    if (last >= 0) out += "\n";

    // Writes the bytes from from up to, not including, to, 16 on a line. It keeps what lies
    // between and after the blocks; an empty range writes nothing.
    auto data_lines = [&](uint32_t from, uint32_t to) {
        for (uint32_t p = from; p < to; p += 16) {
            out += "data";
            for (uint32_t q = p; q < to && q < p + 16; q++) out += format(" %02X", data[q]);
            out += "\n";
        }
        if (to > from) out += "\n";
    };

    uint32_t position = uint32_t(SCENE_HEADER_BYTES);
    for (auto& [offset, block] : blocks) {
        data_lines(position, offset);
        int n = block.owner;
        // The first pass has already checked these counts against the limits and the data size, so
        // the pointers below stay inside the block.
        int32_t record_count = int32_t(load_u32le(&data[offset]));
        int32_t hotspot_count = int32_t(load_u32le(&data[offset + 4]));
        const uint8_t* records = &data[offset + 8];
        const uint8_t* hotspots = records + 12 * size_t(record_count);
        out += format("scene %d\n", n);

        // Labels: record 0, the starts of hotspot scripts and the targets that
        // the sections cannot give by themselves.
        std::vector<std::string> labels(static_cast<size_t>(record_count));
        if (record_count > 0) labels[0] = "idle";
        // Labels a record once, however many steps lead to it. Index 0 is skipped as it is already
        // "idle", and targets past the last record get no label.
        auto mark = [&](int index) {
            if (index > 0 && index < record_count && labels[size_t(index)].empty())
                labels[size_t(index)] = format("r%d", index);
        };
        for (int h = 0; h < hotspot_count; h++) mark(load_u16le(hotspots + 12 * h + 2));
        for (int i = 0; i < record_count; i++) {
            const uint8_t* r = records + 12 * i;
            uint32_t op = load_u16le(r + 8);
            // Byte 10 is the else step and byte 11 the then step, both counted forward from the
            // record. An else step of 1 needs no label of its own where the opcode uses it. A then
            // step of 3 in record 2 labels record 5 "r5".
            if (r[10] != 0 && !(r[10] == 1 && opcode_info(op).uses_else)) mark(i + r[10]);
            if (r[11] != 0) mark(i + r[11]);
        }
        // Step 0 ends the script. All other targets inside the block are labelled or are the next
        // record, so the "+" form is left for steps past the last record.
        auto target_text = [&](int i, int step) -> std::string {
            if (step == 0) return "end";
            if (i + step < record_count && !labels[size_t(i + step)].empty()) return labels[size_t(i + step)];
            if (step == 1 && i + 1 < record_count) return "next";
            return format("+%d", step);
        };
        for (int i = 0; i < record_count; i++) {
            const uint8_t* r = records + 12 * i;
            uint32_t op = load_u16le(r + 8);
            if (!labels[size_t(i)].empty()) out += format("  %s:\n", labels[size_t(i)].c_str());
            // An opcode outside the table is written as its number, so the record is still kept.
            std::string line = "    " + (op < OPCODE_COUNT ? std::string(OPCODES[op].name) : std::to_string(op));
            std::string operand = operand_text(op, r);
            if (!operand.empty()) line += " " + operand;
            bool next_in_section = i + 1 < record_count && labels[size_t(i + 1)].empty();
            // The else step that may go unwritten: 1 when the opcode uses it and the next record
            // is in the same section, else 0. Labels must be complete before this is worked out.
            int default_else = opcode_info(op).uses_else && next_in_section ? 1 : 0;
            if (opcode_info(op).uses_then) {
                line += " then " + target_text(i, r[11]) + " else " + target_text(i, r[10]);
            } else {
                // Only a step that differs from the default is written, so a 0 where 1 is the
                // default shows as "-> end". Steps the opcode does not use are written too when
                // nonzero, to keep their bytes.
                if (r[10] != default_else) line += " -> " + target_text(i, r[10]);
                if (r[11] != 0) line += " then " + target_text(i, r[11]);
            }
            if (op > 12) warnings.push_back(format("scene %d record %d: opcode %u is not one the game knows", n, i, op));
            // Only steps the opcode uses are warned about.
            if ((opcode_info(op).uses_else && r[10] && i + r[10] >= record_count) ||
                (opcode_info(op).uses_then && r[11] && i + r[11] >= record_count))
                warnings.push_back(format("scene %d record %d: a step goes past the last record", n, i));
            out += line + "\n";
        }
        for (int h = 0; h < hotspot_count; h++) {
            const uint8_t* p = hotspots + 12 * h;
            std::string shape = p[0] == 1 ? "ellipse" : p[0] == 0 ? "rect" : format("shape %u", p[0]);
            out += format("  hotspot %s %d %d %d %d pointer %u", shape.c_str(), int16_t(load_u16le(p + 4)),
                          int16_t(load_u16le(p + 6)), int16_t(load_u16le(p + 8)), int16_t(load_u16le(p + 10)), p[1]);
            // Script 0 means the hotspot has none, so nothing is written for it.
            int script = load_u16le(p + 2);
            if (script != 0) {
                if (script < record_count) {
                    // This label is never empty, since the scripts of all hotspots were marked
                    // before the records were written.
                    out += " -> " + labels[size_t(script)];
                } else {
                    out += format(" -> @%d", script);
                    warnings.push_back(format("scene %d hotspot %d: its script lies past the last record", n, h));
                }
            }
            out += "\n";
        }
        // The owner is the lowest number, so each of these lines refers back to a scene written
        // just above.
        for (auto& [other, other_offset] : offsets)
            if (other != n && other_offset == offset) out += format("scene %d same %d\n", other, n);
        out += "\n";
        // The next data lines start where this block ends, so every byte after the header is
        // written once.
        position = block.end;
    }
    data_lines(position, uint32_t(data.size()));
    while (out.size() > 1 && out[out.size() - 1] == '\n' && out[out.size() - 2] == '\n') out.pop_back();
    text.swap(out);
    return true;
}
