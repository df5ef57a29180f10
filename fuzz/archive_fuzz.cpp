// Fuzz target: an archive file (directory and resources) opened as GAME1.WAD,
// every listed resource opened and read, pictures loaded, videos streamed.
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/archive.h"
#include "core/image.h"
#include "fuzz/support/fuzz_files.h"

// Walks the directory of the served archive, so the names, types and sizes it tries come from the
// input itself. An input that does not open as an archive ends the run early.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 20)) return 0;
    fuzz_serve_file("GAME1.WAD", data, size);
    current_language = size > 0 ? data[0] & 1 : 0;
    if (!archive_open(1)) return 0;

    static uint8_t buffer[70000];
    static uint16_t surface[64 * 64];
    const ResourceEntry* directory = archive_directory();
    for (int i = 0; i < 32 && directory[i].size != 0; ++i) {
        // The ninth byte stays zero, so a name filling all 8 bytes is still terminated.
        char name[9] = {};
        std::memcpy(name, directory[i].name, 8);
        int type = directory[i].key >> 4;
        int32_t resource_size = -1;
        ResourceHandle handle = resource_open(name, type, &resource_size);
        if (handle.kind == ResourceHandle::NONE) continue;
        int32_t count = resource_size < int32_t(sizeof buffer) ? resource_size : int32_t(sizeof buffer);
        resource_read(&handle, buffer, count);
        if (type == RESOURCE_VIDEO) {
            // Goes back over the bytes just read, so the second read covers data already streamed.
            resource_seek(&handle, -count, 1);
            resource_read(&handle, buffer, 100);
        }
        resource_close(&handle);
        if (type == RESOURCE_IMAGE) {
            uint16_t* pixels = image_load(name, nullptr, 0, nullptr, nullptr, 0, 0);
            image_free(pixels);
            // Starting at column 10, row 10 of the 64x64 surface leaves 64 - 10 = 54 pixels each
            // way; a row is 64 * 2 = 128 bytes.
            image_load(name, surface + 64 * 10 + 10, 128, nullptr, nullptr, 54, 54);
        }
    }
    archive_close();
    return 0;
}
