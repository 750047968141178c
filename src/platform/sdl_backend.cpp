// The window backend: shows the shared software screen in an SDL window,
// scaled with its aspect kept, turns SDL's keyboard and mouse events into the
// keystrokes and pointer state of the platform layer, and sounds the beep as
// a short tone, or shows it as a visual bell where no sound device opens.
// The window opens at the largest scale that fits the display, and Alt+Enter
// toggles full screen, with or without a window manager. An idle program
// waits for events a few milliseconds at a time, so the main loop never
// blocks and never spins. The window is presented once per input, when the
// program comes back for the next key, and only the changed box of the
// picture and the pointer's old and new places are drawn again and sent to
// the window system.
#include "backend.h"
#include "input.h"
#include "mouse.h"
#include "platform.h"
#include "screen.h"

#include <SDL.h>
#include <SDL_syswm.h>
#if defined(SDL_VIDEO_DRIVER_X11) && defined(KEMB_WITH_X11)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

// How long a keyboard read with nothing pending waits for an event. The
// wait ends at once when an event arrives, so it adds no latency; it only
// sets how often an idle program wakes up: 20 times a second keeps an idle
// window well under 2 % of a core, also in a debug build. A visual bell on
// screen shortens it.
constexpr int eventWaitMs = 50;
constexpr int pauseSliceMs = 5;
constexpr int keyQueueSize = 64;

// The mouse driver reports the buttons as they are when asked, so a click
// must not outlive the reads it was meant for: one that no pointer read has
// taken within this many keyboard reads (a click during a line input, say)
// is dropped instead of placing a sphere later.
constexpr int clickLifetimeReads = 2;

constexpr int beepFrequencyHz = 800;
constexpr int beepDurationMs = 120;
constexpr int beepFadeMs = 3;
constexpr int beepTailMs = 20; // silence after the tone, so that pausing never cuts it
constexpr int audioRateHz = 44100;
constexpr int beepAmplitude = 5000;
// Without a sound device the beep inverts the window's picture this long.
constexpr Uint64 visualBellMs = 100;

// The 80 x 25 text screen: 25 rows of 16 pixels at the top.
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

// A key waiting to be read: one character, or code 0 and a scan code.
struct QueuedKey {
    char code = 0;
    bool extended = false;
};

struct KeyCode {
    SDL_Keycode sym;
    int code;
};

// Keys that give code 0 and a scan code.
constexpr std::array<KeyCode, 22> extendedKeys = {{
    {SDLK_UP, ScanCode::up},         {SDLK_DOWN, ScanCode::down},
    {SDLK_LEFT, ScanCode::left},     {SDLK_RIGHT, ScanCode::right},
    {SDLK_HOME, ScanCode::home},     {SDLK_END, ScanCode::end},
    {SDLK_PAGEUP, ScanCode::pageUp}, {SDLK_PAGEDOWN, ScanCode::pageDown},
    {SDLK_INSERT, ScanCode::insert}, {SDLK_DELETE, ScanCode::del},
    {SDLK_F1, ScanCode::f1},         {SDLK_F2, ScanCode::f1 + 1},
    {SDLK_F3, ScanCode::f1 + 2},     {SDLK_F4, ScanCode::f1 + 3},
    {SDLK_F5, ScanCode::f1 + 4},     {SDLK_F6, ScanCode::f1 + 5},
    {SDLK_F7, ScanCode::f1 + 6},     {SDLK_F8, ScanCode::f1 + 7},
    {SDLK_F9, ScanCode::f1 + 8},     {SDLK_F10, ScanCode::f10},
    {SDLK_F11, ScanCode::f11},       {SDLK_F12, ScanCode::f12},
}};

// A keypad key that types no text (Num Lock off) is the key printed under
// its digit.
constexpr std::array<KeyCode, 10> keypadKeys = {{
    {SDLK_KP_8, ScanCode::up},
    {SDLK_KP_2, ScanCode::down},
    {SDLK_KP_4, ScanCode::left},
    {SDLK_KP_6, ScanCode::right},
    {SDLK_KP_7, ScanCode::home},
    {SDLK_KP_1, ScanCode::end},
    {SDLK_KP_9, ScanCode::pageUp},
    {SDLK_KP_3, ScanCode::pageDown},
    {SDLK_KP_0, ScanCode::insert},
    {SDLK_KP_PERIOD, ScanCode::del},
}};

