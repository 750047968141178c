// The full redraw of 5000 spheres at several disc sizes, through the
// program's own redrawView, beside references that draw the same picture
// (clear, grid, frame, discs with their outline, joins) into a 480 x 480
// buffer: two tight ones that give the identical pixels (row templates,
// and front to back with coverage bits), and cairo with antialiasing off
// as the library comparison.
#include "benches.h"
#include "scene.h"

#include "model/model.h"
#include "platform/screen.h"
#include "views/views.h"

#include <benchmark/benchmark.h>
#include <cairo.h>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

// The model with long joins: 5000 spheres in kembs of 10 as in the
// benchmark model, but each sphere anywhere in the view, so that the joins
// average 215 pixels along their longer axis.
std::array<SceneSphere, benchSpheres> makeLongJoinScene() {
    std::array<SceneSphere, benchSpheres> scene{};
    SceneRandom random;
    random.state = 0x6c6f6e67u;
    for (int i = 0; i < benchSpheres; ++i)
        scene[std::size_t(i)] = {random.uniform(-24.0f, 24.0f), random.uniform(-24.0f, 24.0f),
                                 random.uniform(-24.0f, 24.0f),
                                 std::int16_t(i % spheresPerKemb == 0 ? 0 : 1)};
    return scene;
}

// Which model the benchmark running now draws: the benchmark model, or
// (while a LongJoins is alive) the one with long joins.
bool longJoins = false;

struct LongJoins {
    LongJoins() { longJoins = true; }
    ~LongJoins() { longJoins = false; }
    LongJoins(const LongJoins&) = delete;
    LongJoins& operator=(const LongJoins&) = delete;
};

const std::array<SceneSphere, benchSpheres>& drawnScene() {
    static const std::array<SceneSphere, benchSpheres> longJoinScene = makeLongJoinScene();
    return longJoins ? longJoinScene : benchScene();
}

void loadDrawnScene(float radius) {
    loadSceneIntoStore(radius);
    if (!longJoins) return;
    std::vector<Sphere> spheres;
    for (const SceneSphere& sphere : drawnScene())
        spheres.push_back({sphere.x, sphere.y, sphere.z, radius, sphere.joinFlag});
    replaceStore(spheres);
    takeUndoSnapshot();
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
    loadDrawnScene(radiusForPixels(pixels));
    for (auto _ : state) {
        redrawView();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * benchSpheres);
    state.SetLabel("picture " + pictureChecksum());
    // The pixels of a join on average, along its longer axis.
    const auto& scene = drawnScene();
    double joinPixels = 0.0, joins = 0.0;
    for (std::size_t i = 1; i < scene.size(); ++i) {
        if (scene[i].joinFlag != 1) continue;
        joinPixels += std::max(std::abs(scenePixelX(scene[i].x) - scenePixelX(scene[i - 1].x)),
                               std::abs(scenePixelY(scene[i].y) - scenePixelY(scene[i - 1].y))) +
                      1;
        joins += 1.0;
    }
    state.counters["join pixels"] = joinPixels / joins;
}

// The program's redraw on its plain instruction set, as on a machine without
// AVX-512.
void redrawProgramPlain(benchmark::State& state, int pixels) {
    useChainPath(ChainPath::Plain);
    redrawProgram(state, pixels);
    useChainPath(chainPathSupported(ChainPath::Avx512) ? ChainPath::Avx512 : ChainPath::Plain);
}

// The whole model panned out of the view: only the grid and the frame show.
void redrawOffScreen(benchmark::State& state) {
    loadDrawnScene(radiusForPixels(typicalRadiusPixels));
    view.viewCentreX = 1000.0f;
    for (auto _ : state) {
        redrawView();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * benchSpheres);
}

