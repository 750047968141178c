// The mesh of the union: the exact distance is sampled into a sparse
// narrow-band level set (only the blocks of 8 x 8 x 8 voxels near the
// surface exist; deep inside and far outside are tiles), the level set is
// meshed by OpenVDB's volumeToMesh, and every vertex is then moved onto the
// exact surface along the exact gradient, so that a coarse grid still gives
// the true shape. The only file of the program that includes OpenVDB.
#include "mesh/level_set.h"
#include "mesh/distance.h"
#include "mesh/mesh.h"
#include "mesh/unfold.h"
#include "platform/errors.h"

#include <openvdb/openvdb.h>
#include <openvdb/tools/SignedFloodFill.h>
#include <openvdb/tools/VolumeToMesh.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_sort.h>
#include <tbb/task_group.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>
#include <malloc.h>
#include <map>
#include <memory>
#include <numeric>
#include <span>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using LeafNode = openvdb::FloatTree::LeafNodeType;

constexpr double bandVoxels = levelSetBandVoxels;
// Vertices move onto the surface by less than this many voxels; pieces
// farther than the band and this from a block are left out of its list.
constexpr double projectionReachVoxels = 1.5;
constexpr int leafSize = 8;
constexpr int topBlockSize = 64;

struct Box {
    Point3 low{1e300, 1e300, 1e300}, high{-1e300, -1e300, -1e300};
};

// Gives a vector's memory back at once (assigning {} would only empty it).
template <typename T> void release(std::vector<T>& values) {
    std::vector<T>().swap(values);
}

Box piecesBox(const std::vector<Piece>& pieces) {
    Box box;
    for (const Piece& piece : pieces) {
        for (int axis = 0; axis < 3; ++axis) {
            box.low[axis] = std::min(
                {box.low[axis], piece.a[axis] - piece.radiusA, piece.b[axis] - piece.radiusB});
            box.high[axis] = std::max(
                {box.high[axis], piece.a[axis] + piece.radiusA, piece.b[axis] + piece.radiusB});
        }
    }
    return box;
}

Box pieceBox(const Piece& piece) {
    return piecesBox(std::vector<Piece>{piece});
}

// The band and the projection's reach around each piece's box, in voxels:
// the top blocks a piece is listed in are those its box so grown meets.
constexpr double blockGrowVoxels = bandVoxels + projectionReachVoxels + 1.0;

// On one axis, the top blocks (numbered in steps of topBlockSize voxels)
// that the box from low to high, grown by `grow`, may meet: a block b
// meets it when its voxels' cells (from b * topBlockSize - 0.5 on) reach
// the box.
std::pair<double, double> topBlocksNear(double low, double high, double voxel, double grow) {
    return {std::floor(((low - grow) / voxel + 0.5) / topBlockSize) - 1.0,
            std::floor(((high + grow) / voxel + 0.5) / topBlockSize)};
}

bool topBlockMeets(int block, double low, double high, double voxel, double grow) {
    const int origin = block * topBlockSize;
    return high >= (origin - 0.5) * voxel - grow &&
           low <= (origin + topBlockSize - 0.5) * voxel + grow;
}

// A piece near a block, with its distance at the block's centre as the
// float at or below it (the bounds below stay true, in half the memory).
struct NearPiece {
    float centreDistance;
    std::uint32_t index;
    NearPiece() = default;
    NearPiece(double distance, std::uint32_t pieceIndex)
        : centreDistance(static_cast<float>(distance)), index(pieceIndex) {
        if (double(centreDistance) > distance)
            centreDistance =
                std::nextafter(centreDistance, -std::numeric_limits<float>::infinity());
    }
    bool operator<(const NearPiece& other) const {
        return centreDistance != other.centreDistance ? centreDistance < other.centreDistance
                                                      : index < other.index;
    }
};

// The pieces near one block, nearest to its centre first.
struct NearPieces {
    std::span<const NearPiece> pieces;
    Point3 centre{};
};

// The whole number nearest x, halves away from 0, as std::lround has it,
// without its call into the library (x less its whole part is exact).
int nearestWhole(double x) {
    const auto whole = static_cast<long long>(x);
    const double rest = x - static_cast<double>(whole);
    return static_cast<int>(whole + (rest >= 0.5 ? 1 : 0) - (rest <= -0.5 ? 1 : 0));
}

// The centre of the block of size^3 voxels at `origin`.
Point3 blockCentre(const openvdb::Coord& origin, int size, double voxel) {
    const double half = 0.5 * (size - 1);
    return {(origin.x() + half) * voxel, (origin.y() + half) * voxel, (origin.z() + half) * voxel};
}

// The two pieces nearest p (the second -1 where there is one), and how
// near any other comes at p at most. A piece left out of a block's list is
// at least the band away from every voxel of the block, so no other is
// taken as farther than that.
struct NearestTwo {
    int first = -1, second = -1;
    double others = 0.0;
};

// The nearest of the pieces and its distance at a place; of two as near,
// the one first in the model. A piece's distance changes no faster than the
// point moves, so no piece is nearer at p than its distance at the block's
// centre less the way from there to p: with the pieces nearest the centre
// first, the look ends at the first piece for which even that is beyond the
// best found (by a hair more, so that rounding cannot end it early). It
// keeps the two nearest of the pieces it measured and the nearest of the
// rest, so that the same look can go on, where it stopped, to the two
// nearest pieces and how near the others come (nearestTwo's bound: it ends
// at the first piece that even at its nearest is beyond them).
class NearestLook {
  public:
    NearestLook(const std::vector<Piece>& pieces, const NearPieces& near, double voxel)
        : pieces_(pieces), near_(near), voxel_(voxel) {}

    // Of two as near, the one first in the model.
    UnionDistance nearestAt(const Point3& p) {
        p_ = p;
        away_ = length(p - near_.centre) + 1e-6 * voxel_;
        next_ = 0;
        first_ = second_ = 1e300;
        found_ = NearestTwo{};
        found_.others = bandVoxels * voxel_;
        while (next_ < near_.pieces.size() &&
               !(near_.pieces[next_].centreDistance - away_ > first_))
            measure(near_.pieces[next_++]);
        return {first_, found_.first};
    }
    // The two nearest at the last place looked at, and the others' bound.
    NearestTwo nearestTwo() {
        while (next_ < near_.pieces.size() &&
               !(near_.pieces[next_].centreDistance - away_ > found_.others))
            measure(near_.pieces[next_++]);
        return found_;
    }

  private:
    void measure(const NearPiece& listed) {
        const double d = pieceDistance(pieces_[listed.index], p_);
        const int index = static_cast<int>(listed.index);
        if (d < first_ || (d == first_ && index < found_.first)) {
            found_.others = std::min(found_.others, second_);
            second_ = first_;
            found_.second = found_.first;
            first_ = d;
            found_.first = index;
        } else if (d < second_ || (d == second_ && index < found_.second)) {
            found_.others = std::min(found_.others, second_);
            second_ = d;
            found_.second = index;
        } else {
            found_.others = std::min(found_.others, d);
        }
    }

