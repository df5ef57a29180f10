// molvo-tool compile and decompile: the text gives exactly the bytes back,
// compiled scenes load in the game as written, and errors name file and line.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "core/script.h"
#include "tests/support/fixtures_archive.h"
#include "tests/support/test_host.h"
#include "tests/tools/tool_run.h"

namespace {

// Overwrites four bytes that must already exist, low byte first: 5120 becomes 00 14 00 00. It
// fills in the tables of the header, while the add functions below grow the data.
void put32(std::vector<uint8_t>& d, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) d[at + size_t(i)] = uint8_t(v >> (8 * i));
}
void add32(std::vector<uint8_t>& d, uint32_t v) {
    for (int i = 0; i < 4; i++) d.push_back(uint8_t(v >> (8 * i)));
}
// Keeps the low 16 bits, so a negative coordinate passed in comes out in two's complement: -1 is
// stored as FF FF.
void add16(std::vector<uint8_t>& d, uint32_t v) {
    d.push_back(uint8_t(v));
    d.push_back(uint8_t(v >> 8));
}

// Well-formed scene data with everything the format must keep: blocks out of
// scene order, shared blocks, bytes between and after blocks, operand bytes
// after names and numbers, any shape and pointer byte, steps the opcode never
// takes, combination entries after the terminator.
std::vector<uint8_t> random_scene_data(uint32_t seed) {
    // The seed fixes the data, so a seed named in a failure can be run again with the same
    // standard library.
    std::mt19937 rng(seed);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    // The header has 1024 scene offsets of 4 bytes, then from 4096 room for 256 combinations. A
    // zero offset means that the scene is absent, and a zero combination ends the list.
    std::vector<uint8_t> d(5120, 0);
    int combos = pick(0, 12);
    // The lowest bit is forced on because a random zero would end the list early.
    for (int k = 0; k < combos; k++) put32(d, 4096 + 4 * size_t(k), uint32_t(rng()) | 1);
    // Starts one slot after the terminator, which stays zero. The game would not reach these
    // entries, yet the text has to carry them.
    if (pick(0, 3) == 0)
        for (int k = combos + 1; k < combos + 4; k++) put32(d, 4096 + 4 * size_t(k), uint32_t(rng()));
    if (pick(0, 20) == 0)  // a full table: 255 entries and the terminator
        for (int k = 0; k < 255; k++) put32(d, 4096 + 4 * size_t(k), uint32_t(rng()) | 1);
    std::vector<uint32_t> blocks;
    int scenes = pick(0, 7);
    for (int s = 0; s < scenes; s++) {
        // A number can come up twice. The later offset then replaces the earlier one, and a block
        // that loses its last scene becomes plain bytes between blocks.
        int n = pick(0, 1023);
        if (!blocks.empty() && pick(0, 4) == 0) {
            // Two scene numbers get the same offset, so the text must express sharing and not
            // write the block twice.
            put32(d, 4 * size_t(n), blocks[size_t(pick(0, int(blocks.size()) - 1))]);
            continue;
        }
        if (pick(0, 3) == 0)
            for (int k = pick(1, 30); k > 0; k--) d.push_back(uint8_t(rng()));
        // One time in ten the count is the maximum of 64, to reach the limit. A scene here has at
        // least one record, but may have no hotspots.
        int records = pick(0, 9) == 0 ? 64 : pick(1, 12);
        int hotspots = pick(0, 9) == 0 ? 64 : pick(0, 4);
        // The offset is taken before the counts are appended, since it must point at the record
        // count that opens the block.
        put32(d, 4 * size_t(n), uint32_t(d.size()));
        blocks.push_back(uint32_t(d.size()));
        add32(d, uint32_t(records));
        add32(d, uint32_t(hotspots));
        for (int i = 0; i < records; i++) {
            int op = pick(0, 12);
            uint8_t operand[8] = {};
            // The operand is chosen without regard to the opcode: random bytes, a short name, one
            // or two item-like bytes, or a small number. Data that does not suit its opcode must
            // survive as well.
            switch (pick(0, 3)) {
            case 0: for (auto& b : operand) b = uint8_t(rng()); break;
            case 1: std::memcpy(operand, "PIC", 3); break;
            case 2: operand[0] = uint8_t(pick(1, 255)); operand[1] = uint8_t(pick(0, 255)); break;
            default: operand[0] = uint8_t(pick(0, 3)); break;
            }
            // A record takes 12 bytes: 8 of operand, 2 of opcode and 2 steps.
            d.insert(d.end(), operand, operand + 8);
            add16(d, uint32_t(op));
            // Opcodes 2 to 11 use the first step, and 7 to 9 use the second one too.
            bool uses_else = op >= 2 && op <= 11, uses_then = op >= 7 && op <= 9;
            for (int c = 0; c < 2; c++) {
                bool used = c == 0 ? uses_else : uses_then;
                // A used step may not lead past the last record, which the compiler refuses. With
                // 12 records, record 9 has room for steps 0, 1 and 2, and the last record has room
                // for 0 alone.
                int room = records - 1 - i;  // steps that stay in the scene
                int step = 0;
                int kind = pick(0, 3);
                // An unused step has no effect, so any byte is allowed and has to be kept.
                if (!used) step = kind == 0 ? pick(0, 255) : 0;
                else if (kind == 1 && room >= 1) step = 1;
                else if (kind >= 2 && room >= 1) step = pick(1, std::min(room, 255));
                d.push_back(uint8_t(step));
            }
        }
        for (int h = 0; h < hotspots; h++) {
            // A hotspot also takes 12 bytes: shape, pointer, a 16-bit script index and four 16-bit
            // coordinates. The coordinates are not sorted, so left may exceed right.
            d.push_back(uint8_t(pick(0, 3) == 0 ? pick(0, 255) : pick(0, 1)));
            d.push_back(uint8_t(pick(0, 4) == 0 ? pick(0, 255) : pick(0, 2)));
            // The script must index a record of this scene, hence the upper bound of records - 1.
            add16(d, uint32_t(pick(0, 2) == 0 ? 0 : pick(0, records - 1)));
            for (int k = 0; k < 4; k++) add16(d, uint32_t(pick(-32768, 32767)));
        }
    }
    if (pick(0, 3) == 0)
        for (int k = pick(1, 40); k > 0; k--) d.push_back(uint8_t(rng()));
    return d;
}