void redrawGridOnly(benchmark::State& state) {
    loadDrawnScene(radiusForPixels(typicalRadiusPixels));
    clearFrom(1);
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
    const auto& scene = drawnScene();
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
    loadDrawnScene(radius);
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

// ---------------------------------------------------------- references ---
//
// Two tight drawings of the identical picture straight into a byte buffer,
// knowing the scene: every centre lies in view and every sphere has the one
// radius. Both draw the background as the program does (clear, horizontal
// grid lines, then vertical ones, then the frame), map each sphere once,
// and take the outline of each disc row from the midpoint circle: row
// offset t holds the outline offsets inner(t)..outer(t) on each side, with
// the fill between them.

std::array<std::uint8_t, viewportPixels * viewportPixels> canvas;
constexpr int last = viewportPixels - 1;

// Short rows as a good memcpy does them: two overlapping stores, no call;
// long ones through the C library, which the compiler would otherwise
// expand inline as rep movs, several times slower on the rows of a disc.
// Long fills (the viewport fill of the wide discs' bound) go through the
// C library too.
void* (*volatile libraryFill)(void*, int, std::size_t) = std::memset;
void* (*volatile libraryCopy)(void*, const void*, std::size_t) = std::memcpy;

[[gnu::always_inline]] inline void copyBytes(std::uint8_t* to, const std::uint8_t* from,
                                             std::size_t count) {
    if (count > 32) {
        libraryCopy(to, from, count);
    } else if (count > 16) {
        std::uint8_t head[16], tail[16];
        std::memcpy(head, from, 16);
        std::memcpy(tail, from + count - 16, 16);
        std::memcpy(to, head, 16);
        std::memcpy(to + count - 16, tail, 16);
    } else if (count >= 8) {
        std::uint64_t head, tail;
        std::memcpy(&head, from, 8);
        std::memcpy(&tail, from + count - 8, 8);
        std::memcpy(to, &head, 8);
        std::memcpy(to + count - 8, &tail, 8);
    } else if (count >= 4) {
        std::uint32_t head, tail;
        std::memcpy(&head, from, 4);
        std::memcpy(&tail, from + count - 4, 4);
        std::memcpy(to, &head, 4);
        std::memcpy(to + count - 4, &tail, 4);
    } else {
        to[0] = from[0];
        to[count / 2] = from[count / 2];
        to[count - 1] = from[count - 1];
    }
}

struct DiscRows {
    std::vector<int> inner, outer;
};

DiscRows discRowsOf(int r) {
    DiscRows rows{std::vector<int>(std::size_t(r + 1), r), std::vector<int>(std::size_t(r + 1), 0)};
    auto mark = [&](int row, int offset) {
        rows.inner[std::size_t(row)] = std::min(rows.inner[std::size_t(row)], offset);
        rows.outer[std::size_t(row)] = std::max(rows.outer[std::size_t(row)], offset);
    };
    int a = 0, b = r, decision = 1 - r;
    while (a <= b) {
        mark(b, a);
        mark(a, b);
        if (decision < 0) {
            decision += 2 * a + 3;
        } else {
            decision += 2 * (a - b) + 5;
            --b;
        }
        ++a;
    }
    return rows;
}

void drawBackground() {
    canvas.fill(0);
    for (int k = -25; k <= 25; ++k)
        std::memset(canvas.data() + scenePixelY(float(k)) * viewportPixels, gridColour(float(k)),
                    viewportPixels);
    for (int k = -25; k <= 25; ++k) {
        auto colour = std::uint8_t(gridColour(float(k)));
        std::uint8_t* at = canvas.data() + scenePixelX(float(k));
        for (int y = 0; y <= last; ++y) at[y * viewportPixels] = colour;
    }
    std::memset(canvas.data(), frameColour, viewportPixels);
    std::memset(canvas.data() + last * viewportPixels, frameColour, viewportPixels);
    for (int y = 0; y <= last; ++y)
        canvas[std::size_t(y * viewportPixels)] = canvas[std::size_t(y * viewportPixels + last)] =
            frameColour;
}

// The join from (x0, y0) to (x1, y1), both in view: along the major axis
// from its lower end, the nearest pixel of the minor axis with halves
// towards the larger one. plot(x, y) takes each pixel.
template <typename Plot> void joinLine(int x0, int y0, int x1, int y1, Plot plot) {
    bool yMajor = std::abs(y1 - y0) > std::abs(x1 - x0);
    if (yMajor) {
        std::swap(x0, y0);
        std::swap(x1, y1);
    }
    if (x0 > x1) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    int da = x1 - x0, db = y1 - y0, b = y0, remainder = da, step = 2 * da;
    for (int a = x0; a <= x1; ++a) {
        yMajor ? plot(b, a) : plot(a, b);
        remainder += 2 * db;
        if (remainder >= step) {
            remainder -= step;
            ++b;
        } else if (remainder < 0) {
            remainder += step;
            --b;
        }
    }
}

// The pixels of every sphere centre, mapped once.
struct MappedScene {
    std::array<int, benchSpheres> x{}, y{};
};

void mapScene(MappedScene& mapped) {
    const auto& scene = drawnScene();
    for (std::size_t i = 0; i < scene.size(); ++i) {
        mapped.x[i] = scenePixelX(scene[i].x);
        mapped.y[i] = scenePixelY(scene[i].y);
    }
}

// How many pixels of the reference's picture differ from the program's.
int differingFromProgram(float radius) {
    loadDrawnScene(radius);
    redrawView();
    int differing = 0;
    for (int y = 0; y < viewportPixels; ++y)
        for (int x = 0; x < viewportPixels; ++x)
            differing += pixelAt(x, y) != canvas[std::size_t(y * viewportPixels + x)];
    return differing;
}

void reportDifference(benchmark::State& state, float radius) {
    int differing = differingFromProgram(radius);
    state.counters["differing pixels"] = differing;
    if (differing != 0) state.SkipWithError("the reference's picture differs from the program's");
}

// The disc of radius r as row templates in the two fill colours: row
// offset t is 2 outer(t) + 1 bytes from start[t], outline, fill, outline.
struct RowTemplates {
    std::array<std::vector<std::uint8_t>, 2> bytes;
    std::vector<int> start;
};

RowTemplates rowTemplatesOf(int r, const DiscRows& rows) {
    RowTemplates templates;
    for (int t = 0; t <= r; ++t) {
        templates.start.push_back(int(templates.bytes[0].size()));
        int inner = rows.inner[std::size_t(t)], outer = rows.outer[std::size_t(t)];
        for (int which = 0; which < 2; ++which)
            for (int dx = -outer; dx <= outer; ++dx)
                templates.bytes[std::size_t(which)].push_back(std::uint8_t(
                    std::abs(dx) < inner ? fillColourOf(std::int16_t(which)) : outlineColour));
    }
    return templates;
}

// Per-radius row templates: each disc row is one copy from a template of
// the row in the sphere's fill colour.
void redrawTemplates(benchmark::State& state, int pixels) {
    const auto& scene = drawnScene();
    const float radius = radiusForPixels(pixels);
    const int r = scenePixelRadius(radius);
    const DiscRows rows = discRowsOf(r);
    const RowTemplates templates = rowTemplatesOf(r, rows);
    const auto& bytes = templates.bytes;
    const auto& start = templates.start;
    MappedScene mapped;
    for (auto _ : state) {
        drawBackground();
        mapScene(mapped);
        for (std::size_t i = 0; i < scene.size(); ++i) {
            int cx = mapped.x[i], cy = mapped.y[i];
            const std::uint8_t* shape = bytes[scene[i].joinFlag == 0 ? 0 : 1].data();
            if (cx - r >= 0 && cx + r <= last && cy - r >= 0 && cy + r <= last) {
                // The whole disc in view: the rows t above and below the
                // centre are one template row, copied without cutting.
                std::uint8_t* centre = canvas.data() + cy * viewportPixels + cx;
                for (int t = 0; t <= r; ++t) {
                    int outer = rows.outer[std::size_t(t)];
                    auto length = std::size_t(2 * outer + 1);
                    const std::uint8_t* row = shape + start[std::size_t(t)];
                    copyBytes(centre - t * viewportPixels - outer, row, length);
                    copyBytes(centre + t * viewportPixels - outer, row, length);
                }
            } else {
                int top = std::max(cy - r, 0), bottom = std::min(cy + r, last);
                for (int y = top; y <= bottom; ++y) {
                    int t = std::abs(y - cy), outer = rows.outer[std::size_t(t)];
                    int x1 = std::max(cx - outer, 0), x2 = std::min(cx + outer, last);
                    copyBytes(canvas.data() + y * viewportPixels + x1,
                              shape + start[std::size_t(t)] + (x1 - (cx - outer)),
                              std::size_t(x2 - x1 + 1));
                }
            }
            if (scene[i].joinFlag == 1)
                joinLine(mapped.x[i - 1], mapped.y[i - 1], cx, cy, [](int x, int y) {
                    canvas[std::size_t(y * viewportPixels + x)] = joinColour;
                });
        }
        benchmark::DoNotOptimize(canvas.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * benchSpheres);
    reportDifference(state, radius);
}

#if defined(__x86_64__)
#define KEMB_BENCH_AVX512 1
#define KEMB_BENCH_AVX512_TARGET gnu::target("avx512f,avx512bw,avx512vl,bmi2")

// A copy of up to 128 bytes in masked 64-byte loads and stores, longer ones
// through the C library.
[[KEMB_BENCH_AVX512_TARGET, gnu::always_inline]] inline void
maskedCopy(std::uint8_t* to, const std::uint8_t* from, std::size_t count) {
    if (count > 128) {
        libraryCopy(to, from, count);
        return;
    }
    if (count > 64) {
        _mm512_storeu_si512(to, _mm512_loadu_si512(from));
        to += 64;
        from += 64;
        count -= 64;
    }
    __mmask64 lanes = _bzhi_u64(~std::uint64_t{0}, unsigned(count));
    _mm512_mask_storeu_epi8(to, lanes, _mm512_maskz_loadu_epi8(lanes, from));
}

// The discs and joins of the row templates reference, each row one masked
// copy.
[[KEMB_BENCH_AVX512_TARGET]] void maskedTemplateDiscs(const MappedScene& mapped, int r,
                                                      const DiscRows& rows,
                                                      const RowTemplates& templates) {
    const auto& scene = drawnScene();
    const int* outers = rows.outer.data();
    const int* start = templates.start.data();
    std::uint8_t* const pixels = canvas.data();
    for (std::size_t i = 0; i < scene.size(); ++i) {
        int cx = mapped.x[i], cy = mapped.y[i];
        const std::uint8_t* shape = templates.bytes[scene[i].joinFlag == 0 ? 0 : 1].data();
        if (cx - r >= 0 && cx + r <= last && cy - r >= 0 && cy + r <= last) {
            std::uint8_t* centre = pixels + cy * viewportPixels + cx;
            for (int t = 0; t <= r; ++t) {
                int outer = outers[t];
                auto length = std::size_t(2 * outer + 1);
                const std::uint8_t* row = shape + start[t];
                maskedCopy(centre - t * viewportPixels - outer, row, length);
                maskedCopy(centre + t * viewportPixels - outer, row, length);
            }
        } else {
            int top = std::max(cy - r, 0), bottom = std::min(cy + r, last);
            for (int y = top; y <= bottom; ++y) {
                int t = std::abs(y - cy), outer = outers[t];
                int x1 = std::max(cx - outer, 0), x2 = std::min(cx + outer, last);
                maskedCopy(pixels + y * viewportPixels + x1, shape + start[t] + (x1 - (cx - outer)),
                           std::size_t(x2 - x1 + 1));
            }
        }
        if (scene[i].joinFlag == 1)
            joinLine(mapped.x[i - 1], mapped.y[i - 1], cx, cy,
                     [pixels](int x, int y) { pixels[y * viewportPixels + x] = joinColour; });
    }
}

// Per-radius row templates as above, each row copied with AVX-512 masked
// stores.
void redrawMaskedTemplates(benchmark::State& state, int pixels) {
    const float radius = radiusForPixels(pixels);
    const int r = scenePixelRadius(radius);
    const DiscRows rows = discRowsOf(r);
    const RowTemplates templates = rowTemplatesOf(r, rows);
    MappedScene mapped;
    for (auto _ : state) {
        drawBackground();
        mapScene(mapped);
        maskedTemplateDiscs(mapped, r, rows, templates);
        benchmark::DoNotOptimize(canvas.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * benchSpheres);
    reportDifference(state, radius);
}

bool machineHasAvx512() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("bmi2");
}
#endif

// Front to back with per-row coverage bits: from the last sphere to the
// first, its join and then its disc, each pixel written only where no
// nearer one has been, so that every pixel is written at most once; each
// disc row is copied from its row template where it is still open, rows
// all of whose pixels are written are skipped, and once all are, the
// spheres behind.
constexpr int rowWords = (viewportPixels + 63) / 64;
std::array<std::array<std::uint64_t, rowWords>, viewportPixels> coverBits;
std::array<bool, viewportPixels> rowDone;
int rowsDone = 0;

void noteRow(int y) {
    const auto& words = coverBits[std::size_t(y)];
    for (int w = 0; w < rowWords - 1; ++w)
        if (words[std::size_t(w)] != ~std::uint64_t{0}) return;
    if (words[rowWords - 1] != ~std::uint64_t{0} >> (64 * rowWords - viewportPixels)) return;
    rowDone[std::size_t(y)] = true;
    ++rowsDone;
}

// Pixels x1..x2 of row y where no nearer one is: put(at, x, count) writes
// count pixels from column x on at `at`.
template <typename Put> void coverRun(int y, int x1, int x2, Put put) {
    x1 = std::max(x1, 0);
    x2 = std::min(x2, last);
    if (x1 > x2) return;
    auto& words = coverBits[std::size_t(y)];
    std::uint8_t* row = canvas.data() + y * viewportPixels;
    bool wrote = false;
    for (int w = x1 / 64; w <= x2 / 64; ++w) {
        int from = std::max(x1, w * 64) - w * 64, to = std::min(x2, w * 64 + 63) - w * 64;
        std::uint64_t range = (to == 63 ? ~std::uint64_t{0} : (std::uint64_t{2} << to) - 1) &
                              ~((std::uint64_t{1} << from) - 1);
        std::uint64_t fresh = range & ~words[std::size_t(w)];
        if (fresh == 0) continue;
        words[std::size_t(w)] |= fresh;
        wrote = true;
        while (fresh != 0) { // each run of fresh pixels in one fill
            int run = __builtin_ctzll(fresh);
            std::uint64_t rest = ~(fresh >> run);
            int length = rest == 0 ? 64 - run : __builtin_ctzll(rest);
            put(row + w * 64 + run, w * 64 + run, std::size_t(length));
            fresh &= length + run >= 64 ? 0 : ~std::uint64_t{0} << (run + length);
        }
    }
    if (wrote) noteRow(y);
}

void redrawFrontToBack(benchmark::State& state, int pixels) {
    const auto& scene = drawnScene();
    const float radius = radiusForPixels(pixels);
    const int r = scenePixelRadius(radius);
    const DiscRows rows = discRowsOf(r);
    const RowTemplates templates = rowTemplatesOf(r, rows);
    MappedScene mapped;
    auto plot = [](int x, int y) {
        if (rowDone[std::size_t(y)]) return;
        std::uint64_t& word = coverBits[std::size_t(y)][std::size_t(x / 64)];
        std::uint64_t bit = std::uint64_t{1} << (x % 64);
        if (word & bit) return;
        word |= bit;
        canvas[std::size_t(y * viewportPixels + x)] = joinColour;
        noteRow(y);
    };
    for (auto _ : state) {
        drawBackground();
        mapScene(mapped);
        for (auto& words : coverBits) words.fill(0);
        rowDone.fill(false);
        rowsDone = 0;
        for (std::size_t i = scene.size(); i-- > 0 && rowsDone < viewportPixels;) {
            int cx = mapped.x[i], cy = mapped.y[i];
            if (scene[i].joinFlag == 1) joinLine(mapped.x[i - 1], mapped.y[i - 1], cx, cy, plot);
            const std::uint8_t* shape = templates.bytes[scene[i].joinFlag == 0 ? 0 : 1].data();
            int top = std::max(cy - r, 0), bottom = std::min(cy + r, last);
            for (int y = top; y <= bottom; ++y) {
                if (rowDone[std::size_t(y)]) continue;
                // The row at once, outline and fill copied from its template.
                int t = std::abs(y - cy), outer = rows.outer[std::size_t(t)], x1 = cx - outer;
                const std::uint8_t* from = shape + templates.start[std::size_t(t)];
                coverRun(y, x1, cx + outer, [from, x1](std::uint8_t* at, int x, std::size_t count) {
                    copyBytes(at, from + (x - x1), count);
                });
            }
        }
        benchmark::DoNotOptimize(canvas.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * benchSpheres);
    reportDifference(state, radius);
}

#if KEMB_BENCH_AVX512
// Front to back as above with AVX-512: the rows of a disc still open are
// found 16 at a time from a byte per row, and each word of a row's
// coverage bits, its fresh pixels, is the mask of one masked copy from the
// template row. The templates have 64 bytes to spare on either side, so
// that the masked-off lanes of a copy stay inside them.
std::array<std::uint8_t, viewportPixels + 16> rowFull;

[[KEMB_BENCH_AVX512_TARGET]] void maskedFrontToBackDiscs(const MappedScene& mapped, int r,
                                                         const DiscRows& rows,
                                                         const std::vector<std::uint8_t>* padded,
                                                         const std::vector<int>& start) {
    const auto& scene = drawnScene();
    std::uint8_t* const pixels = canvas.data();
    const std::uint64_t lastBits = ~std::uint64_t{0} >> (64 * rowWords - viewportPixels);
    int full = 0;
    auto plot = [&full, pixels, lastBits](int x, int y) {
        if (rowFull[std::size_t(y)]) return;
        auto& words = coverBits[std::size_t(y)];
        std::uint64_t bit = std::uint64_t{1} << (x % 64);
        if (words[std::size_t(x / 64)] & bit) return;
        words[std::size_t(x / 64)] |= bit;
        pixels[y * viewportPixels + x] = joinColour;
        bool all = words[rowWords - 1] == lastBits;
        for (int w = 0; w < rowWords - 1; ++w)
            all = all && words[std::size_t(w)] == ~std::uint64_t{0};
        if (all) {
            rowFull[std::size_t(y)] = 1;
            ++full;
        }
    };
    for (std::size_t i = scene.size(); i-- > 0 && full < viewportPixels;) {
        int cx = mapped.x[i], cy = mapped.y[i];
        if (scene[i].joinFlag == 1) joinLine(mapped.x[i - 1], mapped.y[i - 1], cx, cy, plot);
        const std::uint8_t* shape =
            padded[scene[i].joinFlag == 0 ? 0 : 1].data() + 64 + viewportPixels;
        int top = std::max(cy - r, 0), bottom = std::min(cy + r, last);
        for (int group = top; group <= bottom; group += 16) {
            __m128i done =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(&rowFull[std::size_t(group)]));
            unsigned open = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(done, _mm_setzero_si128())));
            open &= bottom - group >= 15 ? 0xFFFFu : (1u << (bottom - group + 1)) - 1;
            while (open != 0) {
                int y = group + __builtin_ctz(open);
                open &= open - 1;
                int t = std::abs(y - cy), outer = rows.outer[std::size_t(t)];
                int x1 = std::max(cx - outer, 0), x2 = std::min(cx + outer, last);
                if (x1 > x2) continue;
                // Column x of the row is byte x - (cx - outer) of its template.
                const std::uint8_t* source = shape + start[std::size_t(t)] - (cx - outer);
                auto& words = coverBits[std::size_t(y)];
                std::uint8_t* row = pixels + y * viewportPixels;
                bool all = true;
                for (int w = 0; w < rowWords; ++w) {
                    int from = std::max(x1, w * 64) - w * 64,
                        to = std::min(x2, w * 64 + 63) - w * 64;
                    std::uint64_t range =
                        from > to ? 0
                                  : (to == 63 ? ~std::uint64_t{0} : (std::uint64_t{2} << to) - 1) &
                                        ~((std::uint64_t{1} << from) - 1);
                    std::uint64_t fresh = range & ~words[std::size_t(w)];
                    if (fresh != 0) {
                        _mm512_mask_storeu_epi8(row + w * 64, fresh,
                                                _mm512_maskz_loadu_epi8(fresh, source + w * 64));
                        words[std::size_t(w)] |= fresh;
                    }
                    all = all && words[std::size_t(w)] ==
                                     (w == rowWords - 1 ? lastBits : ~std::uint64_t{0});
                }
                if (all) {
                    rowFull[std::size_t(y)] = 1;
                    ++full;
                }
            }
        }
    }
}

