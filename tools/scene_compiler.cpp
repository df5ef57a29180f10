// Scene text to the bytes of the GAME resource.
#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <set>

#include "tools/scene_lexer.h"
#include "core/scene.h"
#include "tools/scene_text.h"
#include "tools/tool.h"

namespace {

// Where a step leads, first as written and then as a number. parse_target sets kind, with label or
// raw where needed; DEFAULT means the line gave no target. resolve_scene later puts the final step
// into raw whatever the kind, and finish writes just that one byte.
struct Target {
    enum Kind { DEFAULT, END, NEXT, LABEL, RAW } kind = DEFAULT;
    std::string label;
    int64_t raw = 0;
};

// One record between parsing and output. operand starts as zeros, so shorter operands are
// zero-filled to 8 bytes without further work. section is the scene's counter at the time the
// record was added; records with equal values have no label between them.
struct TextRecord {
    int line = 0;
    int section = 0;
    uint32_t opcode = 0;
    uint8_t operand[8] = {};
    std::string scene_ref;  // load_scene by scene name, resolved at the end
    Target else_target, then_target;
};

// For LABEL, index stays unset until resolve_scene looks the label up, as a hotspot may point at a
// record further down the scene. For INDEX it holds the number from the text.
struct TextHotspot {
    int line = 0;
    uint8_t shape = 0;
    uint8_t pointer_class = 0;
    int16_t box[4] = {};
    enum { NO_SCRIPT, LABEL, INDEX } script_kind = NO_SCRIPT;
    std::string label;
    int64_t index = 0;
};

// A shared scene has no records or hotspots of its own and takes its offset from another scene.
// section counts labels, which is how resolve_scene tells whether a label stands between two
// records. The two too_many flags limit the overflow message to one per scene.
struct TextScene {
    int line = 0;
    int number = 0;
    std::string name;
    bool shared = false;
    std::string same_ref;
    std::vector<TextRecord> records;
    std::vector<TextHotspot> hotspots;
    std::map<std::string, size_t> labels;      // label -> record index
    std::vector<std::pair<std::string, int>> pending_labels;  // labels waiting for their record
    int section = 0;
    bool too_many_records = false, too_many_hotspots = false;
};

struct Piece {  // one thing written after the header, in text order
    bool is_data;
    size_t scene;  // index into scenes
    std::vector<uint8_t> bytes;
};

// Works in two passes. statement takes one tokenized line at a time, in text order, checks it and
// stores it in items, combinations, scenes and pieces; finish then resolves labels and scene names
// and lays out the bytes. Errors are collected, not thrown, so one run can report many, and finish
// gives no output while the list holds one. A Compiler serves one text: nothing resets its tables.
class Compiler {
public:
    std::vector<SceneTextError>& errors;
    std::map<std::string, int64_t> items;
    std::vector<std::pair<int, uint32_t>> combinations;  // line, entry
    std::vector<TextScene> scenes;
    std::map<std::string, size_t> scene_names;
    std::map<int, size_t> scene_numbers;
    std::vector<Piece> pieces;
    // An index, not a pointer, since scenes can move its elements when it grows.
    int current = -1;  // index into scenes of the scene being written, -1 none

    explicit Compiler(std::vector<SceneTextError>& e) : errors(e) {}

    void error(int line, const std::string& message) { errors.push_back({line, message}); }

