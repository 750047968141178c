// The window's picture: the shared software screen shown in an SDL window,
// scaled with its aspect kept, with the program's own pointer and the
// visual bell drawn over it. The window opens at the largest scale that
// fits the display, and Alt+Enter toggles full screen, with or without a
// window manager. Only the changed box of the picture and the pointer's
// old and new places are drawn again and sent to the window system.
#include "mouse.h"
#include "sdl_window.h"

#include <SDL_syswm.h>
#if defined(SDL_VIDEO_DRIVER_X11) && defined(KEMB_WITH_X11)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <unistd.h>

#ifdef KEMB_WITH_ICON
// The icon the build draws (desktop/make_icon.cpp), rows of RGBA bytes.
extern const int kembIconSize;
extern const unsigned char kembIconPixels[];

#endif

namespace {

#if defined(SDL_VIDEO_DRIVER_X11) && defined(KEMB_WITH_X11)
XErrorHandler earlierXErrorHandler = nullptr;

// SDL wakes its own event wait with an event sent to the window over a
// second connection to the X server. One sent just before the window goes
// at the end of a run may reach the server after it, which then answers
// that the window does not exist: nothing is lost, so the run does not end
// on it. Every other error goes to the handler that was there before. Set
// before SDL starts, so that SDL, which puts back at its end the handler it
// found, leaves this one in place while its connections close.
int ignoreLateWakeups(Display* display, XErrorEvent* error) {
    if (error->error_code == BadWindow && error->request_code == X_SendEvent) return 0;
    return earlierXErrorHandler ? earlierXErrorHandler(display, error) : 0;
}

void tolerateLateWakeups() {
    XErrorHandler earlier = XSetErrorHandler(ignoreLateWakeups);
    if (earlier != ignoreLateWakeups) earlierXErrorHandler = earlier;
}
#else
void tolerateLateWakeups() {}
#endif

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

// The place and scale of a new window on the first display: its usable
// area leaves out panels and docks.
WindowPlacement initialPlacement(int forcedScale) {
    SDL_Rect usable{0, 0, screenWidth, screenHeight};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0 && SDL_GetDisplayBounds(0, &usable) != 0)
        usable = SDL_Rect{0, 0, screenWidth, screenHeight};
    return placeWindow(usable.x, usable.y, usable.w, usable.h, forcedScale);
}

// Without a display SDL falls back to drivers that draw nowhere, and a
// window nobody can see would wait for keys for ever. Those drivers
// count only when asked for by name through SDL_VIDEODRIVER.
bool hasDisplay() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver) return false;
    std::string_view name = driver;
    if (name != "offscreen" && name != "dummy" && name != "evdev") return true;
    const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    return asked && std::string_view(asked).find(name) != std::string_view::npos;
}

bool fail(const char* what, std::string& error) {
    error = std::string(what) + ": " + SDL_GetError();
    return false;
}

// What SDL and the libraries below it write on standard error while the
// display is looked for ("XDG_RUNTIME_DIR is invalid or not set"), held
// back so that the program's own message, when there is one, comes first.
class HeldStandardError {
  public:
    HeldStandardError() {
        std::fflush(stderr);
        held_ = std::tmpfile();
        if (held_) saved_ = dup(STDERR_FILENO);
        if (saved_ < 0 || dup2(fileno(held_), STDERR_FILENO) < 0) restore();
    }
    ~HeldStandardError() { std::fputs(release().c_str(), stderr); }
    HeldStandardError(const HeldStandardError&) = delete;
    HeldStandardError& operator=(const HeldStandardError&) = delete;

    // Standard error as it was; returns what was held.
    std::string release() {
        restore();
        std::string text;
        if (!held_) return text;
        std::rewind(held_);
        char buffer[1024];
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, held_)) > 0;)
            text.append(buffer, got);
        std::fclose(held_);
        held_ = nullptr;
        return text;
    }

  private:
    void restore() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        saved_ = -1;
    }

    std::FILE* held_ = nullptr;
    int saved_ = -1;
};

#ifdef KEMB_WITH_ICON
void setIcon(SDL_Window* window) {
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<unsigned char*>(kembIconPixels), kembIconSize, kembIconSize, 32,
        kembIconSize * 4, SDL_PIXELFORMAT_RGBA32);
    if (!icon) return;
    SDL_SetWindowIcon(window, icon);
    SDL_FreeSurface(icon);
}
#else
void setIcon(SDL_Window*) {}
#endif

bool pointerShown() {
    return mouseDevice.installed && mouseDevice.visibility == 0;
}

// The pointer's box on the screen at (x, y), cut to the screen.
SDL_Rect pointerBox(int x, int y) {
    SDL_Rect box{x, y, pointerWidth, pointerHeight};
    SDL_Rect whole{0, 0, screenWidth, screenHeight}, cut{};
    if (!SDL_IntersectRect(&box, &whole, &cut)) return SDL_Rect{0, 0, 0, 0};
    return cut;
}

// The visual bell: every colour of the picture turned to its opposite.
void invertPicture(std::uint8_t* rows, int pitch, const SDL_Rect& box) {
    for (int y = 0; y < box.h; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(rows + static_cast<std::ptrdiff_t>(y) * pitch);
        for (int x = 0; x < box.w; ++x) row[x] ^= 0xFFFFFFu;
    }
}

} // namespace

