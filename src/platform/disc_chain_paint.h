// The painting half of the disc chain renderer, included by disc_chain.cpp
// once for each instruction set it paints with: inside a namespace that
// gives copyPixels(to, from, count), the copy of a row of pixels, and
// compiled for that namespace's instruction set. Everything else it uses is
// defined once, before it, in disc_chain.cpp.

// Items from..to - 1 mapped, and what of each may show, found in loops
// without branches: bit 0 its disc, whose box meets the viewport (rounding
// is monotonic, so the single precision sums never reject a disc that
// reaches it; a NaN anywhere rejects it), bit 1 its join, unless both ends
// lie beyond the same side of the viewport. Everything is taken by value,
// so that the stores cannot seem to change it and the loops are vectorised.
void mapItems(const ChainInPixels items, std::size_t from, std::size_t to) {
    const float* const worldX = items.worldX;
    const float* const worldY = items.worldY;
    const float* const worldRadius = items.worldRadius;
    const std::int16_t* const joinFlag = items.joinFlag;
    float* const pixelX = items.pixelX;
    float* const pixelY = items.pixelY;
    float* const pixelRadius = items.pixelRadius;
    std::uint8_t* const shown = items.shows;
    const float lastColumn = items.lastColumn, lastRow = items.lastRow;
    const float windowX1 = items.windowX1, windowY2 = items.windowY2;
    const float across = items.across, down = items.down;
    const float windowWidth = items.windowWidth, windowHeight = items.windowHeight;
    const std::size_t points = to + 1;
    if (items.window) {
        for (std::size_t i = from; i < points; ++i) {
            pixelX[i] = roundToPixel((worldX[i] - windowX1) * across / windowWidth);
            pixelY[i] = roundToPixel((windowY2 - worldY[i]) * down / windowHeight);
        }
        for (std::size_t i = from; i < to; ++i)
            pixelRadius[i] = std::fabs(roundToPixel(worldRadius[i] * across / windowWidth));
    } else {
        for (std::size_t i = from; i < points; ++i) {
            pixelX[i] = roundToPixel(worldX[i]);
            pixelY[i] = roundToPixel(worldY[i]);
        }
        for (std::size_t i = from; i < to; ++i)
            pixelRadius[i] = std::fabs(roundToPixel(worldRadius[i]));
    }
    for (std::size_t i = from; i < to; ++i) {
        const float x = pixelX[i + 1], y = pixelY[i + 1], r = pixelRadius[i];
        const float fromX = pixelX[i], fromY = pixelY[i];
        int disc = int(x + r >= 0.0f) & int(x - r <= lastColumn) & int(y + r >= 0.0f) &
                   int(y - r <= lastRow);
        int beside =
            (int(fromX < 0.0f) & int(x < 0.0f)) | (int(fromX > lastColumn) & int(x > lastColumn)) |
            (int(fromY < 0.0f) & int(y < 0.0f)) | (int(fromY > lastRow) & int(y > lastRow));
        int join = int(joinFlag[i] == 1) & (beside ^ 1);
        shown[i] = std::uint8_t(disc | join << 1);
    }
}

// A disc wholly in view over what is there, about the pixel at `centre`:
// rows t above and below the centre are the same template row, copied
// without cutting.
[[gnu::always_inline]] inline void stampDisc(std::uint8_t* centre, std::int64_t radius,
                                             const std::int32_t* outers, const std::int32_t* starts,
                                             const std::uint8_t* bytes) {
    copyPixels(centre - outers[0], bytes, std::size_t(2 * outers[0] + 1));
    for (std::int64_t t = 1; t <= radius; ++t) {
        std::int64_t outer = outers[t];
        const std::uint8_t* row = bytes + starts[t];
        auto length = std::size_t(2 * outer + 1);
        copyPixels(centre - t * screenWidth - outer, row, length);
        copyPixels(centre + t * screenWidth - outer, row, length);
    }
}