    void statement(int line, std::vector<Token>& t) {
        if (t.empty()) return;
        // A quoted first word gives an empty head, so it matches none of the statement words
        // below.
        const std::string& head = t[0].quoted ? std::string() : t[0].text;
        if (head == "item") return item_statement(line, t);
        if (head == "combine") return combine_statement(line, t);
        if (head == "scene") return scene_statement(line, t);
        if (head == "data") return data_statement(line, t);
        if (head == "hotspot") return hotspot_statement(line, t);
        // Labels: "name:" in front of a record, or alone.
        size_t i = 0;
        while (i < t.size() && !t[i].quoted && t[i].text.size() > 1 && t[i].text.back() == ':') {
            std::string label = t[i].text.substr(0, t[i].text.size() - 1);
            if (!is_identifier(label) || keywords().count(label)) {
                error(line, format("'%s' is not a usable label name", label.c_str()));
            } else if (current < 0) {
                error(line, format("label '%s' stands outside a scene", label.c_str()));
            } else {
                TextScene& s = scenes[size_t(current)];
                bool seen = s.labels.count(label) != 0;
                // Labels still waiting for a record are not in s.labels yet, so a repeat such as
                // 'a: a:' is found here.
                for (auto& p : s.pending_labels) seen |= p.first == label;
                if (seen)
                    error(line, format("label '%s' is used twice in scene %d", label.c_str(), s.number));
                else
                    s.pending_labels.emplace_back(label, line);
                // A label cuts the default step from the record above to the one below. With
                // records A and B, then a label, then C, A can step on to B by default, but B does
                // not step on to C.
                s.section++;
            }
            i++;
        }
        if (i < t.size()) record_statement(line, t, i);
    }

    // The name is entered at once and looked up at once by later lines, so an item line has to
    // come before the lines that use its name. Number 0 cannot be named, as it stands for nothing
    // held and ends item lists.
    void item_statement(int line, std::vector<Token>& t) {
        if (t.size() != 3) return error(line, "an item line is: item NAME NUMBER");
        if (t[1].quoted || !is_identifier(t[1].text) || keywords().count(t[1].text))
            return error(line, format("'%s' is not a usable item name", t[1].text.c_str()));
        auto n = parse_number(t[2].text);
        if (t[2].quoted || !n || *n < 1 || *n > 255)
            return error(line, format("item number '%s' is not 1 to 255", t[2].text.c_str()));
        if (items.count(t[1].text)) return error(line, format("item '%s' is named twice", t[1].text.c_str()));
        items[t[1].text] = *n;
    }

    // A name is tried first, then a number from 0 to limit. The limit is 255 where the value goes
    // into one byte and 65535 for the result of a combination. A quoted word is neither and ends
    // in the unknown item error.
    std::optional<int64_t> item_value(int line, const Token& t, int64_t limit) {
        if (!t.quoted) {
            auto it = items.find(t.text);
            if (it != items.end()) return it->second;
            auto n = parse_number(t.text);
            if (n && *n >= 0 && *n <= limit) return n;
            if (n) {
                error(line, format("item number %s is not 0 to %lld", t.text.c_str(), (long long)limit));
                return std::nullopt;
            }
        }
        error(line, format("unknown item '%s'", t.text.c_str()));
        return std::nullopt;
    }

    void combine_statement(int line, std::vector<Token>& t) {
        if (t.size() == 2 && !t[1].quoted && t[1].text == "end") {
            combinations.emplace_back(line, 0);
            return;
        }
        // A + B = C, with or without spaces around + and =.
        std::vector<Token> parts;
        // The tokens are joined and split afresh, so 'A+B=C' and 'A + B = C' both become five
        // words. The space added after each token also flushes the last word.
        std::string joined;
        for (size_t i = 1; i < t.size(); i++) joined += t[i].text + " ";
        std::string word;
        std::vector<std::string> words;
        for (char c : joined) {
            if (c == '+' || c == '=' || c == ' ') {
                if (!word.empty()) words.push_back(word);
                word.clear();
                if (c != ' ') words.push_back(std::string(1, c));
            } else {
                word += c;
            }
        }
        if (words.size() != 5 || words[1] != "+" || words[3] != "=")
            return error(line, "a combination line is: combine A + B = RESULT (or: combine end)");
        auto a = item_value(line, {words[0], false}, 255);
        auto b = item_value(line, {words[2], false}, 255);
        auto c = item_value(line, {words[4], false}, 65535);
        if (!a || !b || !c) return;
        // The first item takes the low byte, the second the next byte and the result the upper 16
        // bits: 3 + 5 = 9 is stored as 0x00090503.
        combinations.emplace_back(line, uint32_t(*a) | uint32_t(*b) << 8 | uint32_t(*c) << 16);
    }

