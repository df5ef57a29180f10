// A stand-in for the store client library, built as steam_api64.dll for the
// tests under Wine: initialisation succeeds, the signed-in user has a fixed
// ID and the store's language is fixed to Russian.
#include <cstdint>
#include <cstring>

#define STAND_IN_EXPORT extern "C" __declspec(dllexport)

namespace {

constexpr uint64_t USER_ID = 76561198000000042ull;
constexpr char LANGUAGE[] = "russian";

uint64_t* get_steam_id(void*, uint64_t* result) {
    *result = USER_ID;
    return result;
}

const char* get_current_game_language(void*) { return LANGUAGE; }

void* unused_method(void*) { return nullptr; }

// Method tables laid out like the client's: the user interface's third
// method reports the ID, the apps interface's fifth reports the language.
void* user_methods[] = {reinterpret_cast<void*>(&unused_method), reinterpret_cast<void*>(&unused_method),
                        reinterpret_cast<void*>(&get_steam_id)};
void* apps_methods[] = {reinterpret_cast<void*>(&unused_method), reinterpret_cast<void*>(&unused_method),
                        reinterpret_cast<void*>(&unused_method), reinterpret_cast<void*>(&unused_method),
                        reinterpret_cast<void*>(&get_current_game_language)};
struct Interface {
    void** methods;
};
Interface user_interface = {user_methods};
Interface apps_interface = {apps_methods};

bool initialised;
uintptr_t context_counter = 1;

}  // namespace

STAND_IN_EXPORT int SteamInternal_SteamAPI_Init(const char* interface_versions, void*) {
    // The list must name the user and apps interfaces the caller asks for later.
    bool user = false, apps = false;
    for (const char* name = interface_versions; name != nullptr && *name != '\0'; name += std::strlen(name) + 1) {
        user = user || std::strcmp(name, "SteamUser023") == 0;
        apps = apps || std::strcmp(name, "STEAMAPPS_INTERFACE_VERSION008") == 0;
    }
    initialised = user && apps;
    return initialised ? 0 : 1;
}

STAND_IN_EXPORT int32_t SteamAPI_GetHSteamUser() { return initialised ? 1 : 0; }

STAND_IN_EXPORT void* SteamInternal_FindOrCreateUserInterface(int32_t user, const char* version) {
    if (user != 1 || version == nullptr) return nullptr;
    if (std::strcmp(version, "SteamUser023") == 0) return &user_interface;
    if (std::strcmp(version, "STEAMAPPS_INTERFACE_VERSION008") == 0) return &apps_interface;
    return nullptr;
}

// record: the creation callback, a counter, then the slot for the interface.
STAND_IN_EXPORT void* SteamInternal_ContextInit(void* record) {
    auto fields = static_cast<void**>(record);
    if (reinterpret_cast<uintptr_t>(fields[1]) != context_counter) {
        fields[1] = reinterpret_cast<void*>(context_counter);
        reinterpret_cast<void (*)(void*)>(fields[0])(&fields[2]);
    }
    return &fields[2];
}
