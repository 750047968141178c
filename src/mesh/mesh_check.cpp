// What a triangle mesh is: its bounding box, signed volume, separate bodies,
// and whether every edge joins exactly two triangles that run along it in
// opposite directions (closed, manifold along edges, consistently wound).
#include "mesh/mesh.h"

#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_reduce.h>
#include <tbb/parallel_scan.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <numeric>
#include <span>

namespace {

// Gives a vector's memory back at once.
template <typename T> void release(std::vector<T>& values) {
    std::vector<T>().swap(values);
}

// Six times the signed volume of the cone from the origin to a triangle.
double coneVolume(const TriangleMesh& mesh, const std::array<std::uint32_t, 3>& t) {
    const auto& a = mesh.points[t[0]];
    const auto& b = mesh.points[t[1]];
    const auto& c = mesh.points[t[2]];
    const double bx = b[0] - double(a[0]), by = b[1] - double(a[1]), bz = b[2] - double(a[2]);
    const double cx = c[0] - double(a[0]), cy = c[1] - double(a[1]), cz = c[2] - double(a[2]);
    return double(a[0]) * (by * cz - bz * cy) + double(a[1]) * (bz * cx - bx * cz) +
           double(a[2]) * (bx * cy - by * cx);
}

// Disjoint sets of points, joined along the triangles by every worker at
// once. A set's root is its smallest point: a join links the larger root
// under the smaller one (a compare-and-swap, tried again if another join
// got there first), and a point's parent is never above it, so the sets and
// their roots come out as one thread joining them in turn would make them.
// A run on one worker has the parents to itself: a plain store, without
// the locked instruction of a compare-and-swap.
class PointSets {
  public:
    PointSets(std::size_t pointCount, std::span<const std::array<std::uint32_t, 3>> triangles)
        : parent_(pointCount), oneWorker_(tbb::this_task_arena::max_concurrency() == 1) {
        tbb::parallel_for(
            tbb::blocked_range<std::size_t>(0, parent_.size(), 1 << 16), [&](const auto& range) {
                for (std::size_t n = range.begin(); n != range.end(); ++n)
                    parent_[n].store(static_cast<std::uint32_t>(n), std::memory_order_relaxed);
            });
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, triangles.size(), 1 << 14),
                          [&](const auto& range) {
                              for (std::size_t n = range.begin(); n != range.end(); ++n) {
                                  const auto& t = triangles[n];
                                  join(t[0], t[1]);
                                  join(t[0], t[2]);
                              }
                          });
    }
    std::uint32_t find(std::uint32_t point) {
        for (;;) {
            std::uint32_t up = parent_[point].load(std::memory_order_relaxed);
            if (up == point) return point;
            const std::uint32_t above = parent_[up].load(std::memory_order_relaxed);
            if (above == up) return up;
            if (oneWorker_)
                parent_[point].store(above, std::memory_order_relaxed);
            else
                parent_[point].compare_exchange_weak(up, above, std::memory_order_relaxed);
            point = above;
        }
    }
    std::size_t size() const { return parent_.size(); }

  private:
    void join(std::uint32_t a, std::uint32_t b) {
        for (;;) {
            a = find(a);
            b = find(b);
            if (a == b) return;
            if (a < b) std::swap(a, b);
            if (oneWorker_) {
                parent_[a].store(b, std::memory_order_relaxed);
                return;
            }
            std::uint32_t root = a;
            if (parent_[a].compare_exchange_strong(root, b, std::memory_order_relaxed)) return;
        }
    }

    std::vector<std::atomic<std::uint32_t>> parent_;
    bool oneWorker_;
};

