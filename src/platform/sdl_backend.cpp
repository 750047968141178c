// The window backend: the picture (sdl_picture.cpp), the keyboard and
// mouse (sdl_input.cpp) and the beep (sdl_sound.cpp) of an SDL window, put
// together as the Backend the platform layer runs. Here the events are
// waited for and handed to the file that handles them, and the picture is
// presented once per input, when the program comes back for the next key.
// An idle program sleeps until the next event; the beep's end and the
// visual bell's are waited for as events too.
#include "backend.h"
#include "mouse.h"
#include "platform.h"
#include "sdl_view.h"
#include "sdl_window.h"

#include <algorithm>
#include <memory>

namespace {

// A keyboard read with nothing pending waits for the next event, however
// long; a timed wait is cut into waits of at most this.
constexpr Uint64 maxWaitMs = 1000;
// While a button is held the main loop acts on it at every pass (a sphere
// placed, a pause after each): a keyboard read then comes back after this
// long without an event.
constexpr Uint64 heldButtonWaitMs = 50;
constexpr int pauseSliceMs = 5;

// SDL itself, ended after every piece of the window has let go of its own.
struct SdlSession {
    SdlSession() = default;
    SdlSession(const SdlSession&) = delete;
    SdlSession& operator=(const SdlSession&) = delete;
    ~SdlSession() { SDL_Quit(); }
};

class WindowBackend final : public Backend {
  public:
    // Opens the window; false with the reason in `error` when it cannot
    // open. The beep's audio device is looked for later (openSpeaker).
    bool open(const RunOptions& options, std::string& error) {
        if (!picture_.open(options, error)) return false;
        recording_ = !options.recordPath.empty();
        wakeEvent_ = SDL_RegisterEvents(1);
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
        input_.expireClick();
        present();
        openSpeaker();
        if (!input_.keyWaiting()) {
            bool pointerEvents = handleEventsUntilKey();
            if (!input_.keyWaiting() && !pointerEvents) {
                SDL_Event event;
                if (SDL_WaitEventTimeout(&event, waitMs())) {
                    pointerEvents = handleEvent(event) == EventKind::Pointer;
                    if (!input_.keyWaiting())
                        pointerEvents = handleEventsUntilKey() || pointerEvents;
                }
            }
            // A drag of the 3-D view's camera that has rested ends like a
            // pointer event, so that the view draws its full picture.
            if (viewWindow_.endRestedDrag(SDL_GetTicks64())) pointerEvents = true;
            if (pointerEvents) return {};
        }
        speaker_.silenceWhenToneEnds();
        return input_.takeKey();
    }

    // A recorded session takes every event at a keyboard read, as its
    // replay does, so that the program reads the pointer at the same places.
    void beforePointerRead() override {
        if (!recording_) handleEventsBeforeKey();
    }

    void pointerPlaced() override {
        if (mouseDevice.installed) picture_.placeSystemPointer();
    }

    void present() override { picture_.presentIfChanged(speaker_.bellRinging()); }

    void sound() override {
        openSpeaker();
        speaker_.beep();
    }

    void pause(int delayMs) override {
        Uint64 end = SDL_GetTicks64() + static_cast<Uint64>(std::max(delayMs, 0));
        for (;;) {
            if (!recording_) handleEventsBeforeKey();
            present();
            Uint64 now = SDL_GetTicks64();
            if (now >= end) break;
            SDL_Delay(static_cast<Uint32>(std::min<Uint64>(end - now, pauseSliceMs)));
        }
        speaker_.silenceWhenToneEnds();
    }

    bool headless() const override { return false; }

    void viewWindowOpened(const std::string& title) override { viewWindow_.open(title); }
    void viewWindowClosed() override { viewWindow_.close(); }
    void viewWindowTitled(const std::string& title) override { viewWindow_.setTitle(title); }
    void viewPictureChanged(const std::vector<std::uint8_t>& rgba, int width, int height) override {
        viewWindow_.show(rgba, width, height);
    }
    // From a drawing thread: SDL_PushEvent may be called from any thread.
    void wake() override {
        if (wakeEvent_ == Uint32(-1)) return;
        SDL_Event event{};
        event.type = wakeEvent_;
        SDL_PushEvent(&event);
    }

  private:
    // The sound system's start takes as long as the window's, or longer:
    // the audio device is looked for once the first picture is on the
    // screen, or at a beep before it.
    void openSpeaker() {
        if (speakerOpened_) return;
        speakerOpened_ = true;
        speaker_.open();
    }

