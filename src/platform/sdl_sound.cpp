// The window's beep: a short square-wave tone queued on an SDL audio
// device, or, where no sound device opens, the visual bell's time (the
// picture shows the bell while it lasts).
#include "sdl_window.h"

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int beepFrequencyHz = 800;
constexpr int beepDurationMs = 120;
constexpr int beepFadeMs = 3;
constexpr int beepTailMs = 20; // silence after the tone, so that pausing never cuts it
constexpr int audioRateHz = 44100;
constexpr int beepAmplitude = 5000;
// Without a sound device the beep inverts the window's picture this long.
constexpr Uint64 visualBellMs = 100;

} // namespace

SdlSound::~SdlSound() {
    if (audioDevice != 0) SDL_CloseAudioDevice(audioDevice);
}

// Without an audio device the beep shows as the visual bell; the program
// runs on. The sound libraries tell the terminal at length why no device
// opened: nothing of that is the user's concern, so their messages are
// kept from standard error while the device opens.
void SdlSound::open() {
    int savedError = ::dup(STDERR_FILENO);
    int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (savedError >= 0 && nowhere >= 0) dup2(nowhere, STDERR_FILENO);
    if (nowhere >= 0) ::close(nowhere);
    openDevice();
    if (savedError >= 0) {
        dup2(savedError, STDERR_FILENO);
        close(savedError);
    }
}

void SdlSound::openDevice() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
    SDL_AudioSpec wanted{};
    wanted.freq = audioRateHz;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 1;
    wanted.samples = 512;
    SDL_AudioSpec obtained{};
    audioDevice =
        SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (audioDevice == 0) return;
    makeTone(obtained.freq > 0 ? obtained.freq : audioRateHz);
}

// A square wave with short ramps at both ends, so that it starts and stops
// without a click, followed by a little silence.
void SdlSound::makeTone(int rateHz) {
    int toneSamples = rateHz * beepDurationMs / 1000;
    int fadeSamples = std::max(rateHz * beepFadeMs / 1000, 1);
    int tailSamples = rateHz * beepTailMs / 1000;
    int halfPeriod = std::max(rateHz / (2 * beepFrequencyHz), 1);
    tone.assign(static_cast<std::size_t>(toneSamples + tailSamples), 0);
    for (int i = 0; i < toneSamples; ++i) {
        int ramp = std::min({i, toneSamples - 1 - i, fadeSamples});
        int level = beepAmplitude * ramp / fadeSamples;
        tone[static_cast<std::size_t>(i)] =
            static_cast<std::int16_t>((i / halfPeriod) % 2 == 0 ? level : -level);
    }
}

Uint32 SdlSound::toneBytes() const {
    return static_cast<Uint32>(tone.size() * sizeof(std::int16_t));
}

void SdlSound::beep() {
    if (audioDevice == 0) {
        bellEndMs = SDL_GetTicks64() + visualBellMs;
        return;
    }
    // A beep already waiting to be played is enough; never pile them up.
    if (SDL_GetQueuedAudioSize(audioDevice) > toneBytes()) return;
    if (SDL_QueueAudio(audioDevice, tone.data(), toneBytes()) != 0) return;
    SDL_PauseAudioDevice(audioDevice, 0);
    tonePlaying = true;
}

void SdlSound::silenceWhenToneEnds() {
    if (!tonePlaying || SDL_GetQueuedAudioSize(audioDevice) != 0) return;
    SDL_PauseAudioDevice(audioDevice, 1);
    tonePlaying = false;
}

bool SdlSound::bellRinging() const {
    return SDL_GetTicks64() < bellEndMs;
}
