// The disc chain renderer: a whole chain of discs, their outlines and the
// joins between them in one call (drawDiscChain, declared in screen.h).
//
// Its contract is the plain primitives': for every chain, viewport and world
// window, the pixels it leaves are exactly those of fillCircle, drawCircle
// and drawLine called for each item in turn, as screen.h spells out, and the
// graphics position is left where they leave it. Nothing here may change a
// single pixel of that; everything here is about doing it faster. The tests
// that hold it to the contract are in tests/platform/disc_chain_test.cpp:
// ChainGivesThePixelsOfItsPrimitivesOneByOne (random chains over random
// viewports and windows, discs cut by every edge, far off, huge, negative
// or not a number, every join flag, both ways of painting),
// OutlinesGrazingTheViewportCornersKeepTheirPixels and
// RedrawShowsEachSphereAndJoinInSlotOrder (the model redraw of each view);
// bench/redraw_bench.cpp measures it against independent references that
// must give the identical picture.
//
// Every point is mapped once, a disc that misses the viewport costs a few
// comparisons, and a disc is painted row by row from the rows of its
// circle: each row of a circle's outline is one run of pixels on either
// side (inner..outer offsets from the centre), with the fill between the
// two runs. Two ways of painting give the same pixels:
// - back to front, each disc row copied from a row template of its radius
//   and fill colour, and each join drawn over it, as the chain is ordered;
// - front to back, from the last item to the first, each pixel written only
//   where no nearer item has written yet, kept in one bit per pixel, so
//   that every pixel of the viewport is written at most once. This is
//   chosen when the discs together cover the viewport several times over;
//   once every row is covered, the items behind cost nothing.
#include "raster.h"
#include "screen.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__x86_64__)
#define KEMB_CHAIN_AVX512 1
#include <immintrin.h>
#else
#define KEMB_CHAIN_AVX512 0
#endif

using namespace Raster;