    const std::vector<Piece>& pieces_;
    const NearPieces& near_;
    double voxel_;
    Point3 p_{};
    double away_ = 0.0;
    std::size_t next_ = 0;
    double first_ = 1e300, second_ = 1e300;
    NearestTwo found_;
};

UnionDistance nearestPiece(const std::vector<Piece>& pieces, const NearPieces& near,
                           const Point3& p, double voxel) {
    return NearestLook(pieces, near, voxel).nearestAt(p);
}

// Where each block's run of near pieces lies (its first and its count),
// by the block's key: an open table at most half full, found in a probe or
// two with no division and no node of its own per block, since every point
// of the mesh looks its block up, some of them more than once.
class BlockRuns {
  public:
    using Run = std::pair<std::size_t, std::size_t>;
    // The run of the block of `key`, made (empty) if there was none.
    Run& operator[](std::uint64_t key) {
        if (2 * (used_ + 1) > entries_.size()) grow();
        Entry& entry = entries_[slotOf(key)];
        if (entry.key == noKey) {
            entry.key = key;
            ++used_;
        }
        return entry.run;
    }
    const Run* find(std::uint64_t key) const {
        if (entries_.empty()) return nullptr;
        const Entry& entry = entries_[slotOf(key)];
        return entry.key == key ? &entry.run : nullptr;
    }

  private:
    static constexpr std::uint64_t noKey = ~std::uint64_t{0};
    struct Entry {
        std::uint64_t key = noKey;
        Run run{};
    };
    // The slot holding the key, or the empty one where it would go.
    std::size_t slotOf(std::uint64_t key) const {
        const std::size_t mask = entries_.size() - 1;
        // The product's top bits, which every bit of the key moves.
        std::size_t slot = static_cast<std::size_t>((key * 0x9e3779b97f4a7c15u) >> shift_);
        while (entries_[slot].key != key && entries_[slot].key != noKey) slot = (slot + 1) & mask;
        return slot;
    }
    void grow() {
        std::vector<Entry> old(std::max<std::size_t>(64, 2 * entries_.size()));
        old.swap(entries_);
        shift_ = 64 - std::countr_zero(entries_.size());
        for (const Entry& entry : old)
            if (entry.key != noKey) entries_[slotOf(entry.key)] = entry;
    }
    std::vector<Entry> entries_;
    std::size_t used_ = 0;
    int shift_ = 64;
};

// The blocks of a sampled level set with the pieces each block's voxels
// may need (for the projection afterwards), nearest to the block's centre
// first.
struct BlockPieces {
    std::vector<NearPiece> pieces;
    BlockRuns ofLeaf;

    static std::uint64_t key(const openvdb::Coord& origin) {
        auto part = [](int value) {
            return static_cast<std::uint64_t>(value / leafSize + (1 << 20));
        };
        return (part(origin.x()) << 42) | (part(origin.y()) << 21) | part(origin.z());
    }
};

// Two numbers side by side in one of the processor's vectors: each
// operation on a pair is the same operation on both, rounded alike.
using Pair = double __attribute__((vector_size(2 * sizeof(double))));
// A row of a block's voxels along z, two at a time.
using Row = std::array<Pair, leafSize / 2>;

Pair rootsOf(Pair v) {
    Pair roots;
    for (int n = 0; n < 2; ++n) roots[n] = std::sqrt(v[n]);
    return roots;
}

struct LocalSamples {
    std::vector<std::unique_ptr<LeafNode>> leaves;
    std::vector<std::pair<openvdb::Coord, std::vector<NearPiece>>> lists;
};

class Sampler {
  public:
    Sampler(const std::vector<Piece>& pieces, double voxel)
        : pieces_(pieces), voxel_(voxel), band_(bandVoxels * voxel) {
        // How far from a block's centre each row's middle and its farthest
        // voxel lie, and a hair more for rounding.
        const double half = 0.5 * (leafSize - 1);
        for (int i = 0; i < leafSize; ++i) {
            for (int j = 0; j < leafSize; ++j) {
                const double across2 = (i - half) * (i - half) + (j - half) * (j - half);
                middleReach_[i * leafSize + j] = (std::sqrt(across2) + 1e-6) * voxel;
                rowReach_[i * leafSize + j] = (std::sqrt(across2 + half * half) + 1e-6) * voxel;
            }
        }
    }

    // Samples the node of `size` voxels at `origin` from the pieces listed.
    void visit(const openvdb::Coord& origin, int size, const std::vector<std::uint32_t>& listed,
               LocalSamples& out) const {
        const Point3 centre = blockCentre(origin, size, voxel_);
        const double reach = 0.5 * size * std::sqrt(3.0) * voxel_;
        const double keepWithin = reach + band_ + projectionReachVoxels * voxel_;
        std::vector<std::uint32_t> kept;
        double nearest = 1e300;
        for (std::uint32_t index : listed) {
            const double d = pieceDistance(pieces_[index], centre);
            nearest = std::min(nearest, d);
            if (d < keepWithin) kept.push_back(index);
        }
        // Nothing near, or every voxel deep inside: tiles, filled later.
        if (kept.empty() || nearest < -(reach + band_)) return;
        if (size > leafSize) {
            const int step = size / 2;
            for (int i = 0; i < 2; ++i)
                for (int j = 0; j < 2; ++j)
                    for (int k = 0; k < 2; ++k)
                        visit(origin.offsetBy(i * step, j * step, k * step), step, kept, out);
            return;
        }
        sampleLeaf(origin, kept, out);
    }