// Back to front: a disc over what is there.
void paintDisc(const ChainDisc& disc, int outlineColour, ShapeAtHand& hand) {
    if (disc.filled && !disc.wholeView && disc.radius <= templateLimit) {
        std::int64_t top = 0, bottom = 0;
        if (!discRows(disc, top, bottom)) return;
        const DiscTemplate& shape = hand.templateOf(disc, outlineColour);
        const CircleRows& rows = hand.rowsOf(disc);
        // Held in locals: the pixel stores could otherwise change them, as
        // far as the compiler knows, and every row would read them again.
        const std::int32_t* outers = rows.outer.data();
        const std::int32_t* starts = shape.start.data();
        const std::uint8_t* bytes = shape.bytes.data();
        const std::int64_t left = screen.viewX1, right = screen.viewX2;
        const std::int64_t cx = disc.centreX, cy = disc.centreY, r = disc.radius;
        std::uint8_t* pixels = screen.pixels.data();
        if (top == cy - r && bottom == cy + r && cx - r >= left && cx + r <= right) {
            stampDisc(pixels + cy * screenWidth + cx, r, outers, starts, bytes);
            return;
        }
        for (std::int64_t y = top; y <= bottom; ++y) {
            auto t = std::size_t(std::abs(y - cy));
            std::int64_t outer = outers[t];
            std::int64_t x1 = cx - outer;
            std::int64_t from = std::max(x1, left);
            std::int64_t to = std::min(cx + outer, right);
            if (from > to) continue;
            copyPixels(pixels + y * screenWidth + from, bytes + starts[t] + (from - x1),
                       std::size_t(to - from + 1));
        }
        return;
    }
    discSpans(disc, outlineColour, hand,
              [](std::int64_t x1, std::int64_t x2, std::int64_t y, int colour) {
                  paintSpan(x1, x2, y, colour);
              });
}

// Rows top..bottom of a filled disc about (cx, cy), each at once, outline
// and fill copied from its template row where nothing nearer is. The
// viewport and the tables are held in locals: the pixel stores and the
// library copies could otherwise change them, as far as the compiler knows,
// and every row would read them again. Most rows of a deep model are
// already covered: the bits of the row are looked at once, and such a row
// is passed over at that.
void coverTemplateRows(std::int64_t top, std::int64_t bottom, std::int64_t cx, std::int64_t cy,
                       const std::int32_t* outers, const std::int32_t* starts,
                       const std::uint8_t* bytes) {
    const std::int64_t left = screen.viewX1, right = screen.viewX2;
    const std::int64_t width = right - left + 1;
    const std::int64_t fullWords = width / 64;
    const std::uint64_t lastWord = lastWordBits(width);
    std::uint8_t* const pixels = screen.pixels.data() + left;
    std::uint64_t* const bits = covered.data();
    bool* const done = rowCovered.data();
    bool* const open = rowOpen.data();
    int newlyCovered = 0;
    for (std::int64_t y = top; y <= bottom; ++y) {
        if (done[y]) continue;
        auto t = std::size_t(std::abs(y - cy));
        const std::int64_t outer = outers[t];
        const std::int64_t x1 = cx - outer;
        const std::int64_t from = std::max(x1, left), to = std::min(cx + outer, right);
        if (from > to) continue;
        const std::uint8_t* source = bytes + starts[t] + (from - x1);
        std::uint8_t* row = pixels + y * screenWidth;
        if (open[y]) {
            if (from == left && to == right) {
                copyPixels(row, source, std::size_t(width));
                done[y] = true;
                ++newlyCovered;
                continue;
            }
            open[y] = false;
        }
        std::uint64_t* words = bits + y * coverWords;
        const std::int64_t first = from - left, last = to - left;
        const std::int64_t firstWord = first / 64, lastWordAt = last / 64;
        // One look at the bits: any pixel open, and all of them.
        const std::uint64_t low = ~std::uint64_t{0} << (first % 64);
        const std::uint64_t high = ~std::uint64_t{0} >> (63 - last % 64);
        std::uint64_t anyFresh = 0, anyTaken = 0;
        if (firstWord == lastWordAt) {
            anyFresh = low & high & ~words[firstWord];
            anyTaken = low & high & words[firstWord];
        } else {
            // The first and the last word in part, those between whole.
            anyFresh = (low & ~words[firstWord]) | (high & ~words[lastWordAt]);
            anyTaken = (low & words[firstWord]) | (high & words[lastWordAt]);
            for (std::int64_t word = firstWord + 1; word < lastWordAt; ++word) {
                anyFresh |= ~words[word];
                anyTaken |= words[word];
            }
        }
        if (anyFresh == 0) continue;
        if (anyTaken == 0) {
            // All still open: one copy.
            for (std::int64_t word = firstWord; word <= lastWordAt; ++word)
                words[word] |= bitRange(word == firstWord ? first % 64 : 0,
                                        word == lastWordAt ? last % 64 : 63);
            copyPixels(row + first, source, std::size_t(last - first + 1));
        } else {
            for (std::int64_t word = firstWord; word <= lastWordAt; ++word) {
                std::uint64_t range = bitRange(word == firstWord ? first % 64 : 0,
                                               word == lastWordAt ? last % 64 : 63);
                std::uint64_t fresh = range & ~words[word];
                if (fresh == 0) continue;
                words[word] |= fresh;
                std::uint8_t* at = row + word * 64;
                const std::int64_t skip = word * 64 - first;
                // Each run of fresh pixels in one copy.
                eachRun(fresh, [&](int run, int length) {
                    copyPixels(at + run, source + (skip + run), std::size_t(length));
                });
            }
        }
        if (wholeRowCovered(words, fullWords, lastWord)) {
            done[y] = true;
            ++newlyCovered;
        }
    }
    coveredRows += newlyCovered;
}