    // Closes the current scene; called by scene lines, data lines and finish. Labels still waiting
    // had no record after them and are reported at their own line.
    void finish_scene() {
        if (current < 0) return;
        TextScene& s = scenes[size_t(current)];
        for (auto& p : s.pending_labels)
            error(p.second, format("label '%s' names no record", p.first.c_str()));
        s.pending_labels.clear();
        current = -1;
    }

    void scene_statement(int line, std::vector<Token>& t) {
        // Comes before the checks, so after a rejected scene line no scene is open, and the
        // records below it are reported as outside a scene instead of joining the previous one.
        finish_scene();
        if (t.size() < 2) return error(line, "a scene line is: scene NUMBER [NAME] [same OTHER]");
        auto n = parse_number(t[1].text);
        if (t[1].quoted || !n || *n < 0 || *n >= SCENE_COUNT)
            return error(line, format("scene number '%s' is not 0 to 1023", t[1].text.c_str()));
        TextScene s;
        s.line = line;
        s.number = int(*n);
        size_t i = 2;
        if (i < t.size() && !(t[i].text == "same" && !t[i].quoted)) {
            if (t[i].quoted || !is_identifier(t[i].text) || keywords().count(t[i].text))
                return error(line, format("'%s' is not a usable scene name", t[i].text.c_str()));
            s.name = t[i].text;
            i++;
        }
        if (i < t.size()) {
            if (t[i].quoted || t[i].text != "same" || i + 2 != t.size())
                return error(line, "a scene line is: scene NUMBER [NAME] [same OTHER]");
            s.shared = true;
            s.same_ref = t[i + 1].text;
        }
        auto existing = scene_numbers.find(s.number);
        if (existing != scene_numbers.end())
            return error(line, format("scene %d is written twice (first on line %d)", s.number,
                                      scenes[existing->second].line));
        if (!s.name.empty() && scene_names.count(s.name))
            return error(line, format("scene name '%s' is used twice", s.name.c_str()));
        if (s.shared) {
            // Resolve now: the other scene must come earlier.
            std::optional<size_t> other;
            // A name is tried before a number. This scene is not registered yet, so it cannot
            // share with itself, and a chain of shared scenes leads back through earlier ones to
            // one with its own block. The offset itself is copied in finish, once the blocks have
            // been placed.
            auto by_name = scene_names.find(s.same_ref);
            if (by_name != scene_names.end()) other = by_name->second;
            else if (auto m = parse_number(s.same_ref)) {
                if (*m < 0 || *m >= SCENE_COUNT)
                    return error(line, format("scene number '%s' is not 0 to 1023", s.same_ref.c_str()));
                auto by_number = scene_numbers.find(int(*m));
                if (by_number != scene_numbers.end()) other = by_number->second;
            }
            if (!other)
                return error(line, format("scene '%s' is not written before this line", s.same_ref.c_str()));
        }
        scenes.push_back(s);
        size_t index = scenes.size() - 1;
        scene_numbers[s.number] = index;
        if (!s.name.empty()) scene_names[s.name] = index;
        // The piece reserves the block's place in the output order; its bytes are made in finish.
        // For a shared scene current stays -1, so a record after it is refused.
        if (!s.shared) {
            pieces.push_back({false, index, {}});
            current = int(index);
        }
    }

    void data_statement(int line, std::vector<Token>& t) {
        // Raw bytes stand between scene blocks, not inside one, so a record after a data line
        // needs a new scene line.
        finish_scene();
        Piece p{true, 0, {}};
        for (size_t i = 1; i < t.size(); i++) {
            const std::string& h = t[i].text;
            if (t[i].quoted || h.size() < 1 || h.size() > 2 || !isxdigit((unsigned char)h[0]) ||
                (h.size() == 2 && !isxdigit((unsigned char)h[1])))
                return error(line, format("'%s' is not a hexadecimal byte", h.c_str()));
            p.bytes.push_back(uint8_t(std::stoi(h, nullptr, 16)));
        }
        if (!pieces.empty() && pieces.back().is_data)
            pieces.back().bytes.insert(pieces.back().bytes.end(), p.bytes.begin(), p.bytes.end());
        else
            pieces.push_back(p);
    }