  private:
    // Every voxel's distance is the smallest of the pieces'. A piece's
    // distance changes no faster than the point moves, so a piece whose
    // distance at the block's centre is farther than the best found so far
    // by the way from the centre to a voxel cannot be nearer there: with the
    // pieces in order of their distance at the centre, each voxel stops at
    // the first such piece (a row at the way to its farthest voxel, a row's
    // middle at its own). The voxels go a row (along z) at a time: each
    // piece is measured at all eight, each voxel taking it only while it
    // has not stopped, and the row ends at the piece where all have. For
    // the same reason a row whose distance at its middle is beyond the band
    // by more than half its length (and a hair for rounding) is outside or
    // inside the band at every voxel, and is filled without measuring; a
    // block with no voxel in the band is left out.
    void sampleLeaf(const openvdb::Coord& origin, const std::vector<std::uint32_t>& kept,
                    LocalSamples& out) const {
        const float background = static_cast<float>(band_);
        const Point3 centre = blockCentre(origin, leafSize, voxel_);
        const double reach = 0.5 * (leafSize - 1) * std::sqrt(3.0) * voxel_;
        const double hair = 1e-6 * voxel_;
        std::vector<NearPiece> nearFirst(kept.size());
        for (std::size_t n = 0; n < kept.size(); ++n)
            nearFirst[n] = {pieceDistance(pieces_[kept[n]], centre), kept[n]};
        std::sort(nearFirst.begin(), nearFirst.end());
        if (nearFirst.front().centreDistance - reach >= band_ + hair) return;

        // Each row's distance at its middle settles it: all outside (1),
        // all inside (-1), or to be measured (0).
        const double rowBeyond = band_ + 0.5 * (leafSize - 1) * voxel_ + hair;
        const double middleZ = (origin.z() + 0.5 * (leafSize - 1)) * voxel_;
        std::array<std::int8_t, leafSize * leafSize> rowSide{};
        bool anyMeasured = false;
        for (int i = 0; i < leafSize; ++i) {
            for (int j = 0; j < leafSize; ++j) {
                const Point3 middle{(origin.x() + i) * voxel_, (origin.y() + j) * voxel_, middleZ};
                const double middleReach = middleReach_[i * leafSize + j];
                double best = 1e300;
                for (const NearPiece& near : nearFirst) {
                    if (near.centreDistance - middleReach >= best) break;
                    best = std::min(best, pieceDistance(pieces_[near.index], middle));
                }
                const std::int8_t side = best >= rowBeyond ? 1 : best <= -rowBeyond ? -1 : 0;
                rowSide[i * leafSize + j] = side;
                anyMeasured = anyMeasured || side == 0;
            }
        }
        if (!anyMeasured) return;

        Row z;
        for (int k = 0; k < leafSize; ++k) z[k / 2][k % 2] = (origin.z() + k) * voxel_;
        auto leaf = std::make_unique<LeafNode>(origin, background, false);
        bool any = false;
        for (int i = 0; i < leafSize; ++i) {
            for (int j = 0; j < leafSize; ++j) {
                const auto row = static_cast<openvdb::Index>((i * leafSize + j) * leafSize);
                const std::int8_t side = rowSide[i * leafSize + j];
                if (side != 0) {
                    // The leaf starts outside, at the background.
                    if (side < 0)
                        for (int k = 0; k < leafSize; ++k) leaf->setValueOff(row + k, -background);
                    continue;
                }
                const double x = (origin.x() + i) * voxel_, y = (origin.y() + j) * voxel_;
                Row best;
                best.fill(Pair{1e300, 1e300});
                double farthest = 1e300; // the largest of best
                const double rowReach = rowReach_[i * leafSize + j];
                for (const NearPiece& near : nearFirst) {
                    const double bound = near.centreDistance - rowReach;
                    if (bound >= farthest) break;
                    const Row d = rowDistances(pieces_[near.index], x, y, z);
                    farthest = -1e300;
                    for (int n = 0; n < leafSize / 2; ++n) {
                        const Pair lower = d[n] < best[n] ? d[n] : best[n];
                        best[n] = bound < best[n] ? lower : best[n];
                        farthest = std::max({farthest, best[n][0], best[n][1]});
                    }
                }
                for (int k = 0; k < leafSize; ++k) {
                    const double d = best[k / 2][k % 2];
                    if (std::fabs(d) < band_) {
                        leaf->setValueOn(row + k, static_cast<float>(d));
                        any = true;
                    } else {
                        leaf->setValueOff(row + k, d < 0.0 ? -background : background);
                    }
                }
            }
        }
        if (!any) return;
        out.leaves.push_back(std::move(leaf));
        out.lists.emplace_back(origin, std::move(nearFirst));
    }

    // The piece's distance at the row of points (x, y, z): pieceDistance
    // step for step (the same numbers), two points at a time in one of the
    // processor's vectors, each of its cases worked out at both and the
    // one that holds taken.
    static Row rowDistances(const Piece& piece, double x, double y, const Row& z) {
        const double ax = x - piece.a[0], ay = y - piece.a[1];
        const double across = ax * ax + ay * ay;
        Row d;
        if (!piece.cone) {
            for (int n = 0; n < leafSize / 2; ++n) {
                const Pair az = z[n] - piece.a[2];
                d[n] = rootsOf(across + az * az) - piece.radiusA;
            }
            return d;
        }
        const double bx = x - piece.b[0], by = y - piece.b[1];
        const double acrossB = bx * bx + by * by;
        const double tAcross = ax * piece.axis[0] + ay * piece.axis[1];
        const double last = piece.axisLength * piece.cosine;
        for (int n = 0; n < leafSize / 2; ++n) {
            const Pair az = z[n] - piece.a[2], bz = z[n] - piece.b[2];
            const Pair fromA2 = across + az * az;
            const Pair t = tAcross + az * piece.axis[2];
            const Pair across2 = fromA2 - t * t;
            const Pair q = rootsOf(across2 > 0.0 ? across2 : 0.0);
            const Pair along = t * piece.cosine - q * piece.sine;
            const Pair nearA = rootsOf(fromA2) - piece.radiusA;
            const Pair nearB = rootsOf(acrossB + bz * bz) - piece.radiusB;
            const Pair side = t * piece.sine + q * piece.cosine - piece.radiusA;
            d[n] = along < 0.0 ? nearA : along > last ? nearB : side;
        }
        return d;
    }

    const std::vector<Piece>& pieces_;
    double voxel_;
    double band_;
    std::array<double, leafSize * leafSize> middleReach_{}, rowReach_{};
};