// Whether every edge joins exactly two triangles that run along it in
// opposite directions. Each edge is filed under its smaller point, as its
// other point and which way it runs; a closed, consistently wound mesh
// has each point's edges in pairs, one each way.
//
// The edges are dealt by their smaller point's bucket (a run of points
// whose counts stay in the processor's cache), every block of triangles
// into its own share of each bucket, with no word two workers write; then
// each worker takes whole buckets, gathers each point's edges there and
// sorts them. A dealt edge keeps the low bits of its smaller point beside
// it, which is all of it the bucket needs.
template <typename Edge>
bool closedAndConsistent(std::size_t pointCount,
                         std::span<const std::array<std::uint32_t, 3>> triangles) {
    const std::size_t triangleCount = triangles.size();
    constexpr int bucketBits = 13;
    constexpr std::size_t pointsPerBucket = std::size_t{1} << bucketBits;
    const std::size_t bucketCount = (pointCount + pointsPerBucket - 1) / pointsPerBucket;
    // Enough blocks for every worker, few enough that their shares of the
    // buckets stay a small table.
    const std::size_t trianglesPerBlock =
        std::max<std::size_t>(std::size_t{1} << 15, (triangleCount + 511) / 512);
    const std::size_t blockCount = (triangleCount + trianglesPerBlock - 1) / trianglesPerBlock;
    // Each block's count of its edges in each bucket, then where its share
    // of the bucket starts: the buckets in order, the blocks in order in each.
    std::vector<std::size_t> at(blockCount * bucketCount, 0);
    // A block's edges mostly fall in the bucket of the edge before, so a
    // run of them in one bucket is counted or placed without going to the
    // table for each: `use(bucket, low, other, n)` is the run's n-th edge.
    auto eachEdge = [&](auto&& runEnds, auto&& use) {
        tbb::parallel_for(std::size_t{0}, blockCount, [&](std::size_t block) {
            std::size_t* const row = at.data() + block * bucketCount;
            std::size_t bucket = 0, run = 0;
            const std::size_t end = std::min(triangleCount, (block + 1) * trianglesPerBlock);
            for (std::size_t n = block * trianglesPerBlock; n < end; ++n) {
                const auto& t = triangles[n];
                for (int i = 0; i < 3; ++i) {
                    const std::uint32_t from = t[i], to = t[(i + 1) % 3];
                    const std::uint32_t low = std::min(from, to);
                    const Edge other =
                        from < to ? Edge(Edge(to) << 1) : Edge((Edge(from) << 1) | 1u);
                    if ((low >> bucketBits) != bucket) {
                        runEnds(row[bucket], run);
                        bucket = low >> bucketBits;
                        run = 0;
                    }
                    use(row[bucket], low, other, run++);
                }
            }
            runEnds(row[bucket], run);
        });
    };
    eachEdge([](std::size_t& count, std::size_t run) { count += run; },
             [](std::size_t, std::uint32_t, Edge, std::size_t) {});
    std::vector<std::size_t> bucketStart(bucketCount + 1, 0);
    tbb::parallel_for(std::size_t{0}, bucketCount, [&](std::size_t bucket) {
        std::size_t sum = 0;
        for (std::size_t block = 0; block < blockCount; ++block)
            sum += at[block * bucketCount + bucket];
        bucketStart[bucket + 1] = sum;
    });
    for (std::size_t bucket = 0; bucket < bucketCount; ++bucket)
        bucketStart[bucket + 1] += bucketStart[bucket];
    tbb::parallel_for(std::size_t{0}, bucketCount, [&](std::size_t bucket) {
        std::size_t sum = bucketStart[bucket];
        for (std::size_t block = 0; block < blockCount; ++block) {
            const std::size_t count = at[block * bucketCount + bucket];
            at[block * bucketCount + bucket] = sum;
            sum += count;
        }
    });
    const std::size_t edgeCount = 3 * triangleCount;
    const auto edges = std::make_unique_for_overwrite<Edge[]>(edgeCount);
    const auto lows = std::make_unique_for_overwrite<std::uint16_t[]>(edgeCount);
    eachEdge([](std::size_t& next, std::size_t run) { next += run; },
             [&](std::size_t next, std::uint32_t low, Edge other, std::size_t n) {
                 edges[next + n] = other;
                 lows[next + n] = static_cast<std::uint16_t>(low & (pointsPerBucket - 1));
             });
    release(at);

    struct Gathered {
        std::vector<std::uint32_t> start = std::vector<std::uint32_t>(pointsPerBucket + 1);
        std::vector<Edge> edges;
    };
    tbb::enumerable_thread_specific<Gathered> gathered;
    return tbb::parallel_reduce(
        tbb::blocked_range<std::size_t>(0, bucketCount, 1), true,
        [&](const tbb::blocked_range<std::size_t>& range, bool closed) {
            Gathered& local = gathered.local();
            std::uint32_t* const start = local.start.data();
            for (std::size_t bucket = range.begin(); bucket != range.end() && closed; ++bucket) {
                const std::size_t first = bucketStart[bucket],
                                  size = bucketStart[bucket + 1] - first;
                // Each point's edges fill its share from the end.
                std::fill(start, start + pointsPerBucket + 1, 0u);
                for (std::size_t n = first; n < first + size; ++n) ++start[lows[n] + 1];
                for (std::size_t p = 0; p < pointsPerBucket; ++p) start[p + 1] += start[p];
                local.edges.resize(size);
                Edge* const own = local.edges.data();
                for (std::size_t n = first + size; n-- > first;)
                    own[--start[lows[n] + 1]] = edges[n];
                for (std::size_t p = 0; p < pointsPerBucket && closed; ++p) {
                    Edge* const from = own + start[p];
                    const std::size_t count = start[p + 1] - start[p];
                    std::sort(from, from + count);
                    closed = count % 2 == 0;
                    for (std::size_t n = 0; n + 1 < count && closed; n += 2) {
                        const bool pair = (from[n] | 1u) == from[n + 1] && (from[n] & 1u) == 0;
                        const bool alone = n + 2 == count || (from[n + 2] >> 1) != (from[n] >> 1);
                        closed = pair && alone;
                    }
                }
            }
            return closed;
        },
        [](bool a, bool b) { return a && b; });
}

