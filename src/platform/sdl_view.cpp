// The 3-D view's window in SDL: opened beside the program's window, shown
// from the RGBA pictures the view hands over, and read for its input: left
// drag orbits, right or middle drag pans, the wheel zooms toward the
// pointer, keys 1, 2, 3, Home and O, and the close button.
#include "sdl_view.h"
#include "view_window.h"

#include <cstdlib>

namespace {

// A drag 90 pixels to the right turns the azimuth by -45 degrees; 90 pixels down raises the
// elevation value by 45.
constexpr double orbitDegPerPixel = 0.5;
constexpr double zoomPerWheelStep = 1.15;
// A drag held still, or a wheel left alone, this long has ended: the view
// then draws its full picture.
constexpr Uint64 dragRestMs = 150;

} // namespace

SdlViewWindow::~SdlViewWindow() {
    // Destruction goes through close(), which tests each handle, so a window that was never opened
    // or is already closed costs nothing.
    close();
}

// Does nothing while a window exists. If no renderer can be made the window still stays open and
// handles its events, but show() and redraw() return without drawing.
void SdlViewWindow::open(const std::string& title) {
    if (window_) return;
    window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                               viewWindowStartWidth, viewWindowStartHeight, SDL_WINDOW_RESIZABLE);
    if (!window_) return;
    windowId_ = SDL_GetWindowID(window_);
    // The software renderer copies the finished picture into the window and
    // needs no graphics driver, which would take longer to start than the
    // picture takes to draw; a renderer chosen through SDL_RENDER_DRIVER wins.
    const Uint32 flags = SDL_GetHint(SDL_HINT_RENDER_DRIVER) ? 0u : Uint32{SDL_RENDERER_SOFTWARE};
    renderer_ = SDL_CreateRenderer(window_, -1, flags);
    // A second attempt with no flags lets SDL take any renderer it has when the preferred kind
    // could not be created.
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, 0);
    int width = 0, height = 0;
    // The window manager may grant another size than the one asked for, so the real size is
    // reported before the view draws for it.
    SDL_GetWindowSize(window_, &width, &height);
    resizeViewWindow(width, height);
    redraw();
}

// The order matters: a renderer frees its own textures, so the texture has to go first, and the
// window outlives the renderer that draws into it. Every handle and the input state are then
// reset, so that a second close() is harmless and open() can start afresh.
void SdlViewWindow::close() {
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    texture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
    windowId_ = 0;
    textureWidth_ = textureHeight_ = 0;
    heldButtons_ = 0;
    dragging_ = false;
}

// Called for each camera motion and wheel step. Every call restarts the rest period, so a drag
// lasts as long as its events come less than dragRestMs apart.
void SdlViewWindow::dragMoved() {
    movedAtMs_ = SDL_GetTicks64();
    dragging_ = true;
    setViewWindowDragging(true);
}

// A click without motion never set dragging_, so letting its button go leaves the shared dragging
// flag untouched.
void SdlViewWindow::endDrag() {
    if (!dragging_) return;
    dragging_ = false;
    setViewWindowDragging(false);
}

// With the last motion at 1000 ms the drag ends at 1150 ms; endRestedDrag() gives false at 1149
// and true at 1150.
Uint64 SdlViewWindow::dragEndsAt() const {
    return dragging_ ? movedAtMs_ + dragRestMs : noDragEnd;
}

bool SdlViewWindow::endRestedDrag(Uint64 nowMs) {
    if (!dragging_ || nowMs < dragEndsAt()) return false;
    endDrag();
    return true;
}

void SdlViewWindow::setTitle(const std::string& title) {
    if (window_) SDL_SetWindowTitle(window_, title.c_str());
}

void SdlViewWindow::show(const std::vector<std::uint8_t>& rgba, int width, int height) {
    if (!renderer_ || rgba.empty()) return;
    // The texture is kept from picture to picture and made anew only when the picture's size
    // changes, since a texture cannot be resized.
    if (!texture_ || textureWidth_ != width || textureHeight_ != height) {
        if (texture_) SDL_DestroyTexture(texture_);
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING,
                                     width, height);
        textureWidth_ = width;
        textureHeight_ = height;
    }
    // The last argument is the length of a row in bytes, four per pixel, so the rows must be
    // packed without padding: a picture 640 wide has rows of 2560 bytes.
    if (texture_) SDL_UpdateTexture(texture_, nullptr, rgba.data(), width * 4);
    redraw();
}