void redrawMaskedFrontToBack(benchmark::State& state, int pixels) {
    const float radius = radiusForPixels(pixels);
    const int r = scenePixelRadius(radius);
    const DiscRows rows = discRowsOf(r);
    const RowTemplates templates = rowTemplatesOf(r, rows);
    // Each template with a viewport and 64 bytes to spare before it and two
    // viewports and 64 after: a row's source address is taken from column 0
    // of the canvas, and its last word reaches column 511.
    std::array<std::vector<std::uint8_t>, 2> padded;
    for (int which = 0; which < 2; ++which) {
        const auto& bytes = templates.bytes[std::size_t(which)];
        padded[std::size_t(which)].assign(bytes.size() + 2 * 64 + 3 * viewportPixels, 0);
        std::copy(bytes.begin(), bytes.end(),
                  padded[std::size_t(which)].begin() + 64 + viewportPixels);
    }
    MappedScene mapped;
    for (auto _ : state) {
        drawBackground();
        mapScene(mapped);
        for (auto& words : coverBits) words.fill(0);
        rowFull.fill(1); // the bytes past the last row read as full
        std::fill_n(rowFull.begin(), viewportPixels, 0);
        maskedFrontToBackDiscs(mapped, r, rows, padded.data(), templates.start);
        benchmark::DoNotOptimize(canvas.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * benchSpheres);
    reportDifference(state, radius);
}
#endif

// The cost that a redraw of discs wider than the viewport is held to: the
// program's own redraw of the background (clear, grid, frame) and one fill
// of the whole viewport.
void redrawOneFill(benchmark::State& state) {
    loadDrawnScene(radiusForPixels(wideRadiusPixels));
    clearFrom(1);
    for (auto _ : state) {
        redrawView();
        for (int y = 0; y < viewportPixels; ++y)
            libraryFill(screen.pixels.data() + y * screenWidth, 15, viewportPixels);
        benchmark::ClobberMemory();
    }
}

} // namespace

