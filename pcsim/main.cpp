// molvo-dos: runs the DOS program on the simulated PC.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dos/dos_host.h"
#include "hostkit/command_line.h"
#include "hostkit/printable_text.h"
#include "pcsim/frontend.h"
#include "pcsim/pcsim.h"
#include "posix/regular_file.h"

namespace {

// Turns the command line into a machine configuration, runs dos_main on the simulated PC and turns
// the result into an exit status. Options, the input script and the trace file are settled before
// the machine is reset, so a usage error ends the program before any DOS code runs. During the run
// two hooks do the host's work: the one at refresh start feeds in scripted input, and the one at
// vertical retrace writes screenshots, serves the window and can end the run. Both share main's
// locals with the code after the run, which prints the program's output and writes the WAVE file.
const char USAGE[] =
    "usage: molvo-dos [options] DIR [-- PROGRAM ARGUMENTS]\n"
    "  DIR                  folder that becomes drive C: and the current directory\n"
    "  --as NAME            the program's file name (default MOLVO.EXE; SETUP.EXE installs)\n"
    "  --blaster VALUE      the BLASTER variable and the card's settings (default\n"
    "                       \"A220 I5 D1 H5 T6\"; 'none': the variable is not set)\n"
    "  --dsp VERSION        the card's DSP version, e.g. 4.05 or 3.02 (default 4.05; 'none': no card)\n"
    "  --headless           no window and no sound device; the virtual clock\n"
    "  --no-mouse           no mouse driver (a zero INT 33h vector)\n"
    "  --input FILE         scripted input: lines 'N move X Y', 'N down|up left|right|middle',\n"
    "                       'N key esc|f5|f9|f12', 'N quit' (F12), 'N scan HEX'; N is the display\n"
    "                       refresh (60 a second) from 1; keys are held for 3 refreshes; '#' comments\n"
    "  --frames N           end the run after display refresh N\n"
    "  --shot N:FILE        at the vertical retrace of refresh N write the screen: a 24-bit BMP\n"
    "                       when FILE ends in .bmp, else raw RGB565; may be repeated\n"
    "  --audio FILE         write what the card played as a PCM WAVE file\n"
    "  --trace-ports FILE   write every port access (and software interrupt), one a line\n"
    "  --help               show this text\n";

int bad(const std::string& message) { return usage_error("molvo-dos", message); }

// The card answers where the BLASTER value says.
void card_from_blaster(const std::string& value, PcsimConfig& config) {
    // "A220 I5 D1 H5 T6" sets card_port 0x220, card_irq 5, card_dma 1 and card_hdma 5; T6 is
    // parsed but matches no setting. A setting the value leaves out keeps its PcsimConfig default.
    for (size_t i = 0; i < value.size(); ++i) {
        char letter = value[i];
        // Only a letter at the start of a word names a setting; without this test the A inside
        // "XA220" would move the port.
        if (i > 0 && value[i - 1] != ' ' && value[i - 1] != '\t') continue;
        const char* number = value.c_str() + i + 1;
        char* end = nullptr;
        long v = std::strtol(number, &end, letter == 'A' ? 16 : 10);
        // No digits follow the letter, so the default stays instead of the 0 that strtol returns.
        if (end == number) continue;
        if (letter == 'A') config.card_port = uint16_t(v);
        else if (letter == 'I') config.card_irq = int(v);
        else if (letter == 'D') config.card_dma = int(v);
        else if (letter == 'H') config.card_hdma = int(v);
    }
}

// One --shot request; several may name the same refresh, and each is then written.
struct Shot {
    int64_t frame;
    std::string path;
};

}  // namespace