// The shells of the triangles on the mesh's points. Each block of
// triangles sums the volume of each set it meets, in its triangles' order,
// and notes where the set first comes in it; the blocks' sums are added in
// their order, so that the volumes are the same however the workers share
// the blocks. Gone through in that order, the sets come in the order of
// their first triangles, which numbers the shells.
MeshShells shellsOf(const TriangleMesh& mesh,
                    std::span<const std::array<std::uint32_t, 3>> triangles) {
    PointSets sets(mesh.points.size(), triangles);
    const std::size_t triangleCount = triangles.size();
    constexpr std::size_t trianglesPerBlock = 1 << 14;
    const std::size_t blockCount = (triangleCount + trianglesPerBlock - 1) / trianglesPerBlock;
    MeshShells shells;
    shells.ofTriangle.resize(triangleCount);
    struct SetShare {
        std::uint32_t root;
        double sixVolume;
    };
    // Which of a block's shares is a set's: an open table of share + 1 (0
    // empty), twice as large as the block's shares, emptied after the block.
    struct ShareTable {
        std::vector<std::uint32_t> slots = std::vector<std::uint32_t>(64, 0);
        std::vector<std::size_t> used;
    };
    std::vector<std::vector<SetShare>> shares(blockCount);
    tbb::enumerable_thread_specific<ShareTable> tables;
    tbb::parallel_for(std::size_t{0}, blockCount, [&](std::size_t block) {
        ShareTable& table = tables.local();
        std::vector<SetShare>& blockShares = shares[block];
        auto slotOf = [&](std::uint32_t root) {
            const std::size_t mask = table.slots.size() - 1;
            std::size_t slot = (root * std::size_t{0x9e3779b1u}) & mask;
            while (table.slots[slot] != 0 && blockShares[table.slots[slot] - 1].root != root)
                slot = (slot + 1) & mask;
            return slot;
        };
        auto shareOf = [&](std::uint32_t root) {
            std::size_t slot = slotOf(root);
            if (table.slots[slot] != 0) return table.slots[slot] - 1;
            if (2 * (blockShares.size() + 1) > table.slots.size()) {
                table.slots.assign(2 * table.slots.size(), 0);
                table.used.clear();
                for (std::size_t n = 0; n < blockShares.size(); ++n) {
                    const std::size_t moved = slotOf(blockShares[n].root);
                    table.slots[moved] = static_cast<std::uint32_t>(n + 1);
                    table.used.push_back(moved);
                }
                slot = slotOf(root);
            }
            blockShares.push_back({root, 0.0});
            table.slots[slot] = static_cast<std::uint32_t>(blockShares.size());
            table.used.push_back(slot);
            return static_cast<std::uint32_t>(blockShares.size() - 1);
        };
        // A shell's triangles mostly follow one another.
        std::uint32_t lastRoot = ~std::uint32_t{0}, lastShare = 0;
        const std::size_t end = std::min(triangleCount, (block + 1) * trianglesPerBlock);
        for (std::size_t n = block * trianglesPerBlock; n < end; ++n) {
            const std::uint32_t root = sets.find(triangles[n][0]);
            shells.ofTriangle[n] = root;
            if (root != lastRoot) {
                lastShare = shareOf(root);
                lastRoot = root;
            }
            blockShares[lastShare].sixVolume += coneVolume(mesh, triangles[n]);
        }
        for (std::size_t slot : table.used) table.slots[slot] = 0;
        table.used.clear();
    });
    // Written for the roots alone, and read for them alone; a root's shell
    // is known once its first block has numbered it.
    const auto shellOfRoot = std::make_unique_for_overwrite<std::uint32_t[]>(mesh.points.size());
    std::vector<std::uint8_t> seen;
    std::size_t shellCount = 0;
    for (const std::vector<SetShare>& blockShares : shares) {
        for (const SetShare& share : blockShares) {
            if (share.root >= seen.size())
                seen.resize(std::max<std::size_t>(2 * seen.size(), share.root + 1), 0);
            if (seen[share.root]) {
                shells.sixVolumes[shellOfRoot[share.root]] += share.sixVolume;
                continue;
            }
            seen[share.root] = 1;
            shellOfRoot[share.root] = static_cast<std::uint32_t>(shellCount++);
            shells.sixVolumes.push_back(share.sixVolume);
        }
    }
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, triangleCount, 1 << 14),
                      [&](const auto& range) {
                          for (std::size_t n = range.begin(); n != range.end(); ++n)
                              shells.ofTriangle[n] = shellOfRoot[shells.ofTriangle[n]];
                      });
    return shells;
}

} // namespace