openvdb::FloatGrid::Ptr sampleUnion(const std::vector<Piece>& pieces, double voxel,
                                    BlockPieces& blockPieces) {
    const double band = bandVoxels * voxel;
    auto grid = openvdb::FloatGrid::create(static_cast<float>(band));
    grid->setTransform(openvdb::math::Transform::createLinearTransform(voxel));
    grid->setGridClass(openvdb::GRID_LEVEL_SET);

    // The top blocks each piece's box (grown by the band and the
    // projection's reach) meets, as (block, piece); sorted, each block's
    // pieces come together, in the model's order. Only blocks near some
    // piece are looked at, however far apart the pieces are.
    const double grow = blockGrowVoxels * voxel;
    std::vector<Box> boxes;
    boxes.reserve(pieces.size());
    for (const Piece& piece : pieces) boxes.push_back(pieceBox(piece));
    constexpr int keyOffset = 1 << 20;
    auto blockKey = [&](int i, int j, int k) {
        return (static_cast<std::uint64_t>(i + keyOffset) << 42) |
               (static_cast<std::uint64_t>(j + keyOffset) << 21) |
               static_cast<std::uint64_t>(k + keyOffset);
    };
    auto blockOfKey = [&](std::uint64_t key, int axis) {
        return static_cast<int>((key >> (42 - 21 * axis)) & ((1u << 21) - 1)) - keyOffset;
    };
    using Listing = std::pair<std::uint64_t, std::uint32_t>;
    tbb::enumerable_thread_specific<std::vector<Listing>> found;
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, pieces.size(), 256), [&](const auto& range) {
            std::vector<Listing>& out = found.local();
            for (std::size_t n = range.begin(); n != range.end(); ++n) {
                const Box& box = boxes[n];
                std::array<std::vector<int>, 3> met;
                for (int axis = 0; axis < 3; ++axis) {
                    const auto [from, to] =
                        topBlocksNear(box.low[axis], box.high[axis], voxel, grow);
                    for (int b = static_cast<int>(from); b <= static_cast<int>(to); ++b)
                        if (topBlockMeets(b, box.low[axis], box.high[axis], voxel, grow))
                            met[axis].push_back(b);
                }
                for (int i : met[0])
                    for (int j : met[1])
                        for (int k : met[2])
                            out.emplace_back(blockKey(i, j, k), static_cast<std::uint32_t>(n));
            }
        });
    std::vector<Listing> listings;
    for (std::vector<Listing>& part : found) {
        listings.insert(listings.end(), part.begin(), part.end());
        release(part);
    }
    tbb::parallel_sort(listings.begin(), listings.end());
    std::vector<std::size_t> blockStarts;
    for (std::size_t n = 0; n < listings.size(); ++n)
        if (n == 0 || listings[n].first != listings[n - 1].first) blockStarts.push_back(n);
    blockStarts.push_back(listings.size());

    const Sampler sampler(pieces, voxel);
    tbb::enumerable_thread_specific<LocalSamples> locals;
    tbb::parallel_for(std::size_t{0}, blockStarts.size() - 1, [&](std::size_t block) {
        const std::uint64_t key = listings[blockStarts[block]].first;
        const openvdb::Coord origin(blockOfKey(key, 0) * topBlockSize,
                                    blockOfKey(key, 1) * topBlockSize,
                                    blockOfKey(key, 2) * topBlockSize);
        std::vector<std::uint32_t> listed;
        for (std::size_t n = blockStarts[block]; n < blockStarts[block + 1]; ++n)
            listed.push_back(listings[n].second);
        sampler.visit(origin, topBlockSize, listed, locals.local());
    });
    release(listings);

    openvdb::FloatTree& tree = grid->tree();
    for (LocalSamples& local : locals) {
        for (auto& leaf : local.leaves) tree.addLeaf(leaf.release());
        for (auto& [origin, list] : local.lists) {
            blockPieces.ofLeaf[BlockPieces::key(origin)] = {blockPieces.pieces.size(), list.size()};
            blockPieces.pieces.insert(blockPieces.pieces.end(), list.begin(), list.end());
        }
    }
    openvdb::tools::signedFloodFill(tree);
    return grid;
}

// Moves p along the outward normal n of its nearest piece until the union's
// distance is zero. Outside, the union's distance is the exact distance to
// the surface, inside never more than it, so a step of the distance along
// the line never crosses the surface; Newton steps along the line speed
// that up where the line meets the surface squarely, and a bracket keeps
// them from jumping over it at a crease.
struct OnSurface {
    Point3 at;
    UnionDistance nearest; // the piece nearest there, and its distance
};
// The look at the pieces is left at the place returned.
OnSurface projectOntoSurface(const std::vector<Piece>& pieces, NearestLook& look,
                             const Point3& start, const Point3& direction,
                             const UnionDistance& startNearest, double voxel) {
    const double tolerance = 1e-7 * voxel;
    const double reach = projectionReachVoxels * voxel;
    double inside = std::numeric_limits<double>::quiet_NaN();  // s with distance < 0
    double outside = std::numeric_limits<double>::quiet_NaN(); // s with distance > 0
    double s = 0.0;
    // The nearest piece at start + s * direction, found once for each s.
    UnionDistance nearest = startNearest;
    for (int iteration = 0; iteration < 40 && std::fabs(nearest.distance) > tolerance;
         ++iteration) {
        const double h = nearest.distance;
        (h < 0.0 ? inside : outside) = s;
        // At the start the nearest piece's gradient is the direction itself.
        const double slope =
            iteration == 0
                ? dot(direction, direction)
                : dot(pieceDistanceAndGradient(pieces[nearest.piece], start + s * direction)
                          .gradient,
                      direction);
        double next = slope > 0.25 ? s - h / slope : s - h;
        const bool bracketed = !std::isnan(inside) && !std::isnan(outside);
        if (bracketed && !(next > std::min(inside, outside) && next < std::max(inside, outside)))
            next = 0.5 * (inside + outside);
        if (std::fabs(next) > reach) break;
        s = next;
        nearest = look.nearestAt(start + s * direction);
    }
    return {start + s * direction, nearest};
}

// The columns of the model's volume: a quarter of a voxel apart, or farther apart
// on a model so large that they would be more than some tens of millions.
double volumeSpacing(const std::vector<Piece>& pieces, double voxel) {
    double area = 0.0;
    for (const Piece& piece : pieces) {
        const Box box = pieceBox(piece);
        area += (box.high[0] - box.low[0]) * (box.high[1] - box.low[1]);
    }
    constexpr double mostColumns = 2e7;
    return std::max(0.25 * voxel, std::sqrt(area / mostColumns));
}

// Every length of the pieces times k (a power of two, so exactly).
void scalePieces(std::vector<Piece>& pieces, double k) {
    for (Piece& piece : pieces) {
        piece.a = k * piece.a;
        piece.b = k * piece.b;
        piece.radiusA *= k;
        piece.radiusB *= k;
        piece.axisLength *= k;
    }
}

// What the mesh will need, from the pieces' surfaces (their sum, which
// overlaps only make smaller): the level set keeps about four voxels
// through the surface, and the mesh has about two triangles a voxel of
// it, at some hundred bytes each while it is made and written.
struct MeshNeeds {
    double voxels = 0.0, bytes = 0.0;
};
MeshNeeds meshNeeds(const std::vector<Piece>& pieces, double voxel) {
    constexpr double pi = 3.14159265358979323846;
    double area = 0.0;
    for (const Piece& piece : pieces) {
        const double r = std::max(piece.radiusA, piece.radiusB);
        area += 4.0 * pi * r * r + (piece.cone ? 2.0 * pi * r * piece.axisLength : 0.0);
    }
    const double surfaceVoxels = area / (voxel * voxel);
    constexpr double bytesPerVoxel = 4.0 * 1.5; // a float, and the leaves' slack
    constexpr double bytesPerTriangle = 100.0;
    return {2.0 * bandVoxels * surfaceVoxels, 2.0 * bandVoxels * surfaceVoxels * bytesPerVoxel +
                                                  2.0 * surfaceVoxels * bytesPerTriangle};
}