namespace {

// The outline runs of every row offset of a circle, from its midpoint walk.
struct CircleRows {
    std::int64_t radius = -1;
    std::vector<std::int32_t> inner, outer;
};

// Row templates of a filled disc: row offset t is 2 outer(t) + 1 bytes,
// outline, fill, outline.
struct DiscTemplate {
    std::int64_t radius = -1;
    int fillColour = -1, outlineColour = -1;
    std::vector<std::uint8_t> bytes;
    std::vector<std::int32_t> start;
};

// Circles up to walkLimit have their rows in a table; filled discs up to
// templateLimit have row templates.
constexpr std::int64_t templateLimit = 255;
constexpr std::size_t cachedShapes = 4;

const CircleRows& circleRows(std::int64_t radius) {
    static std::array<CircleRows, cachedShapes> cache;
    static std::size_t next = 0;
    for (const CircleRows& rows : cache)
        if (rows.radius == radius) return rows;
    CircleRows& rows = cache[next];
    next = (next + 1) % cachedShapes;
    rows.radius = radius;
    rows.inner.assign(std::size_t(radius + 1), std::int32_t(radius));
    rows.outer.assign(std::size_t(radius + 1), 0);
    auto mark = [&rows](std::int64_t row, std::int64_t offset) {
        auto& inner = rows.inner[std::size_t(row)];
        auto& outer = rows.outer[std::size_t(row)];
        inner = std::min(inner, std::int32_t(offset));
        outer = std::max(outer, std::int32_t(offset));
    };
    walkCircle(radius, [&](std::int64_t a, std::int64_t b) {
        mark(b, a);
        mark(a, b);
    });
    return rows;
}

const DiscTemplate& discTemplate(std::int64_t radius, int fillColour, int outlineColour) {
    static std::array<DiscTemplate, cachedShapes> cache;
    static std::size_t next = 0;
    for (const DiscTemplate& shape : cache)
        if (shape.radius == radius && shape.fillColour == fillColour &&
            shape.outlineColour == outlineColour)
            return shape;
    DiscTemplate& shape = cache[next];
    next = (next + 1) % cachedShapes;
    const CircleRows& rows = circleRows(radius);
    shape.radius = radius;
    shape.fillColour = fillColour;
    shape.outlineColour = outlineColour;
    shape.start.assign(std::size_t(radius + 1), 0);
    shape.bytes.clear();
    for (std::int64_t t = 0; t <= radius; ++t) {
        std::int32_t inner = rows.inner[std::size_t(t)], outer = rows.outer[std::size_t(t)];
        shape.start[std::size_t(t)] = std::int32_t(shape.bytes.size());
        for (std::int32_t dx = -outer; dx <= outer; ++dx)
            shape.bytes.push_back(std::uint8_t(std::abs(dx) < inner ? fillColour : outlineColour));
    }
    return shape;
}

// A disc of the chain in screen pixels. `filled`: the centre is in view and
// the radius at least 1, so the inside is painted; `wholeView`: a filled
// disc so wide that it covers the viewport and its outline lies beyond it;
// `outlined`: some of the outline may fall in view.
struct ChainDisc {
    std::int64_t centreX = 0, centreY = 0, radius = 0;
    std::uint8_t fillColour = 0;
    bool filled = false, wholeView = false, outlined = false;
};

// True when every pixel of the viewport lies nearer the centre than any
// outline pixel: those are all at least r - 1/2 away.
bool viewportInsideCircle(const Circle& circle) {
    Wide reach = Wide(2 * circle.radius - 1) * (2 * circle.radius - 1);
    for (std::int64_t x : {std::int64_t(screen.viewX1), std::int64_t(screen.viewX2)})
        for (std::int64_t y : {std::int64_t(screen.viewY1), std::int64_t(screen.viewY2)}) {
            Wide dx = x - circle.centreX, dy = y - circle.centreY;
            if (4 * (dx * dx + dy * dy) >= reach) return false;
        }
    return true;
}

// The rows of the viewport that a disc may touch, or false when none.
bool discRows(const ChainDisc& disc, std::int64_t& top, std::int64_t& bottom) {
    if (disc.wholeView) {
        top = screen.viewY1;
        bottom = screen.viewY2;
        return true;
    }
    top = std::max<std::int64_t>(disc.centreY - disc.radius, screen.viewY1);
    bottom = std::min<std::int64_t>(disc.centreY + disc.radius, screen.viewY2);
    return top <= bottom;
}

// The outline pixels of row y of a circle too wide for a row table: up to
// two runs on each side, handed to span(x1, x2).
template <typename Span>
void wideOutlineRow(const ChainDisc& disc, std::int64_t last, std::int64_t y, Span span) {
    RowOutline row = rowOutline(disc.radius, last, std::abs(y - disc.centreY));
    std::int64_t cx = disc.centreX;
    if (row.runFrom <= row.runTo) {
        span(cx + row.runFrom, cx + row.runTo);
        span(cx - row.runTo, cx - row.runFrom);
    }
    if (row.point >= 0) {
        span(cx + row.point, cx + row.point);
        span(cx - row.point, cx - row.point);
    }
}

// The shapes of the discs drawn last, kept while the next ones have the
// same radius: the rows, and the templates of the last two fill colours
// (a kemb's first disc has a colour of its own).
struct ShapeAtHand {
    const CircleRows* rows = nullptr;
    std::array<const DiscTemplate*, 2> shapes{};

