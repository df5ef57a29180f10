// Checking scene data for authors.
#include "tools/scene_check.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/byte_reader.h"
#include "core/image.h"
#include "core/scene.h"

// mingw's printf family is the C99 one (__USE_MINGW_ANSI_STDIO), which the
// compiler knows there as gnu_printf.
#if defined(__MINGW32__)
#define MOLVO_PRINTF_FORMAT(format_index, first_argument) \
    __attribute__((format(gnu_printf, format_index, first_argument)))
#else
#define MOLVO_PRINTF_FORMAT(format_index, first_argument) \
    __attribute__((format(printf, format_index, first_argument)))
#endif

namespace {
// Counts the problems and passes each one to the caller's callback. The format attribute counts
// the implicit this as argument 1, which makes the format string 5 and its first value 6.
struct Checker {
    SceneProblemReport report;
    void* context;
    int count = 0;
    void problem(int32_t scene_index, int32_t record, int32_t hotspot, const char* format, ...)
        MOLVO_PRINTF_FORMAT(5, 6);
};

void Checker::problem(int32_t scene_index, int32_t record, int32_t hotspot, const char* format, ...) {
    // Counted before the callback is tested, so a caller that passes no callback still gets the
    // number.
    ++count;
    if (!report) return;
    SceneProblem found;  // its message written whole below, not cleared first
    found.scene = scene_index;
    found.record = record;
    found.hotspot = hotspot;
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(found.message, sizeof found.message, format, arguments);
    va_end(arguments);
    report(found, context);
}

}  // namespace