// Keys that type a control character whatever the modifiers.
constexpr std::array<KeyCode, 5> controlKeys = {{
    {SDLK_RETURN, 13},
    {SDLK_KP_ENTER, 13},
    {SDLK_ESCAPE, 27},
    {SDLK_BACKSPACE, 8},
    {SDLK_TAB, 9},
}};

// Ctrl with a bracket or the backslash; Ctrl with a letter gives 1-26.
constexpr std::array<KeyCode, 3> controlPunctuation = {{
    {SDLK_LEFTBRACKET, 27},
    {SDLK_BACKSLASH, 28},
    {SDLK_RIGHTBRACKET, 29},
}};

template <std::size_t n> int codeOf(const std::array<KeyCode, n>& table, SDL_Keycode sym) {
    for (const KeyCode& entry : table)
        if (entry.sym == sym) return entry.code;
    return -1;
}

bool controlHeld(Uint16 modifiers) {
    return (modifiers & KMOD_CTRL) && !(modifiers & KMOD_ALT);
}

// The scan code of an extended key, -1 for any other key.
int extendedScanCode(SDL_Keycode sym, Uint16 modifiers) {
    if (sym == SDLK_TAB && (modifiers & KMOD_SHIFT)) return ScanCode::shiftTab;
    return codeOf(extendedKeys, sym);
}

// True when the next keyboard event waiting is the text of the key just
// pressed. SDL's own note of Num Lock can disagree with the keyboard's, so
// the keypad goes by whether its key typed a digit.
bool textFollows() {
    SDL_Event next;
    return SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_KEYDOWN, SDL_TEXTINPUT) == 1 &&
           next.type == SDL_TEXTINPUT;
}

// The code of a key that types a control character, -1 for any other key.
// Printable characters come from text events instead, so that the keyboard
// layout and Shift are respected.
int controlCode(SDL_Keycode sym, Uint16 modifiers) {
    if (int code = codeOf(controlKeys, sym); code >= 0) return code;
    if (!controlHeld(modifiers)) return -1;
    if (sym >= SDLK_a && sym <= SDLK_z) return 1 + static_cast<int>(sym - SDLK_a);
    return codeOf(controlPunctuation, sym);
}