    TextScene* scene_for(int line, const char* what) {
        if (current < 0) {
            error(line, format("%s stands outside a scene (a 'scene' line comes first)", what));
            return nullptr;
        }
        return &scenes[size_t(current)];
    }

    bool parse_target(int line, const Token& t, Target& out) {
        if (t.quoted) {
            error(line, format("'%s' is not a step target", t.text.c_str()));
            return false;
        }
        // These two words are tested before labels, so neither can be reached as a label. '+0'
        // gives the same step as end.
        if (t.text == "end") out.kind = Target::END;
        else if (t.text == "next") out.kind = Target::NEXT;
        else if (t.text.size() > 1 && t.text[0] == '+') {
            auto n = parse_number(t.text.substr(1));
            if (!n || *n < 0 || *n > 255) {
                error(line, format("step %s is not +0 to +255", t.text.c_str()));
                return false;
            }
            out.kind = Target::RAW;
            out.raw = *n;
        } else if (is_identifier(t.text)) {
            out.kind = Target::LABEL;
            out.label = t.text;
        } else {
            error(line, format("'%s' is not a step target (a label, next, end or +N)", t.text.c_str()));
            return false;
        }
        return true;
    }

    void hotspot_statement(int line, std::vector<Token>& t) {
        TextScene* s = scene_for(line, "a hotspot");
        if (!s) return;
        TextHotspot h;
        h.line = line;
        size_t i = 1;
        if (i < t.size() && t[i].text == "rect") h.shape = 0, i++;
        else if (i < t.size() && t[i].text == "ellipse") h.shape = 1, i++;
        else if (i + 1 < t.size() && t[i].text == "shape") {
            auto n = parse_number(t[i + 1].text);
            if (!n || *n < 0 || *n > 255) return error(line, "shape is a number 0 to 255");
            h.shape = uint8_t(*n);
            i += 2;
        } else {
            return error(line, "a hotspot line is: hotspot rect|ellipse LEFT TOP RIGHT BOTTOM [pointer N] [-> LABEL]");
        }
        for (int k = 0; k < 4; k++, i++) {
            std::optional<int64_t> n;
            if (i < t.size() && !t[i].quoted) n = parse_number(t[i].text);
            if (!n || *n < -32768 || *n > 32767)
                return error(line, "a hotspot needs LEFT TOP RIGHT BOTTOM, each -32768 to 32767");
            h.box[k] = int16_t(*n);
        }
        // The pointer and script parts come in either order, and if one is given again the later
        // one counts.
        while (i < t.size()) {
            if (t[i].text == "pointer" && i + 1 < t.size()) {
                auto n = parse_number(t[i + 1].text);
                if (!n || *n < 0 || *n > 255) return error(line, "pointer is a number 0 to 255 (0, 1 or 2 in use)");
                h.pointer_class = uint8_t(*n);
                i += 2;
            } else if (t[i].text == "->" && i + 1 < t.size()) {
                const std::string& w = t[i + 1].text;
                if (w == "none") {
                    h.script_kind = TextHotspot::NO_SCRIPT;
                } else if (w.size() > 1 && w[0] == '@') {
                    auto n = parse_number(w.substr(1));
                    if (!n || *n < 0 || *n > 65535) return error(line, format("'%s' is not a record number", w.c_str()));
                    // '@0' is the same as none, since index 0 in the output means no script.
                    h.script_kind = n == 0 ? TextHotspot::NO_SCRIPT : TextHotspot::INDEX;
                    h.index = *n;
                } else if (is_identifier(w)) {
                    h.script_kind = TextHotspot::LABEL;
                    h.label = w;
                } else {
                    return error(line, format("'%s' is not a label", w.c_str()));
                }
                i += 2;
            } else {
                return error(line, format("unexpected '%s' in a hotspot line", t[i].text.c_str()));
            }
        }
        // Further hotspots are dropped and the error is raised once, so a long list does not flood
        // the report.
        if (s->hotspots.size() >= size_t(SCENE_HOTSPOTS)) {
            if (!s->too_many_hotspots) error(line, format("scene %d has more than 64 hotspots", s->number));
            s->too_many_hotspots = true;
            return;
        }
        s->hotspots.push_back(h);
    }

