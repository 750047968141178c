// The full redraw of 5000 spheres at several disc sizes, through the
// program's own redrawView, beside two references that draw the same
// picture (clear, grid, frame, discs with their outline, joins) into a
// 480 x 480 buffer: cairo with antialiasing off, and the bound, which fills
// each disc row by row straight into a byte buffer.
#include "benches.h"
#include "scene.h"

#include "model/model.h"
#include "platform/screen.h"
#include "views/views.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int outlineColour = 4;
constexpr int joinColour = 4;
constexpr int frameColour = 15;

int fillColourOf(std::int16_t joinFlag) {
    return joinFlag == 0 ? 9 : 15;
}

// ------------------------------------------------------------- program ---

// FNV-1a of the screen's pixels: a change to the drawing code that keeps
// the picture keeps this number.
std::string pictureChecksum() {
    std::uint32_t hash = 2166136261u;
    for (std::uint8_t pixel : screen.pixels) hash = (hash ^ pixel) * 16777619u;
    char text[16];
    std::snprintf(text, sizeof text, "%08x", unsigned(hash));
    return text;
}

void redrawProgram(benchmark::State& state, int pixels) {
    loadSceneIntoStore(radiusForPixels(pixels));
    for (auto _ : state) {
        redrawView();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * benchSpheres);
    state.SetLabel("picture " + pictureChecksum());
}

void redrawGridOnly(benchmark::State& state) {
    loadSceneIntoStore(radiusForPixels(typicalRadiusPixels));
    model.nextSlot = 1.0f;
    for (auto _ : state) {
        redrawView();
        benchmark::ClobberMemory();
    }
}

// --------------------------------------------------------------- cairo ---

void setCairoColour(cairo_t* cr, int colour) {
    std::uint32_t rgb = paletteRgb[std::size_t(colour)];
    cairo_set_source_rgb(cr, double((rgb >> 16) & 255) / 255.0, double((rgb >> 8) & 255) / 255.0,
                         double(rgb & 255) / 255.0);
}

// A one-pixel line through the centres of two pixels.
void cairoLine(cairo_t* cr, int x0, int y0, int x1, int y1, int colour) {
    setCairoColour(cr, colour);
    cairo_move_to(cr, x0 + 0.5, y0 + 0.5);
    cairo_line_to(cr, x1 + 0.5, y1 + 0.5);
    cairo_stroke(cr);
}

void redrawCairo(benchmark::State& state, int pixels) {
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, viewportPixels, viewportPixels);
    cairo_t* cr = cairo_create(surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_line_width(cr, 1.0);
    const auto& scene = benchScene();
    const float radius = radiusForPixels(pixels);
    const int last = viewportPixels - 1;
    for (auto _ : state) {
        setCairoColour(cr, 0);
        cairo_paint(cr);
        for (int k = -25; k <= 25; ++k) { // the start-up grid, 51 lines each way
            int colour = gridColour(float(k));
            cairoLine(cr, 0, scenePixelY(float(k)), last, scenePixelY(float(k)), colour);
            cairoLine(cr, scenePixelX(float(k)), 0, scenePixelX(float(k)), last, colour);
        }
        setCairoColour(cr, frameColour);
        cairo_rectangle(cr, 0.5, 0.5, last, last);
        cairo_stroke(cr);
        int previousX = 0, previousY = 0;
        for (const SceneSphere& sphere : scene) {
            int x = scenePixelX(sphere.x), y = scenePixelY(sphere.y);
            int r = scenePixelRadius(radius);
            cairo_arc(cr, x + 0.5, y + 0.5, r, 0.0, 2.0 * M_PI);
            setCairoColour(cr, fillColourOf(sphere.joinFlag));
            cairo_fill_preserve(cr);
            setCairoColour(cr, outlineColour);
            cairo_stroke(cr);
            if (sphere.joinFlag == 1) cairoLine(cr, previousX, previousY, x, y, joinColour);
            previousX = x;
            previousY = y;
        }
        cairo_surface_flush(surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
    }
    state.SetItemsProcessed(state.iterations() * benchSpheres);
    // How far cairo's picture is from the program's, pixel by pixel.
    loadSceneIntoStore(radius);
    redrawView();
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    int differing = 0;
    for (int y = 0; y < viewportPixels; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + std::ptrdiff_t(y) * stride);
        for (int x = 0; x < viewportPixels; ++x)
            differing += (row[x] & 0xFFFFFFu) != paletteRgb[std::size_t(pixelAt(x, y))];
    }
    state.counters["differing pixels"] = differing;
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

// --------------------------------------------------------------- bound ---

std::array<std::uint8_t, viewportPixels * viewportPixels> canvas;

// The C library's memset, called as the program's std::fill calls it: the
// compiler would otherwise expand it inline as rep stos, several times
// slower on the spans of a disc.
void* (*volatile fillBytes)(void*, int, std::size_t) = std::memset;

void boundSpan(int y, int x1, int x2, int colour) {
    if (y < 0 || y >= viewportPixels) return;
    x1 = std::max(x1, 0);
    x2 = std::min(x2, viewportPixels - 1);
    if (x1 > x2) return;
    std::uint8_t* at = canvas.data() + y * viewportPixels + x1;
    auto count = std::size_t(x2 - x1 + 1);
    if (count > 16) {
        fillBytes(at, colour, count);
        return;
    }
    // Short spans, as a good memset does them: two overlapping stores.
    std::uint64_t pattern = 0x0101010101010101u * std::uint8_t(colour);
    if (count >= 8) {
        std::memcpy(at, &pattern, 8);
        std::memcpy(at + count - 8, &pattern, 8);
    } else if (count >= 4) {
        std::memcpy(at, &pattern, 4);
        std::memcpy(at + count - 4, &pattern, 4);
    } else {
        at[0] = at[count / 2] = at[count - 1] = std::uint8_t(colour);
    }
}

void boundPixel(int x, int y, int colour) {
    if (x >= 0 && x < viewportPixels && y >= 0 && y < viewportPixels)
        canvas[std::size_t(y * viewportPixels + x)] = std::uint8_t(colour);
}

void boundLine(int x0, int y0, int x1, int y1, int colour) {
    int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
    int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
    int error = dx + dy;
    for (;;) {
        boundPixel(x0, y0, colour);
        if (x0 == x1 && y0 == y1) break;
        int twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            x0 += sx;
        }
        if (twice <= dx) {
            error += dx;
            y0 += sy;
        }
    }
}