    // The event wait: until the next event, or until the sound has
    // something to do (the tone's end, the visual bell's end), or, while a
    // button is held, until the next pass of the main loop, which acts on
    // the held button, or, while the 3-D view's camera is dragged, until the
    // drag would have rested; -1 waits for ever. An idle window takes no
    // wake-up.
    int waitMs() const {
        Uint64 next = speaker_.nextTimeMs(picture_.bellShown());
        Uint64 nowMs = SDL_GetTicks64();
        if (mouseDevice.installed && mouseDevice.heldButtons != 0)
            next = std::min(next, nowMs + heldButtonWaitMs);
        next = std::min(next, viewWindow_.dragEndsAt());
        if (next == SdlSound::noTime) return -1;
        if (next <= nowMs) return 1;
        return static_cast<int>(std::min<Uint64>(next - nowMs, maxWaitMs));
    }

    // Handles the pending events in order, up to and including the first
    // that brings a key; the rest stay queued behind it. True when pointer or
    // button events were among them.
    bool handleEventsUntilKey() {
        bool pointerEvents = false;
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            EventKind kind = handleEvent(event);
            if (kind == EventKind::Key) break;
            if (kind == EventKind::Pointer) pointerEvents = true;
        }
        return pointerEvents;
    }

    // Brings the pointer up to date with the events that came before the
    // next key, for a pointer read or a pause; that key and everything behind
    // it wait for the next keyboard read, so that a key typed after a move is
    // taken after the move. With a key already queued, everything waits.
    void handleEventsBeforeKey() {
        if (input_.keyWaiting()) return;
        SDL_PumpEvents();
        SDL_Event event;
        while (SDL_PeepEvents(&event, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
            if (event.type == SDL_KEYDOWN || event.type == SDL_TEXTINPUT) break;
            if (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) != 1) break;
            handleEvent(event);
        }
    }

    EventKind handleEvent(const SDL_Event& event) {
        // The 3-D view's window takes its own events; they end a read like
        // a pointer event, so that the view takes them at once.
        if (viewWindow_.handle(event)) return EventKind::Pointer;
        switch (event.type) {
        case SDL_QUIT:
            requestClose();
            return EventKind::Pointer;
        case SDL_WINDOWEVENT:
            return windowEvent(event.window);
        case SDL_KEYDOWN:
            return keyDown(event.key);
        case SDL_TEXTINPUT:
            return input_.textInput(event.text.text) ? EventKind::Key : EventKind::Other;
        case SDL_MOUSEMOTION: {
            SDL_Point at = picture_.toScreen(event.motion.x, event.motion.y);
            return SdlInput::movePointer(at.x, at.y);
        }
        case SDL_MOUSEBUTTONDOWN:
            return input_.buttonDown(onScreen(event.button));
        case SDL_MOUSEBUTTONUP:
            return SdlInput::buttonUp(onScreen(event.button));
        case SDL_MOUSEWHEEL:
            return SdlInput::wheel(event.wheel);
        default:
            return EventKind::Other;
        }
    }

    // A button event with its place in screen pixels.
    SDL_MouseButtonEvent onScreen(SDL_MouseButtonEvent event) const {
        SDL_Point at = picture_.toScreen(event.x, event.y);
        event.x = at.x;
        event.y = at.y;
        return event;
    }

    EventKind keyDown(const SDL_KeyboardEvent& event) {
        switch (input_.keyDown(event)) {
        case SdlInput::KeyAction::Key:
            return EventKind::Key;
        case SdlInput::KeyAction::ToggleFullScreen:
            picture_.toggleFullScreen();
            return EventKind::Other;
        case SdlInput::KeyAction::Nothing:
            break;
        }
        return EventKind::Other;
    }

    // A close request and buttons let go by a change of focus end the read
    // like a pointer event, so that a recorded session has them between
    // the same keys.
    EventKind windowEvent(const SDL_WindowEvent& event) {
        switch (event.event) {
        case SDL_WINDOWEVENT_CLOSE:
            requestClose();
            return EventKind::Pointer;
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            picture_.needWholeWindow();
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            // A release while another window has the focus never reaches us.
            if (mouseDevice.installed && mouseDevice.heldButtons != 0) {
                mouseDevice.heldButtons = 0;
                return EventKind::Pointer;
            }
            break;
        default:
            break;
        }
        return EventKind::Other;
    }

    // Declared first, so that SDL ends last.
    SdlSession session_;
    SdlPicture picture_;
    SdlSound speaker_;
    bool speakerOpened_ = false;
    SdlInput input_;
    SdlViewWindow viewWindow_;
    bool recording_ = false;
    Uint32 wakeEvent_ = Uint32(-1);
};

} // namespace

std::unique_ptr<Backend> makeWindowBackend(const RunOptions& options, std::string& error) {
    auto backend = std::make_unique<WindowBackend>();
    if (!backend->open(options, error)) return nullptr;
    return backend;
}