// The top blocks the pieces' grown boxes meet, each box counted apart.
double topBlockCount(const std::vector<Piece>& pieces, double voxel) {
    const double grow = blockGrowVoxels * voxel;
    double count = 0.0;
    for (const Piece& piece : pieces) {
        const Box box = pieceBox(piece);
        double blocks = 1.0;
        for (int axis = 0; axis < 3; ++axis) {
            const auto [from, to] = topBlocksNear(box.low[axis], box.high[axis], voxel, grow);
            blocks *= to - from + 1.0;
        }
        count += blocks;
    }
    return count;
}

// The voxel size in mm: as asked, or a quarter of the smallest radius, and
// raised until the grid's band, its span and its top blocks are each
// under their limits.
MeshVoxel voxelFor(const std::vector<Piece>& pieces, const MeshSettings& settings) {
    double smallest = 1e300;
    for (const Piece& piece : pieces) smallest = std::min({smallest, piece.radiusA, piece.radiusB});
    MeshVoxel voxel;
    voxel.first = settings.voxelSize > 0.0 ? settings.voxelSize * settings.scale : smallest / 4.0;
    const Box box = piecesBox(pieces);
    double widest = 0.0;
    for (int axis = 0; axis < 3; ++axis) widest = std::max(widest, box.high[axis] - box.low[axis]);
    auto over = [&](double size, double& needed) {
        needed = meshNeeds(pieces, size).voxels;
        if (needed >= largestGridVoxels) return VoxelLimit::Surface;
        needed = widest / size + 2.0 * blockGrowVoxels;
        if (needed >= largestGridSpan) return VoxelLimit::Span;
        needed = topBlockCount(pieces, size);
        if (needed >= largestBlockCount) return VoxelLimit::Blocks;
        return VoxelLimit::None;
    };
    voxel.size = voxel.first;
    voxel.limit = over(voxel.size, voxel.needed);
    double needed = voxel.needed;
    for (VoxelLimit limit = voxel.limit; limit != VoxelLimit::None;
         limit = over(voxel.size, needed))
        voxel.size *= 1.02;
    return voxel;
}

// The memory a run may use: the machine's, or less under a limit.
double memoryAvailable() {
    double bytes = double(sysconf(_SC_PHYS_PAGES)) * double(sysconf(_SC_PAGESIZE));
    for (int resource : {RLIMIT_AS, RLIMIT_DATA}) {
        rlimit limit{};
        if (getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
            bytes = std::min(bytes, double(limit.rlim_cur));
    }
    return bytes;
}

[[noreturn]] void refuseMesh(const std::string& reason) {
    KembError error;
    error.code = ErrorCode::outOfMemory;
    error.reason = reason;
    throw error;
}

std::string gigabytes(double bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f GiB", bytes / (1024.0 * 1024.0 * 1024.0));
    return text;
}

// Mesh points are floats; a model scaled past their range stops at its end.
float nearestFloat(double value) {
    constexpr double largest = std::numeric_limits<float>::max();
    return static_cast<float>(std::clamp(value, -largest, largest));
}

// Moves the pieces so that the model's box is centred on the grid's
// origin, keeping voxel indices small wherever the model lies; returns the
// shift to add back.
Point3 centrePieces(std::vector<Piece>& pieces) {
    const Box box = piecesBox(pieces);
    const Point3 centre = 0.5 * (box.low + box.high);
    for (Piece& piece : pieces) {
        piece.a = piece.a - centre;
        piece.b = piece.b - centre;
    }
    return centre;
}

// Points closer than this many voxels along an edge are one point: where
// the surface passes through grid nodes (round radii on a round grid),
// the grid's cells put several points at the same place.
constexpr double weldVoxels = 1e-3;

// Joins the two ends of every edge (or quad diagonal) shorter than `shortest` into one point
// (the smaller index), in the faces of the grid's mesh; returns the
// points that others were joined into.
std::vector<std::uint32_t> collapseShortEdges(const TriangleMesh& mesh,
                                              std::vector<openvdb::Vec3I>& triangles,
                                              std::vector<openvdb::Vec4I>& quads, double shortest) {
    const double shortest2 = shortest * shortest;
    // The sum only grows: once it is as long as the shortest, the edge is not short.
    auto isShort = [&](std::uint32_t a, std::uint32_t b) {
        double sum = 0.0;
        for (int axis = 0; axis < 3; ++axis) {
            const double d = double(mesh.points[a][axis]) - double(mesh.points[b][axis]);
            sum += d * d;
            if (!(sum < shortest2)) return false;
        }
        return true;
    };
    tbb::enumerable_thread_specific<std::vector<std::pair<std::uint32_t, std::uint32_t>>> found;
    auto look = [&](const auto& faces) {
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, faces.size(), 1 << 14),
                          [&](const auto& range) {
                              for (std::size_t n = range.begin(); n != range.end(); ++n) {
                                  const auto& face = faces[n];
                                  const int corners =
                                      static_cast<int>(std::decay_t<decltype(face)>::numElements());
                                  // A quad's diagonals too: it may be cut along either.
                                  for (int i = 0; i < corners; ++i) {
                                      for (int j = i + 1; j < corners; ++j) {
                                          const std::uint32_t a = face[i], b = face[j];
                                          if (a != b && isShort(a, b))
                                              found.local().emplace_back(a, b);
                                      }
                                  }
                              }
                          });
    };
    look(triangles);
    look(quads);
    bool any = false;
    for (const auto& edges : found) any = any || !edges.empty();
    if (!any) return {};
    // Each set of joined points has its smallest as its root, whatever
    // order the edges come in: a join puts the larger root under the
    // smaller.
    std::vector<std::uint32_t> parent(mesh.points.size());
    std::iota(parent.begin(), parent.end(), 0u);
    auto root = [&](std::uint32_t point) {
        while (parent[point] != point) point = parent[point];
        return point;
    };
    // The faces' corners move on every worker; the joined points are
    // marked in a flat list so that the other corners cost no look-up.
    std::vector<std::uint8_t> isJoined(mesh.points.size(), 0);
    for (const auto& edges : found) {
        for (auto [a, b] : edges) {
            isJoined[a] = isJoined[b] = 1;
            a = root(a);
            b = root(b);
            if (a == b) continue;
            if (a > b) std::swap(a, b);
            parent[b] = a;
        }
    }
    auto moved = [&](auto& faces) {
        tbb::parallel_for(
            tbb::blocked_range<std::size_t>(0, faces.size(), 1 << 14), [&](const auto& range) {
                for (std::size_t n = range.begin(); n != range.end(); ++n) {
                    auto& face = faces[n];
                    for (int i = 0;
                         i < static_cast<int>(std::decay_t<decltype(face)>::numElements()); ++i)
                        if (isJoined[face[i]]) face[i] = root(face[i]);
                }
            });
    };
    moved(triangles);
    moved(quads);
    std::vector<std::uint32_t> roots;
    for (std::size_t point = 0; point < parent.size(); ++point)
        if (isJoined[point] && parent[point] == point)
            roots.push_back(static_cast<std::uint32_t>(point));
    return roots;
}