void SdlViewWindow::redraw() {
    if (!renderer_) return;
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    // Without source and target boxes the whole picture is stretched over the whole window, so a
    // picture drawn for an earlier size still fills it until the next one comes.
    if (texture_) SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
}

// Gathers one event into a fresh ViewWindowInput and adds it to the shared pending input at the
// end. Events carrying another window's id give false and change nothing here.
bool SdlViewWindow::handle(const SDL_Event& event) {
    if (!window_) return false;
    ViewWindowInput input;
    switch (event.type) {
    case SDL_WINDOWEVENT:
        if (event.window.windowID != windowId_) return false;
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) input.closeAsked = true;
        if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
            resizeViewWindow(event.window.data1, event.window.data2);
        // The texture still holds the last picture, so an exposed window is repainted without
        // asking the view to draw again.
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED) redraw();
        break;
    case SDL_KEYDOWN:
        if (event.key.windowID != windowId_) return false;
        switch (event.key.keysym.sym) {
        case SDLK_1:
        case SDLK_KP_1:
            input.keys.emplace_back("1");
            break;
        case SDLK_2:
        case SDLK_KP_2:
            input.keys.emplace_back("2");
            break;
        case SDLK_3:
        case SDLK_KP_3:
            input.keys.emplace_back("3");
            break;
        case SDLK_HOME:
            input.keys.emplace_back("home");
            break;
        case SDLK_o:
            input.keys.emplace_back("o");
            break;
        default:
            break;
        }
        break;
    case SDL_KEYUP:
    case SDL_TEXTINPUT:
    case SDL_TEXTEDITING:
        // These add no input, but they are still claimed when they belong to this window, so that
        // the caller can tell them from its own keystrokes.
        return (event.type == SDL_KEYUP ? event.key.windowID : event.text.windowID) == windowId_;
    case SDL_MOUSEBUTTONDOWN:
        if (event.button.windowID != windowId_) return false;
        heldButtons_ |= SDL_BUTTON(event.button.button);
        // The press sets the starting point, so the first motion is measured from there and not
        // from where an earlier one ended.
        lastX_ = event.button.x;
        lastY_ = event.button.y;
        break;
    case SDL_MOUSEBUTTONUP:
        if (event.button.windowID != windowId_) return false;
        heldButtons_ &= ~SDL_BUTTON(event.button.button);
        // Letting one button go while another of the three is held continues the drag.
        if ((heldButtons_ & (SDL_BUTTON_LMASK | SDL_BUTTON_RMASK | SDL_BUTTON_MMASK)) == 0)
            endDrag();
        break;
    case SDL_MOUSEMOTION: {
        if (event.motion.windowID != windowId_) return false;
        const int dx = event.motion.x - lastX_, dy = event.motion.y - lastY_;
        lastX_ = event.motion.x;
        lastY_ = event.motion.y;
        // The left button wins when several are held: the motion then orbits and does not pan.
        if (heldButtons_ & SDL_BUTTON_LMASK) {
            input.turnAzimuthDeg = -dx * orbitDegPerPixel;
            input.turnElevationDeg = dy * orbitDegPerPixel;
        } else if (heldButtons_ & (SDL_BUTTON_RMASK | SDL_BUTTON_MMASK)) {
            input.panX = dx;
            input.panY = dy;
        }
        if (input.any()) dragMoved();
        break;
    }
    case SDL_MOUSEWHEEL: {
        if (event.wheel.windowID != windowId_) return false;
        int x = 0, y = 0;
        SDL_GetMouseState(&x, &y);
        // A flipped wheel reports its steps with the opposite sign; turning them back gives one
        // direction of zoom for both settings.
        const int steps =
            event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
        double factor = 1.0;
        for (int k = 0; k < std::abs(steps); ++k) factor *= zoomPerWheelStep;
        // Steps up and down cancel out: two up give 1.15 * 1.15 = 1.3225, two down 1 / 1.3225,
        // about 0.756.
        input.zoomFactor = steps > 0 ? factor : 1.0 / factor;
        input.zoomAtPointer = true;
        input.pointerX = x;
        input.pointerY = y;
        // The wheel has no release event, so a zoom counts as a drag that normally ends by
        // resting.
        if (steps != 0) dragMoved();
        break;
    }
    default:
        return false;
    }
    if (input.any()) addViewWindowInput(input);
    return true;
}