void coverDisc(const ChainDisc& disc, int outlineColour, ShapeAtHand& hand) {
    if (!disc.wholeView && disc.radius <= walkLimit) {
        // The common disc, with the rows that nearer items have covered
        // already passed over.
        std::int64_t top = 0, bottom = 0;
        if (!discRows(disc, top, bottom)) return;
        const CircleRows& rows = hand.rowsOf(disc);
        const std::int32_t* inners = rows.inner.data();
        const std::int32_t* outers = rows.outer.data();
        const std::int64_t cx = disc.centreX, cy = disc.centreY;
        if (disc.filled && disc.radius <= templateLimit) {
            const DiscTemplate& shape = hand.templateOf(disc, outlineColour);
            coverTemplateRows(top, bottom, cx, cy, outers, shape.start.data(), shape.bytes.data());
            return;
        }
        const int fill = disc.fillColour;
        const bool inside = disc.filled;
        for (std::int64_t y = top; y <= bottom; ++y) {
            if (rowCovered[std::size_t(y)]) continue;
            auto t = std::size_t(std::abs(y - cy));
            std::int64_t inner = inners[t], outer = outers[t];
            coverSpan(cx - outer, cx - inner, y, outlineColour);
            if (inside) coverSpan(cx - inner + 1, cx + inner - 1, y, fill);
            coverSpan(cx + inner, cx + outer, y, outlineColour);
        }
        return;
    }
    discSpans(disc, outlineColour, hand,
              [](std::int64_t x1, std::int64_t x2, std::int64_t y, int colour) {
                  coverSpan(x1, x2, y, colour);
              });
}