// volumeToMesh winds its faces inward: each is reversed. A quad is cut
// along its shorter diagonal; a face with two corners at one point is
// left out. The faces are cut in blocks on every worker: each block counts
// its triangles, then writes them after those of the blocks before it, so
// they come out in the faces' order. Returns, block by block, the
// triangles with a corner `marked` (nothing when it is empty).
std::vector<std::vector<std::uint32_t>> cutFaces(TriangleMesh& mesh,
                                                 const std::vector<openvdb::Vec3I>& triangles,
                                                 const std::vector<openvdb::Vec4I>& quads,
                                                 const std::vector<std::uint8_t>& marked) {
    auto distance2 = [&](std::uint32_t a, std::uint32_t b) {
        double sum = 0.0;
        for (int axis = 0; axis < 3; ++axis) {
            const double d = double(mesh.points[a][axis]) - double(mesh.points[b][axis]);
            sum += d * d;
        }
        return sum;
    };
    auto cutFace = [&](std::size_t face, auto&& add) {
        auto addTriangle = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
            if (a != b && b != c && a != c) add(a, c, b);
        };
        if (face < triangles.size()) {
            const openvdb::Vec3I& t = triangles[face];
            addTriangle(t[0], t[1], t[2]);
            return;
        }
        const openvdb::Vec4I& q = quads[face - triangles.size()];
        if (distance2(q[0], q[2]) <= distance2(q[1], q[3])) {
            addTriangle(q[0], q[1], q[2]);
            addTriangle(q[0], q[2], q[3]);
        } else {
            addTriangle(q[0], q[1], q[3]);
            addTriangle(q[1], q[2], q[3]);
        }
    };
    constexpr std::size_t facesPerBlock = 1 << 14;
    const std::size_t faceCount = triangles.size() + quads.size();
    const std::size_t blockCount = (faceCount + facesPerBlock - 1) / facesPerBlock;
    std::vector<std::size_t> blockStart(blockCount + 1, 0);
    auto eachBlock = [&](auto&& cut) {
        tbb::parallel_for(std::size_t{0}, blockCount, [&](std::size_t block) {
            const std::size_t end = std::min(faceCount, (block + 1) * facesPerBlock);
            for (std::size_t face = block * facesPerBlock; face < end; ++face) cut(block, face);
        });
    };
    // A quad of four points gives two triangles whichever way it is cut.
    eachBlock([&](std::size_t block, std::size_t face) {
        if (face >= triangles.size()) {
            const openvdb::Vec4I& q = quads[face - triangles.size()];
            if (q[0] != q[1] && q[0] != q[2] && q[0] != q[3] && q[1] != q[2] && q[1] != q[3] &&
                q[2] != q[3]) {
                blockStart[block + 1] += 2;
                return;
            }
        }
        cutFace(face,
                [&](std::uint32_t, std::uint32_t, std::uint32_t) { ++blockStart[block + 1]; });
    });
    for (std::size_t block = 0; block < blockCount; ++block)
        blockStart[block + 1] += blockStart[block];
    mesh.triangles.resize(blockStart[blockCount]);
    std::vector<std::size_t> blockNext(blockStart.begin(), blockStart.end() - 1);
    std::vector<std::vector<std::uint32_t>> atMarked(marked.empty() ? 0 : blockCount);
    eachBlock([&](std::size_t block, std::size_t face) {
        cutFace(face, [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
            if (!marked.empty() && (marked[a] || marked[b] || marked[c]))
                atMarked[block].push_back(static_cast<std::uint32_t>(blockNext[block]));
            mesh.triangles[blockNext[block]++] = {a, b, c};
        });
    });
    return atMarked;
}

// Two triangles on the same three points (left where an edge collapsed
// under a thin sliver) enclose nothing: both go. Only triangles at a
// point others were joined into can be such a pair: `atJoined` lists
// them, in blocks in the triangles' order, as cutFaces found them.
void dropFins(TriangleMesh& mesh, const std::vector<std::vector<std::uint32_t>>& atJoined) {
    auto sorted = [](std::array<std::uint32_t, 3> t) {
        std::sort(t.begin(), t.end());
        return t;
    };
    // A pair found leaves the look-up at once, so that a triangle is
    // dropped at most once.
    std::map<std::array<std::uint32_t, 3>, std::size_t> seen;
    std::vector<std::uint32_t> dropped;
    for (const std::vector<std::uint32_t>& block : atJoined) {
        for (const std::uint32_t n : block) {
            const auto [at, added] = seen.emplace(sorted(mesh.triangles[n]), n);
            if (added) continue;
            dropped.push_back(static_cast<std::uint32_t>(at->second));
            dropped.push_back(n);
            seen.erase(at);
        }
    }
    if (dropped.empty()) return;
    // The triangles between those dropped close up, a stretch at a time.
    std::sort(dropped.begin(), dropped.end());
    auto& triangles = mesh.triangles;
    std::size_t kept = dropped.front();
    for (std::size_t n = 0; n < dropped.size(); ++n) {
        const std::size_t from = dropped[n] + std::size_t{1};
        const std::size_t to = n + 1 < dropped.size() ? dropped[n + 1] : triangles.size();
        std::copy(triangles.begin() + std::ptrdiff_t(from), triangles.begin() + std::ptrdiff_t(to),
                  triangles.begin() + std::ptrdiff_t(kept));
        kept += to - from;
    }
    triangles.resize(kept);
}

// Where a face stays turned against the surface, the points marked in
// `look` (its corners) go back to where the grid put them, and the faces
// around them are looked at again. On return `look` marks every point put
// back and the corners of any face still turned.
void putPointsBack(TriangleMesh& mesh, const std::vector<openvdb::Vec3s>& grid, double unit,
                   const Point3& shift, const SurfaceNormals& normals,
                   std::vector<std::uint8_t>& look) {
    std::vector<std::uint8_t> putBack(mesh.points.size(), 0);
    for (int round = 0; round < 4; ++round) {
        bool any = false;
        for (std::size_t point = 0; point < look.size(); ++point) {
            if (!look[point]) continue;
            for (int axis = 0; axis < 3; ++axis)
                mesh.points[point][axis] = nearestFloat(grid[point][axis] * unit + shift[axis]);
            normals.moved(static_cast<std::uint32_t>(point));
            putBack[point] = 1;
            any = true;
        }
        if (!any) break;
        tbb::enumerable_thread_specific<std::vector<std::uint32_t>> against;
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, mesh.triangles.size(), 1 << 12),
                          [&](const auto& range) {
                              for (std::size_t n = range.begin(); n != range.end(); ++n) {
                                  const auto& t = mesh.triangles[n];
                                  if (!look[t[0]] && !look[t[1]] && !look[t[2]]) continue;
                                  if (!facesTheSurface(mesh, t, normals))
                                      against.local().insert(against.local().end(), t.begin(),
                                                             t.end());
                              }
                          });
        std::fill(look.begin(), look.end(), 0);
        for (const auto& points : against)
            for (std::uint32_t point : points) look[point] = 1;
    }
    for (std::size_t point = 0; point < look.size(); ++point) look[point] |= putBack[point];
}