    bool raw_operand(int line, std::vector<Token>& t, size_t& i, uint8_t out[8]) {
        // [ XX XX XX XX XX XX XX XX ]
        size_t k = i + 1;
        // Bytes past the eighth are counted but not stored, so the message can give the true
        // number. i moves past ']' only on success.
        int count = 0;
        while (k < t.size() && t[k].text != "]") {
            const std::string& h = t[k].text;
            if (t[k].quoted || h.empty() || h.size() > 2 || !isxdigit((unsigned char)h[0]) ||
                (h.size() == 2 && !isxdigit((unsigned char)h[1]))) {
                error(line, format("'%s' is not a hexadecimal byte", h.c_str()));
                return false;
            }
            if (count < 8) out[count] = uint8_t(std::stoi(h, nullptr, 16));
            count++;
            k++;
        }
        if (k >= t.size()) {
            error(line, "'[' without ']'");
            return false;
        }
        if (count != 8) {
            error(line, format("an operand in brackets has 8 bytes, not %d", count));
            return false;
        }
        i = k + 1;
        return true;
    }

    static bool is_step_word(const Token& t) {
        return !t.quoted && (t.text == "->" || t.text == "then" || t.text == "else");
    }

    // i is the index of the opcode token, after any labels. The line is taken in three steps: the
    // opcode, the operand according to the opcode's kind, then the step targets. The record joins
    // the scene at the very end, so a line with an error adds none.
    void record_statement(int line, std::vector<Token>& t, size_t i) {
        TextScene* s = scene_for(line, "a record");
        if (!s) return;
        TextRecord r;
        r.line = line;
        const Token& op = t[i];
        bool found = false;
        for (uint32_t k = 0; k < OPCODE_COUNT; k++)
            if (!op.quoted && op.text == OPCODES[k].name) r.opcode = k, found = true;
        if (!found) {
            auto n = op.quoted ? std::nullopt : parse_number(op.text);
            if (n && *n >= 0 && *n <= 65535) {
                r.opcode = uint32_t(*n);
            } else {
                return error(line, format("unknown opcode '%s'", op.text.c_str()));
            }
        }
        i++;
        OperandKind kind = opcode_info(r.opcode).operand;
        const char* opname = r.opcode < OPCODE_COUNT ? OPCODES[r.opcode].name : "this opcode";
        if (i < t.size() && !t[i].quoted && t[i].text == "[") {
            if (!raw_operand(line, t, i, r.operand)) return;
        } else if (kind == OPERAND_NAME) {
            if (i >= t.size() || is_step_word(t[i])) return error(line, format("%s needs a resource name", opname));
            const std::string& name = t[i].text;
            // Seven characters leave the last of the 8 bytes at zero, which ends the name.
            if (name.size() > 7)
                return error(line, format("name '%s' is longer than 7 characters", name.c_str()));
            if (name.find('\0') != std::string::npos) return error(line, "a name cannot hold a 0 byte");
            for (unsigned char c : name)
                if (c >= 0x80) return error(line, format("name '%s' is not ASCII", name.c_str()));
            memcpy(r.operand, name.data(), name.size());
            i++;
        } else if (kind == OPERAND_NUMBER || kind == OPERAND_SCENE) {
            if (i >= t.size() || is_step_word(t[i]))
                return error(line, format("%s needs a %s", opname, kind == OPERAND_SCENE ? "scene" : "number"));
            auto n = t[i].quoted ? std::nullopt : parse_number(t[i].text);
            if (n) {
                if (*n < INT32_MIN || *n > INT32_MAX)
                    return error(line, format("%s does not fit 32 bits", t[i].text.c_str()));
                // Negative numbers are kept in 32-bit two's complement, low byte first: -2 becomes
                // FE FF FF FF.
                store_u32le(r.operand, uint32_t(int32_t(*n)));
            } else if (kind == OPERAND_SCENE && !t[i].quoted && is_identifier(t[i].text)) {
                r.scene_ref = t[i].text;
            } else {
                return error(line, format("'%s' is not a %s", t[i].text.c_str(),
                                          kind == OPERAND_SCENE ? "scene number or name" : "number"));
            }
            i++;
        } else if (kind == OPERAND_ITEMS) {
            // Fewer than eight items leave zeros behind them: items 4 and 7 give 04 07 and six
            // zero bytes. An empty list is accepted and leaves eight zeros.
            int count = 0;
            while (i < t.size() && !is_step_word(t[i])) {
                auto v = item_value(line, t[i], 255);
                if (!v) return;
                if (*v == 0) return error(line, "an item list cannot hold item 0 (0 ends the list)");
                if (count == 8) return error(line, "an item list holds at most 8 items");
                r.operand[count++] = uint8_t(*v);
                i++;
            }
        } else if (kind == OPERAND_ITEM) {
            if (i >= t.size() || is_step_word(t[i]))
                return error(line, "if_item_selected needs an item (0: nothing held)");
            auto v = item_value(line, t[i], 255);
            if (!v) return;
            r.operand[0] = uint8_t(*v);
            i++;
        }
        // '->' and 'else' both set the else step, so '-> a else b' is refused as given twice. A
        // surplus word after the operand, or after an opcode that takes none, is reported here as
        // unexpected.
        bool seen_else = false, seen_then = false;
        while (i < t.size()) {
            const Token& w = t[i];
            if (!is_step_word(w) || i + 1 >= t.size()) {
                return error(line, format("unexpected '%s' (after the operand come -> TARGET, then TARGET, else TARGET)",
                                          w.text.c_str()));
            }
            bool is_then = w.text == "then";
            if ((is_then && seen_then) || (!is_then && seen_else))
                return error(line, format("the %s step is given twice", is_then ? "then" : "else"));
            if (!parse_target(line, t[i + 1], is_then ? r.then_target : r.else_target)) return;
            (is_then ? seen_then : seen_else) = true;
            i += 2;
        }
        if (s->records.size() >= size_t(SCENE_RECORDS)) {
            if (!s->too_many_records) error(line, format("scene %d has more than 64 records", s->number));
            s->too_many_records = true;
            return;
        }
        // records.size() is the index this record is about to get, so the labels have to be bound
        // before the push_back.
        if (!s->pending_labels.empty()) {
            for (auto& p : s->pending_labels) s->labels[p.first] = s->records.size();
            s->pending_labels.clear();
        }
        r.section = s->section;
        s->records.push_back(r);
    }

