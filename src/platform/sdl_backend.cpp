// The window backend: shows the shared software screen in an SDL window,
// scaled with its aspect kept, turns SDL's keyboard and mouse events into the
// keystrokes and pointer state of the platform layer, and sounds the beep as
// a short tone. An idle program waits for events a few milliseconds at a
// time, so the main loop never blocks and never spins, and the window is
// redrawn only when the picture changed, at most once per display frame.
#include "backend.h"
#include "platform.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// How long a keyboard read with nothing pending waits for an event: short
// enough to add no felt latency, long enough that idling costs next to no
// processor time.
constexpr int eventWaitMs = 5;
constexpr int pauseSliceMs = 5;
constexpr int defaultRefreshHz = 60;
constexpr int maxWindowScale = 16;
constexpr int keyQueueSize = 64;

// The mouse driver reports the buttons as they are when asked, so a click
// must not outlive the reads it was meant for: one that no pointer read has
// taken within this many keyboard reads (a click during a line input, say)
// is dropped instead of placing a sphere later.
constexpr int clickLifetimeReads = 2;

constexpr int beepFrequencyHz = 800;
constexpr int beepDurationMs = 120;
constexpr int beepFadeMs = 3;
constexpr int beepTailMs = 20; // silence after the tone so pausing never cuts it
constexpr int audioRateHz = 44100;
constexpr std::int16_t beepAmplitude = 5000;

// Rows of the 80 x 25 text screen: 25 rows of 16 pixels at the top.
constexpr int textScreenPixelRows = reportTextRows * cellHeight;

// The arrow pointer with its hot spot at the tip: 'X' black outline, 'o'
// white, '.' see-through.
constexpr int pointerWidth = 11;
constexpr int pointerHeight = 16;
constexpr std::array<std::string_view, pointerHeight> pointerShape = {
    "X..........", "XX.........", "XoX........", "XooX.......", //
    "XoooX......", "XooooX.....", "XoooooX....", "XooooooX...", //
    "XoooooooX..", "XooooooooX.", "XoooooXXXXX", "XooXooX....", //
    "XoX.XooX...", "XX..XooX...", "X....XooX..", "......XX...", //
};

constexpr std::uint32_t opaque = 0xFF000000u;
constexpr std::uint32_t pointerBlack = opaque;
constexpr std::uint32_t pointerWhite = opaque | 0xFFFFFFu;

int buttonBit(Uint8 sdlButton) {
    if (sdlButton == SDL_BUTTON_LEFT) return 1;
    if (sdlButton == SDL_BUTTON_RIGHT) return 2;
    return 0;
}

// The scan code of an extended key, 0 for any other key. With Num Lock off
// the keypad gives the keys printed under its digits.
int extendedScanCode(SDL_Keycode sym, Uint16 modifiers) {
    switch (sym) {
    case SDLK_UP:
        return ScanCode::up;
    case SDLK_DOWN:
        return ScanCode::down;
    case SDLK_LEFT:
        return ScanCode::left;
    case SDLK_RIGHT:
        return ScanCode::right;
    case SDLK_HOME:
        return ScanCode::home;
    case SDLK_END:
        return ScanCode::end;
    case SDLK_PAGEUP:
        return ScanCode::pageUp;
    case SDLK_PAGEDOWN:
        return ScanCode::pageDown;
    case SDLK_INSERT:
        return ScanCode::insert;
    case SDLK_DELETE:
        return ScanCode::del;
    case SDLK_F11:
        return ScanCode::f11;
    case SDLK_F12:
        return ScanCode::f12;
    case SDLK_TAB:
        return (modifiers & KMOD_SHIFT) ? ScanCode::shiftTab : 0;
    default:
        break;
    }
    if (sym >= SDLK_F1 && sym <= SDLK_F10) return ScanCode::f1 + static_cast<int>(sym - SDLK_F1);
    if (modifiers & KMOD_NUM) return 0;
    switch (sym) {
    case SDLK_KP_8:
        return ScanCode::up;
    case SDLK_KP_2:
        return ScanCode::down;
    case SDLK_KP_4:
        return ScanCode::left;
    case SDLK_KP_6:
        return ScanCode::right;
    case SDLK_KP_7:
        return ScanCode::home;
    case SDLK_KP_1:
        return ScanCode::end;
    case SDLK_KP_9:
        return ScanCode::pageUp;
    case SDLK_KP_3:
        return ScanCode::pageDown;
    case SDLK_KP_0:
        return ScanCode::insert;
    case SDLK_KP_PERIOD:
        return ScanCode::del;
    default:
        return 0;
    }
}