MeshShells meshShells(const TriangleMesh& mesh) {
    return shellsOf(mesh, mesh.triangles);
}

int dropSpecks(TriangleMesh& mesh, MeshShells& shells, double smallestVolume) {
    const std::size_t shellCount = shells.sixVolumes.size();
    constexpr std::uint32_t dropped = ~std::uint32_t{0};
    std::vector<std::uint32_t> newShell(shellCount, dropped);
    std::uint32_t kept = 0;
    for (std::size_t shell = 0; shell < shellCount; ++shell) {
        if (std::fabs(shells.sixVolumes[shell] / 6.0) < smallestVolume) continue;
        shells.sixVolumes[kept] = shells.sixVolumes[shell];
        newShell[shell] = kept++;
    }
    if (kept == shellCount) return 0;
    shells.sixVolumes.resize(kept);
    // The kept triangles move down in place, every block of them on a
    // worker: a block's triangles whose new places are its own are moved
    // at once, in order; those whose new places lie in the blocks before
    // (as many as were dropped before the block, at most) are held aside
    // and put there once every block has read its own. A run on one worker
    // takes them all as one block, which needs no count first.
    const std::size_t triangleCount = mesh.triangles.size();
    const std::size_t trianglesPerBlock = tbb::this_task_arena::max_concurrency() == 1
                                              ? std::max<std::size_t>(triangleCount, 1)
                                              : std::size_t{1} << 18;
    const std::size_t blockCount = (triangleCount + trianglesPerBlock - 1) / trianglesPerBlock;
    auto keeps = [&](std::size_t n) { return newShell[shells.ofTriangle[n]] != dropped; };
    // Where each block's kept triangles go; the last block's end is known
    // once it has moved them.
    std::vector<std::size_t> newStart(blockCount + 1, 0);
    tbb::parallel_for(std::size_t{1}, blockCount, [&](std::size_t block) {
        const std::size_t start = (block - 1) * trianglesPerBlock;
        std::size_t count = 0;
        for (std::size_t n = start; n < start + trianglesPerBlock; ++n) count += keeps(n);
        newStart[block] = count;
    });
    for (std::size_t block = 1; block < blockCount; ++block) newStart[block] += newStart[block - 1];
    struct Held {
        std::array<std::uint32_t, 3> triangle;
        std::uint32_t shell;
    };
    std::vector<std::vector<Held>> held(blockCount);
    tbb::parallel_for(std::size_t{0}, blockCount, [&](std::size_t block) {
        const std::size_t start = block * trianglesPerBlock;
        const std::size_t end = std::min(triangleCount, start + trianglesPerBlock);
        std::size_t to = newStart[block];
        for (std::size_t n = start; n < end; ++n) {
            const std::uint32_t shell = newShell[shells.ofTriangle[n]];
            if (shell == dropped) continue;
            if (to < start) {
                held[block].push_back({mesh.triangles[n], shell});
            } else {
                mesh.triangles[to] = mesh.triangles[n];
                shells.ofTriangle[to] = shell;
            }
            ++to;
        }
        if (block + 1 == blockCount) newStart[blockCount] = to;
    });
    tbb::parallel_for(std::size_t{0}, blockCount, [&](std::size_t block) {
        std::size_t to = newStart[block];
        for (const Held& triangle : held[block]) {
            mesh.triangles[to] = triangle.triangle;
            shells.ofTriangle[to++] = triangle.shell;
        }
    });
    mesh.triangles.resize(newStart[blockCount]);
    shells.ofTriangle.resize(newStart[blockCount]);
    return static_cast<int>(shellCount - kept);
}