// A join wholly in view over what is there: the pixels of lineInView. The
// minor coordinate at step k of the major axis is b0 + floor((2 db k + da)
// / (2 da)), the nearest pixel with halves towards larger b; each step works
// it out afresh, so that no step waits on the one before and the walk has
// no branch but its end. The numerator is kept positive by adding 2 da da
// (then da comes off the quotient) and stays below 2^21, the divisor 2 da
// below 2^11; multiplying by floor(2^44 / (2 da)) + 1 and shifting by 44
// is then exact, the error below 2^-23, less than 1 / (2 da).
[[gnu::always_inline]] inline void joinInView(std::uint8_t* pixels, std::int64_t ax,
                                              std::int64_t ay, std::int64_t bx, std::int64_t by,
                                              std::uint8_t colour) {
    const bool yMajor = std::abs(by - ay) > std::abs(bx - ax);
    if (yMajor) {
        std::swap(ax, ay);
        std::swap(bx, by);
    }
    if (ax > bx) {
        std::swap(ax, bx);
        std::swap(ay, by);
    }
    // a along the major axis, b along the minor one.
    const std::int64_t da = bx - ax, db = by - ay;
    const std::int64_t alongA = yMajor ? screenWidth : 1, alongB = yMajor ? 1 : screenWidth;
    // The pixel of a = 0, b = -da: the offset of the quotient taken away.
    const std::int64_t start = ax * alongA + (ay - da) * alongB;
    if (db == 0 && !yMajor) {
        fillRun(pixels + start + da * alongB, colour, std::size_t(da + 1));
        return;
    }
    const auto divisor = std::uint64_t(2 * da + (da == 0));
    const std::uint64_t multiplier = (std::uint64_t{1} << 44) / divisor + 1;
    const auto rise = std::uint64_t(2 * db);
    std::uint64_t numerator = std::uint64_t(2 * da * da + da);
    for (std::int64_t a = 0; a <= da; ++a) {
        const auto b = std::int64_t((numerator * multiplier) >> 44);
        pixels[start + a * alongA + b * alongB] = colour;
        numerator += rise;
    }
}

// One drawDiscChain call: its chain mapped into pixels, painted one way or
// the other.
struct ChainPainter {
    const DiscChain& chain;
    const ChainInPixels items;
    const std::size_t count;
    ShapeAtHand hand;
    ChainDisc disc;

    // Disc i in pixels; false when nothing of it can show.
    [[gnu::always_inline]] bool placeDisc(std::size_t i) {
        const float offsetX = items.pixelX[i + 1], offsetY = items.pixelY[i + 1];
        const float pixels = items.pixelRadius[i];
        disc.fillColour =
            std::uint8_t(items.joinFlag[i] == 0 ? chain.startFillColour : chain.joinedFillColour);
        bool centreInView = offsetX >= 0.0f && offsetX <= items.lastColumn && offsetY >= 0.0f &&
                            offsetY <= items.lastRow;
        if (centreInView && pixels >= 1.0f && pixels <= float(discLimit)) {
            // The common disc: its centre in view, so inside filled.
            disc.centreX = std::int64_t(offsetX) + screen.viewX1;
            disc.centreY = std::int64_t(offsetY) + screen.viewY1;
            disc.radius = std::int64_t(pixels);
            disc.filled = disc.outlined = true;
            disc.wholeView = false;
            return true;
        }
        disc.filled = disc.outlined = disc.wholeView = false;
        if (centreInView && pixels > float(discLimit)) {
            // Also an infinite radius: the fill covers the viewport, and the
            // outline, if any, lies beyond it.
            disc.filled = disc.wholeView = true;
            return true;
        }
        return placeOutlinedDisc(offsetX, offsetY, pixels, disc);
    }

    [[gnu::always_inline]] bool pointInView(std::size_t i) const {
        return items.pixelX[i] >= 0.0f && items.pixelX[i] <= items.lastColumn &&
               items.pixelY[i] >= 0.0f && items.pixelY[i] <= items.lastRow;
    }

    template <typename Writer>
    [[gnu::always_inline]] void joinFrom(std::size_t i, const Writer& writer) const {
        const float* x = items.pixelX;
        const float* y = items.pixelY;
        if (pointInView(i) && pointInView(i + 1)) {
            lineInView(std::int64_t(x[i]) + screen.viewX1, std::int64_t(y[i]) + screen.viewY1,
                       std::int64_t(x[i + 1]) + screen.viewX1,
                       std::int64_t(y[i + 1]) + screen.viewY1, writer);
            return;
        }
        rasterLine(double(x[i]) + screen.viewX1, double(y[i]) + screen.viewY1,
                   double(x[i + 1]) + screen.viewX1, double(y[i + 1]) + screen.viewY1, writer);
    }

