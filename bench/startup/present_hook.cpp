// Preloaded into a measured program (LD_PRELOAD) to end it as soon as its
// first picture has gone to the window: after SDL's first present, of the
// renderer or of the window's surface, the process exits at once, so that
// its run time is the time until its window showed a picture.
#include <dlfcn.h>
#include <unistd.h>

struct SDL_Renderer;
struct SDL_Window;
struct SDL_Rect;

namespace {

template <typename Routine> Routine realRoutine(const char* name) {
    return reinterpret_cast<Routine>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" void SDL_RenderPresent(SDL_Renderer* renderer) {
    realRoutine<void (*)(SDL_Renderer*)>("SDL_RenderPresent")(renderer);
    _exit(0);
}

extern "C" int SDL_UpdateWindowSurface(SDL_Window* window) {
    realRoutine<int (*)(SDL_Window*)>("SDL_UpdateWindowSurface")(window);
    _exit(0);
}

extern "C" int SDL_UpdateWindowSurfaceRects(SDL_Window* window, const SDL_Rect* rects, int count) {
    realRoutine<int (*)(SDL_Window*, const SDL_Rect*, int)>("SDL_UpdateWindowSurfaceRects")(
        window, rects, count);
    _exit(0);
}