std::vector<std::vector<std::uint32_t>> bodyTriangles(const TriangleMesh& mesh) {
    const MeshShells found = meshShells(mesh);
    const std::vector<std::uint32_t>& shellOf = found.ofTriangle;
    const std::size_t shells = found.sixVolumes.size();
    const std::vector<double>& volumes = found.sixVolumes;
    std::vector<std::uint32_t> firstTriangle(shells, 0);
    for (std::size_t n = shellOf.size(); n-- > 0;)
        firstTriangle[shellOf[n]] = static_cast<std::uint32_t>(n);
    // Each void's point (the centre of its first triangle) looks along +x:
    // an outer shell crossed an odd number of times holds it, and the
    // smallest such shell is the body the void belongs to.
    struct Look {
        double y, z, x;
        std::size_t shell;
    };
    std::vector<Look> looks;
    for (std::size_t shell = 0; shell < shells; ++shell) {
        if (volumes[shell] >= 0.0) continue;
        const auto& t = mesh.triangles[firstTriangle[shell]];
        Look look{0.0, 0.0, 0.0, shell};
        for (std::uint32_t point : t) {
            look.x += mesh.points[point][0] / 3.0;
            look.y += mesh.points[point][1] / 3.0;
            look.z += mesh.points[point][2] / 3.0;
        }
        looks.push_back(look);
    }
    std::vector<std::size_t> bodyOf(shells);
    std::iota(bodyOf.begin(), bodyOf.end(), std::size_t{0});
    if (!looks.empty()) {
        std::sort(looks.begin(), looks.end(),
                  [](const Look& a, const Look& b) { return a.y < b.y; });
        std::map<std::pair<std::size_t, std::size_t>, int> crossings; // (look, shell)
        for (std::size_t n = 0; n < shellOf.size(); ++n) {
            const auto shell = static_cast<std::size_t>(shellOf[n]);
            if (volumes[shell] <= 0.0) continue;
            const auto& t = mesh.triangles[n];
            const auto &a = mesh.points[t[0]], &b = mesh.points[t[1]], &c = mesh.points[t[2]];
            const double low = std::min({a[1], b[1], c[1]}), high = std::max({a[1], b[1], c[1]});
            auto at = std::lower_bound(looks.begin(), looks.end(), low,
                                       [](const Look& look, double y) { return look.y < y; });
            for (; at != looks.end() && at->y <= high; ++at) {
                // Where the line through (y, z) along x meets the triangle's
                // plane, if it passes inside the triangle's shadow on x = 0.
                auto side = [&](const std::array<float, 3>& p, const std::array<float, 3>& q) {
                    return (double(q[1]) - p[1]) * (at->z - p[2]) -
                           (double(q[2]) - p[2]) * (at->y - p[1]);
                };
                const double u = side(a, b), v = side(b, c), w = side(c, a);
                if (!((u > 0 && v > 0 && w > 0) || (u < 0 && v < 0 && w < 0))) continue;
                const double x = (u * c[0] + v * a[0] + w * b[0]) / (u + v + w);
                if (x > at->x) ++crossings[{static_cast<std::size_t>(at - looks.begin()), shell}];
            }
        }
        std::vector<double> best(looks.size(), 1e300);
        for (const auto& [key, count] : crossings) {
            const auto [look, shell] = key;
            if (count % 2 == 1 && volumes[shell] < best[look]) {
                best[look] = volumes[shell];
                bodyOf[looks[look].shell] = shell;
            }
        }
    }
    std::vector<std::size_t> bodyNumber(shells, shells);
    std::vector<std::vector<std::uint32_t>> bodies;
    for (std::size_t n = 0; n < shellOf.size(); ++n) {
        const std::size_t body = bodyOf[static_cast<std::size_t>(shellOf[n])];
        if (bodyNumber[body] == shells) {
            bodyNumber[body] = bodies.size();
            bodies.emplace_back();
        }
        bodies[bodyNumber[body]].push_back(static_cast<std::uint32_t>(n));
    }
    return bodies;
}

