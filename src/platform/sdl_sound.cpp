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
// How long after its queue is empty a tone is given to leave the device's
// and the sound server's buffers before the device is closed.
constexpr Uint64 toneDrainMs = 60;

} // namespace

SdlSound::~SdlSound() {
    closeDevice();
}

namespace {

// The sound libraries tell the terminal at length why no device opened:
// nothing of that is the user's concern, so their messages are kept from
// standard error while a device opens.
template <typename Open> void withoutMessages(Open open) {
    int savedError = ::dup(STDERR_FILENO);
    int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (savedError >= 0 && nowhere >= 0) dup2(nowhere, STDERR_FILENO);
    if (nowhere >= 0) ::close(nowhere);
    open();
    if (savedError >= 0) {
        dup2(savedError, STDERR_FILENO);
        close(savedError);
    }
}

} // namespace

// The device is opened once to learn whether there is one and at what
// rate it plays, then closed, and the audio subsystem with it: an open
// device, even a paused one, has its audio thread wake up every few
// milliseconds, and some sound systems look for new devices ten times a
// second while the subsystem runs. Each beep starts both again, and both
// stop when the tone is over. Without a device the beep shows
// as the visual bell; the program runs on.
void SdlSound::open() {
    withoutMessages([this] {
        int rateHz = 0;
        if (!openDevice(rateHz)) return;
        makeTone(rateHz);
        deviceFound_ = true;
        closeDevice();
    });
    if (!deviceFound_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SdlSound::openDevice(int& rateHz) {
    if (SDL_WasInit(SDL_INIT_AUDIO) == 0 && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    SDL_AudioSpec wanted{};
    wanted.freq = audioRateHz;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 1;
    wanted.samples = 512;
    SDL_AudioSpec obtained{};
    audioDevice_ =
        SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    rateHz = obtained.freq > 0 ? obtained.freq : audioRateHz;
    return audioDevice_ != 0;
}

void SdlSound::closeDevice() {
    if (audioDevice_ != 0) SDL_CloseAudioDevice(audioDevice_);
    audioDevice_ = 0;
    tonePlaying_ = false;
    if (SDL_WasInit(SDL_INIT_AUDIO) != 0) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// A square wave with short ramps at both ends, so that it starts and stops
// without a click, followed by a little silence.
void SdlSound::makeTone(int rateHz) {
    toneRateHz_ = rateHz;
    int toneSamples = rateHz * beepDurationMs / 1000;
    int fadeSamples = std::max(rateHz * beepFadeMs / 1000, 1);
    int tailSamples = rateHz * beepTailMs / 1000;
    int halfPeriod = std::max(rateHz / (2 * beepFrequencyHz), 1);
    tone_.assign(static_cast<std::size_t>(toneSamples + tailSamples), 0);
    for (int i = 0; i < toneSamples; ++i) {
        int ramp = std::min({i, toneSamples - 1 - i, fadeSamples});
        int level = beepAmplitude * ramp / fadeSamples;
        tone_[static_cast<std::size_t>(i)] =
            static_cast<std::int16_t>((i / halfPeriod) % 2 == 0 ? level : -level);
    }
}

Uint32 SdlSound::toneBytes() const {
    return static_cast<Uint32>(tone_.size() * sizeof(std::int16_t));
}

void SdlSound::beep() {
    if (audioDevice_ == 0 && deviceFound_) {
        int rateHz = 0;
        withoutMessages([&] { openDevice(rateHz); });
        // A device that plays at another rate now than at start-up would
        // play the tone at another pitch: it is not used, and neither is
        // one that no longer opens.
        if (audioDevice_ == 0 || rateHz != toneRateHz_) closeDevice();
    }
    if (audioDevice_ == 0) {
        bellEndMs_ = SDL_GetTicks64() + visualBellMs;
        return;
    }
    // A beep already waiting to be played is enough; never pile them up.
    if (SDL_GetQueuedAudioSize(audioDevice_) > toneBytes()) return;
    if (SDL_QueueAudio(audioDevice_, tone_.data(), toneBytes()) != 0) return;
    SDL_PauseAudioDevice(audioDevice_, 0);
    tonePlaying_ = true;
    // Whatever was queued plays first; the device's own buffer and the
    // sound server's play on after the queue is empty.
    Uint64 queuedMs = SDL_GetQueuedAudioSize(audioDevice_) / sizeof(std::int16_t) * 1000 /
                      static_cast<Uint64>(toneRateHz_);
    toneEndMs_ = SDL_GetTicks64() + queuedMs + toneDrainMs;
}

void SdlSound::silenceWhenToneEnds() {
    if (!tonePlaying_) return;
    Uint64 nowMs = SDL_GetTicks64();
    if (nowMs < toneEndMs_) return;
    if (SDL_GetQueuedAudioSize(audioDevice_) != 0) {
        toneEndMs_ = nowMs + toneDrainMs;
        return;
    }
    closeDevice();
}

bool SdlSound::bellRinging() const {
    return SDL_GetTicks64() < bellEndMs_;
}

Uint64 SdlSound::nextTimeMs(bool bellShown) const {
    Uint64 next = noTime;
    if (tonePlaying_) next = toneEndMs_;
    if (bellShown || bellRinging()) next = std::min(next, bellEndMs_);
    return next;
}
