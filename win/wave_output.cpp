// Wave output: two buffers of 2048 mono 16-bit samples at 22050 Hz, refilled
// by the audio thread each time the device hands one back (MM_WOM_DONE to
// the game window releases buffer_done). Without a device, or once it has
// stopped, the main thread drains the mixer at the real rate instead, so
// that sounds still end on time and scripts waiting for them go on. The
// main thread tells the core how far the device plays behind the mixer.
#include <windows.h>
#include <mmsystem.h>

#include "core/host.h"
#include "win/wave_delay.h"
#include "win/win_host.h"

volatile int32_t audio_running;
HANDLE buffer_done;

namespace {

constexpr int BUFFER_SAMPLES = WAVE_BUFFER_SAMPLES;
constexpr DWORD BUFFER_BYTES = BUFFER_SAMPLES * 2;
// A device that hands back no buffer for this long while the game is not
// minimised has stopped (two buffers last 186 ms).
constexpr DWORD DEVICE_STALL_MS = 2000;

HWAVEOUT wave_device;
int16_t wave_data[WAVE_BUFFERS][BUFFER_SAMPLES];
WAVEHDR wave_headers[WAVE_BUFFERS];
// Samples handed to the device so far, wrapping at 2^32 as its position does.
volatile LONG samples_written;
HANDLE audio_thread;
CRITICAL_SECTION sound_section;
bool sound_section_ready;
// Set by the audio thread as its last act when the device stopped taking
// buffers; from then on nobody but the main thread mixes.
volatile LONG device_stopped;
SilentPlayback silent_playback;

DWORD WINAPI audio_thread_main(void*) {
    int i = 0;
    while (audio_running) {
        if (WaitForSingleObject(buffer_done, DEVICE_STALL_MS) == WAIT_TIMEOUT) {
            if (!window_minimized && audio_running) break;
            continue;
        }
        while (window_minimized && audio_running) Sleep(10);
        if (!audio_running) return 0;
        waveOutUnprepareHeader(wave_device, &wave_headers[i], sizeof(WAVEHDR));
        mix_sound(wave_data[i], 16, BUFFER_SAMPLES);
        waveOutPrepareHeader(wave_device, &wave_headers[i], sizeof(WAVEHDR));
        if (waveOutWrite(wave_device, &wave_headers[i], sizeof(WAVEHDR)) != MMSYSERR_NOERROR) break;
        InterlockedExchangeAdd(&samples_written, BUFFER_SAMPLES);
        i = 1 - i;
    }
    if (audio_running) InterlockedExchange(&device_stopped, 1);
    return 0;
}

bool device_playing() { return audio_running && InterlockedCompareExchange(&device_stopped, 0, 0) == 0; }

// The samples written and not yet heard, the system's own delay included
// where the device's position accounts for it.
int64_t samples_unheard() {
    MMTIME position{};
    position.wType = TIME_SAMPLES;
    bool known = waveOutGetPosition(wave_device, &position, sizeof position) == MMSYSERR_NOERROR;
    // A driver may answer in another unit; bytes are two a sample.
    uint32_t played = position.wType == TIME_SAMPLES ? position.u.sample : position.u.cb / 2;
    known = known && (position.wType == TIME_SAMPLES || position.wType == TIME_BYTES);
    // Read after the position, so that it counts every sample played.
    uint32_t written = uint32_t(InterlockedCompareExchange(&samples_written, 0, 0));
    return wave_samples_unheard(written, played, known);
}

}  // namespace

void audio_open() {
    if (!sound_section_ready) {
        InitializeCriticalSection(&sound_section);
        sound_section_ready = true;
    }
    WAVEFORMATEX format = {};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 1;
    format.nSamplesPerSec = 22050;
    format.nAvgBytesPerSec = 44100;
    format.nBlockAlign = 2;
    format.wBitsPerSample = 16;
    device_stopped = 0;
    samples_written = 0;
    silent_playback = SilentPlayback{};
    if (waveOutOpen(&wave_device, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(game_window), 0,
                    CALLBACK_WINDOW) != MMSYSERR_NOERROR) {
        wave_device = nullptr;
        return;
    }
    for (int i = 0; i < WAVE_BUFFERS; ++i) {
        wave_headers[i] = WAVEHDR{};
        wave_headers[i].lpData = reinterpret_cast<LPSTR>(wave_data[i]);
        wave_headers[i].dwBufferLength = BUFFER_BYTES;
        waveOutPrepareHeader(wave_device, &wave_headers[i], sizeof(WAVEHDR));
        if (waveOutWrite(wave_device, &wave_headers[i], sizeof(WAVEHDR)) == MMSYSERR_NOERROR)
            InterlockedExchangeAdd(&samples_written, BUFFER_SAMPLES);
    }
    buffer_done = CreateSemaphoreA(nullptr, 0, 2, nullptr);
    audio_running = 1;
    audio_thread = CreateThread(nullptr, 0, audio_thread_main, nullptr, 0, nullptr);
    if (audio_thread == nullptr) audio_running = 0;
}

void audio_close() {
    if (audio_running) {
        audio_running = 0;
        ReleaseSemaphore(buffer_done, 1, nullptr);
        WaitForSingleObject(audio_thread, INFINITE);
        CloseHandle(audio_thread);
        audio_thread = nullptr;
    }
    if (buffer_done != nullptr) {
        CloseHandle(buffer_done);
        buffer_done = nullptr;
    }
    if (wave_device != nullptr) {
        // Reset first: a header still queued on the device cannot be unprepared.
        waveOutReset(wave_device);
        for (auto& header : wave_headers) waveOutUnprepareHeader(wave_device, &header, sizeof(WAVEHDR));
        waveOutClose(wave_device);
        wave_device = nullptr;
    }
    sound_output_latency = 0;
    if (sound_section_ready) {
        DeleteCriticalSection(&sound_section);
        sound_section_ready = false;
    }
}

void audio_advance(int32_t tick) {
    if (device_playing()) {
        sound_output_latency = ticks_of_samples(samples_unheard());
        return;
    }
    sound_output_latency = 0;
    silent_playback_advance(silent_playback, tick);
}

// Before audio_open and after audio_close there is no other thread: nothing to lock.
void sound_lock() {
    if (sound_section_ready) EnterCriticalSection(&sound_section);
}

void sound_unlock() {
    if (sound_section_ready) LeaveCriticalSection(&sound_section);
}
