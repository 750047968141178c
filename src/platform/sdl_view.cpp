// The 3-D view's window in SDL: opened beside the program's window, shown
// from the RGBA pictures the view hands over, and read for its input: left
// drag orbits, right or middle drag pans, the wheel zooms toward the
// pointer, keys 1, 2, 3, Home and O, and the close button.
#include "sdl_window.h"
#include "view_window.h"

#include <cstdlib>

namespace {

constexpr double orbitDegPerPixel = 0.5;
constexpr double zoomPerWheelStep = 1.15;

} // namespace

SdlViewWindow::~SdlViewWindow() {
    close();
}

void SdlViewWindow::open(const std::string& title) {
    if (window) return;
    window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                              viewWindowStartWidth, viewWindowStartHeight, SDL_WINDOW_RESIZABLE);
    if (!window) return;
    windowId = SDL_GetWindowID(window);
    renderer = SDL_CreateRenderer(window, -1, 0);
    if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    int width = 0, height = 0;
    SDL_GetWindowSize(window, &width, &height);
    resizeViewWindow(width, height);
    redraw();
}

void SdlViewWindow::close() {
    if (texture) SDL_DestroyTexture(texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    texture = nullptr;
    renderer = nullptr;
    window = nullptr;
    windowId = 0;
    textureWidth = textureHeight = 0;
    heldButtons = 0;
}

void SdlViewWindow::setTitle(const std::string& title) {
    if (window) SDL_SetWindowTitle(window, title.c_str());
}

void SdlViewWindow::show(const std::vector<std::uint8_t>& rgba, int width, int height) {
    if (!renderer || rgba.empty()) return;
    if (!texture || textureWidth != width || textureHeight != height) {
        if (texture) SDL_DestroyTexture(texture);
        texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING,
                                    width, height);
        textureWidth = width;
        textureHeight = height;
    }
    if (texture) SDL_UpdateTexture(texture, nullptr, rgba.data(), width * 4);
    redraw();
}

void SdlViewWindow::redraw() {
    if (!renderer) return;
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    if (texture) SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);
}

bool SdlViewWindow::handle(const SDL_Event& event) {
    if (!window) return false;
    ViewWindowInput input;
    switch (event.type) {
    case SDL_WINDOWEVENT:
        if (event.window.windowID != windowId) return false;
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) input.closeAsked = true;
        if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
            resizeViewWindow(event.window.data1, event.window.data2);
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED) redraw();
        break;
    case SDL_KEYDOWN:
        if (event.key.windowID != windowId) return false;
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
        return (event.type == SDL_KEYUP ? event.key.windowID : event.text.windowID) == windowId;
    case SDL_MOUSEBUTTONDOWN:
        if (event.button.windowID != windowId) return false;
        heldButtons |= SDL_BUTTON(event.button.button);
        lastX = event.button.x;
        lastY = event.button.y;
        break;
    case SDL_MOUSEBUTTONUP:
        if (event.button.windowID != windowId) return false;
        heldButtons &= ~SDL_BUTTON(event.button.button);
        break;
    case SDL_MOUSEMOTION: {
        if (event.motion.windowID != windowId) return false;
        const int dx = event.motion.x - lastX, dy = event.motion.y - lastY;
        lastX = event.motion.x;
        lastY = event.motion.y;
        if (heldButtons & SDL_BUTTON_LMASK) {
            input.turnAzimuthDeg = -dx * orbitDegPerPixel;
            input.turnElevationDeg = dy * orbitDegPerPixel;
        } else if (heldButtons & (SDL_BUTTON_RMASK | SDL_BUTTON_MMASK)) {
            input.panX = dx;
            input.panY = dy;
        }
        break;
    }
    case SDL_MOUSEWHEEL: {
        if (event.wheel.windowID != windowId) return false;
        int x = 0, y = 0;
        SDL_GetMouseState(&x, &y);
        const int steps =
            event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
        double factor = 1.0;
        for (int k = 0; k < std::abs(steps); ++k) factor *= zoomPerWheelStep;
        input.zoomFactor = steps > 0 ? factor : 1.0 / factor;
        input.zoomAtPointer = true;
        input.pointerX = x;
        input.pointerY = y;
        break;
    }
    default:
        return false;
    }
    if (input.any()) addViewWindowInput(input);
    return true;
}