    // Steps and hotspot indexes, once a scene is complete.
    void resolve_scene(TextScene& s) {
        // Runs after the text has been read, when labels and scene names further down are known
        // too. Targets become forward distances in records, counted from the record that holds
        // them.
        size_t count = s.records.size();
        for (size_t i = 0; i < count; i++) {
            TextRecord& r = s.records[i];
            // Without a written target the else step goes to the next record, provided the opcode
            // uses that step and no label stands between; otherwise it is 0, an end. The then step
            // defaults to 0.
            bool next_in_section = i + 1 < count && s.records[i + 1].section == r.section;
            int default_else = opcode_info(r.opcode).uses_else && next_in_section ? 1 : 0;
            for (int which = 0; which < 2; which++) {
                Target& target = which == 0 ? r.else_target : r.then_target;
                bool used = which == 0 ? opcode_info(r.opcode).uses_else : opcode_info(r.opcode).uses_then;
                int64_t step = 0;
                std::string shown;
                switch (target.kind) {
                case Target::DEFAULT: step = which == 0 ? default_else : 0; break;
                case Target::END: step = 0; break;
                case Target::NEXT: step = 1; shown = "next"; break;
                case Target::RAW: step = target.raw; shown = format("+%lld", (long long)target.raw); break;
                case Target::LABEL: {
                    auto it = s.labels.find(target.label);
                    if (it == s.labels.end()) {
                        error(r.line, format("unknown label '%s' in scene %d", target.label.c_str(), s.number));
                        continue;
                    }
                    // A step is stored as an unsigned distance, so a label on this record or an
                    // earlier one cannot be reached. From record 2 to a label at record 5 the step
                    // is 3.
                    if (it->second <= i) {
                        error(r.line, format("step to '%s' goes backwards", target.label.c_str()));
                        continue;
                    }
                    step = int64_t(it->second - i);
                    shown = "'" + target.label + "'";
                    if (step > 255) {
                        error(r.line, format("step to %s is more than 255 records", shown.c_str()));
                        continue;
                    }
                    break;
                }
                }
                // With 4 records, next on record 3 gives 3 + 1 = 4 and is refused, as the last
                // index is 3. A +N on a step the opcode does not use passes unchecked and is
                // written as given.
                if (step != 0 && (used || target.kind != Target::RAW) && i + size_t(step) >= count) {
                    error(r.line, format("step %s goes past the last record of scene %d", shown.c_str(), s.number));
                    continue;
                }
                (which == 0 ? r.else_target : r.then_target).raw = step;
            }
            if (!r.scene_ref.empty()) {
                auto it = scene_names.find(r.scene_ref);
                if (it == scene_names.end())
                    error(r.line, format("unknown scene '%s'", r.scene_ref.c_str()));
                else
                    store_u32le(r.operand, uint32_t(scenes[it->second].number));
            }
        }
        // Hotspots hold record indexes counted from the start of the scene, not distances. Index 0
        // already means no script, so a label on the first record is refused rather than turned
        // into a hotspot without one.
        for (TextHotspot& h : s.hotspots) {
            if (h.script_kind == TextHotspot::LABEL) {
                auto it = s.labels.find(h.label);
                if (it == s.labels.end()) {
                    error(h.line, format("unknown label '%s' in scene %d", h.label.c_str(), s.number));
                } else if (it->second == 0) {
                    error(h.line, format("a hotspot's script cannot start at record 0 ('%s'): index 0 means no script",
                                         h.label.c_str()));
                } else {
                    h.index = int64_t(it->second);
                }
            } else if (h.script_kind == TextHotspot::INDEX && size_t(h.index) >= count) {
                error(h.line, format("record @%lld lies past the last record of scene %d", (long long)h.index, s.number));
            }
        }
    }