    // A row table taken from the cache can be given another radius later;
    // its radius then no longer matches, and it is looked up again.
    const CircleRows& rowsOf(const ChainDisc& disc) {
        if (!rows || rows->radius != disc.radius) rows = &circleRows(disc.radius);
        return *rows;
    }
    const DiscTemplate& templateOf(const ChainDisc& disc, int outlineColour) {
        auto fits = [&](const DiscTemplate* shape) {
            return shape && shape->radius == disc.radius && shape->fillColour == disc.fillColour &&
                   shape->outlineColour == outlineColour;
        };
        if (fits(shapes[0])) return *shapes[0];
        if (!fits(shapes[1]))
            shapes[1] = &discTemplate(disc.radius, disc.fillColour, outlineColour);
        std::swap(shapes[0], shapes[1]);
        return *shapes[0];
    }
};

// Every row of a disc, handed to span(x1, x2, y, colour) as runs that may
// reach beyond the viewport's sides.
template <typename Span>
void discSpans(const ChainDisc& disc, int outlineColour, ShapeAtHand& hand, Span span) {
    std::int64_t top = 0, bottom = 0;
    if (!discRows(disc, top, bottom)) return;
    std::int64_t cx = disc.centreX;
    if (disc.wholeView) {
        for (std::int64_t y = top; y <= bottom; ++y)
            span(screen.viewX1, screen.viewX2, y, disc.fillColour);
        return;
    }
    if (disc.radius > walkLimit) {
        std::int64_t last = lastStep(disc.radius);
        for (std::int64_t y = top; y <= bottom; ++y)
            wideOutlineRow(disc, last, y, [&](std::int64_t x1, std::int64_t x2) {
                span(x1, x2, y, outlineColour);
            });
        return;
    }
    const CircleRows& rows = hand.rowsOf(disc);
    for (std::int64_t y = top; y <= bottom; ++y) {
        auto t = std::size_t(std::abs(y - disc.centreY));
        std::int64_t inner = rows.inner[t], outer = rows.outer[t];
        span(cx - outer, cx - inner, y, outlineColour);
        if (disc.filled) span(cx - inner + 1, cx + inner - 1, y, disc.fillColour);
        span(cx + inner, cx + outer, y, outlineColour);
    }
}

// The row table and the templates of both fill colours of one radius, for
// the discs of a chain that lie wholly in view. Taken again whenever the
// radius changes or another shape has been looked up, which may have
// reused their cache places.
struct WholeDiscs {
    std::int64_t radius = -1;
    const std::int32_t* outers = nullptr;
    // Both templates have the same row starts.
    const std::int32_t* starts = nullptr;
    std::array<const std::uint8_t*, 2> bytes{};