std::vector<int> triangleBodies(const TriangleMesh& mesh, int& bodyCount) {
    PointSets sets(mesh.points.size(), mesh.triangles);
    std::vector<int> bodyOfRoot(mesh.points.size(), -1);
    std::vector<int> bodies;
    bodies.reserve(mesh.triangles.size());
    bodyCount = 0;
    for (const auto& t : mesh.triangles) {
        int& body = bodyOfRoot[sets.find(t[0])];
        if (body < 0) body = bodyCount++;
        bodies.push_back(body);
    }
    return bodies;
}

namespace {

// The triangles as a reader of the file sees them: points at the same
// place are one point (the first of them), as in an STL, whose facets
// share no points. Empty when no two points are at the same place.
//
// The points are dealt by their places' hashes (of the coordinates' bits,
// 0 and -0 alike, as they compare equal) into buckets small enough that a
// table of each stays in the processor's cache; each worker takes whole
// buckets, and in each the points go into the table in their order, so
// that the first at a place holds its slot. A dealt point carries its
// hash, and a slot the hash of the point in it, so that the mesh's points
// are read again only where two hashes agree: at one place, almost always.
std::vector<std::array<std::uint32_t, 3>> trianglesByPlace(const TriangleMesh& mesh) {
    const std::size_t pointCount = mesh.points.size();
    auto hashOf = [&](std::size_t point) {
        std::uint64_t h = 0x9e3779b97f4a7c15u;
        for (float value : mesh.points[point]) {
            h ^= std::bit_cast<std::uint32_t>(value + 0.0f);
            h *= 0xff51afd7ed558ccdu;
            h ^= h >> 32;
        }
        return h;
    };
    // The bucket is the hash's top bits, the slot its low bits, and the
    // low 32 bits are what a dealt point and a slot keep of it.
    struct Dealt {
        std::uint32_t point;
        std::uint32_t hash;
    };
    constexpr std::size_t pointsPerBucket = 1 << 13;
    const int bucketBits = std::bit_width((pointCount + pointsPerBucket - 1) / pointsPerBucket);
    const std::size_t bucketCount = std::size_t{1} << bucketBits;
    auto bucketOf = [&](std::uint64_t hash) {
        return bucketBits == 0 ? std::size_t{0}
                               : static_cast<std::size_t>(hash >> (64 - bucketBits));
    };
    // Each block of points counts its buckets; then every block puts its
    // points after those of the blocks before it, bucket by bucket.
    constexpr std::size_t pointsPerBlock = 1 << 16;
    const std::size_t blockCount = (pointCount + pointsPerBlock - 1) / pointsPerBlock;
    std::vector<std::uint32_t> at(blockCount * bucketCount, 0);
    tbb::parallel_for(std::size_t{0}, blockCount, [&](std::size_t block) {
        std::uint32_t* const count = at.data() + block * bucketCount;
        const std::size_t end = std::min(pointCount, (block + 1) * pointsPerBlock);
        for (std::size_t point = block * pointsPerBlock; point < end; ++point)
            ++count[bucketOf(hashOf(point))];
    });
    std::vector<std::size_t> bucketStart(bucketCount + 1, 0);
    std::uint32_t sum = 0;
    for (std::size_t bucket = 0; bucket < bucketCount; ++bucket) {
        bucketStart[bucket] = sum;
        for (std::size_t block = 0; block < blockCount; ++block) {
            const std::uint32_t count = at[block * bucketCount + bucket];
            at[block * bucketCount + bucket] = sum;
            sum += count;
        }
    }
    bucketStart[bucketCount] = sum;
    const auto dealt = std::make_unique_for_overwrite<Dealt[]>(pointCount);
    tbb::parallel_for(std::size_t{0}, blockCount, [&](std::size_t block) {
        std::uint32_t* const next = at.data() + block * bucketCount;
        const std::size_t end = std::min(pointCount, (block + 1) * pointsPerBlock);
        for (std::size_t point = block * pointsPerBlock; point < end; ++point) {
            const std::uint64_t hash = hashOf(point);
            dealt[next[bucketOf(hash)]++] = {static_cast<std::uint32_t>(point),
                                             static_cast<std::uint32_t>(hash)};
        }
    });
    release(at);

    // Each point after the first at its place, with that first point.
    using Later = std::pair<std::uint32_t, std::uint32_t>;
    tbb::enumerable_thread_specific<std::vector<Dealt>> tables;
    tbb::enumerable_thread_specific<std::vector<Later>> laterPoints;
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, bucketCount, 1), [&](const auto& range) {
        std::vector<Dealt>& table = tables.local();
        for (std::size_t bucket = range.begin(); bucket != range.end(); ++bucket) {
            const std::size_t size = bucketStart[bucket + 1] - bucketStart[bucket];
            const std::size_t mask = std::bit_ceil(2 * size + 1) - 1;
            // A slot holds a point + 1; 0 is empty.
            table.assign(mask + 1, Dealt{0, 0});
            for (std::size_t n = bucketStart[bucket]; n < bucketStart[bucket + 1]; ++n) {
                const Dealt point = dealt[n];
                std::size_t slot = point.hash & mask;
                while (table[slot].point != 0 &&
                       (table[slot].hash != point.hash ||
                        mesh.points[table[slot].point - 1] != mesh.points[point.point]))
                    slot = (slot + 1) & mask;
                if (table[slot].point == 0)
                    table[slot] = {point.point + 1, point.hash};
                else
                    laterPoints.local().emplace_back(point.point, table[slot].point - 1);
            }
        }
    });
    if (std::all_of(laterPoints.begin(), laterPoints.end(),
                    [](const std::vector<Later>& later) { return later.empty(); }))
        return {};
    std::vector<std::uint32_t> first(pointCount);
    std::iota(first.begin(), first.end(), std::uint32_t{0});
    for (const std::vector<Later>& later : laterPoints)
        for (const auto& [point, firstPoint] : later) first[point] = firstPoint;
    std::vector<std::array<std::uint32_t, 3>> triangles(mesh.triangles.size());
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, triangles.size(), 1 << 14),
                      [&](const auto& range) {
                          for (std::size_t n = range.begin(); n != range.end(); ++n)
                              for (int i = 0; i < 3; ++i)
                                  triangles[n][i] = first[mesh.triangles[n][i]];
                      });
    return triangles;
}