// Each row of the disc once: the inside in the fill colour, then the
// outline run at either end, which reaches in as far as the next row out.
void boundDisc(int cx, int cy, int r, int fillColour) {
    auto halfWidth = [r](int t) { return t > r ? -1 : int(std::sqrt(float(r * r + r - t * t))); };
    int width = halfWidth(0);
    for (int t = 0; t <= r; ++t) {
        int outer = halfWidth(t + 1);
        int runStart = std::min(outer + 1, width);
        for (int y : {cy - t, cy + t}) {
            if (y < 0 || y >= viewportPixels) continue;
            boundSpan(y, cx - runStart + 1, cx + runStart - 1, fillColour);
            boundSpan(y, cx - width, cx - runStart, outlineColour);
            boundSpan(y, cx + runStart, cx + width, outlineColour);
            if (t == 0) break;
        }
        width = outer;
    }
}

void redrawBound(benchmark::State& state, int pixels) {
    const auto& scene = benchScene();
    const float radius = radiusForPixels(pixels);
    const int last = viewportPixels - 1;
    for (auto _ : state) {
        canvas.fill(0);
        for (int k = -25; k <= 25; ++k) {
            int colour = gridColour(float(k));
            boundSpan(scenePixelY(float(k)), 0, last, colour);
            int column = scenePixelX(float(k));
            for (int y = 0; y <= last; ++y) boundPixel(column, y, colour);
        }
        boundSpan(0, 0, last, frameColour);
        boundSpan(last, 0, last, frameColour);
        for (int y = 0; y <= last; ++y) {
            boundPixel(0, y, frameColour);
            boundPixel(last, y, frameColour);
        }
        int previousX = 0, previousY = 0;
        for (const SceneSphere& sphere : scene) {
            int x = scenePixelX(sphere.x), y = scenePixelY(sphere.y);
            boundDisc(x, y, scenePixelRadius(radius), fillColourOf(sphere.joinFlag));
            if (sphere.joinFlag == 1) boundLine(previousX, previousY, x, y, joinColour);
            previousX = x;
            previousY = y;
        }
        benchmark::DoNotOptimize(canvas.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * benchSpheres);
    // How far the bound's picture is from the program's: a few outline
    // pixels and the ends of the joins may differ, nothing more.
    loadSceneIntoStore(radius);
    redrawView();
    int differing = 0;
    for (int y = 0; y < viewportPixels; ++y)
        for (int x = 0; x < viewportPixels; ++x)
            differing += pixelAt(x, y) != canvas[std::size_t(y * viewportPixels + x)];
    state.counters["differing pixels"] = differing;
}

} // namespace

std::string redrawName(const char* who, int pixels) {
    return std::string("redraw/") + who + "/r=" + std::to_string(pixels) + "px";
}

void registerRedrawBenchmarks() {
    for (int pixels : redrawRadiiPixels) {
        benchmark::RegisterBenchmark(redrawName(BenchName::kemb.c_str(), pixels).c_str(),
                                     redrawProgram, pixels)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(redrawName(BenchName::bound.c_str(), pixels).c_str(),
                                     redrawBound, pixels)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(redrawName(BenchName::cairo.c_str(), pixels).c_str(),
                                     redrawCairo, pixels)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark(BenchName::gridOnly.c_str(), redrawGridOnly)
        ->Unit(benchmark::kMicrosecond);
}