SdlPicture::~SdlPicture() {
    if (texture) SDL_DestroyTexture(texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
}

bool SdlPicture::open(const RunOptions& options, std::string& error) {
    // Ctrl-C and kill end the program as they end any other; a close
    // request comes from the window alone.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    HeldStandardError sdlWords;
    tolerateLateWakeups();
    const bool started = SDL_Init(SDL_INIT_VIDEO) == 0;
    if (!started || !hasDisplay()) {
        if (started)
            error = "cannot open a window: no display (run kemb --script FILE without one)";
        else
            fail("cannot open a window", error);
        // After the message, the lines SDL wrote, as they were.
        std::string words = sdlWords.release();
        while (!words.empty() && words.back() == '\n') words.pop_back();
        if (!words.empty()) error += "\n" + words;
        return false;
    }
    std::fputs(sdlWords.release().c_str(), stderr);
    WindowPlacement placement = initialPlacement(options.windowScale);
    // Shown once it has its icon, so that the desktop never sees it without.
    window = SDL_CreateWindow("Kemb", placement.x, placement.y, placement.width, placement.height,
                              SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
    if (!window) return fail("cannot open a window", error);
    setIcon(window);
    SDL_ShowWindow(window);
    shownTitle = "Kemb";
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
    texture =
        SDL_CreateTexture(renderer, format, SDL_TEXTUREACCESS_STREAMING, screenWidth, screenHeight);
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
    return true;
}

// The title follows the model's file and whether it has changed; a
// changed model shows on screen first, so a changed picture asks anew.
void SdlPicture::updateTitle() {
    std::string title = windowTitle();
    if (title == shownTitle) return;
    shownTitle = title;
    SDL_SetWindowTitle(window, shownTitle.c_str());
}

// Full screen and back to the window's own place and size. Without a
// window manager nobody acts on a full-screen request and the window
// keeps its size while SDL draws for the whole display, so the window
// itself is then moved and resized over the display and back.
void SdlPicture::toggleFullScreen() {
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
bool SdlPicture::windowManagerRuns() const {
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

bool SdlPicture::pointerChanged() const {
    return pointerShown() != shownPointer ||
           (pointerShown() &&
            (mouseDevice.pointerX != shownPointerX || mouseDevice.pointerY != shownPointerY));
}

void SdlPicture::presentIfChanged(bool bellRinging) {
    PixelBox changed;
    bool wholePicture = convertChangedScreen(changed);
    bool pointerMoved = pointerChanged();
    if (bellOnWindow != bellRinging) windowNeedsPicture = true;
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
    bellOnWindow = bellRinging;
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

// The size of the window's picture in pixels, as the renderer draws it.
SdlPicture::OutputSize SdlPicture::outputSize() const {
    OutputSize size;
    if (SDL_GetRendererOutputSize(renderer, &size.width, &size.height) != 0) return {};
    return size;
}

// Converts the palette indices that differ from the ones last shown into
// `frame`, and gives their box; true when the whole picture is new (the
// screen mode changed). The generation tells cheaply that nothing was
// written; the comparison catches writes that changed nothing.
bool SdlPicture::convertChangedScreen(PixelBox& changed) {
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
void SdlPicture::drawFrame(const SDL_Rect* boxes, std::size_t count, bool wholeWindow) {
    if (wholeWindow) fitPicture();
    for (std::size_t b = 0; b < count; ++b) {
        const SDL_Rect& box = boxes[b];
        if (box.w <= 0 || box.h <= 0) continue;
        void* texturePixels = nullptr;
        int pitch = 0;
        if (SDL_LockTexture(texture, &box, &texturePixels, &pitch) != 0) return;
        auto* rows = static_cast<std::uint8_t*>(texturePixels);
        for (int y = 0; y < box.h; ++y)
            std::memcpy(rows + static_cast<std::ptrdiff_t>(y) * pitch,
                        frame.data() + static_cast<std::ptrdiff_t>(box.y + y) * screenWidth + box.x,
                        static_cast<std::size_t>(box.w) * sizeof(std::uint32_t));
        if (shownPointer) drawPointer(rows, pitch, box);
        if (bellOnWindow) invertPicture(rows, pitch, box);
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

void SdlPicture::placeSystemPointer() {
    int globalX = 0, globalY = 0, windowX = 0, windowY = 0, width = 0, height = 0;
    SDL_GetGlobalMouseState(&globalX, &globalY);
    SDL_GetWindowPosition(window, &windowX, &windowY);
    SDL_GetWindowSize(window, &width, &height);
    if (globalX < windowX || globalX >= windowX + width || globalY < windowY ||
        globalY >= windowY + height)
        return;
    // The middle of the screen pixel, so that the motion reported back
    // maps to the same pixel.
    int x = 0, y = 0;
    SDL_RenderLogicalToWindow(renderer, static_cast<float>(mouseDevice.pointerX) + 0.5f,
                              static_cast<float>(mouseDevice.pointerY) + 0.5f, &x, &y);
    SDL_WarpMouseInWindow(window, x, y);
}

// Full screen, maximised or resized, the picture takes the largest whole
// scale that fits and stands centred on black; in a window smaller than
// the screen it is shrunk to fit.
void SdlPicture::fitPicture() {
    OutputSize size = outputSize();
    bool whole = placePicture(size.width, size.height).scale > 0;
    SDL_RenderSetIntegerScale(renderer, whole ? SDL_TRUE : SDL_FALSE);
}

bool SdlPicture::wholeScale() const {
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
bool SdlPicture::updateWindowBoxes(const SDL_Rect* boxes, std::size_t count) {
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
        SDL_RenderLogicalToWindow(renderer, static_cast<float>(box.x), static_cast<float>(box.y),
                                  &x1, &y1);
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
void SdlPicture::drawPointer(std::uint8_t* rows, int pitch, const SDL_Rect& box) const {
    for (int dy = 0; dy < pointerHeight; ++dy) {
        int y = shownPointerY + dy;
        if (y < box.y || y >= box.y + box.h) continue;
        auto* row =
            reinterpret_cast<std::uint32_t*>(rows + static_cast<std::ptrdiff_t>(y - box.y) * pitch);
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
