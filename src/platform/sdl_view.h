// The 3-D view's window in SDL (sdl_view.cpp), private to the window
// backend.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

// --------------------------------------------------------- the 3-D view --

// The 3-D view's window: true colour, resizable, its own renderer and
// texture; its events turn into the view's input (view_window.h).
class SdlViewWindow {
  public:
    ~SdlViewWindow();
    void open(const std::string& title);
    void close();
    bool isOpen() const { return window_ != nullptr; }
    Uint32 id() const { return windowId_; }
    void setTitle(const std::string& title);
    void show(const std::vector<std::uint8_t>& rgba, int width, int height);
    // An event of this window; true when it was one.
    bool handle(const SDL_Event& event);
    // A drag of the camera ends when its buttons are let go, or when it has
    // rested (no motion, no wheel step) until dragEndsAt(); noDragEnd while
    // there is no drag. endRestedDrag ends one that has rested by `nowMs`
    // and says whether it did.
    static constexpr Uint64 noDragEnd = ~Uint64{0};
    Uint64 dragEndsAt() const;
    bool endRestedDrag(Uint64 nowMs);

  private:
    void redraw();
    void dragMoved();
    void endDrag();

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    int textureWidth_ = 0, textureHeight_ = 0;
    Uint32 windowId_ = 0;
    int heldButtons_ = 0; // SDL button masks held in this window_
    int lastX_ = 0, lastY_ = 0;
    bool dragging_ = false;
    Uint64 movedAtMs_ = 0; // the drag's last motion or wheel step
};