int main(int argc, char** argv) {
    PcsimConfig config;
    std::string folder, name = "MOLVO.EXE", blaster = "A220 I5 D1 H5 T6", input_path, audio_path, trace_path;
    bool have_folder = false, headless = false, blaster_set = true;
    int64_t frames = -1;
    std::vector<Shot> shots;
    std::vector<std::string> program_arguments;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&](const char*& out) { return option_value(argc, argv, i, out); };
        const char* v = nullptr;
        long long number = 0;
        if (arg == "--help" || arg == "-h") {
            std::fputs(USAGE, stdout);
            return 0;
        } else if (arg == "--") {
            for (++i; i < argc; ++i) program_arguments.push_back(argv[i]);
        } else if (arg == "--as") {
            if (!value(v) || !*v || std::strchr(v, '\\')) return bad("--as needs a file name such as SETUP.EXE");
            name = v;
        } else if (arg == "--blaster") {
            if (!value(v)) return bad("--blaster needs a value such as \"A220 I5 D1 H5 T6\", or none");
            blaster_set = std::strcmp(v, "none") != 0;
            blaster = blaster_set ? v : "";
        } else if (arg == "--dsp") {
            if (!value(v)) return bad("--dsp needs a version such as 4.05, or none");
            if (std::strcmp(v, "none") == 0) {
                config.card = false;
                continue;
            }
            int major = 0, minor = 0;
            char tail = 0;
            // The third conversion catches trailing text: "4.05" converts two items and gives 4
            // and 5, while "4.05x" converts three and is refused.
            if (std::sscanf(v, "%d.%d%c", &major, &minor, &tail) != 2 || major < 0 || major > 255 || minor < 0 ||
                minor > 255)
                return bad(std::string("--dsp needs a version such as 4.05, not '") + v + "'");
            config.dsp_major = major;
            config.dsp_minor = minor;
        } else if (arg == "--headless") {
            headless = true;
        } else if (arg == "--no-mouse") {
            // Both flags are needed: with mouse_driver alone cleared, the INT 33h vector would
            // still point at an IRET instead of being zero.
            config.mouse_driver = config.mouse_vector = false;
        } else if (arg == "--input") {
            if (!value(v)) return bad("--input needs a file");
            input_path = v;
        } else if (arg == "--frames") {
            if (!value(v) || !whole_number(v, 1, INT32_MAX, number)) return bad("--frames needs a whole number N >= 1");
            frames = number;
        } else if (arg == "--shot") {
            int32_t frame = 0;
            std::string path;
            if (!value(v)) return bad("--shot needs N:FILE");
            if (!parse_shot(v, frame, path)) return bad(std::string("--shot needs N:FILE with N >= 1, not '") + v + "'");
            shots.push_back(Shot{frame, path});
        } else if (arg == "--audio") {
            if (!value(v)) return bad("--audio needs a file");
            audio_path = v;
        } else if (arg == "--trace-ports") {
            if (!value(v)) return bad("--trace-ports needs a file");
            trace_path = v;
        } else if (arg.size() > 1 && arg[0] == '-') {
            // A lone "-" does not come here; it is taken as DIR.
            return bad("unknown option '" + arg + "'");
        } else if (have_folder) {
            return bad("more than one DIR given");
        } else {
            folder = arg;
            have_folder = true;
        }
    }
    if (!have_folder) return bad("no DIR given");
    struct stat info;
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return bad("DIR '" + folder + "' is not a folder");
    if (!headless && !sdl_available()) return bad("built without SDL; use --headless");

    // The script is parsed before the trace file is opened, so a mistake in it does not truncate
    // an existing trace.
    std::vector<ScriptEvent> events;
    if (!input_path.empty()) {
        std::string text, error;
        if (!read_text_file(input_path, text))
            return bad("cannot read input file '" + input_path + "' (a regular file of at most 16 MiB)");
        if (!parse_script(text, events, error)) return bad(input_path + ": " + error);
    }

    FILE* trace = nullptr;
    if (!trace_path.empty()) {
        trace = std::fopen(trace_path.c_str(), "w");
        if (!trace) return bad("cannot write '" + trace_path + "'");
        // With a sink set, entries go straight to the file instead of piling up in the machine's
        // trace list. A read of port 03DAh that gives 08h at 5000 ns becomes "5000 in 03DA 08";
        // registers show their low 16 bits only.
        config.trace_sink = [trace](const PcsimTraceEntry& e) {
            if (e.kind == 'n')
                std::fprintf(trace, "%lld int %02X ax=%04X bx=%04X cx=%04X dx=%04X\n", (long long)e.time, e.port,
                             e.registers.eax & 0xFFFF, e.registers.ebx & 0xFFFF, e.registers.ecx & 0xFFFF,
                             e.registers.edx & 0xFFFF);
            else
                std::fprintf(trace, "%lld %s %04X %02X\n", (long long)e.time, e.kind == 'i' ? "in" : "out", e.port,
                             e.value);
        };
    }

    config.c_drive = folder;
    config.virtual_clock = headless;
    // With 'none' the card is still there, on the PcsimConfig defaults; the program just finds no
    // BLASTER variable to tell it where.
    if (blaster_set) {
        config.environment["BLASTER"] = blaster;
        card_from_blaster(blaster, config);
    }
    if (!headless && !sdl_open()) {
        std::fprintf(stderr, "molvo-dos: cannot open the SDL window: %s (use --headless without a display)\n",
                     sdl_error());
        return 1;
    }

    // The configuration must be complete by now, and the hooks are set afterwards because the
    // reset starts a fresh machine.
    pcsim_reset(config);
    dos_host_reset();
    size_t next_event = 0;
    int32_t mouse_x = 0, mouse_y = 0, buttons = 0;
    bool failed_shot = false;
    pcsim_set_hooks(
        [&](int64_t frame) {
            // Applies the events due at this refresh or earlier, in list order; next_event keeps
            // the place between calls, so each is applied once.
            for (; next_event < events.size() && events[next_event].frame <= frame; ++next_event) {
                const ScriptEvent& e = events[next_event];
                switch (e.kind) {
                    case ScriptEvent::MOVE:
                        // The script gives absolute positions but the machine takes movement:
                        // "move 100 50" followed by "move 120 40" sends +100,+50 and then +20,-10.
                        pcsim_mouse_move(e.x - mouse_x, e.y - mouse_y);
                        mouse_x = e.x;
                        mouse_y = e.y;
                        break;
                    // The machine wants the whole button state, so it is kept here: left down (1)
                    // and then right down (2) sends 3, and releasing left sends 2.
                    case ScriptEvent::DOWN: pcsim_mouse_buttons(buttons |= e.button); break;
                    case ScriptEvent::UP: pcsim_mouse_buttons(buttons &= ~e.button); break;
                    case ScriptEvent::SCAN: pcsim_key(e.scan); break;
                }
            }
        },
        [&](int64_t frame) {
            // Shots come before the checks that can stop the run, so a shot of the last refresh is
            // still written. A failed one is only noted, and the run goes on.
            for (const Shot& shot : shots)
                if (shot.frame == frame && !write_shot(shot.path, pcsim_vram())) failed_shot = true;
            if (!headless) {
                if (!sdl_frame(pcsim_vram(), pcsim_video_mode())) throw PcsimStop{};
                sdl_audio(audio_path.empty());
            }
            // Thrown at the retrace of refresh N, so --frames N includes nearly all of that
            // refresh; pcsim_run catches it and returns -1.
            if (frames > 0 && frame >= frames) throw PcsimStop{};
        });

    std::vector<std::string> arguments{"C:\\" + name};
    arguments.insert(arguments.end(), program_arguments.begin(), program_arguments.end());
    int code = pcsim_run(dos_main, arguments);
    // The hooks hold references to main's locals and must not be called once main has returned.
    pcsim_set_hooks(nullptr, nullptr);
    std::fputs(pcsim_output().c_str(), stdout);
    // Printed text is collected during the run and shown first, so the program's own last messages
    // come out even after a fault.
    if (code == PCSIM_FAULT) {
        std::fprintf(stderr, "molvo-dos: the program would have crashed the PC: %s\n", pcsim_fault().c_str());
        code = 3;
    }
    if (!headless) sdl_close();
    if (trace) std::fclose(trace);
    // A WAVE file that cannot be written makes the status 1, even where the program's own code or
    // the 3 for a fault would have been returned.
    if (!audio_path.empty() && !write_played_wave(audio_path)) {
        print_line(stderr, "molvo-dos: cannot write '" + audio_path + "'");
        return 1;
    }
    if (failed_shot) {
        std::fprintf(stderr, "molvo-dos: a screenshot could not be written\n");
        return 1;
    }
    // A run stopped by a hook gives -1, which counts as success; otherwise the program's exit code
    // is passed on.
    return code < 0 ? 0 : code;
}