    // On failure out is left as it was, since the finished bytes are swapped in as the last act.
    // Scenes are resolved even after errors in reading, so that both sorts are reported in one
    // run.
    bool finish(std::vector<uint8_t>& out) {
        finish_scene();
        for (TextScene& s : scenes)
            if (!s.shared) resolve_scene(s);
        // A full table needs a zero among its entries: 256 entries pass if one of them is 'combine
        // end', while 256 real combinations do not. A shorter table is ended by the zeros of the
        // header.
        size_t first_zero = combinations.size();
        for (size_t k = 0; k < combinations.size(); k++)
            if (combinations[k].second == 0) {
                first_zero = k;
                break;
            }
        if (combinations.size() > size_t(COMBINATION_ENTRIES))
            error(combinations[COMBINATION_ENTRIES].first, "the combination table holds at most 256 entries");
        else if (combinations.size() == size_t(COMBINATION_ENTRIES) && first_zero == combinations.size())
            error(combinations[COMBINATION_ENTRIES - 1].first,
                  "more than 255 combinations (the table needs a zero entry to end it)");
        if (!errors.empty()) return false;

        // The header is one 4-byte offset per scene number, then the combinations. It starts as
        // zeros, so a scene number that the text does not write keeps offset 0.
        std::vector<uint8_t> bytes(uint32_t(SCENE_HEADER_BYTES), 0);
        for (size_t k = 0; k < combinations.size(); k++)
            store_u32le(&bytes[4 * size_t(SCENE_COUNT) + 4 * k], combinations[k].second);
        for (const Piece& p : pieces) {
            if (p.is_data) {
                bytes.insert(bytes.end(), p.bytes.begin(), p.bytes.end());
                continue;
            }
            const TextScene& s = scenes[p.scene];
            if (bytes.size() > UINT32_MAX) {
                errors.push_back({s.line, "the scene data passes 4 GiB"});
                return false;
            }
            // The block begins at the current end of the output; for scene 5 that offset goes into
            // bytes 20 to 23.
            store_u32le(&bytes[4 * size_t(s.number)], uint32_t(bytes.size()));
            // A block is two counts, then 12 bytes a record and 12 bytes a hotspot: 2 records and
            // 1 hotspot take 8 + 24 + 12 = 44 bytes.
            append_u32(bytes, uint32_t(s.records.size()));
            append_u32(bytes, uint32_t(s.hotspots.size()));
            for (const TextRecord& r : s.records) {
                bytes.insert(bytes.end(), r.operand, r.operand + 8);
                append_u16(bytes, r.opcode);
                bytes.push_back(uint8_t(r.else_target.raw));
                bytes.push_back(uint8_t(r.then_target.raw));
            }
            for (const TextHotspot& h : s.hotspots) {
                bytes.push_back(h.shape);
                bytes.push_back(h.pointer_class);
                append_u16(bytes, uint32_t(h.script_kind == TextHotspot::NO_SCRIPT ? 0 : h.index));
                for (int16_t v : h.box) append_u16(bytes, uint16_t(v));
            }
        }
        // Shared blocks take the offset of the scene they name.
        for (const TextScene& s : scenes) {
            if (!s.shared) continue;
            const TextScene* other = &s;
            // Follows a chain, such as 9 same 8 and 8 same 3, to the scene that has a block. This
            // has to wait until the pieces are written, as offsets are known only then. depth
            // bounds the walk.
            for (int depth = 0; other->shared && depth < SCENE_COUNT; depth++) {
                auto by_name = scene_names.find(other->same_ref);
                if (by_name != scene_names.end()) other = &scenes[by_name->second];
                else other = &scenes[scene_numbers.at(int(*parse_number(other->same_ref)))];
            }
            store_u32le(&bytes[4 * size_t(s.number)], load_u32le(&bytes[4 * size_t(other->number)]));
        }
        out.swap(bytes);
        return true;
    }
};

}  // namespace

bool compile_scene_text(const std::string& text, std::vector<uint8_t>& out, std::vector<SceneTextError>& errors) {
    errors.clear();
    Compiler c(errors);
    int line_number = 0;
    size_t start = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;  // a UTF-8 byte order mark
    // The test is <= so that an empty text, or the empty rest after a final newline, still passes
    // through once as an empty line; the break at the bottom then ends the loop.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        line_number++;
        std::vector<Token> tokens;
        std::string error;
        if (!tokenize(line, tokens, error))
            c.error(line_number, error);
        else
            c.statement(line_number, tokens);
        if (end == text.size()) break;
        start = end + 1;
    }
    // An unbound label is reported at its own line only after later lines have been read, so
    // errors can arrive out of line order. The stable sort keeps those of one line in the order
    // found.
    std::stable_sort(errors.begin(), errors.end(),
                     [](const SceneTextError& a, const SceneTextError& b) { return a.line < b.line; });
    return c.finish(out) && errors.empty();
}