    void take(std::int64_t pixels, int outlineColour, int startFill, int joinedFill) {
        const DiscTemplate& start = discTemplate(pixels, startFill, outlineColour);
        const DiscTemplate& joined = discTemplate(pixels, joinedFill, outlineColour);
        starts = start.start.data();
        bytes = {start.bytes.data(), joined.bytes.data()};
        outers = circleRows(pixels).outer.data();
        radius = pixels;
    }
};

// Front to back: one bit per viewport pixel, set once the pixel has its
// final colour.
constexpr int coverWords = (screenWidth + 63) / 64;
std::array<std::uint64_t, screenHeight * coverWords> covered;
std::array<bool, screenHeight> rowCovered;
// Rows with no bit set yet, so that a span across all of one fills it at
// once, its bits left unset: a covered row is never looked at again.
std::array<bool, screenHeight> rowOpen;
int coveredRows = 0;

void startCovering() {
    int words = (viewWidth() + 63) / 64;
    for (int y = screen.viewY1; y <= screen.viewY2; ++y)
        std::fill_n(covered.begin() + y * coverWords, words, 0);
    std::fill(rowCovered.begin(), rowCovered.end(), false);
    std::fill(rowOpen.begin(), rowOpen.end(), true);
    coveredRows = 0;
}

// The bits of pixels first..last of a word (0 <= first <= last <= 63).
std::uint64_t bitRange(std::int64_t first, std::int64_t last) {
    std::uint64_t upTo = last == 63 ? ~std::uint64_t{0} : (std::uint64_t{2} << last) - 1;
    return upTo & ~((std::uint64_t{1} << first) - 1);
}

// Whether a row's coverage words are all set for a viewport `fullWords`
// whole words wide and `lastWord`'s bits more (0 when it ends on a word).
[[gnu::always_inline]] inline bool wholeRowCovered(const std::uint64_t* words,
                                                   std::int64_t fullWords, std::uint64_t lastWord) {
    for (std::int64_t word = 0; word < fullWords; ++word)
        if (words[word] != ~std::uint64_t{0}) return false;
    return lastWord == 0 || words[fullWords] == lastWord;
}

// The bits a row of the viewport has past its whole words.
std::uint64_t lastWordBits(std::int64_t width) {
    return width % 64 != 0 ? bitRange(0, width % 64 - 1) : 0;
}

void noteRowCovered(std::int64_t y) {
    const std::int64_t width = viewWidth();
    if (!wholeRowCovered(covered.data() + y * coverWords, width / 64, lastWordBits(width))) return;
    rowCovered[std::size_t(y)] = true;
    ++coveredRows;
}

// use(run, length) for each run of set bits of `bits`, lowest first.
template <typename Use> [[gnu::always_inline]] inline void eachRun(std::uint64_t bits, Use use) {
    while (bits != 0) {
        int run = __builtin_ctzll(bits);
        std::uint64_t rest = ~(bits >> run);
        int length = rest == 0 ? 64 - run : __builtin_ctzll(rest);
        use(run, length);
        bits = run + length >= 64 ? 0 : bits & (~std::uint64_t{0} << (run + length));
    }
}

// Pixels x1..x2 of row y, cut to the viewport, where nothing nearer is.
[[gnu::always_inline]] inline void coverSpan(std::int64_t x1, std::int64_t x2, std::int64_t y,
                                             int colour) {
    if (y < screen.viewY1 || y > screen.viewY2 || rowCovered[std::size_t(y)]) return;
    x1 = std::max<std::int64_t>(x1, screen.viewX1);
    x2 = std::min<std::int64_t>(x2, screen.viewX2);
    if (x1 > x2) return;
    std::uint8_t* row = screen.pixels.data() + y * screenWidth + screen.viewX1;
    if (rowOpen[std::size_t(y)] && x1 == screen.viewX1 && x2 == screen.viewX2) {
        fillRun(row, colour, std::size_t(x2 - x1 + 1));
        rowCovered[std::size_t(y)] = true;
        ++coveredRows;
        return;
    }
    rowOpen[std::size_t(y)] = false;
    std::uint64_t* words = covered.data() + y * coverWords;
    std::int64_t first = x1 - screen.viewX1, last = x2 - screen.viewX1;
    // A span wider than a word over pixels that are all still open: one fill.
    if (last / 64 > first / 64) {
        bool open = true;
        for (std::int64_t word = first / 64; word <= last / 64 && open; ++word)
            open = words[word] == 0;
        if (open) {
            words[first / 64] |= bitRange(first % 64, 63);
            for (std::int64_t word = first / 64 + 1; word < last / 64; ++word)
                words[word] = ~std::uint64_t{0};
            words[last / 64] |= bitRange(0, last % 64);
            fillRun(row + first, colour, std::size_t(last - first + 1));
            noteRowCovered(y);
            return;
        }
    }
    bool changed = false;
    for (std::int64_t word = first / 64; word <= last / 64; ++word) {
        std::int64_t from = std::max(first, word * 64) - word * 64;
        std::int64_t to = std::min(last, word * 64 + 63) - word * 64;
        std::uint64_t range = bitRange(from, to);
        std::uint64_t fresh = range & ~words[word];
        if (fresh == 0) continue;
        words[word] |= fresh;
        changed = true;
        std::uint8_t* at = row + word * 64;
        // Each run of fresh pixels in one fill.
        eachRun(fresh,
                [&](int run, int length) { fillRun(at + run, colour, std::size_t(length)); });
    }
    if (changed) noteRowCovered(y);
}

// A line's pixels where nothing nearer is.
struct CoverWriter {
    int colour;
    void pixel(std::int64_t pixelX, std::int64_t pixelY) const {
        if (rowCovered[std::size_t(pixelY)]) return;
        std::uint64_t& word =
            covered[std::size_t(pixelY * coverWords + (pixelX - screen.viewX1) / 64)];
        std::uint64_t bit = std::uint64_t{1} << ((pixelX - screen.viewX1) % 64);
        if (word & bit) return;
        word |= bit;
        rowOpen[std::size_t(pixelY)] = false;
        setPixel(pixelX, pixelY, colour);
        if (word == ~std::uint64_t{0} || (pixelX - screen.viewX1) / 64 == viewWidth() / 64)
            noteRowCovered(pixelY);
    }
    void span(std::int64_t x1, std::int64_t x2, std::int64_t y) const {
        coverSpan(x1, x2, y, colour);
    }
};

// Single precision round to nearest, halves to even, as nearbyint rounds,
// written without branches so that a loop of them is vectorised: below 2^23
// adding and taking away 2^23 rounds, from there on (and for infinities and
// NaN) the value is kept.
inline float roundToPixel(float value) {
    constexpr float whole = 8388608.0f; // 2^23
    auto bits = std::bit_cast<std::uint32_t>(value);
    float rounded = std::copysign((std::fabs(value) + whole) - whole, value);
    std::uint32_t small = 0u - std::uint32_t((bits & 0x7FFFFFFFu) < 0x4B000000u);
    return std::bit_cast<float>((std::bit_cast<std::uint32_t>(rounded) & small) | (bits & ~small));
}

// Past this many times over, the discs are painted front to back: the rows
// of small discs that rarely cover a whole row are copied faster than they
// are checked bit by bit.
constexpr std::int64_t frontToBackCoverage = 20;

struct ChainScratch {
    std::vector<float> x, y, radius;
    std::vector<std::uint8_t> shows;
};

// The chain's items in viewport pixels, from the chain and the world window
// as the call found them. Points first - 1 .. last are mapped as mapX and
// mapY map them (point i + 1 is item i's centre, point i its join's start).
struct ChainInPixels {
    const float* worldX = nullptr;
    const float* worldY = nullptr;
    const float* worldRadius = nullptr;
    const std::int16_t* joinFlag = nullptr;
    float* pixelX = nullptr;
    float* pixelY = nullptr;
    float* pixelRadius = nullptr;
    std::uint8_t* shows = nullptr;
    float lastColumn = 0.0f, lastRow = 0.0f;
    bool window = false;
    float windowX1 = 0.0f, windowY2 = 0.0f, across = 0.0f, down = 0.0f;
    float windowWidth = 0.0f, windowHeight = 0.0f;