int buttonBit(Uint8 sdlButton) {
    if (sdlButton == SDL_BUTTON_LEFT) return 1;
    if (sdlButton == SDL_BUTTON_RIGHT) return 2;
    return 0;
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
        // Ctrl-C and kill end the program as they end any other; a close
        // request comes from the window alone.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
        SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
        if (SDL_Init(SDL_INIT_VIDEO) != 0) return fail("cannot open a window", error);
        if (!hasDisplay()) {
            error = "cannot open a window: no display (run kemb --script FILE without one)";
            return false;
        }
        WindowPlacement placement = initialPlacement(options.windowScale);
        window = SDL_CreateWindow("Kemb", placement.x, placement.y, placement.width,
                                  placement.height, SDL_WINDOW_RESIZABLE);
        if (!window) return fail("cannot open a window", error);
        shownTitle = "Kemb";
        recording = !options.recordPath.empty();
        // The software renderer scales a 640 x 480 picture quickly and needs
        // no graphics driver; a renderer chosen through SDL_RENDER_DRIVER wins.
        Uint32 flags = SDL_GetHint(SDL_HINT_RENDER_DRIVER) ? 0u : Uint32{SDL_RENDERER_SOFTWARE};
        renderer = SDL_CreateRenderer(window, -1, flags);
        if (!renderer) renderer = SDL_CreateRenderer(window, -1, 0);
        if (!renderer) return fail("cannot draw into the window", error);
        SDL_RenderSetLogicalSize(renderer, screenWidth, screenHeight);
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        // The picture's pixels are 0xFFRRGGBB, which is also a window's
        // 32-bit format without alpha: in the window's own format the
        // software renderer copies rows instead of converting each pixel.
        // Every pixel is opaque, so the copy blends nothing.
        Uint32 format = SDL_GetWindowPixelFormat(window) == SDL_PIXELFORMAT_RGB888
                            ? Uint32{SDL_PIXELFORMAT_RGB888}
                            : Uint32{SDL_PIXELFORMAT_ARGB8888};
        texture = SDL_CreateTexture(renderer, format, SDL_TEXTUREACCESS_STREAMING, screenWidth,
                                    screenHeight);
        if (!texture) return fail("cannot draw into the window", error);
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
        // The program draws its own pointer.
        SDL_ShowCursor(SDL_DISABLE);
        SDL_StartTextInput();
        frame.assign(screenWidth * screenHeight, opaque);
        shownPixels.assign(screenWidth * screenHeight, 0);
        SDL_RendererInfo info{};
        // The software renderer keeps the window's picture between presents,
        // so that a present may redraw only what changed.
        keepsPicture = SDL_GetRendererInfo(renderer, &info) == 0 && info.name &&
                       std::string_view(info.name) == "software";
        openAudio();
        return true;
    }

    // Like a scripted run, a read that has carried out pointer or button
    // events finds no key, even when a key came after them: the pointer read
    // that follows sees them first, so that a move or a click and a key made
    // quickly one after the other reach the program in that order.
    //
    // Everything the program did since the last read is finished when the
    // next read comes: the command, and the loop tail with the pointer's
    // cursor and readout. So the picture is presented here, once, and shows
    // all the effect of the input before; a read that has taken pointer
    // events presents nothing, since their cursor and readout come with the
    // loop tail that follows, and the next read shows them together.
    std::string readKey() override {
        expireClick();
        presentIfChanged();
        if (queuedKeys == 0) {
            bool pointerEvents = handleEventsUntilKey();
            if (queuedKeys == 0 && !pointerEvents) {
                SDL_Event event;
                if (SDL_WaitEventTimeout(&event, waitMs())) {
                    pointerEvents = handleEvent(event) == EventKind::pointer;
                    if (queuedKeys == 0) pointerEvents = handleEventsUntilKey() || pointerEvents;
                }
            }
            if (pointerEvents) return {};
        }
        silenceWhenToneEnds();
        return takeKey();
    }

    // A recorded session takes every event at a keyboard read, as its
    // replay does, so that the program reads the pointer at the same places.
    void beforePointerRead() override {
        if (!recording) handleEventsBeforeKey();
    }

    void present() override { presentIfChanged(); }

    void sound() override {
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

    void pause(int delayMs) override {
        Uint64 end = SDL_GetTicks64() + static_cast<Uint64>(std::max(delayMs, 0));
        for (;;) {
            if (!recording) handleEventsBeforeKey();
            presentIfChanged();
            Uint64 now = SDL_GetTicks64();
            if (now >= end) break;
            SDL_Delay(static_cast<Uint32>(std::min<Uint64>(end - now, pauseSliceMs)));
        }
        silenceWhenToneEnds();
    }

    bool headless() const override { return false; }

  private:
    // The title follows the model's file and whether it has changed; a
    // changed model shows on screen first, so a changed picture asks anew.
    void updateTitle() {
        std::string title = windowTitle();
        if (title == shownTitle) return;
        shownTitle = title;
        SDL_SetWindowTitle(window, shownTitle.c_str());
    }

    // The place and scale of a new window on the first display: its usable
    // area leaves out panels and docks.
    static WindowPlacement initialPlacement(int forcedScale) {
        SDL_Rect usable{0, 0, screenWidth, screenHeight};
        if (SDL_GetDisplayUsableBounds(0, &usable) != 0 && SDL_GetDisplayBounds(0, &usable) != 0)
            usable = SDL_Rect{0, 0, screenWidth, screenHeight};
        return placeWindow(usable.x, usable.y, usable.w, usable.h, forcedScale);
    }

    // Without a display SDL falls back to drivers that draw nowhere, and a
    // window nobody can see would wait for keys for ever. Those drivers
    // count only when asked for by name through SDL_VIDEODRIVER.
    static bool hasDisplay() {
        const char* driver = SDL_GetCurrentVideoDriver();
        if (!driver) return false;
        std::string_view name = driver;
        if (name != "offscreen" && name != "dummy" && name != "evdev") return true;
        const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
        return asked && std::string_view(asked).find(name) != std::string_view::npos;
    }

    static bool fail(const char* what, std::string& error) {
        error = std::string(what) + ": " + SDL_GetError();
        return false;
    }

    // ------------------------------------------------------------ events --

    enum class EventKind { other, pointer, key };

    // Handles the pending events in order, up to and including the first
    // that brings a key; the rest stay queued behind it. True when pointer or
    // button events were among them.
    bool handleEventsUntilKey() {
        bool pointerEvents = false;
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            EventKind kind = handleEvent(event);
            if (kind == EventKind::key) break;
            if (kind == EventKind::pointer) pointerEvents = true;
        }
        return pointerEvents;
    }

    // Brings the pointer up to date with the events that came before the
    // next key, for a pointer read or a pause; that key and everything behind
    // it wait for the next keyboard read, so that a key typed after a move is
    // taken after the move. With a key already queued, everything waits.
    void handleEventsBeforeKey() {
        if (queuedKeys > 0) return;
        SDL_PumpEvents();
        SDL_Event event;
        while (SDL_PeepEvents(&event, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
            if (event.type == SDL_KEYDOWN || event.type == SDL_TEXTINPUT) break;
            if (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) != 1) break;
            handleEvent(event);
        }
    }

    EventKind handleEvent(const SDL_Event& event) {
        switch (event.type) {
        case SDL_QUIT:
            requestClose();
            return EventKind::pointer;
        case SDL_WINDOWEVENT:
            return windowEvent(event.window);
        case SDL_KEYDOWN:
            return keyDown(event.key) ? EventKind::key : EventKind::other;
        case SDL_TEXTINPUT:
            return textInput(event.text.text) ? EventKind::key : EventKind::other;
        case SDL_MOUSEMOTION:
            return movePointer(event.motion.x, event.motion.y);
        case SDL_MOUSEBUTTONDOWN:
            return buttonDown(event.button);
        case SDL_MOUSEBUTTONUP:
            return buttonUp(event.button);
        default:
            return EventKind::other;
        }
    }

    // A close request and buttons let go by a change of focus end the read
    // like a pointer event, so that a recorded session has them between
    // the same keys.
    EventKind windowEvent(const SDL_WindowEvent& event) {
        switch (event.event) {
        case SDL_WINDOWEVENT_CLOSE:
            requestClose();
            return EventKind::pointer;
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            windowNeedsPicture = true;
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            // A release while another window has the focus never reaches us.
            if (mouseDevice.installed && mouseDevice.heldButtons != 0) {
                mouseDevice.heldButtons = 0;
                return EventKind::pointer;
            }
            break;
        default:
            break;
        }
        return EventKind::other;
    }

    bool keyDown(const SDL_KeyboardEvent& event) {
        SDL_Keycode sym = event.keysym.sym;
        Uint16 modifiers = event.keysym.mod;
        // Ctrl combinations type no text; a text event that some systems
        // send after one must not arrive as a second key. Keys given here
        // send none either.
        swallowText = controlHeld(modifiers);
        if ((modifiers & KMOD_ALT) && (sym == SDLK_RETURN || sym == SDLK_KP_ENTER)) {
            if (event.repeat == 0) toggleFullScreen();
            swallowText = true;
            return false;
        }
        int scan = extendedScanCode(sym, modifiers);
        if (int keypad = codeOf(keypadKeys, sym); scan < 0 && keypad >= 0 && !textFollows())
            scan = keypad;
        if (scan >= 0) {
            pushKey(QueuedKey{static_cast<char>(scan), true});
            swallowText = true;
            return true;
        }
        if (int code = controlCode(sym, modifiers); code >= 0) {
            pushKey(QueuedKey{static_cast<char>(code), false});
            swallowText = true;
            return true;
        }
        return false; // modifiers alone, or a key that types text
    }

    bool textInput(const char* text) {
        if (swallowText) return false;
        bool typed = false;
        for (const char* c = text; *c != '\0'; ++c) {
            auto byte = static_cast<unsigned char>(*c);
            if (byte < 32 || byte > 126) continue;
            pushKey(QueuedKey{*c, false});
            typed = true;
        }
        return typed;
    }

    // Full screen and back to the window's own place and size. Without a
    // window manager nobody acts on a full-screen request and the window
    // keeps its size while SDL draws for the whole display, so the window
    // itself is then moved and resized over the display and back.
    void toggleFullScreen() {
        if (!fullScreen) {
            SDL_GetWindowPosition(window, &windowedX, &windowedY);
            SDL_GetWindowSize(window, &windowedWidth, &windowedHeight);
            fullScreenByHand = !windowManagerRuns();
            SDL_Rect bounds{};
            int display = std::max(SDL_GetWindowDisplayIndex(window), 0);
            if (!fullScreenByHand) {
                SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
            } else if (SDL_GetDisplayBounds(display, &bounds) == 0) {
                SDL_SetWindowBordered(window, SDL_FALSE);
                SDL_SetWindowPosition(window, bounds.x, bounds.y);
                SDL_SetWindowSize(window, bounds.w, bounds.h);
            }
            fullScreen = true;
        } else {
            if (fullScreenByHand)
                SDL_SetWindowBordered(window, SDL_TRUE);
            else
                SDL_SetWindowFullscreen(window, 0);
            SDL_SetWindowSize(window, windowedWidth, windowedHeight);
            SDL_SetWindowPosition(window, windowedX, windowedY);
            fullScreen = false;
        }
        windowNeedsPicture = true;
    }

    // True unless the window is on an X server that no window manager
    // looks after (no _NET_SUPPORTING_WM_CHECK window on the root). Other
    // video drivers always have one.
    bool windowManagerRuns() const {
#if defined(SDL_VIDEO_DRIVER_X11) && defined(KEMB_WITH_X11)
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return true;
        Display* display = info.info.x11.display;
        Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
        if (check == None) return false;
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        int status = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False,
                                        XA_WINDOW, &type, &format, &count, &after, &data);
        bool found = status == Success && type == XA_WINDOW && count == 1;
        if (data) XFree(data);
        return found;