std::string redrawName(const char* who, int pixels) {
    return std::string("redraw/") + who + "/r=" + std::to_string(pixels) + "px";
}

std::string longJoinName(const char* who) {
    return std::string("redraw/") + who + "/long joins";
}

void registerRedrawBenchmarks() {
    for (int pixels : redrawRadiiPixels) {
        benchmark::RegisterBenchmark(redrawName(BenchName::kemb.c_str(), pixels).c_str(),
                                     redrawProgram, pixels)
            ->Unit(benchmark::kMillisecond);
        if (chainPathSupported(ChainPath::Avx512))
            benchmark::RegisterBenchmark(redrawName(BenchName::kembPlain.c_str(), pixels).c_str(),
                                         redrawProgramPlain, pixels)
                ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(redrawName(BenchName::templates.c_str(), pixels).c_str(),
                                     redrawTemplates, pixels)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(redrawName(BenchName::frontToBack.c_str(), pixels).c_str(),
                                     redrawFrontToBack, pixels)
            ->Unit(benchmark::kMillisecond);
#if KEMB_BENCH_AVX512
        if (machineHasAvx512())
            benchmark::RegisterBenchmark(
                redrawName(BenchName::maskedTemplates.c_str(), pixels).c_str(),
                redrawMaskedTemplates, pixels)
                ->Unit(benchmark::kMillisecond);
        if (machineHasAvx512())
            benchmark::RegisterBenchmark(
                redrawName(BenchName::maskedFrontToBack.c_str(), pixels).c_str(),
                redrawMaskedFrontToBack, pixels)
                ->Unit(benchmark::kMillisecond);
#endif
        benchmark::RegisterBenchmark(redrawName(BenchName::cairo.c_str(), pixels).c_str(),
                                     redrawCairo, pixels)
            ->Unit(benchmark::kMillisecond);
    }
    // The long joins, with discs of the typical radius.
    auto longJoinsOf = [](void (*redraw)(benchmark::State&, int)) {
        return [redraw](benchmark::State& state) {
            LongJoins scene;
            redraw(state, typicalRadiusPixels);
        };
    };
    struct LongJoinBench {
        const std::string& who;
        void (*redraw)(benchmark::State&, int);
    };
    std::vector<LongJoinBench> longJoinBenches = {{BenchName::kemb, redrawProgram},
                                                  {BenchName::kembPlain, redrawProgramPlain},
                                                  {BenchName::templates, redrawTemplates},
                                                  {BenchName::frontToBack, redrawFrontToBack}};
#if KEMB_BENCH_AVX512
    if (machineHasAvx512())
        longJoinBenches.push_back({BenchName::maskedTemplates, redrawMaskedTemplates});
    if (machineHasAvx512())
        longJoinBenches.push_back({BenchName::maskedFrontToBack, redrawMaskedFrontToBack});
#endif
    for (const LongJoinBench& bench : longJoinBenches)
        benchmark::RegisterBenchmark(longJoinName(bench.who.c_str()).c_str(),
                                     longJoinsOf(bench.redraw))
            ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(redrawName(BenchName::kemb.c_str(), wideRadiusPixels).c_str(),
                                 redrawProgram, wideRadiusPixels)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(BenchName::oneFill.c_str(), redrawOneFill)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(BenchName::offScreen.c_str(), redrawOffScreen)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(BenchName::gridOnly.c_str(), redrawGridOnly)
        ->Unit(benchmark::kMicrosecond);
}