// Checks the header's combination table first, then each scene's block: its bounds, its records,
// its hotspots. Problems do not end the check unless reading on would leave the data or use a bad
// index. In a report, -1 stands for a scene, record or hotspot that does not apply.
int scene_data_check(const uint8_t* data, size_t size, SceneProblemReport report, void* context) {
    Checker check{report, context};
    if (size < size_t(SCENE_HEADER_BYTES)) {
        check.problem(-1, -1, -1, "scene data is %zu bytes, shorter than its 5120-byte header", size);
        return check.count;
    }
    int entries = 0;
    // The index is tested before the load, so a table without a terminator is not read past its
    // last entry.
    while (entries < COMBINATION_ENTRIES && load_u32le(data + COMBINATION_TABLE_OFFSET + 4 * entries) != 0) {
        // The two low bytes are the items combined and the upper half is the result: 0x00070503
        // says that items 3 and 5 give item 7.
        uint32_t e = load_u32le(data + COMBINATION_TABLE_OFFSET + 4 * entries);
        if ((e & 0xFF) == 0 || ((e >> 8) & 0xFF) == 0)
            check.problem(-1, -1, -1, "combination %d names item 0", entries);
        if ((e >> 16) == 0 || (e >> 16) > 255)
            check.problem(-1, -1, -1, "combination %d gives item %u, outside 1..255", entries, e >> 16);
        ++entries;
    }
    if (entries == COMBINATION_ENTRIES)
        check.problem(-1, -1, -1, "the combination table has no terminating 0 entry");

    for (int32_t n = 0; n < SCENE_COUNT; ++n) {
        // The data begins with one 4-byte offset for each scene, so scene 3 has its offset at byte
        // 12. An offset of 0 means that the scene does not exist, which is no problem in itself.
        uint32_t offset = load_u32le(data + 4 * n);
        if (offset == 0) continue;
        // Added in 64 bits, because an offset near the top of the 32-bit range would wrap around
        // and seem to fit.
        if (uint64_t(offset) + SCENE_BLOCK_HEADER_BYTES > size) {
            check.problem(n, -1, -1, "the scene block at offset %u lies past the end of the data", offset);
            continue;
        }
        int32_t record_count = int32_t(load_u32le(data + offset));
        int32_t hotspot_count = int32_t(load_u32le(data + offset + 4));
        if (record_count < 1 || record_count > SCENE_RECORDS) {
            check.problem(n, -1, -1, "record count %d is outside 1..64", record_count);
            // A count of 0 is reported but not fatal: the block can still be measured and its
            // hotspots checked.
            if (record_count < 0 || record_count > SCENE_RECORDS) continue;
        }
        if (hotspot_count < 0 || hotspot_count > SCENE_HOTSPOTS) {
            check.problem(n, -1, -1, "hotspot count %d is outside 0..64", hotspot_count);
            continue;
        }
        // Both counts are within their limits by now, so their sum is small and not negative, and
        // the size cannot overflow.
        uint64_t end = uint64_t(offset) + SCENE_BLOCK_HEADER_BYTES + uint64_t(record_count + hotspot_count) * SCENE_ENTRY_BYTES;
        if (end > size) {
            check.problem(n, -1, -1, "the scene block runs past the end of the data");
            continue;
        }
        // The reader covers exactly the entries, records first and hotspots after them. Both loops
        // draw from it in turn, so each record must be parsed even when it is then rejected, or
        // the hotspots would be read from the wrong place.
        ByteReader in(data + offset + SCENE_BLOCK_HEADER_BYTES, size_t(end - offset - SCENE_BLOCK_HEADER_BYTES));
        for (int32_t i = 0; i < record_count; ++i) {
            ScriptRecord r = scene_parse_record(in);
            if (r.opcode >= OPCODE_COUNT) {
                // The checks below look up the opcode's properties, so an unknown one has to be
                // skipped here.
                check.problem(n, i, -1, "unknown opcode %u: the script stops on this record", r.opcode);
                continue;
            }
            const OpcodeInfo info = opcode_info(r.opcode);
            const bool used[2] = {info.uses_else, info.uses_then};
            // Step 0 is the else branch and step 1 the then branch; a branch the opcode does not
            // use is ignored, and so is a step of 0. In a scene of 10 records, record 7 may step 2
            // to the last record, 9, but a step of 3 gives 10 and is reported.
            for (int c = 0; c < 2; ++c)
                if (used[c] && r.step[c] != 0 && i + r.step[c] >= record_count)
                    check.problem(n, i, -1, "step %d of %u records leads past the scene's %d records", c,
                                  r.step[c], record_count);
            if (info.operand == OPERAND_NAME) {
                if (r.operand[0] == 0) check.problem(n, i, -1, "the resource name is empty");
                // The name must have its terminating zero within the 8 bytes, which leaves 7 for
                // characters.
                if (std::memchr(r.operand, 0, 8) == nullptr)
                    check.problem(n, i, -1, "the resource name is longer than 7 characters");
            }
            // The same operand bytes read as a number; only the opcodes tested below give it a
            // meaning here.
            int32_t value = int32_t(load_u32le(r.operand));
            if (r.opcode == OP_LOAD_SCENE) {
                // The range is tested first, since value then serves as an index into the offset
                // table.
                if (value < 0 || value >= SCENE_COUNT)
                    check.problem(n, i, -1, "scene number %d is outside 0..1023", value);
                else if (load_u32le(data + 4 * value) == 0)
                    check.problem(n, i, -1, "scene %d has no block", value);
            }
            if (r.opcode == OP_TOGGLE && value != 0 && value != 1)
                check.problem(n, i, -1, "toggle state %d is neither 0 nor 1", value);
            if ((r.opcode == OP_WAIT || r.opcode == OP_WAIT_CLICK) && value <= 0)
                check.problem(n, i, -1, "%s of %d seconds", OPCODES[r.opcode].name, value);
        }
        for (int32_t i = 0; i < hotspot_count; ++i) {
            Hotspot h = scene_parse_hotspot(in);
            if (h.script >= record_count)
                check.problem(n, -1, i, "script index %u is not below the scene's %d records", h.script,
                              record_count);
            // Right and bottom are exclusive: left 10 with right 11 is one pixel wide, and left 10
            // with right 10 is empty.
            if (h.right <= h.left || h.bottom <= h.top) check.problem(n, -1, i, "the hotspot is empty");
            // As right and bottom are exclusive, they may equal the view's far edges.
            if (h.left < VIEW_X || h.top < VIEW_Y || h.right > VIEW_X + VIEW_WIDTH || h.bottom > VIEW_Y + VIEW_HEIGHT)
                check.problem(n, -1, i, "the hotspot reaches outside the view");
        }
    }
    return check.count;
}