#else
        return true;
#endif
    }

    // Event positions are already in screen pixels (the renderer's logical
    // size); like the mouse driver, keep the pointer in the range the
    // program set.
    static EventKind movePointer(int pixelX, int pixelY) {
        if (!mouseDevice.installed) return EventKind::other;
        mouseDevice.pointerX = std::clamp(pixelX, mouseDevice.minX, mouseDevice.maxX);
        mouseDevice.pointerY = std::clamp(pixelY, mouseDevice.minY, mouseDevice.maxY);
        return EventKind::pointer;
    }

    EventKind buttonDown(const SDL_MouseButtonEvent& event) {
        if (!mouseDevice.installed) return EventKind::other;
        int bit = buttonBit(event.button);
        if (bit == 0) return EventKind::other;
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
        return EventKind::pointer;
    }

    static EventKind buttonUp(const SDL_MouseButtonEvent& event) {
        if (!mouseDevice.installed) return EventKind::other;
        int bit = buttonBit(event.button);
        if (bit == 0) return EventKind::other;
        movePointer(event.x, event.y);
        mouseDevice.heldButtons &= ~bit;
        return EventKind::pointer;
    }

    // A click a pointer read has reported is over; one that no read took in
    // time is dropped.
    void expireClick() {
        if (mouseDevice.clickedButtons == 0) return;
        if (mouseDevice.clickSeen || ++clickAgeReads > clickLifetimeReads) {
            mouseDevice.clickedButtons = 0;
            mouseDevice.clickSeen = false;
        }
    }

    // -------------------------------------------------------------- keys --

    void pushKey(QueuedKey key) {
        if (queuedKeys == keyQueueSize) return; // typed far ahead: drop the excess
        keyQueue[static_cast<std::size_t>((firstKey + queuedKeys) % keyQueueSize)] = key;
        ++queuedKeys;
    }

    std::string takeKey() {
        if (queuedKeys == 0) return {};
        QueuedKey key = keyQueue[static_cast<std::size_t>(firstKey)];
        firstKey = (firstKey + 1) % keyQueueSize;
        --queuedKeys;
        if (key.extended) return std::string{'\0', key.code};
        return std::string(1, key.code);
    }

    // ----------------------------------------------------------- picture --

    bool pointerShown() const {
        return mouseDevice.installed && mouseDevice.visibility == 0;
    }

    bool pointerChanged() const {
        return pointerShown() != shownPointer ||
               (pointerShown() &&
                (mouseDevice.pointerX != shownPointerX || mouseDevice.pointerY != shownPointerY));
    }

    // The event wait: a bell on screen is taken off when its time is up.
    int waitMs() const {
        if (!bellShown) return eventWaitMs;
        Uint64 nowMs = SDL_GetTicks64();
        if (bellEndMs <= nowMs) return 1;
        return static_cast<int>(std::clamp<Uint64>(bellEndMs - nowMs, 1, eventWaitMs));
    }

    // The pointer's box on the screen at (x, y), cut to the screen.
    static SDL_Rect pointerBox(int x, int y) {
        SDL_Rect box{x, y, pointerWidth, pointerHeight};
        SDL_Rect whole{0, 0, screenWidth, screenHeight}, cut{};
        if (!SDL_IntersectRect(&box, &whole, &cut)) return SDL_Rect{0, 0, 0, 0};
        return cut;
    }

    void presentIfChanged() {
        PixelBox changed;
        bool wholePicture = convertChangedScreen(changed);
        bool pointerMoved = pointerChanged();
        if (bellShown != bellRinging()) windowNeedsPicture = true;
        if (changed.empty() && !wholePicture && !pointerMoved && !windowNeedsPicture) return;
        // A window whose size changed before its event was handled is drawn
        // whole too.
        if (!windowNeedsPicture && outputSize() != presentedSize) windowNeedsPicture = true;
        // What to draw again: the changed box and where the pointer was and
        // is; the whole picture after a change of mode; the whole window
        // after a change of the window or bell, or with a renderer that keeps
        // nothing between presents.
        std::array<SDL_Rect, 3> boxes{};
        std::size_t count = 0;
        bool wholeWindow = windowNeedsPicture || !keepsPicture;
        bool everything = wholePicture || wholeWindow;
        if (!everything) {
            if (!changed.empty())
                boxes[count++] = SDL_Rect{changed.x1, changed.y1, changed.x2 - changed.x1 + 1,
                                          changed.y2 - changed.y1 + 1};
            if (pointerMoved) {
                if (shownPointer) boxes[count++] = pointerBox(shownPointerX, shownPointerY);
                if (pointerShown())
                    boxes[count++] = pointerBox(mouseDevice.pointerX, mouseDevice.pointerY);
            }
        }
        bellShown = bellRinging();
        shownPointer = pointerShown();
        shownPointerX = mouseDevice.pointerX;
        shownPointerY = mouseDevice.pointerY;
        windowNeedsPicture = false;
        if (everything) {
            boxes[0] = SDL_Rect{0, 0, screenWidth, screenHeight};
            count = 1;
        }
        drawFrame(boxes.data(), count, wholeWindow);
        if (!changed.empty() || wholePicture) updateTitle();
    }

    struct OutputSize {
        int width = 0, height = 0;
        bool operator==(const OutputSize&) const = default;
    };

    // The size of the window's picture in pixels, as the renderer draws it.
    OutputSize outputSize() const {
        OutputSize size;
        if (SDL_GetRendererOutputSize(renderer, &size.width, &size.height) != 0) return {};
        return size;
    }

    // Converts the palette indices that differ from the ones last shown into
    // `frame`, and gives their box; true when the whole picture is new (the
    // screen mode changed). The generation tells cheaply that nothing was
    // written; the comparison catches writes that changed nothing.
    bool convertChangedScreen(PixelBox& changed) {
        if (screen.generation == shownGeneration && screen.textMode == shownTextMode) return false;
        shownGeneration = screen.generation;
        bool modeChanged = screen.textMode != shownTextMode;
        shownTextMode = screen.textMode;
        changed = modeChanged ? PixelBox{0, 0, screenWidth - 1, screenHeight - 1}
                              : changedBox(shownPixels.data(), screen.pixels.data());
        if (changed.empty()) return false;
        std::array<std::uint32_t, 16> argb{};
        for (std::size_t i = 0; i < argb.size(); ++i) argb[i] = opaque | paletteRgb[i];
        // The text screen has 25 rows; below them the monitor stays dark.
        int shownRows = screen.textMode ? textScreenPixelRows : screenHeight;
        auto width = static_cast<std::size_t>(changed.x2 - changed.x1 + 1);
        for (int y = changed.y1; y <= changed.y2; ++y) {
            std::size_t from = static_cast<std::size_t>(y) * screenWidth + changed.x1;
            const std::uint8_t* indices = screen.pixels.data() + from;
            std::uint32_t* row = frame.data() + from;
            if (y < shownRows)
                for (std::size_t i = 0; i < width; ++i) row[i] = argb[indices[i] & 15];
            else
                std::fill(row, row + width, opaque);
            std::memcpy(shownPixels.data() + from, indices, width);
        }
        return modeChanged;
    }

    // Uploads the boxes of the picture (with the pointer and the bell) into
    // the texture and draws them into the window, scaled; the rest of the
    // window keeps what it showed. The whole window is cleared (the bars
    // beside a picture of another shape) and presented after a change of
    // the window; otherwise only the boxes go to the window system.
    void drawFrame(const SDL_Rect* boxes, std::size_t count, bool wholeWindow) {
        for (std::size_t b = 0; b < count; ++b) {
            const SDL_Rect& box = boxes[b];
            if (box.w <= 0 || box.h <= 0) continue;
            void* texturePixels = nullptr;
            int pitch = 0;
            if (SDL_LockTexture(texture, &box, &texturePixels, &pitch) != 0) return;
            auto* rows = static_cast<std::uint8_t*>(texturePixels);
            for (int y = 0; y < box.h; ++y)
                std::memcpy(rows + static_cast<std::ptrdiff_t>(y) * pitch,
                            frame.data() + static_cast<std::ptrdiff_t>(box.y + y) * screenWidth +
                                box.x,
                            static_cast<std::size_t>(box.w) * sizeof(std::uint32_t));
            if (shownPointer) drawPointer(rows, pitch, box);
            if (bellShown) invertPicture(rows, pitch, box);
            SDL_UnlockTexture(texture);
        }
        if (wholeWindow) SDL_RenderClear(renderer);
        // Scaled by a fraction, a box copied by itself would not take the
        // same pixels of the texture for each window pixel as the whole
        // picture does, so the whole picture is copied (the texture holds
        // it); a whole scale maps every box exactly.
        if (wholeWindow || !wholeScale()) {
            SDL_Rect all{0, 0, screenWidth, screenHeight};
            SDL_RenderCopy(renderer, texture, &all, &all);
        } else {
            for (std::size_t b = 0; b < count; ++b)
                if (boxes[b].w > 0 && boxes[b].h > 0)
                    SDL_RenderCopy(renderer, texture, &boxes[b], &boxes[b]);
        }
        if (!wholeWindow && updateWindowBoxes(boxes, count)) return;
        SDL_RenderPresent(renderer);
        presentedSize = outputSize();
        // A present of the boxes that failed leaves the next one to draw
        // the whole window.
        if (!wholeWindow) windowNeedsPicture = true;
    }

    bool wholeScale() const {
        float scaleX = 0.0f, scaleY = 0.0f;
        SDL_RenderGetScale(renderer, &scaleX, &scaleY);
        return scaleX == std::floor(scaleX) && scaleY == std::floor(scaleY);
    }

    // Sends only the window's pixels under the boxes to the window system:
    // the software renderer draws into the window's own surface, and its
    // present would send the whole surface. Each box is scaled to window
    // pixels and rounded outward by a pixel, so that it covers whatever the
    // scaled copy wrote. False when the window's pixels are not the
    // renderer's (a display that scales the window), or the surface is no
    // longer the window's; then the caller presents the whole window.
    bool updateWindowBoxes(const SDL_Rect* boxes, std::size_t count) {
        int windowWidth = 0, windowHeight = 0;
        SDL_GetWindowSize(window, &windowWidth, &windowHeight);
        if (OutputSize{windowWidth, windowHeight} != presentedSize) return false;
        if (SDL_RenderFlush(renderer) != 0) return false;
        std::array<SDL_Rect, 3> shown{};
        int shownCount = 0;
        SDL_Rect whole{0, 0, windowWidth, windowHeight};
        for (std::size_t b = 0; b < count && b < shown.size(); ++b) {
            const SDL_Rect& box = boxes[b];
            if (box.w <= 0 || box.h <= 0) continue;
            int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
            SDL_RenderLogicalToWindow(renderer, static_cast<float>(box.x),
                                      static_cast<float>(box.y), &x1, &y1);
            SDL_RenderLogicalToWindow(renderer, static_cast<float>(box.x + box.w),
                                      static_cast<float>(box.y + box.h), &x2, &y2);
            SDL_Rect outward{x1 - 1, y1 - 1, x2 - x1 + 3, y2 - y1 + 3};
            if (SDL_IntersectRect(&outward, &whole, &shown[static_cast<std::size_t>(shownCount)]))
                ++shownCount;
        }
        if (shownCount == 0) return true;
        return SDL_UpdateWindowSurfaceRects(window, shown.data(), shownCount) == 0;
    }

    // The pointer goes into the texture only, never into the screen's pixels;
    // `rows` hold the texture's box `box`.
    void drawPointer(std::uint8_t* rows, int pitch, const SDL_Rect& box) const {
        for (int dy = 0; dy < pointerHeight; ++dy) {
            int y = shownPointerY + dy;
            if (y < box.y || y >= box.y + box.h) continue;
            auto* row = reinterpret_cast<std::uint32_t*>(
                rows + static_cast<std::ptrdiff_t>(y - box.y) * pitch);
            std::string_view shape = pointerShape[static_cast<std::size_t>(dy)];
            for (int dx = 0; dx < pointerWidth; ++dx) {
                int x = shownPointerX + dx;
                if (x < box.x || x >= box.x + box.w) continue;
                char mark = shape[static_cast<std::size_t>(dx)];
                if (mark == 'X') row[x - box.x] = pointerBlack;
                if (mark == 'o') row[x - box.x] = pointerWhite;
            }
        }
    }

    // ------------------------------------------------------------- sound --

    bool bellRinging() const {
        return SDL_GetTicks64() < bellEndMs;
    }

    // The visual bell: every colour of the picture turned to its opposite.
    static void invertPicture(std::uint8_t* rows, int pitch, const SDL_Rect& box) {
        for (int y = 0; y < box.h; ++y) {
            auto* row =
                reinterpret_cast<std::uint32_t*>(rows + static_cast<std::ptrdiff_t>(y) * pitch);
            for (int x = 0; x < box.w; ++x) row[x] ^= 0xFFFFFFu;
        }
    }

    // Without an audio device the beep shows as the visual bell; the program
    // runs on. The sound libraries tell the terminal at length why no device
    // opened: nothing of that is the user's concern, so their messages are
    // kept from standard error while the device opens.
    void openAudio() {
        int savedError = ::dup(STDERR_FILENO);
        int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (savedError >= 0 && nowhere >= 0) dup2(nowhere, STDERR_FILENO);
        if (nowhere >= 0) ::close(nowhere);
        openAudioDevice();
        if (savedError >= 0) {
            dup2(savedError, STDERR_FILENO);
            close(savedError);
        }
    }

    void openAudioDevice() {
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

    // A square wave with short ramps at both ends, so that it starts and
    // stops without a click, followed by a little silence.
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

    Uint32 toneBytes() const {
        return static_cast<Uint32>(tone.size() * sizeof(std::int16_t));
    }

    // A paused device costs nothing while the program idles.
    void silenceWhenToneEnds() {
        if (!tonePlaying || SDL_GetQueuedAudioSize(audioDevice) != 0) return;
        SDL_PauseAudioDevice(audioDevice, 1);
        tonePlaying = false;
    }

    SDL_Window* window = nullptr;
    std::string shownTitle;
    bool recording = false;
    bool fullScreen = false;
    bool fullScreenByHand = false;
    int windowedX = 0, windowedY = 0, windowedWidth = screenWidth, windowedHeight = screenHeight;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    SDL_AudioDeviceID audioDevice = 0;
    std::vector<std::int16_t> tone;
    bool tonePlaying = false;
    Uint64 bellEndMs = 0;
    bool bellShown = false;

    std::vector<std::uint32_t> frame;      // the converted picture, without the pointer
    std::vector<std::uint8_t> shownPixels; // the palette indices `frame` was made from
    std::uint64_t shownGeneration = ~std::uint64_t{0};
    bool shownTextMode = false;
    bool shownPointer = false;
    int shownPointerX = -1, shownPointerY = -1;
    bool windowNeedsPicture = true;
    bool keepsPicture = false;
    OutputSize presentedSize; // the window's size at the last present of all of it

    std::array<QueuedKey, keyQueueSize> keyQueue{};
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
