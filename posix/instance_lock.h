// One game at a time on one folder of settings and saves, so that two games
// never write one GAME.SAV: an exclusive lock on the file molvo.lock in the
// folder, held while the process lives. The system lets it go when the
// process ends, however it ends, so a crash leaves nothing stale behind.
#pragma once

#include <string>

enum class InstanceLock {
    TAKEN,         // this process holds it now
    HELD_ELSEWHERE,  // another game holds it
    UNAVAILABLE,   // the lock file cannot be made (a read-only folder): the game goes on without it
};

InstanceLock take_instance_lock(const std::string& folder);
// Lets the lock go (the tests; a game keeps it until it ends).
void release_instance_lock();