TEST(SceneTextRoundTrip, WellFormedDataCompilesBackToTheSameBytes) {
    TempFolder dir;
    for (uint32_t seed = 1; seed <= 150; seed++) {
        std::vector<uint8_t> original = random_scene_data(seed);
        ASSERT_TRUE(write_file(dir / "GAME.SEQ", original));
        ToolRun d = run_tool({"decompile", dir / "GAME.SEQ", dir / "scenes.txt"});
        ASSERT_EQ(d.status, 0) << "seed " << seed << ": " << d.err;
        ToolRun c = run_tool({"compile", dir / "scenes.txt", dir / "AGAIN.SEQ"});
        // A failure here prints the generated text, since the line the compiler complains about
        // exists nowhere else.
        ASSERT_EQ(c.status, 0) << "seed " << seed << ": " << c.err << "\n" << read_text(dir / "scenes.txt");
        ASSERT_EQ(read_file(dir / "AGAIN.SEQ"), original) << "seed " << seed;
    }
}

TEST(SceneTextRoundTrip, DecompileWithoutOutputPrintsTheSameText) {
    TempFolder dir;
    ASSERT_TRUE(write_file(dir / "GAME.SEQ", random_scene_data(7)));
    ToolRun to_file = run_tool({"decompile", dir / "GAME.SEQ", dir / "scenes.txt"});
    ToolRun to_stdout = run_tool({"decompile", dir / "GAME.SEQ"});
    ASSERT_EQ(to_file.status, 0);
    ASSERT_EQ(to_stdout.status, 0);
    EXPECT_EQ(to_stdout.out, read_text(dir / "scenes.txt"));
}

// Records are numbered through the sections in the order written: idle is 0, door 1 to 3, open 4
// and 5, a is 6, and b is 7 and 8. Hotspots take no number. The expected steps below are
// differences of these numbers.
const char* const SEMANTICS = R"(# items by name, sections, defaults and explicit steps
item KEY 3
item ROPE 4
combine KEY + ROPE = 9
combine 5+6=200

scene 0 hall
  idle:
    show_picture HALL
  hotspot ellipse 100 100 200 150 pointer 2 -> door
  hotspot rect 40 40 60 60                 # no script
  door:
    if_items_held KEY ROPE then open       # else: the next record
    play_sound "A B"
    wait 2                                 # last of its section: ends
  open:
    take_items KEY
    toggle 1 then a else b
  a:
    load_scene garden
  b:
    play_music MUS2 -> end
    give_items 7 0x85

scene 1 garden
  idle:
    to_title
)";