// Which points some triangle uses, marked on every worker.
std::vector<std::uint8_t> usedPoints(const TriangleMesh& mesh) {
    std::vector<std::uint8_t> used(mesh.points.size(), 0);
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, mesh.triangles.size(), 1 << 14), [&](const auto& range) {
            for (std::size_t n = range.begin(); n != range.end(); ++n)
                for (std::uint32_t point : mesh.triangles[n])
                    std::atomic_ref<std::uint8_t>(used[point]).store(1, std::memory_order_relaxed);
        });
    return used;
}

// The points no triangle uses go, and the triangles' indices close up.
void dropUnusedPoints(TriangleMesh& mesh, const std::vector<std::uint8_t>& used) {
    std::vector<std::uint32_t> newIndex(mesh.points.size(), 0);
    std::uint32_t next = 0;
    for (std::size_t n = 0; n < used.size(); ++n) {
        if (!used[n]) continue;
        newIndex[n] = next;
        mesh.points[next] = mesh.points[n];
        mesh.normals[next] = mesh.normals[n];
        mesh.pointKemb[next] = mesh.pointKemb[n];
        ++next;
    }
    if (next == mesh.points.size()) return;
    mesh.points.resize(next);
    mesh.normals.resize(next);
    mesh.pointKemb.resize(next);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, mesh.triangles.size(), 1 << 14),
                      [&](const auto& range) {
                          for (std::size_t n = range.begin(); n != range.end(); ++n)
                              for (std::uint32_t& point : mesh.triangles[n])
                                  point = newIndex[point];
                      });
}

// Refuses, before anything is built, a mesh whose grid and triangles would
// take more than this run may use.
void refuseUnlessMemoryFits(const std::vector<Piece>& pieces, double voxelMm) {
    const MeshNeeds needs = meshNeeds(pieces, voxelMm);
    const double available = memoryAvailable();
    if (needs.bytes <= 0.8 * available) return;
    char reason[320];
    std::snprintf(reason, sizeof reason,
                  "a mesh at a voxel of %.6g mm would take about %.2g voxels and %s, more "
                  "than the %s this run may use; give a larger --voxel",
                  voxelMm, needs.voxels, gigabytes(needs.bytes).c_str(),
                  gigabytes(available).c_str());
    refuseMesh(reason);
}

// Pieces the mesh has no point of, though they are too small to hide
// inside others: left out, too small for the voxel (in grid units).
void countLeftOut(const std::vector<Piece>& pieces, const std::vector<std::uint8_t>& used,
                  const std::vector<std::uint32_t>& pointPiece, double voxel, MeshBuild& build) {
    std::vector<std::uint8_t> shown(pieces.size(), 0);
    for (std::size_t point = 0; point < used.size(); ++point)
        if (used[point]) shown[pointPiece[point]] = 1;
    for (std::size_t n = 0; n < pieces.size(); ++n) {
        if (shown[n] || std::max(pieces[n].radiusA, pieces[n].radiusB) >= voxel) continue;
        ++(pieces[n].cone ? build.joinsLeftOut : build.spheresLeftOut);
    }
}

} // namespace

std::size_t sampleLevelSet(std::span<const MeshSphere> spheres, const MeshSettings& settings) {
    double thinnest = 0.0;
    std::vector<Piece> pieces = modelPieces(spheres, settings.scale, thinnest);
    if (pieces.empty()) return 0;
    centrePieces(pieces);
    openvdb::initialize();
    BlockPieces blockPieces;
    return sampleUnion(pieces, voxelFor(pieces, settings).size, blockPieces)->activeVoxelCount();
}

MeshVoxel meshVoxelFor(std::span<const MeshSphere> spheres, const MeshSettings& settings) {
    double thinnest = 0.0;
    std::vector<Piece> pieces = modelPieces(spheres, settings.scale, thinnest);
    if (pieces.empty()) return {};
    centrePieces(pieces);
    return voxelFor(pieces, settings);
}