    // Back to front, in the chain's order: each disc over what is there, its
    // join over it.
    void backToFront() {
        mapItems(items, 0, count);
        const DirectWriter join{chain.joinColour};
        const auto joinColour = std::uint8_t(chain.joinColour);
        WholeDiscs whole;
        std::uint8_t* const pixels = screen.pixels.data();
        const std::int64_t left = screen.viewX1, top = screen.viewY1;
        // In locals: every pixel store could otherwise change them, as far
        // as the compiler knows, and each item would read them again.
        const std::uint8_t* const shows = items.shows;
        const float* const pixelX = items.pixelX;
        const float* const pixelY = items.pixelY;
        const float* const pixelRadius = items.pixelRadius;
        const std::int16_t* const joinFlag = items.joinFlag;
        const float lastColumn = items.lastColumn, lastRow = items.lastRow;
        const std::size_t total = count;
        for (std::size_t i = 0; i < total; ++i) {
            if (shows[i] == 0) continue;
            if (shows[i] & 1) {
                const float x = pixelX[i + 1], y = pixelY[i + 1];
                const float r = pixelRadius[i];
                // The common disc, wholly in view (exact in single precision:
                // every value here is a small whole number; NaN fails).
                if (r >= 1.0f && r <= float(templateLimit) && x - r >= 0.0f &&
                    x + r <= lastColumn && y - r >= 0.0f && y + r <= lastRow) {
                    auto radius = std::int64_t(r);
                    if (radius != whole.radius)
                        whole.take(radius, chain.outlineColour, chain.startFillColour,
                                   chain.joinedFillColour);
                    std::uint8_t* centre =
                        pixels + (std::int64_t(y) + top) * screenWidth + std::int64_t(x) + left;
                    stampDisc(centre, radius, whole.outers, whole.starts,
                              whole.bytes[joinFlag[i] == 0 ? 0 : 1]);
                } else if (placeDisc(i)) {
                    paintDisc(disc, chain.outlineColour, hand);
                    whole.radius = -1;
                }
            }
            if (shows[i] & 2) {
                if (pointInView(i) && pointInView(i + 1)) {
                    joinInView(pixels, std::int64_t(pixelX[i]) + left,
                               std::int64_t(pixelY[i]) + top, std::int64_t(pixelX[i + 1]) + left,
                               std::int64_t(pixelY[i + 1]) + top, joinColour);
                } else {
                    joinFrom(i, join);
                }
            }
        }
    }

    // Front to back, from the last item: each join and disc only where
    // nothing nearer is, until every row of the viewport is covered.
    void frontToBack() {
        startCovering();
        const CoverWriter join{chain.joinColour};
        const int rows = viewHeight();
        const std::uint8_t* const shows = items.shows;
        // Mapped a batch at a time from the back, so that the items behind
        // a covered viewport are never even mapped.
        constexpr std::size_t batch = 256;
        std::size_t mapped = count;
        for (std::size_t i = count; i-- > 0 && coveredRows < rows;) {
            if (i < mapped) {
                std::size_t from = i + 1 >= batch ? i + 1 - batch : 0;
                mapItems(items, from, mapped);
                mapped = from;
            }
            if (shows[i] == 0) continue;
            if (shows[i] & 2) joinFrom(i, join);
            if ((shows[i] & 1) && placeDisc(i)) coverDisc(disc, chain.outlineColour, hand);
        }
    }
};

// One drawDiscChain call, its chain mapped and painted one way or the other.
void paintChain(const DiscChain& chain, const ChainInPixels& items, std::size_t count) {
    ChainPainter painter{chain, items, count, {}, {}};
    if (paintFrontToBack(painter.items, count))
        painter.frontToBack();
    else
        painter.backToFront();
}
