// The store client of the 64-bit build, loaded only when "steam_api64.dll"
// is present. Its functions and the two interfaces' methods are declared
// here by hand: the client is called through the plain exports and the
// method tables of its user and apps interfaces.
#include <windows.h>

#include <cstdint>

#include "core/host.h"
#include "win/setup/launch_rules.h"
#include "win/win_host.h"

#if !defined(MOLVO_W95)

namespace {

using SteamInitFn = int (*)(const char* interface_versions, void* error_message);
using ContextInitFn = void* (*)(void* context_record);
using FindOrCreateUserInterfaceFn = void* (*)(int32_t user, const char* version);
using GetHSteamUserFn = int32_t (*)();
// Methods return a 64-bit ID record through a hidden result pointer that
// follows the interface pointer; a name comes back directly.
using GetSteamIdFn = uint64_t* (*)(void* self, uint64_t* result);
using GetLanguageFn = const char* (*)(void* self);

constexpr int USER_GET_STEAM_ID = 2;          // method index in the user interface
constexpr int APPS_GET_CURRENT_LANGUAGE = 4;  // method index in the apps interface

// The interface versions this program uses, each ending with a zero, the list with one more.
constexpr char INTERFACE_VERSIONS[] = "SteamUtils010\0SteamUser023\0STEAMAPPS_INTERFACE_VERSION008\0";

ContextInitFn context_init;
FindOrCreateUserInterfaceFn find_or_create_user_interface;
GetHSteamUserFn get_steam_user;

void create_user_interface(void* slot) {
    *static_cast<void**>(slot) = find_or_create_user_interface(get_steam_user(), "SteamUser023");
}

void create_apps_interface(void* slot) {
    *static_cast<void**>(slot) = find_or_create_user_interface(get_steam_user(), "STEAMAPPS_INTERFACE_VERSION008");
}

// A context record: the creation callback, a counter the client keeps, and
// the slot that receives the interface pointer.
void* user_context[3] = {reinterpret_cast<void*>(&create_user_interface), nullptr, nullptr};
void* apps_context[3] = {reinterpret_cast<void*>(&create_apps_interface), nullptr, nullptr};

void* interface_of(void** context) {
    void** slot = static_cast<void**>(context_init(context));
    return slot != nullptr ? *slot : nullptr;
}

// An export of the client, by name, as the function type it is declared with.
template <typename Fn>
Fn client_function(HMODULE client, const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(client, name)));
}

template <typename Fn>
Fn method(void* self, int index) {
    return reinterpret_cast<Fn>((*static_cast<void***>(self))[index]);
}

// The signed decimal text of value.
void signed_decimal(int64_t value, wchar_t* out) {
    wchar_t digits[24];
    int n = 0;
    uint64_t magnitude = value < 0 ? uint64_t(0) - uint64_t(value) : uint64_t(value);
    do {
        digits[n++] = wchar_t(L'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    int at = 0;
    if (value < 0) out[at++] = L'-';
    while (n > 0) out[at++] = digits[--n];
    out[at] = L'\0';
}

}  // namespace

void join_store(wchar_t* user_data_folder, size_t capacity) {
    HANDLE present = CreateFileA("steam_api64.dll", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (present == INVALID_HANDLE_VALUE) return;
    CloseHandle(present);

    HMODULE client = LoadLibraryA("steam_api64.dll");
    if (client == nullptr) return;
    auto init = client_function<SteamInitFn>(client, "SteamInternal_SteamAPI_Init");
    context_init = client_function<ContextInitFn>(client, "SteamInternal_ContextInit");
    find_or_create_user_interface =
        client_function<FindOrCreateUserInterfaceFn>(client, "SteamInternal_FindOrCreateUserInterface");
    get_steam_user = client_function<GetHSteamUserFn>(client, "SteamAPI_GetHSteamUser");
    if (init == nullptr || context_init == nullptr || find_or_create_user_interface == nullptr ||
        get_steam_user == nullptr) {
        return;
    }
    if (init(INTERFACE_VERSIONS, nullptr) != 0) return;

    if (void* user = interface_of(user_context)) {
        uint64_t id = 0;
        method<GetSteamIdFn>(user, USER_GET_STEAM_ID)(user, &id);
        wchar_t folder[32];
        signed_decimal(int64_t(id), folder);
        size_t length = path_length(user_data_folder);
        // Refused rather than cut: the folder stays the plain data folder.
        if (path_append(user_data_folder, capacity, static_cast<const wchar_t*>(folder)) &&
            path_append(user_data_folder, capacity, L"\\")) {
            CreateDirectoryW(user_data_folder, nullptr);
        } else {
            user_data_folder[length] = L'\0';
        }
    }

    void* apps = interface_of(apps_context);
    current_language = apps != nullptr
                           ? language_from_store(method<GetLanguageFn>(apps, APPS_GET_CURRENT_LANGUAGE)(apps))
                           : LANGUAGE_ENGLISH;
}

#endif
