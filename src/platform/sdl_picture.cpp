// The window's picture: the shared software screen shown in an SDL window,
// at the largest whole scale that fits, centred on black, with the
// program's own pointer and the visual bell drawn over it. The palette
// indices are converted and scaled in one pass straight into the window's
// own pixels (SDL's window surface, an X server's shared-memory image).
// The window opens at the largest scale that fits the display, and
// Alt+Enter toggles full screen, with or without a window manager. Only
// the changed box of the picture and the pointer's old and new places are
// drawn again and sent to the window system.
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

// Floor of a / b for b > 0.
int floorDivide(int a, int b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// Row `count` window pixels from `row`, `scale` of each colour of the
// screen pixels `indices`, through `palette`: the palette conversion and
// the scaling in one pass.
void convertRow(std::uint32_t* row, const std::uint8_t* indices, int count, int scale,
                const std::array<std::uint32_t, 16>& palette) {
    if (scale == 1) {
        for (int i = 0; i < count; ++i) row[i] = palette[indices[i] & 15];
        return;
    }
    if (scale == 2) {
        // Both window pixels of a screen pixel in one store.
        std::array<std::uint64_t, 16> pairs{};
        for (std::size_t c = 0; c < pairs.size(); ++c)
            pairs[c] = palette[c] | std::uint64_t{palette[c]} << 32;
        for (int i = 0; i < count; ++i)
            std::memcpy(row + 2 * i, &pairs[indices[i] & 15], sizeof(std::uint64_t));
        return;
    }
    for (int i = 0; i < count; ++i) std::fill_n(row + i * scale, scale, palette[indices[i] & 15]);
}

} // namespace

