// The table of molvo-tool's commands, one source file each.
#include "tools/tool.h"

extern const ToolCommand command_pack, command_unpack, command_list, command_compile, command_decompile,
    command_check, command_import_image, command_import_sound, command_import_video, command_import_captions,
    command_export_captions, command_decode;

const std::vector<ToolCommand>& tool_commands() {
    // Built at the first call rather than during start-up, because the order in which objects of
    // different source files are initialised is not fixed. The order here is the one in which the
    // overview lists the commands.
    static const std::vector<ToolCommand> table = {
        command_pack,         command_unpack,       command_list,         command_compile,
        command_decompile,    command_check,        command_import_image, command_import_sound,
        command_import_video, command_import_captions, command_export_captions, command_decode,
    };
    return table;
}