// The code of a key that types a control character (Enter, Esc, Backspace,
// Tab, Ctrl with a letter or a bracket), -1 for any other key. Printable
// characters come from text events instead, so that the keyboard layout and
// Shift are respected.
int controlCode(SDL_Keycode sym, Uint16 modifiers) {
    switch (sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return 13;
    case SDLK_ESCAPE:
        return 27;
    case SDLK_BACKSPACE:
        return 8;
    case SDLK_TAB:
        return (modifiers & KMOD_SHIFT) ? -1 : 9;
    default:
        break;
    }
    bool control = (modifiers & KMOD_CTRL) && !(modifiers & KMOD_ALT);
    if (!control) return -1;
    if (sym >= SDLK_a && sym <= SDLK_z) return 1 + static_cast<int>(sym - SDLK_a);
    if (sym == SDLK_LEFTBRACKET) return 27;
    if (sym == SDLK_BACKSLASH) return 28;
    if (sym == SDLK_RIGHTBRACKET) return 29;
    return -1;
}

class WindowBackend final : public Backend {
  public:
    ~WindowBackend() override {
        if (audioDevice != 0) SDL_CloseAudioDevice(audioDevice);
        if (texture) SDL_DestroyTexture(texture);
        if (renderer) SDL_DestroyRenderer(renderer);
        if (window) SDL_DestroyWindow(window);
        SDL_Quit();
    }