    float radiusInPixels(std::size_t i) const {
        return std::fabs(
            roundToPixel(window ? worldRadius[i] * across / windowWidth : worldRadius[i]));
    }
};

ChainInPixels chainInPixels(const DiscChain& chain, ChainScratch& scratch, std::size_t count) {
    scratch.x.resize(count + 1);
    scratch.y.resize(count + 1);
    scratch.radius.resize(count);
    scratch.shows.resize(count);
    ChainInPixels items;
    items.worldX = chain.x + chain.first - 1;
    items.worldY = chain.y + chain.first - 1;
    items.worldRadius = chain.radius + chain.first;
    items.joinFlag = chain.joinFlag + chain.first;
    items.pixelX = scratch.x.data();
    items.pixelY = scratch.y.data();
    items.pixelRadius = scratch.radius.data();
    items.shows = scratch.shows.data();
    items.lastColumn = float(viewWidth() - 1);
    items.lastRow = float(viewHeight() - 1);
    items.window = screen.windowSet;
    items.windowX1 = screen.windowX1;
    items.windowY2 = screen.windowY2;
    items.across = float(viewWidth() - 1);
    items.down = float(viewHeight() - 1);
    items.windowWidth = screen.windowX2 - screen.windowX1;
    items.windowHeight = screen.windowY2 - screen.windowY1;
    return items;
}

// Whether the discs would cover the viewport frontToBackCoverage times over
// or more, from the boxes of a sample of them, wherever they lie.
bool paintFrontToBack(const ChainInPixels& items, std::size_t count) {
    const double width = viewWidth(), height = viewHeight();
    const std::size_t sampleStep = std::max<std::size_t>(count / 256, 1);
    double boxArea = 0.0;
    for (std::size_t i = 0; i < count; i += sampleStep) {
        float pixels = items.radiusInPixels(i);
        float radius = pixels < 1e6f ? pixels : 1e6f; // also NaN
        double side = 2.0 * double(radius) + 1.0;
        boxArea += (side < width ? side : width) * (side < height ? side : height);
    }
    return boxArea * double(sampleStep) >= double(frontToBackCoverage) * width * height;
}

// Disc `pixels` about the viewport offset (offsetX, offsetY) when its
// centre lies outside the viewport, or in it with a radius below 1: false
// when nothing of it can show.
bool placeOutlinedDisc(float offsetX, float offsetY, float pixels, ChainDisc& disc) {
    double centreX = double(offsetX) + screen.viewX1;
    double centreY = double(offsetY) + screen.viewY1;
    if (!(std::fabs(centreX) <= circleCentreLimit && std::fabs(centreY) <= circleCentreLimit &&
          double(pixels) <= circleRadiusLimit))
        return false;
    Circle circle{std::int64_t(centreX), std::int64_t(centreY), std::int64_t(pixels)};
    std::int64_t cx = circle.centreX, cy = circle.centreY, r = circle.radius;
    if (cx + r < screen.viewX1 || cx - r > screen.viewX2 || cy + r < screen.viewY1 ||
        cy - r > screen.viewY2)
        return false;
    if (r > 0 && viewportInsideCircle(circle)) return false;
    disc.centreX = cx;
    disc.centreY = cy;
    disc.radius = r;
    disc.outlined = true;
    return true;
}

// The painting itself, once for each instruction set: the plain one every
// x86-64 has, and AVX-512 (bytes and words, with the vector length
// extensions and BMI2), where a row of up to 64 pixels is one masked load
// and one masked store. The pixels are the same; drawDiscChain chooses the
// widest this machine has.
namespace PlainPath {

[[gnu::always_inline]] inline void copyPixels(std::uint8_t* to, const std::uint8_t* from,
                                              std::size_t count) {
    copyRow(to, from, count);
}

#include "disc_chain_paint.h"

} // namespace PlainPath

#if KEMB_CHAIN_AVX512
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f,avx512bw,avx512vl,bmi2"))),            \
                             apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,avx512vl,bmi2")