TEST(SceneTextCompile, ScenesLoadInTheGameAsWritten) {
    TempFolder dir;
    // strlen leaves out the terminating zero, which is not part of the text.
    ASSERT_TRUE(write_file(dir / "s.txt", std::vector<uint8_t>(SEMANTICS, SEMANTICS + strlen(SEMANTICS))));
    ToolRun c = run_tool({"compile", dir / "s.txt", dir / "GAME.SEQ"});
    ASSERT_EQ(c.status, 0) << c.err;
    std::vector<uint8_t> data = read_file(dir / "GAME.SEQ");

    // The host and the script state are reset before loading, because the result lands in the
    // global scene that the checks read.
    test_host_reset();
    script_reset();
    scene_load_bytes(0, data.data(), data.size());
    ASSERT_EQ(scene.record_count, 9);
    ASSERT_EQ(scene.hotspot_count, 2);
    // step0 is the ordinary or else way and step1 the then way. For if_items_held, record 1, open
    // starts at 4, so step1 is 3 and step0 is 1, the next record. For toggle, record 5, a is one
    // ahead and b two, so step1 is 1 and step0 is 2. A zero ends the script.
    struct Expect {
        int record;
        uint16_t opcode;
        uint8_t step0, step1;
        std::vector<uint8_t> operand;
    } expected[] = {
        {0, OP_SHOW_PICTURE, 0, 0, {'H', 'A', 'L', 'L', 0, 0, 0, 0}},
        {1, OP_IF_ITEMS_HELD, 1, 3, {3, 4, 0, 0, 0, 0, 0, 0}},
        {2, OP_PLAY_SOUND, 1, 0, {'A', ' ', 'B', 0, 0, 0, 0, 0}},
        {3, OP_WAIT, 0, 0, {2, 0, 0, 0, 0, 0, 0, 0}},
        {4, OP_TAKE_ITEMS, 1, 0, {3, 0, 0, 0, 0, 0, 0, 0}},
        {5, OP_TOGGLE, 2, 1, {1, 0, 0, 0, 0, 0, 0, 0}},
        {6, OP_LOAD_SCENE, 0, 0, {1, 0, 0, 0, 0, 0, 0, 0}},
        {7, OP_PLAY_MUSIC, 0, 0, {'M', 'U', 'S', '2', 0, 0, 0, 0}},
        {8, OP_GIVE_ITEMS, 0, 0, {7, 0x85, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& e : expected) {
        const ScriptRecord& r = scene.records[e.record];
        EXPECT_EQ(r.opcode, e.opcode) << "record " << e.record;
        EXPECT_EQ(r.step[0], e.step0) << "record " << e.record;
        EXPECT_EQ(r.step[1], e.step1) << "record " << e.record;
        // All eight operand bytes are compared, so unused ones must be zero. The garden operand is
        // 1 although that scene is defined after its use.
        EXPECT_EQ(std::vector<uint8_t>(r.operand, r.operand + 8), e.operand) << "record " << e.record;
    }
    const Hotspot& h0 = scene.hotspots[0];
    EXPECT_EQ(h0.shape, 1);
    EXPECT_EQ(h0.pointer_class, 2);
    // The label door has become its record index.
    EXPECT_EQ(h0.script, 1);
    EXPECT_EQ(h0.left, 100);
    EXPECT_EQ(h0.top, 100);
    EXPECT_EQ(h0.right, 200);
    EXPECT_EQ(h0.bottom, 150);
    EXPECT_EQ(scene.hotspots[1].shape, 0);
    // A hotspot without an arrow stores 0. That value means no script, which is why a hotspot may
    // not point at record 0.
    EXPECT_EQ(scene.hotspots[1].script, 0);
    // One combination packs into a word as first item, second item and result from the low byte
    // up: 3, 4 and 9 give 0x090403.
    EXPECT_EQ(scene.combinations[0], 3u | 4u << 8 | 9u << 16);
    EXPECT_EQ(scene.combinations[1], 5u | 6u << 8 | 200u << 16);
    EXPECT_EQ(scene.combinations[2], 0u);

    // Loading another scene from the same bytes must replace the first one entirely, including its
    // hotspots.
    scene_load_bytes(1, data.data(), data.size());
    ASSERT_EQ(scene.record_count, 1);
    EXPECT_EQ(scene.records[0].opcode, OP_TO_TITLE);
    EXPECT_EQ(scene.hotspot_count, 0);
}

TEST(SceneTextCompile, ErrorsNameFileLineAndWhatIsWrong) {
    std::string many_records = "scene 0\n";
    for (int i = 0; i < 65; i++) many_records += "  wait 1\n";
    std::string many_hotspots = "scene 0\n  show_picture X\n";
    for (int i = 0; i < 65; i++) many_hotspots += "  hotspot rect 40 40 50 50\n";
    // The table has 256 slots and the last must stay free for the terminator, so the 256th
    // combination is refused.
    std::string many_combinations;
    for (int i = 0; i < 256; i++) many_combinations += "combine 1 + 2 = 3\n";
    // The cases pair a text with the line and the message expected. 4294967296 is 2 to the power
    // of 32: cut to 32 bits it would become 0, a valid value, so it must be refused before
    // narrowing. The non-ASCII name is tried both as a written escape and as raw bytes.
    struct Case {
        std::string text;
        int line;
        const char* message;
    } cases[] = {
        {"scene 0\n  a:\n    show_picture X\n  b:\n    play_sound Y -> a\n", 5, "step to 'a' goes backwards"},
        {"scene 0\n  a:\n    wait 1 -> a\n", 3, "goes backwards"},
        {"scene 0\n  show_picture X -> +1\n", 2, "goes past the last record of scene 0"},
        {"scene 0\n  show_picture X\n  play_sound Y -> next\n", 3, "goes past the last record"},
        {"scene 3\n  if_items_held 1 then +4\n  wait 1\n", 2, "goes past the last record of scene 3"},
        {many_records, 66, "scene 0 has more than 64 records"},
        {many_hotspots, 67, "scene 0 has more than 64 hotspots"},
        {"scene 0\n  play_vidoe X\n", 2, "unknown opcode 'play_vidoe'"},
        {"scene 0\n  show_picture GARDEN_2\n", 2, "name 'GARDEN_2' is longer than 7 characters"},
        {"scene 0\n  play_sound \"ABCDEFGH\"\n", 2, "longer than 7 characters"},
        {"scene 0\n  wait 1 -> opne\n  open:\n    wait 1\n", 2, "unknown label 'opne'"},
        {"scene 0\n  idle:\n    wait 1\n  hotspot rect 40 40 50 50 -> idle\n", 4, "record 0"},
        {"scene 0\n  wait 1\nscene 0\n", 3, "scene 0 is written twice"},
        {"show_picture X\n", 1, "outside a scene"},
        {"scene 0\n  give_items NOSUCH\n", 2, "unknown item 'NOSUCH'"},
        {"scene 0\n  give_items 1 2 3 4 5 6 7 8 9\n", 2, "at most 8 items"},
        {"scene 0\n  show_picture \"AB\n", 2, "not closed"},
        {"scene 0\n  load_scene nowhere\n", 2, "unknown scene 'nowhere'"},
        {"scene 1024\n", 1, "not 0 to 1023"},
        {"scene 0\n  wait 1\n  x:\n", 3, "label 'x' names no record"},
        {many_combinations, 256, "more than 255 combinations"},
        {"scene 0\n  show_picture [01 02 03]\n", 2, "8 bytes"},
        {"scene 0\n  wait 1\nscene 1 same 4294967296\n", 3, "scene number '4294967296' is not 0 to 1023"},
        {"scene 0\n  wait 1\nscene 1 same -1\n", 3, "not 0 to 1023"},
        {"scene 0\n  wait 4294967296\n", 2, "does not fit 32 bits"},
        {"scene 0\n  play_sound \"\\xC3\\xA9\"\n", 2, "is not ASCII"},
        {"scene 0\n  play_sound \"\xC3\xA9\"\n", 2, "is not ASCII"},
        {"scene 0\n  play_music \xC3\xA9T\n", 2, "is not ASCII"},
    };
    TempFolder dir;
    for (const auto& c : cases) {
        std::string source = dir / "scenes.txt";
        ASSERT_TRUE(write_file(source, std::vector<uint8_t>(c.text.begin(), c.text.end())));
        ToolRun r = run_tool({"compile", source, dir / "OUT.SEQ"});
        EXPECT_EQ(r.status, 1) << c.message;
        // The expected position has the form path:line: with the source path as it was given on
        // the command line.
        std::string where = source + ":" + std::to_string(c.line) + ": ";
        EXPECT_NE(r.err.find(where), std::string::npos) << "expected " << where << " in\n" << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << "expected '" << c.message << "' in\n" << r.err;
        // The folder is shared by the cases, so this also relies on no earlier case having written
        // the file.
        EXPECT_FALSE(file_exists(dir / "OUT.SEQ")) << c.message;
    }
}

TEST(SceneTextCompile, ReportsEveryErrorAtOnce) {
    TempFolder dir;
    std::string text = "scene 0\n  play_vidoe X\n  wait 1\n  show_picture TOOLONGNAME\n";
    ASSERT_TRUE(write_file(dir / "s.txt", std::vector<uint8_t>(text.begin(), text.end())));
    ToolRun r = run_tool({"compile", dir / "s.txt", dir / "OUT.SEQ"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(":2: unknown opcode"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(":4: name 'TOOLONGNAME'"), std::string::npos) << r.err;
}

TEST(SceneTextDecompile, NamesThatAreNotAsciiStayAsBytes) {
    // show_picture with the name bytes E9 54: written as bracketed bytes,
    // which compile gives back, since a quoted name must be ASCII.
    std::vector<uint8_t> data(5120, 0);
    // Scene 0 points right behind the header, where a block with one record and no hotspots
    // follows.
    put32(data, 0, 5120);
    add32(data, 1);
    add32(data, 0);
    // The name takes the first eight bytes, then comes opcode 3 in two bytes, low byte first, and
    // two zero steps.
    const uint8_t record[12] = {0xE9, 0x54, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0};
    data.insert(data.end(), record, record + 12);
    TempFolder dir;
    ASSERT_TRUE(write_file(dir / "GAME.SEQ", data));
    ToolRun d = run_tool({"decompile", dir / "GAME.SEQ", dir / "scenes.txt"});
    ASSERT_EQ(d.status, 0) << d.err;
    EXPECT_NE(read_text(dir / "scenes.txt").find("show_picture [E9 54 00 00 00 00 00 00]"), std::string::npos)
        << read_text(dir / "scenes.txt");
    ToolRun c = run_tool({"compile", dir / "scenes.txt", dir / "AGAIN.SEQ"});
    ASSERT_EQ(c.status, 0) << c.err;
    EXPECT_EQ(read_file(dir / "AGAIN.SEQ"), data);
}

TEST(SceneTextDecompile, RefusesDataItCannotWriteAsText) {
    std::vector<uint8_t> short_data(100, 0);
    std::vector<uint8_t> past_end(5120, 0);
    // The offset 6000 lies beyond the 5120 bytes that the data has.
    put32(past_end, 0, 6000);
    std::vector<uint8_t> overlapping(5120, 0);
    put32(overlapping, 0, 5120);
    // Read from 5124, the second block has the zero hotspot count as its record count and zero
    // bytes of the record as its hotspot count. Both are in range, so the overlap is what remains
    // to be reported.
    put32(overlapping, 4, 5124);  // inside the block of scene 0
    add32(overlapping, 1);
    add32(overlapping, 0);
    overlapping.resize(overlapping.size() + 12 + 8, 0);
    std::vector<uint8_t> too_many(5120, 0);
    put32(too_many, 0, 5120);
    add32(too_many, 65);
    add32(too_many, 0);
    // Room for all 65 records is added, so the count itself is refused and not a block that runs
    // past the end.
    too_many.resize(too_many.size() + 65 * 12, 0);
    struct Case {
        std::vector<uint8_t> data;
        const char* message;
    } cases[] = {
        {short_data, "shorter than the 5120-byte header"},
        {past_end, "past the end"},
        {overlapping, "overlap"},
        {too_many, "outside 0..64"},
    };
    TempFolder dir;
    for (const auto& c : cases) {
        ASSERT_TRUE(write_file(dir / "GAME.SEQ", c.data));
        ToolRun r = run_tool({"decompile", dir / "GAME.SEQ", dir / "out.txt"});
        EXPECT_EQ(r.status, 1) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // A refusal must leave no partial text behind.
        EXPECT_FALSE(file_exists(dir / "out.txt"));
    }
}

TEST(SceneTextDocumentation, TheExampleInTheFormatDescriptionCompiles) {
    std::string doc = read_text(std::string(MOLVO_SOURCE_DIR) + "/docs/scene-format.md");
    // Looks for the first fence without a language tag. The example has to stay the first such
    // block in the document, or another text would be compiled here.
    size_t start = doc.find("```\n");
    ASSERT_NE(start, std::string::npos);
    size_t end = doc.find("```", start + 4);
    // The 4 skips the three backticks and the newline, so the example starts on its own first
    // line.
    std::string example = doc.substr(start + 4, end - start - 4);
    TempFolder dir;
    ASSERT_TRUE(write_file(dir / "example.txt", std::vector<uint8_t>(example.begin(), example.end())));
    ToolRun r = run_tool({"compile", dir / "example.txt", dir / "GAME.SEQ"});
    EXPECT_EQ(r.status, 0) << r.err;
}

}  // namespace