    // Opens the window, its renderer and texture, and the beep's audio
    // device; false with the reason in `error` when the window cannot open.
    bool open(const RunOptions& options, std::string& error) {
        // Keep Ctrl-C and kill working as for any terminal program; a close
        // request comes from the window alone.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
        SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
        SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
        if (SDL_Init(SDL_INIT_VIDEO) != 0) return fail("cannot open a window", error);
        int scale = std::clamp(options.windowScale, 1, maxWindowScale);
        window = SDL_CreateWindow("Kemb", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                  screenWidth * scale, screenHeight * scale, SDL_WINDOW_RESIZABLE);
        if (!window) return fail("cannot open a window", error);
        // The software renderer scales a 640 x 480 picture quickly and needs
        // no graphics driver; a renderer chosen through SDL_RENDER_DRIVER wins.
        Uint32 flags = SDL_GetHint(SDL_HINT_RENDER_DRIVER) ? 0u : Uint32{SDL_RENDERER_SOFTWARE};
        renderer = SDL_CreateRenderer(window, -1, flags);
        if (!renderer) renderer = SDL_CreateRenderer(window, -1, 0);
        if (!renderer) return fail("cannot draw into the window", error);
        SDL_RenderSetLogicalSize(renderer, screenWidth, screenHeight);
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                    screenWidth, screenHeight);
        if (!texture) return fail("cannot draw into the window", error);
        // The program draws its own pointer.
        SDL_ShowCursor(SDL_DISABLE);
        SDL_StartTextInput();
        frame.assign(screenWidth * screenHeight, opaque);
        shownPixels.assign(screenWidth * screenHeight, 0);
        readRefreshRate();
        openAudio();
        return true;
    }

    std::string readKey() override {
        expireClick();
        pumpEvents();
        if (queuedKeys == 0) {
            presentIfDue();
            SDL_Event event;
            if (SDL_WaitEventTimeout(&event, eventWaitMs)) {
                handleEvent(event);
                pumpEvents();
            }
        }
        presentIfDue();
        silenceWhenToneEnds();
        return takeKey();
    }

    void beforePointerRead() override { pumpEvents(); }

    void present() override { presentIfChanged(); }

    void sound() override {
        if (audioDevice == 0) return;
        // A beep already waiting to be played is enough; never pile them up.
        if (SDL_GetQueuedAudioSize(audioDevice) > toneBytes()) return;
        if (SDL_QueueAudio(audioDevice, tone.data(), toneBytes()) != 0) return;
        SDL_PauseAudioDevice(audioDevice, 0);
        tonePlaying = true;
    }

    void pause(int delayMs) override {
        Uint64 end = SDL_GetTicks64() + static_cast<Uint64>(std::max(delayMs, 0));
        for (;;) {
            pumpEvents();
            presentIfDue();
            Uint64 now = SDL_GetTicks64();
            if (now >= end) break;
            SDL_Delay(static_cast<Uint32>(std::min<Uint64>(end - now, pauseSliceMs)));
        }
        silenceWhenToneEnds();
    }

    bool headless() const override { return false; }

  private:
    bool fail(const char* what, std::string& error) {
        error = std::string(what) + ": " + SDL_GetError();
        return false;
    }

    // ------------------------------------------------------------ events --

    void pumpEvents() {
        SDL_Event event;
        while (SDL_PollEvent(&event)) handleEvent(event);
    }

    void handleEvent(const SDL_Event& event) {
        switch (event.type) {
        case SDL_QUIT:
            requestClose();
            break;
        case SDL_WINDOWEVENT:
            windowEvent(event.window);
            break;
        case SDL_KEYDOWN:
            keyDown(event.key);
            break;
        case SDL_TEXTINPUT:
            textInput(event.text.text);
            break;
        case SDL_MOUSEMOTION:
            movePointer(event.motion.x, event.motion.y);
            break;
        case SDL_MOUSEBUTTONDOWN:
            buttonDown(event.button);
            break;
        case SDL_MOUSEBUTTONUP:
            buttonUp(event.button);
            break;
        default:
            break;
        }
    }

    void windowEvent(const SDL_WindowEvent& event) {
        switch (event.event) {
        case SDL_WINDOWEVENT_CLOSE:
            requestClose();
            break;
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            windowNeedsPicture = true;
            break;
        case SDL_WINDOWEVENT_DISPLAY_CHANGED:
            readRefreshRate();
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            // A release while another window has the focus never reaches us.
            if (mouseDevice.installed) mouseDevice.heldButtons = 0;
            break;
        default:
            break;
        }
    }

    void keyDown(const SDL_KeyboardEvent& event) {
        SDL_Keycode sym = event.keysym.sym;
        Uint16 modifiers = event.keysym.mod;
        // Ctrl combinations type no text; the text event some systems send
        // after one must not arrive as a second key.
        swallowText = (modifiers & KMOD_CTRL) && !(modifiers & KMOD_ALT);
        if ((modifiers & KMOD_ALT) && (sym == SDLK_RETURN || sym == SDLK_KP_ENTER)) {
            if (event.repeat == 0) toggleFullScreen();
            swallowText = true;
            return;
        }
        if (int scan = extendedScanCode(sym, modifiers); scan != 0) {
            char bytes[2] = {'\0', static_cast<char>(scan)};
            pushKey(std::string_view(bytes, 2));
            swallowText = true;
            return;
        }
        if (int code = controlCode(sym, modifiers); code >= 0) {
            char byte = static_cast<char>(code);
            pushKey(std::string_view(&byte, 1));
            swallowText = true;
        }
    }

    void textInput(const char* text) {
        if (swallowText) return;
        for (const char* c = text; *c != '\0'; ++c) {
            auto byte = static_cast<unsigned char>(*c);
            if (byte >= 32 && byte <= 126) pushKey(std::string_view(c, 1));
        }
    }

    void toggleFullScreen() {
        bool full = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
        SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
        windowNeedsPicture = true;
    }

    // Event positions are already in screen pixels (the renderer's logical
    // size); the driver keeps the pointer inside the range the program set.
    void movePointer(int pixelX, int pixelY) {
        if (!mouseDevice.installed) return;
        mouseDevice.pointerX = std::clamp(pixelX, mouseDevice.minX, mouseDevice.maxX);
        mouseDevice.pointerY = std::clamp(pixelY, mouseDevice.minY, mouseDevice.maxY);
    }

    void buttonDown(const SDL_MouseButtonEvent& event) {
        if (!mouseDevice.installed) return;
        int bit = buttonBit(event.button);
        if (bit == 0) return;
        movePointer(event.x, event.y);
        // A press that is released before the next pointer read is still
        // seen once, by that read.
        if (mouseDevice.clickSeen) {
            mouseDevice.clickedButtons = 0;
            mouseDevice.clickSeen = false;
        }
        mouseDevice.heldButtons |= bit;
        mouseDevice.clickedButtons |= bit;
        clickAgeReads = 0;
    }

    void buttonUp(const SDL_MouseButtonEvent& event) {
        if (!mouseDevice.installed) return;
        int bit = buttonBit(event.button);
        if (bit == 0) return;
        movePointer(event.x, event.y);
        mouseDevice.heldButtons &= ~bit;
    }

    // Once a pointer read has reported a click it is over; one that no read
    // took in time is dropped.
    void expireClick() {
        if (mouseDevice.clickedButtons == 0) return;
        if (mouseDevice.clickSeen || ++clickAgeReads > clickLifetimeReads) {
            mouseDevice.clickedButtons = 0;
            mouseDevice.clickSeen = false;
        }
    }

    // -------------------------------------------------------------- keys --

    void pushKey(std::string_view key) {
        if (queuedKeys == keyQueueSize) return; // typed far ahead: drop the excess
        keyQueue[(firstKey + queuedKeys) % keyQueueSize] = key;
        ++queuedKeys;
    }

    std::string takeKey() {
        if (queuedKeys == 0) return {};
        std::string key = keyQueue[firstKey];
        firstKey = (firstKey + 1) % keyQueueSize;
        --queuedKeys;
        return key;
    }

    // ----------------------------------------------------------- picture --

    void readRefreshRate() {
        SDL_DisplayMode mode{};
        int display = SDL_GetWindowDisplayIndex(window);
        int hz = defaultRefreshHz;
        if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0)
            hz = mode.refresh_rate;
        frameIntervalMs = static_cast<Uint64>(std::max(1000 / hz, 1));
    }

    // Presents a changed picture unless the last present was less than a
    // display frame ago; the change then waits for a later read.
    void presentIfDue() {
        if (SDL_GetTicks64() - lastPresentMs < frameIntervalMs) return;
        presentIfChanged();
    }

    void presentIfChanged() {
        bool pictureChanged = convertChangedScreen();
        bool pointerShown = mouseDevice.installed && mouseDevice.visibility == 0;
        bool pointerChanged = pointerShown != shownPointer ||
                              (pointerShown && (mouseDevice.pointerX != shownPointerX ||
                                                mouseDevice.pointerY != shownPointerY));
        if (!pictureChanged && !pointerChanged && !windowNeedsPicture) return;
        shownPointer = pointerShown;
        shownPointerX = mouseDevice.pointerX;
        shownPointerY = mouseDevice.pointerY;
        windowNeedsPicture = false;
        drawFrame();
        lastPresentMs = SDL_GetTicks64();
    }

    // Converts the palette indices into `frame` when they differ from the
    // ones last shown. The generation tells cheaply that nothing was
    // written; the comparison catches writes that changed nothing, such as
    // the coordinate block rewritten with the same values on every pass.
    bool convertChangedScreen() {
        if (screen.generation == shownGeneration && screen.textMode == shownTextMode) return false;
        shownGeneration = screen.generation;
        bool modeChanged = screen.textMode != shownTextMode;
        shownTextMode = screen.textMode;
        if (!modeChanged &&
            std::memcmp(shownPixels.data(), screen.pixels.data(), shownPixels.size()) == 0)
            return false;
        std::memcpy(shownPixels.data(), screen.pixels.data(), shownPixels.size());
        std::array<std::uint32_t, 16> argb{};
        for (std::size_t i = 0; i < argb.size(); ++i) argb[i] = opaque | paletteRgb[i];
        // The text screen has 25 rows; below them the monitor stays dark.
        int shownRows = screen.textMode ? textScreenPixelRows : screenHeight;
        std::size_t shownCount = static_cast<std::size_t>(shownRows) * screenWidth;
        for (std::size_t i = 0; i < shownCount; ++i) frame[i] = argb[shownPixels[i] & 15];
        std::fill(frame.begin() + static_cast<std::ptrdiff_t>(shownCount), frame.end(), opaque);
        return true;
    }

    void drawFrame() {
        void* texturePixels = nullptr;
        int pitch = 0;
        if (SDL_LockTexture(texture, nullptr, &texturePixels, &pitch) != 0) return;
        auto* rows = static_cast<std::uint8_t*>(texturePixels);
        for (int y = 0; y < screenHeight; ++y)
            std::memcpy(rows + static_cast<std::ptrdiff_t>(y) * pitch,
                        frame.data() + static_cast<std::ptrdiff_t>(y) * screenWidth,
                        screenWidth * sizeof(std::uint32_t));
        if (shownPointer) drawPointer(rows, pitch);
        SDL_UnlockTexture(texture);
        SDL_RenderClear(renderer);
        SDL_RenderCopy(renderer, texture, nullptr, nullptr);
        SDL_RenderPresent(renderer);
    }

    // The pointer goes into the texture only, never into the screen's pixels.
    void drawPointer(std::uint8_t* rows, int pitch) const {
        for (int dy = 0; dy < pointerHeight; ++dy) {
            int y = shownPointerY + dy;
            if (y < 0 || y >= screenHeight) continue;
            auto* row =
                reinterpret_cast<std::uint32_t*>(rows + static_cast<std::ptrdiff_t>(y) * pitch);
            for (int dx = 0; dx < pointerWidth; ++dx) {
                int x = shownPointerX + dx;
                if (x < 0 || x >= screenWidth) continue;
                char mark =
                    pointerShape[static_cast<std::size_t>(dy)][static_cast<std::size_t>(dx)];
                if (mark == 'X')
                    row[x] = pointerBlack;
                else if (mark == 'o')
                    row[x] = pointerWhite;
            }
        }
    }

    // ------------------------------------------------------------- sound --

    // Without an audio device the beep is silent; the program runs on.
    void openAudio() {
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

    // A square wave with short ramps at both ends, so it starts and stops
    // without a click, followed by a little silence.
    void makeTone(int rateHz) {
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

    Uint32 toneBytes() const { return static_cast<Uint32>(tone.size() * sizeof(std::int16_t)); }

    // A paused device costs nothing while the program idles.
    void silenceWhenToneEnds() {
        if (!tonePlaying || SDL_GetQueuedAudioSize(audioDevice) != 0) return;
        SDL_PauseAudioDevice(audioDevice, 1);
        tonePlaying = false;
    }

    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    SDL_AudioDeviceID audioDevice = 0;
    std::vector<std::int16_t> tone;
    bool tonePlaying = false;

    std::vector<std::uint32_t> frame;      // the converted picture, without the pointer
    std::vector<std::uint8_t> shownPixels; // the palette indices `frame` was made from
    std::uint64_t shownGeneration = ~std::uint64_t{0};
    bool shownTextMode = false;
    bool shownPointer = false;
    int shownPointerX = -1, shownPointerY = -1;
    bool windowNeedsPicture = true;
    Uint64 lastPresentMs = 0;
    Uint64 frameIntervalMs = 1000 / defaultRefreshHz;

    std::array<std::string, keyQueueSize> keyQueue{};
    int firstKey = 0;
    int queuedKeys = 0;
    bool swallowText = false;
    int clickAgeReads = 0;
};

} // namespace

std::unique_ptr<Backend> makeWindowBackend(const RunOptions& options, std::string& error) {
    auto backend = std::make_unique<WindowBackend>();
    if (!backend->open(options, error)) return nullptr;
    return backend;
}
