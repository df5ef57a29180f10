// The simulated PC as the tests of it and of the DOS host start it.
#pragma once

#include <string>

#include "pcsim/pcsim.h"

// A machine on the virtual clock with tracing on; C: is c_drive.
inline PcsimConfig test_config(const std::string& c_drive = "/nonexistent") {
    PcsimConfig config;
    config.virtual_clock = true;
    config.trace = true;
    config.c_drive = c_drive;
    return config;
}

// The simulated PC at its start, no program's hooks installed.
inline void fresh_pc(const PcsimConfig& config) {
    pcsim_reset(config);
    pcsim_set_hooks(nullptr, nullptr);
}
