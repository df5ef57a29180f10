#include "hostkit/input_script.h"

#include <cstdlib>
#include <sstream>

namespace {

// "esc, f5 or f9".
std::string name_list(const std::vector<std::string>& names) {
    std::string list;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0) list += i + 1 == names.size() ? " or " : ", ";
        list += names[i];
    }
    return list;
}

}  // namespace

bool parse_script_lines(const std::string& text, const ScriptGrammar& grammar, std::vector<ScriptLine>& lines,
                        std::string& error) {
    std::istringstream input(text);
    std::string line;
    int number = 0;
    while (std::getline(input, line)) {
        ++number;
        size_t hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::string frame_word, verb;
        if (!(words >> frame_word)) continue;
        auto fail = [&](const std::string& why) {
            error = "line " + std::to_string(number) + ": " + why;
            return false;
        };
        char* end = nullptr;
        long frame = std::strtol(frame_word.c_str(), &end, 10);
        if (*end || frame < 1 || frame > INT32_MAX) return fail("frame number '" + frame_word + "' is not 1 or more");
        if (!(words >> verb)) return fail("no event after the frame number");
        ScriptLine event{int32_t(frame), ScriptLine::MOVE};
        if (verb == "move") {
            long x, y;
            if (!(words >> x >> y) || x < grammar.lowest_coordinate || x > grammar.highest_coordinate ||
                y < grammar.lowest_coordinate || y > grammar.highest_coordinate)
                return fail("move needs two whole numbers X Y");
            event.x = int32_t(x);
            event.y = int32_t(y);
        } else if (verb == "down" || verb == "up") {
            std::string button;
            words >> button;
            event.kind = verb == "down" ? ScriptLine::DOWN : ScriptLine::UP;
            if (button == "left") event.button = 1;
            else if (button == "right") event.button = 2;
            else if (button == "middle") event.button = 4;
            else return fail(verb + " needs left, right or middle");
        } else if (verb == "key") {
            std::string name;
            words >> name;
            event.kind = ScriptLine::KEY;
            event.key = -1;
            for (size_t i = 0; i < grammar.keys.size(); ++i)
                if (name == grammar.keys[i]) event.key = int(i);
            if (event.key < 0) return fail("key needs " + name_list(grammar.keys));
        } else if (verb == "quit") {
            event.kind = ScriptLine::QUIT;
        } else if (verb == "scan" && grammar.scan_codes) {
            std::string hex;
            words >> hex;
            char* hex_end = nullptr;
            long value = hex.empty() ? -1 : std::strtol(hex.c_str(), &hex_end, 16);
            if (hex.empty() || *hex_end || value < 0 || value > 0xFF) return fail("scan needs a byte in hexadecimal");
            event.kind = ScriptLine::SCAN;
            event.scan = uint8_t(value);
        } else {
            return fail("unknown event '" + verb + "'");
        }
        std::string rest;
        if (words >> rest) return fail("unexpected '" + rest + "'");
        lines.push_back(event);
    }
    return true;
}