#endif
namespace Avx512Path {

// The lanes of the first `count` bytes (count <= 64).
[[gnu::always_inline]] inline __mmask64 firstLanes(std::size_t count) {
    return count >= 64 ? ~__mmask64{0} : (__mmask64{1} << count) - 1;
}

// The masked loads never touch the bytes past `count`.
[[gnu::always_inline]] inline void copyPixels(std::uint8_t* to, const std::uint8_t* from,
                                              std::size_t count) {
    if (count <= 64) {
        __mmask64 lanes = firstLanes(count);
        _mm512_mask_storeu_epi8(to, lanes, _mm512_maskz_loadu_epi8(lanes, from));
    } else if (count <= 128) {
        __mmask64 lanes = firstLanes(count - 64);
        __m512i head = _mm512_loadu_si512(from);
        __m512i tail = _mm512_maskz_loadu_epi8(lanes, from + 64);
        _mm512_storeu_si512(to, head);
        _mm512_mask_storeu_epi8(to + 64, lanes, tail);
    } else {
        libraryCopy(to, from, count);
    }
}

#include "disc_chain_paint.h"

} // namespace Avx512Path
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif

// The instruction set that drawDiscChain paints with.
struct ChainPathChoice {
    ChainPath path = ChainPath::Plain;
    bool chosen = false;
};
ChainPathChoice chainPathChoice;
} // namespace

bool chainPathSupported(ChainPath path) {
    switch (path) {
    case ChainPath::Plain:
        return true;
    case ChainPath::Avx512:
#if KEMB_CHAIN_AVX512
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
               __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("bmi2");
#else
        return false;
#endif
    }
    return false;
}

bool useChainPath(ChainPath path) {
    if (!chainPathSupported(path)) return false;
    chainPathChoice.path = path;
    chainPathChoice.chosen = true;
    return true;
}

void drawDiscChain(const DiscChain& chain) {
    checkColour(chain.outlineColour);
    checkColour(chain.joinColour);
    checkColour(chain.startFillColour);
    checkColour(chain.joinedFillColour);
    if (chain.last < chain.first) return;
    static ChainScratch scratch;
    const auto count = std::size_t(chain.last - chain.first + 1);
    const ChainInPixels items = chainInPixels(chain, scratch, count);
    if (!chainPathChoice.chosen)
        useChainPath(chainPathSupported(ChainPath::Avx512) ? ChainPath::Avx512 : ChainPath::Plain);
#if KEMB_CHAIN_AVX512
    if (chainPathChoice.path == ChainPath::Avx512) {
        Avx512Path::paintChain(chain, items, count);
    } else {
        PlainPath::paintChain(chain, items, count);
    }
#else
    PlainPath::paintChain(chain, items, count);
#endif
    screen.lastX = chain.x[chain.last];
    screen.lastY = chain.y[chain.last];
    bump();
}