// Triangles with two corners at one place or all three on a line.
std::size_t degenerateCount(const TriangleMesh& mesh,
                            std::span<const std::array<std::uint32_t, 3>> triangles) {
    return tbb::parallel_reduce(
        tbb::blocked_range<std::size_t>(0, triangles.size(), 1 << 14), std::size_t{0},
        [&](const tbb::blocked_range<std::size_t>& range, std::size_t count) {
            for (std::size_t n = range.begin(); n != range.end(); ++n) {
                const auto& t = triangles[n];
                if (t[0] == t[1] || t[1] == t[2] || t[0] == t[2]) {
                    ++count;
                    continue;
                }
                const auto& a = mesh.points[t[0]];
                const auto& b = mesh.points[t[1]];
                const auto& c = mesh.points[t[2]];
                const double ux = double(b[0]) - a[0], uy = double(b[1]) - a[1],
                             uz = double(b[2]) - a[2];
                const double vx = double(c[0]) - a[0], vy = double(c[1]) - a[1],
                             vz = double(c[2]) - a[2];
                const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
                if (nx == 0.0 && ny == 0.0 && nz == 0.0) ++count;
            }
            return count;
        },
        std::plus<std::size_t>());
}

} // namespace

MeshShape measureMesh(const TriangleMesh& mesh) {
    return measureMesh(mesh, nullptr);
}