SdlPicture::~SdlPicture() {
    if (staging_) SDL_FreeSurface(staging_);
    if (window_) SDL_DestroyWindow(window_);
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
    // Shown once it has its icon, so that nobody sees it without one.
    WindowPlacement opening = initialPlacement(options.windowScale);
    window_ = SDL_CreateWindow("Kemb", opening.x, opening.y, opening.width, opening.height,
                               SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
    if (!window_) return fail("cannot open a window", error);
    setIcon(window_);
    SDL_ShowWindow(window_);
    shownTitle_ = "Kemb";
    // The picture goes straight into the window's own pixels, which the
    // window system shares with the program where it can (an X server's
    // shared memory): each pixel is converted and scaled once and sent.
    // The program draws its own pointer.
    SDL_ShowCursor(SDL_DISABLE);
    SDL_StartTextInput();
    shownPixels_.assign(screenWidth * screenHeight, 0);
    if (!takeSurface()) return fail("cannot draw into the window", error);
    return true;
}

// The title follows the model's file and whether it has changed; a
// changed model shows on screen first, so a changed picture asks anew.
void SdlPicture::updateTitle() {
    std::string title = windowTitle();
    if (title == shownTitle_) return;
    shownTitle_ = title;
    SDL_SetWindowTitle(window_, shownTitle_.c_str());
}

// Full screen and back to the window's own place and size. Without a
// window manager nobody acts on a full-screen request and the window
// keeps its size while SDL draws for the whole display, so the window
// itself is then moved and resized over the display and back.
void SdlPicture::toggleFullScreen() {
    if (!fullScreen_) {
        SDL_GetWindowPosition(window_, &windowedX_, &windowedY_);
        SDL_GetWindowSize(window_, &windowedWidth_, &windowedHeight_);
        fullScreenByHand_ = !windowManagerRuns();
        SDL_Rect bounds{};
        int display = std::max(SDL_GetWindowDisplayIndex(window_), 0);
        if (!fullScreenByHand_) {
            SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
        } else if (SDL_GetDisplayBounds(display, &bounds) == 0) {
            SDL_SetWindowBordered(window_, SDL_FALSE);
            SDL_SetWindowPosition(window_, bounds.x, bounds.y);
            SDL_SetWindowSize(window_, bounds.w, bounds.h);
        }
        fullScreen_ = true;
    } else {
        if (fullScreenByHand_)
            SDL_SetWindowBordered(window_, SDL_TRUE);
        else
            SDL_SetWindowFullscreen(window_, 0);
        SDL_SetWindowSize(window_, windowedWidth_, windowedHeight_);
        SDL_SetWindowPosition(window_, windowedX_, windowedY_);
        fullScreen_ = false;
    }
    windowNeedsPicture_ = true;
}

// True unless the window is on an X server that no window manager
// looks after (no _NET_SUPPORTING_WM_CHECK window on the root). Other
// video drivers always have one.
bool SdlPicture::windowManagerRuns() const {
#if defined(SDL_VIDEO_DRIVER_X11) && defined(KEMB_WITH_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window_, &info) || info.subsystem != SDL_SYSWM_X11) return true;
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
    return pointerShown() != shownPointer_ ||
           (pointerShown() &&
            (mouseDevice.pointerX != shownPointerX_ || mouseDevice.pointerY != shownPointerY_));
}

// What to draw again: the changed box and where the pointer was and is;
// the whole picture after a change of mode or of the bell, or while it is
// shrunk; the whole window after a change of the window.
void SdlPicture::presentIfChanged(bool bellRinging) {
    PixelBox changed;
    bool wholePicture = takeChangedScreen(changed);
    bool pointerMoved = pointerChanged();
    if (bellOnWindow_ != bellRinging) wholePicture = true;
    if (changed.empty() && !wholePicture && !pointerMoved && !windowNeedsPicture_) return;
    // A window whose size changed before its event was handled is drawn
    // whole too.
    int windowWidth = 0, windowHeight = 0;
    SDL_GetWindowSize(window_, &windowWidth, &windowHeight);
    if (!surface_ || windowWidth != surface_->w || windowHeight != surface_->h)
        windowNeedsPicture_ = true;
    if (windowNeedsPicture_ && !takeSurface()) return;
    std::array<SDL_Rect, 3> boxes{};
    std::size_t count = 0;
    if (wholePicture || windowNeedsPicture_ || placement_.scale == 0) {
        boxes[count++] = SDL_Rect{0, 0, screenWidth, screenHeight};
    } else {
        if (!changed.empty())
            boxes[count++] = SDL_Rect{changed.x1, changed.y1, changed.x2 - changed.x1 + 1,
                                      changed.y2 - changed.y1 + 1};
        if (pointerMoved) {
            if (shownPointer_) boxes[count++] = pointerBox(shownPointerX_, shownPointerY_);
            if (pointerShown())
                boxes[count++] = pointerBox(mouseDevice.pointerX, mouseDevice.pointerY);
        }
    }
    bellOnWindow_ = bellRinging;
    shownPointer_ = pointerShown();
    shownPointerX_ = mouseDevice.pointerX;
    shownPointerY_ = mouseDevice.pointerY;
    bool wholeWindow = windowNeedsPicture_;
    windowNeedsPicture_ = false;
    if (wholeWindow) SDL_FillRect(target(), nullptr, blackPixel_);
    for (std::size_t b = 0; b < count; ++b) drawBox(boxes[b]);
    // A failed update leaves the next present to draw the whole window.
    if (!sendToWindow(boxes.data(), count, wholeWindow)) windowNeedsPicture_ = true;
    if (!changed.empty() || wholePicture) updateTitle();
}

// The window's surface and where the picture goes in it, taken again after
// every change of the window; the palette in the surface's own format.
bool SdlPicture::takeSurface() {
    surface_ = SDL_GetWindowSurface(window_);
    if (!surface_) return false;
    if (staging_ && (surface_->format->BytesPerPixel == 4 || staging_->w != surface_->w ||
                     staging_->h != surface_->h)) {
        SDL_FreeSurface(staging_);
        staging_ = nullptr;
    }
    // Pixels of another size are drawn at 32 bits and copied over.
    if (surface_->format->BytesPerPixel != 4 && !staging_) {
        staging_ =
            SDL_CreateRGBSurfaceWithFormat(0, surface_->w, surface_->h, 32, SDL_PIXELFORMAT_RGB888);
        if (!staging_) return false;
    }
    const SDL_PixelFormat* format = target()->format;
    for (std::size_t c = 0; c < palette_.size(); ++c) {
        std::uint32_t rgb = paletteRgb[c];
        palette_[c] = SDL_MapRGB(format, Uint8(rgb >> 16), Uint8(rgb >> 8), Uint8(rgb));
        inverted_[c] = SDL_MapRGB(format, Uint8(~rgb >> 16), Uint8(~rgb >> 8), Uint8(~rgb));
    }
    blackPixel_ = SDL_MapRGB(format, 0, 0, 0);
    whitePixel_ = SDL_MapRGB(format, 255, 255, 255);
    placement_ = placePicture(surface_->w, surface_->h);
    if (placement_.scale == 0) {
        // Smaller than the screen: shrunk with its aspect kept, each window
        // pixel taking the screen pixel it falls on.
        placement_.width = std::min(surface_->w, surface_->h * screenWidth / screenHeight);
        placement_.height = std::min(surface_->h, surface_->w * screenHeight / screenWidth);
        placement_.x = (surface_->w - placement_.width) / 2;
        placement_.y = (surface_->h - placement_.height) / 2;
        sourceColumn_.resize(std::size_t(std::max(placement_.width, 0)));
        for (int x = 0; x < placement_.width; ++x)
            sourceColumn_[std::size_t(x)] = x * screenWidth / placement_.width;
    }
    return true;
}

SDL_Surface* SdlPicture::target() const {
    return staging_ ? staging_ : surface_;
}

// Compares the screen with the picture last shown and takes the indices of
// the box in which they differ; true when the whole picture is new (the
// screen mode changed). The generation tells cheaply that nothing was
// written; the comparison catches writes that changed nothing.
bool SdlPicture::takeChangedScreen(PixelBox& changed) {
    if (screen.generation == shownGeneration_ && screen.textMode == shownTextMode_) return false;
    shownGeneration_ = screen.generation;
    bool modeChanged = screen.textMode != shownTextMode_;
    shownTextMode_ = screen.textMode;
    changed = modeChanged ? PixelBox{0, 0, screenWidth - 1, screenHeight - 1}
                          : changedBox(shownPixels_.data(), screen.pixels.data());
    if (changed.empty()) return false;
    auto width = static_cast<std::size_t>(changed.x2 - changed.x1 + 1);
    for (int y = changed.y1; y <= changed.y2; ++y) {
        std::size_t from = static_cast<std::size_t>(y) * screenWidth + changed.x1;
        std::memcpy(shownPixels_.data() + from, screen.pixels.data() + from, width);
    }
    return modeChanged;
}

// Screen pixels of `box` into the window's pixels, converted through the
// palette and scaled in one pass, with the pointer and the bell.
void SdlPicture::drawBox(const SDL_Rect& box) {
    if (box.w <= 0 || box.h <= 0) return;
    if (placement_.scale == 0) {
        drawShrunk();
        return;
    }
    SDL_Surface* pixels = target();
    const int scale = placement_.scale;
    const auto& colours = bellOnWindow_ ? inverted_ : palette_;
    // The text screen has 25 rows; below them the monitor stays dark.
    const int shownRows = shownTextMode_ ? textScreenPixelRows : screenHeight;
    const std::array<std::uint8_t, screenWidth> dark{};
    auto* base = static_cast<std::uint8_t*>(pixels->pixels);
    const std::size_t rowBytes = std::size_t(box.w) * std::size_t(scale) * sizeof(std::uint32_t);
    for (int y = box.y; y < box.y + box.h; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(
                        base + std::ptrdiff_t(placement_.y + y * scale) * pixels->pitch) +
                    placement_.x + box.x * scale;
        const std::uint8_t* indices =
            y < shownRows ? shownPixels_.data() + std::size_t(y) * screenWidth + box.x
                          : dark.data();
        convertRow(row, indices, box.w, scale, colours);
        if (shownPointer_) drawPointerRow(row, y, box.x, box.w);
        for (int copy = 1; copy < scale; ++copy)
            std::memcpy(reinterpret_cast<std::uint8_t*>(row) + std::ptrdiff_t(copy) * pixels->pitch,
                        row, rowBytes);
    }
}

// The pointer's part of screen row y, columns x .. x + width - 1, over the
// window row `row` that shows them; the pointer goes into the window's
// pixels only, never into the screen's.
void SdlPicture::drawPointerRow(std::uint32_t* row, int y, int x, int width) const {
    int dy = y - shownPointerY_;
    if (dy < 0 || dy >= pointerHeight) return;
    const int scale = std::max(placement_.scale, 1);
    std::string_view shape = pointerShape[static_cast<std::size_t>(dy)];
    // The bell turns the pointer's colours too.
    const std::uint32_t black = bellOnWindow_ ? whitePixel_ : blackPixel_;
    const std::uint32_t white = bellOnWindow_ ? blackPixel_ : whitePixel_;
    for (int dx = 0; dx < pointerWidth; ++dx) {
        int column = shownPointerX_ + dx;
        if (column < x || column >= x + width) continue;
        char mark = shape[static_cast<std::size_t>(dx)];
        if (mark == '.') continue;
        std::fill_n(row + (column - x) * scale, scale, mark == 'X' ? black : white);
    }
}

// The whole picture in a window smaller than the screen.
void SdlPicture::drawShrunk() {
    SDL_Surface* pixels = target();
    const auto& colours = bellOnWindow_ ? inverted_ : palette_;
    const int shownRows = shownTextMode_ ? textScreenPixelRows : screenHeight;
    std::array<std::uint32_t, screenWidth> line{};
    auto* base = static_cast<std::uint8_t*>(pixels->pixels);
    for (int y = 0; y < placement_.height; ++y) {
        int source = y * screenHeight / placement_.height;
        if (source < shownRows)
            convertRow(line.data(), shownPixels_.data() + std::size_t(source) * screenWidth,
                       screenWidth, 1, colours);
        else
            line.fill(colours[0]);
        if (shownPointer_) drawPointerRow(line.data(), source, 0, screenWidth);
        auto* row = reinterpret_cast<std::uint32_t*>(base + std::ptrdiff_t(placement_.y + y) *
                                                                pixels->pitch) +
                    placement_.x;
        for (int x = 0; x < placement_.width; ++x)
            row[x] = line[std::size_t(sourceColumn_[std::size_t(x)])];
    }
}

// The window pixels of a box of screen pixels.
SDL_Rect SdlPicture::windowBox(const SDL_Rect& box) const {
    if (placement_.scale == 0)
        return SDL_Rect{placement_.x, placement_.y, placement_.width, placement_.height};
    return SDL_Rect{placement_.x + box.x * placement_.scale,
                    placement_.y + box.y * placement_.scale, box.w * placement_.scale,
                    box.h * placement_.scale};
}

// Sends the boxes (or the whole window) to the window system: only the
// window's pixels under them go. False when the window's surface is no
// longer valid.
bool SdlPicture::sendToWindow(const SDL_Rect* boxes, std::size_t count, bool wholeWindow) {
    std::array<SDL_Rect, 3> shown{};
    int shownCount = 0;
    for (std::size_t b = 0; b < count && b < shown.size(); ++b)
        if (boxes[b].w > 0 && boxes[b].h > 0)
            shown[std::size_t(shownCount++)] = windowBox(boxes[b]);
    if (staging_) {
        if (wholeWindow) {
            if (SDL_BlitSurface(staging_, nullptr, surface_, nullptr) != 0) return false;
        } else {
            for (int b = 0; b < shownCount; ++b) {
                SDL_Rect area = shown[std::size_t(b)];
                if (SDL_BlitSurface(staging_, &area, surface_, &area) != 0) return false;
            }
        }
    }
    if (wholeWindow) return SDL_UpdateWindowSurface(window_) == 0;
    if (shownCount == 0) return true;
    return SDL_UpdateWindowSurfaceRects(window_, shown.data(), shownCount) == 0;
}

SDL_Point SdlPicture::toScreen(int windowX, int windowY) const {
    if (placement_.scale > 0)
        return SDL_Point{floorDivide(windowX - placement_.x, placement_.scale),
                         floorDivide(windowY - placement_.y, placement_.scale)};
    if (placement_.width <= 0 || placement_.height <= 0) return SDL_Point{0, 0};
    return SDL_Point{floorDivide((windowX - placement_.x) * screenWidth, placement_.width),
                     floorDivide((windowY - placement_.y) * screenHeight, placement_.height)};
}

void SdlPicture::placeSystemPointer() {
    int globalX = 0, globalY = 0, windowX = 0, windowY = 0, width = 0, height = 0;
    SDL_GetGlobalMouseState(&globalX, &globalY);
    SDL_GetWindowPosition(window_, &windowX, &windowY);
    SDL_GetWindowSize(window_, &width, &height);
    if (globalX < windowX || globalX >= windowX + width || globalY < windowY ||
        globalY >= windowY + height)
        return;
    if (!surface_ || surface_->w != width || surface_->h != height) takeSurface();
    // The middle of the screen pixel, so that the motion reported back
    // maps to the same pixel.
    int x = 0, y = 0;
    if (placement_.scale > 0) {
        x = placement_.x + mouseDevice.pointerX * placement_.scale + placement_.scale / 2;
        y = placement_.y + mouseDevice.pointerY * placement_.scale + placement_.scale / 2;
    } else {
        x = placement_.x + (2 * mouseDevice.pointerX + 1) * placement_.width / (2 * screenWidth);
        y = placement_.y + (2 * mouseDevice.pointerY + 1) * placement_.height / (2 * screenHeight);
    }
    SDL_WarpMouseInWindow(window_, x, y);
}
