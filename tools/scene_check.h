// Checking a GAME resource for authors (molvo-tool check): every problem
// is handed to report with the scene (-1 for the resource as a whole), the
// record or hotspot (-1 when none) and a one-line message. The game itself
// does not link this.
#pragma once

#include <cstddef>
#include <cstdint>

struct SceneProblem {
    int32_t scene;
    int32_t record;
    int32_t hotspot;
    char message[120];
};
using SceneProblemReport = void (*)(const SceneProblem& problem, void* context);
// Returns the number of problems.
int scene_data_check(const uint8_t* data, size_t size, SceneProblemReport report, void* context);