MeshShape measureMesh(const TriangleMesh& mesh, const MeshShells* shells) {
    MeshShape shape;
    shape.triangles = mesh.triangles.size();
    const std::vector<std::array<std::uint32_t, 3>> byPlace = trianglesByPlace(mesh);
    const std::span<const std::array<std::uint32_t, 3>> triangles =
        byPlace.empty() ? std::span<const std::array<std::uint32_t, 3>>(mesh.triangles) : byPlace;
    if (mesh.triangles.empty()) return shape;
    shape.degenerate = degenerateCount(mesh, triangles);

    using Box = std::pair<std::array<double, 3>, std::array<double, 3>>;
    const Box box = tbb::parallel_reduce(
        tbb::blocked_range<std::size_t>(0, mesh.points.size(), 1 << 14),
        Box{{1e300, 1e300, 1e300}, {-1e300, -1e300, -1e300}},
        [&](const tbb::blocked_range<std::size_t>& range, Box seen) {
            for (std::size_t n = range.begin(); n != range.end(); ++n) {
                for (int axis = 0; axis < 3; ++axis) {
                    seen.first[axis] = std::min(seen.first[axis], double(mesh.points[n][axis]));
                    seen.second[axis] = std::max(seen.second[axis], double(mesh.points[n][axis]));
                }
            }
            return seen;
        },
        [](Box a, const Box& b) {
            for (int axis = 0; axis < 3; ++axis) {
                a.first[axis] = std::min(a.first[axis], b.first[axis]);
                a.second[axis] = std::max(a.second[axis], b.second[axis]);
            }
            return a;
        });
    shape.low = box.first;
    shape.high = box.second;
    // The shells by place are the shells by point when no two points share
    // a place.
    const std::vector<double> volumes =
        shells && byPlace.empty() ? shells->sixVolumes : shellsOf(mesh, triangles).sixVolumes;
    for (double volume : volumes) {
        shape.volume += volume / 6.0;
        ++(volume > 0.0 ? shape.bodies : shape.voids);
    }
    // An edge's other point and its way fit in 32 bits while the points are
    // fewer than 2^31.
    shape.closed = shape.degenerate == 0 &&
                   (mesh.points.size() < (std::size_t{1} << 31)
                        ? closedAndConsistent<std::uint32_t>(mesh.points.size(), triangles)
                        : closedAndConsistent<std::uint64_t>(mesh.points.size(), triangles));
    return shape;
}