// The stages of a mesh in order. It stays one routine of about 100 lines
// because the stages share the grid's unit, the blocks' near pieces and the
// points as the grid put them, and each of those goes as soon as the last
// stage that reads it is done: the order of their lifetimes is the peak
// memory, and it reads best in one place.
MeshBuild buildMesh(std::span<const MeshSphere> spheres, const MeshSettings& settings) {
    MeshBuild build;
    std::vector<Piece> pieces = modelPieces(spheres, settings.scale, build.thinnestJoin);
    if (pieces.empty()) {
        build.empty = true;
        return build;
    }
    const Box bounds = piecesBox(pieces);
    build.low = bounds.low;
    build.high = bounds.high;
    const Point3 shift = centrePieces(pieces);
    build.voxel = voxelFor(pieces, settings);
    const double voxelMm = build.voxel.size;
    refuseUnlessMemoryFits(pieces, voxelMm);
    // The model's own volume is measured alongside the grid, on pieces of
    // its own (the grid's are scaled below).
    const std::vector<Piece> volumePieces = pieces;
    tbb::task_group volumeWork;
    volumeWork.run([&] {
        build.modelVolume = unionVolume(volumePieces, volumeSpacing(volumePieces, voxelMm));
    });
    // The grid works in units of a power of two near the voxel (OpenVDB
    // refuses a grid whose voxel is too small a number), so that the
    // voxel there is between 1 and 2; the points are scaled back exactly.
    const double unit = std::exp2(std::floor(std::log2(voxelMm)));
    scalePieces(pieces, 1.0 / unit);
    const double voxel = voxelMm / unit;

    openvdb::initialize();
    BlockPieces blockPieces;
    std::vector<openvdb::Vec3s> points;
    std::vector<openvdb::Vec3I> triangles;
    std::vector<openvdb::Vec4I> quads;
    try {
        openvdb::FloatGrid::Ptr grid = sampleUnion(pieces, voxel, blockPieces);
        openvdb::tools::volumeToMesh(*grid, points, triangles, quads, 0.0, settings.adaptivity);
    } catch (const std::bad_alloc&) {
        char reason[160];
        std::snprintf(reason, sizeof reason,
                      "a mesh at a voxel of %.6g mm needs more memory than there is; give a "
                      "larger --voxel",
                      voxelMm);
        refuseMesh(reason);
    } catch (const openvdb::Exception& failure) {
        refuseMesh(std::string("the mesh's grid could not be made (") + failure.what() +
                   "); give another --voxel");
    }
    volumeWork.wait();
    // The grid's blocks and volumeToMesh's own work were made on every
    // worker thread in small pieces; what they leave in those threads'
    // heaps goes back to the system before the mesh is made from them.
    malloc_trim(0);

    // Every vertex onto the exact surface, with the normal and kemb there.
    TriangleMesh& mesh = build.mesh;
    mesh.points.resize(points.size());
    mesh.normals.resize(points.size());
    mesh.pointKemb.resize(points.size());
    std::vector<std::uint32_t> pointPiece(points.size());
    // Each point's second nearest piece, and how near any other comes
    // there (for the surface's normal at its faces, below).
    std::vector<std::uint32_t> pointSecond(points.size());
    std::vector<float> pointOthers(points.size());
    // A point outside every sampled block (none should be) looks at every
    // piece, from the model's centre.
    std::vector<NearPiece> everyPiece(pieces.size());
    for (std::size_t n = 0; n < pieces.size(); ++n)
        everyPiece[n] = {pieceDistance(pieces[n], Point3{}), static_cast<std::uint32_t>(n)};
    std::sort(everyPiece.begin(), everyPiece.end());
    auto blockAt = [&](const Point3& at) {
        const openvdb::Coord voxelAt(nearestWhole(at[0] / voxel), nearestWhole(at[1] / voxel),
                                     nearestWhole(at[2] / voxel));
        return voxelAt & ~(leafSize - 1);
    };
    auto nearPiecesOf = [&](const openvdb::Coord& block) {
        const BlockRuns::Run* found = blockPieces.ofLeaf.find(BlockPieces::key(block));
        if (!found) return NearPieces{everyPiece, Point3{}};
        return NearPieces{
            std::span<const NearPiece>(blockPieces.pieces).subspan(found->first, found->second),
            blockCentre(block, leafSize, voxel)};
    };
    auto nearPiecesAt = [&](const Point3& at) { return nearPiecesOf(blockAt(at)); };
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, points.size(), 1024), [&](const auto& range) {
            // The grid's points come a block at a time: the last block's
            // pieces are kept at hand.
            openvdb::Coord lastBlock = openvdb::Coord::max();
            NearPieces near;
            for (std::size_t n = range.begin(); n != range.end(); ++n) {
                const Point3 start{points[n].x(), points[n].y(), points[n].z()};
                if (const openvdb::Coord block = blockAt(start); block != lastBlock) {
                    near = nearPiecesOf(block);
                    lastBlock = block;
                }
                NearestLook look(pieces, near, voxel);
                const UnionDistance nearest = look.nearestAt(start);
                const PieceDistance there = pieceDistanceAndGradient(pieces[nearest.piece], start);
                const auto [onSurface, owner] =
                    projectOntoSurface(pieces, look, start, there.gradient, nearest, voxel);
                const Point3 normal =
                    pieceDistanceAndGradient(pieces[owner.piece], onSurface).gradient;
                for (int axis = 0; axis < 3; ++axis) {
                    mesh.points[n][axis] = nearestFloat(onSurface[axis] * unit + shift[axis]);
                    mesh.normals[n][axis] = static_cast<float>(normal[axis]);
                }
                mesh.pointKemb[n] = pieces[owner.piece].kemb;
                pointPiece[n] = static_cast<std::uint32_t>(owner.piece);
                // The two nearest pieces where the projection ended, the
                // owner first, and how near the others come where the point
                // now lies, as the file has it: no nearer than there less
                // the way between the two places.
                const NearestTwo two = look.nearestTwo();
                const Point3 placed{mesh.points[n][0], mesh.points[n][1], mesh.points[n][2]};
                const double moved = length((1.0 / unit) * (placed - shift) - onSurface);
                pointSecond[n] = static_cast<std::uint32_t>(two.second);
                pointOthers[n] =
                    std::nextafter(static_cast<float>(two.others - moved - 1e-6 * voxel),
                                   -std::numeric_limits<float>::infinity());
            }
        });

    const std::vector<std::uint32_t> joined =
        collapseShortEdges(mesh, triangles, quads, weldVoxels * voxelMm);
    // The triangles at points others were joined into are found as the
    // faces are cut, for the fins among them.
    std::vector<std::uint8_t> isJoined;
    if (!joined.empty()) {
        isJoined.assign(mesh.points.size(), 0);
        for (std::uint32_t point : joined) isJoined[point] = 1;
    }
    const std::vector<std::vector<std::uint32_t>> atJoined =
        cutFaces(mesh, triangles, quads, isJoined);
    release(triangles);
    release(quads);
    release(isJoined);
    if (!joined.empty()) dropFins(mesh, atJoined);
    // A face turned against the surface at a crease: its points go back to
    // where the grid put them (a point's move can pass another there), and
    // what is still turned, as the grid's own faces can be, is turned back
    // by a swap of diagonals or an edge shrunk to a point.
    const auto nearestNormal = [&](const Point3& at) {
        const UnionDistance nearest = nearestPiece(pieces, nearPiecesAt(at), at, voxel);
        return pieceDistanceAndGradient(pieces[nearest.piece], at).gradient;
    };
    SurfaceNormals normals;
    normals.pieces = pieces;
    normals.unit = unit;
    normals.shift = shift;
    normals.pointPiece = pointPiece;
    normals.pointSecond = pointSecond;
    normals.pointOthers = &pointOthers;
    normals.nearest = [](const void* context, const Point3& at) {
        return (*static_cast<const decltype(nearestNormal)*>(context))(at);
    };
    normals.context = &nearestNormal;
    std::vector<std::uint8_t> look(mesh.points.size(), 1);
    if (markTurnedFaces(mesh, normals, look) != 0) {
        putPointsBack(mesh, points, unit, shift, normals, look);
        unfoldFaces(mesh, normals, look);
    }
    release(points);
    blockPieces = {};
    // The shells stay the same while the specks go and the unused points
    // are dropped, so that the check finds them only once.
    MeshShells shells = meshShells(mesh);
    build.specks = dropSpecks(mesh, shells, voxelMm * voxelMm * voxelMm);
    const std::vector<std::uint8_t> used = usedPoints(mesh);
    countLeftOut(pieces, used, pointPiece, voxel, build);
    dropUnusedPoints(mesh, used);
    build.shape = measureMesh(mesh, &shells);
    return build;
}
