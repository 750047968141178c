// The OBJ writer. The file is text: a list of points, one of normals, and
// a group of faces for each kemb, each face naming its corners' point and
// normal by number (from 1). Equal points (and equal normals) get one
// number, in the order the faces first use them.
#include "mesh/obj_file.h"
#include "model/kemb_colours.h"

#include <tbb/parallel_for.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <functional>
#include <malloc.h>
#include <map>
#include <unordered_map>
#include <vector>

namespace {

// The kemb a triangle is coloured with: the kemb of two of its corners, or
// of its first.
int triangleKemb(const TriangleMesh& mesh, const std::array<std::uint32_t, 3>& t) {
    const int a = mesh.pointKemb[t[0]], b = mesh.pointKemb[t[1]], c = mesh.pointKemb[t[2]];
    return (b == c && a != b) ? b : a;
}

// A number as "%.9g" writes it: every float read back exactly.
char* putNumber(char* at, float value) {
    return std::to_chars(at, at + 32, double(value), std::chars_format::general, 9).ptr;
}

char* putText(char* at, const char* text) {
    const std::size_t size = std::strlen(text);
    std::memcpy(at, text, size);
    return at + size;
}

char* putIndex(char* at, std::uint32_t value) {
    return std::to_chars(at, at + 16, value).ptr;
}

// A point's coordinates as the file has them: each the sum of the three
// with weights 1 and 0 (and 0 added for a point), so that a zero of
// either sign comes out as a sum of zeros does.
std::array<float, 3> asWritten(const std::array<float, 3>& v, bool point) {
    const float zero = 0.0f, one = 1.0f, offset = point ? 0.0f : -0.0f;
    return {one * v[0] + zero * v[1] + zero * v[2] + offset,
            zero * v[0] + one * v[1] + zero * v[2] + offset,
            zero * v[0] + zero * v[1] + one * v[2] + offset};
}

// The key of equal values: a zero of either sign is the same zero.
struct Place {
    std::uint32_t bits[3];
    bool operator==(const Place& other) const { return std::equal(bits, bits + 3, other.bits); }
};
struct PlaceHash {
    std::size_t operator()(const Place& place) const {
        std::uint64_t h = 0x9e3779b97f4a7c15u;
        for (std::uint32_t bits : place.bits) h = (h ^ bits) * 0xbf58476d1ce4e5b9u;
        return static_cast<std::size_t>(h ^ (h >> 31));
    }
};
Place placeOf(const std::array<float, 3>& v) {
    Place place{};
    for (int axis = 0; axis < 3; ++axis) {
        const float value = v[axis] == 0.0f ? 0.0f : v[axis];
        std::memcpy(&place.bits[axis], &value, sizeof value);
    }
    return place;
}

// Numbers (from 1) for the values of the points, equal values one number,
// in the order of first use; `first` gets each number's first point.
class Numbering {
  public:
    Numbering(const std::vector<std::array<float, 3>>& values, bool point)
        : values_(values), point_(point), number_(values.size(), 0) {
        numbers_.reserve(values.size());
    }
    std::uint32_t of(std::uint32_t point) {
        std::uint32_t& number = number_[point];
        if (number != 0) return number;
        const auto [at, added] = numbers_.emplace(placeOf(asWritten(values_[point], point_)),
                                                  static_cast<std::uint32_t>(first_.size() + 1));
        if (added) first_.push_back(point);
        number = at->second;
        return number;
    }
    const std::vector<std::uint32_t>& first() const { return first_; }
    std::uint32_t numberOf(std::uint32_t point) const { return number_[point]; }
    void forgetPlaces() { std::unordered_map<Place, std::uint32_t, PlaceHash>().swap(numbers_); }

  private:
    const std::vector<std::array<float, 3>>& values_;
    bool point_;
    std::vector<std::uint32_t> number_;
    std::vector<std::uint32_t> first_;
    std::unordered_map<Place, std::uint32_t, PlaceHash> numbers_;
};

// A file made of fixed texts and runs of lines, each line made by a
// routine line(n, at) that writes line n at `at` (at most `longest` bytes)
// and returns its end. The lines are made twice in blocks on every worker:
// once to count each block's bytes, once into their place in the file,
// so that the file is held only once.
class TextParts {
  public:
    using Line = std::function<char*(std::size_t, char*)>;
    void text(std::string fixed) { sections_.push_back({std::move(fixed), 0, 0, {}}); }
    void lines(std::size_t count, std::size_t longest, Line line) {
        sections_.push_back({{}, count, longest, std::move(line)});
    }
    std::string joined() const {
        constexpr std::size_t block = 1 << 14;
        std::vector<std::vector<std::size_t>> blockSizes(sections_.size());
        std::size_t size = 0;
        for (std::size_t p = 0; p < sections_.size(); ++p) {
            const Section& section = sections_[p];
            std::vector<std::size_t>& sizes = blockSizes[p];
            sizes.assign((section.count + block - 1) / block, 0);
            tbb::parallel_for(std::size_t{0}, sizes.size(), [&](std::size_t b) {
                std::vector<char> scratch(section.longest);
                const std::size_t end = std::min(section.count, (b + 1) * block);
                for (std::size_t n = b * block; n < end; ++n)
                    sizes[b] +=
                        static_cast<std::size_t>(section.line(n, scratch.data()) - scratch.data());
            });
            size += section.fixed.size();
            for (std::size_t bytes : sizes) size += bytes;
        }
        std::string file(size, '\0');
        std::size_t at = 0;
        for (std::size_t p = 0; p < sections_.size(); ++p) {
            const Section& section = sections_[p];
            std::memcpy(file.data() + at, section.fixed.data(), section.fixed.size());
            at += section.fixed.size();
            const std::vector<std::size_t>& sizes = blockSizes[p];
            std::vector<std::size_t> starts(sizes.size());
            for (std::size_t b = 0; b < sizes.size(); ++b) {
                starts[b] = at;
                at += sizes[b];
            }
            tbb::parallel_for(std::size_t{0}, sizes.size(), [&](std::size_t b) {
                char* to = file.data() + starts[b];
                const std::size_t end = std::min(section.count, (b + 1) * block);
                for (std::size_t n = b * block; n < end; ++n) to = section.line(n, to);
            });
        }
        return file;
    }

  private:
    struct Section {
        std::string fixed;
        std::size_t count, longest;
        Line line;
    };
    std::vector<Section> sections_;
};

constexpr const char* header = "# Kemb mesh\n\n";

std::string kembName(int kemb) {
    return "kemb" + std::to_string(kemb);
}

std::string mtlText(const std::vector<int>& kembs) {
    std::string text = header;
    for (int kemb : kembs) {
        const std::uint32_t rgb = kembColourRgb(kemb);
        char line[160];
        char* at = putText(line, "Kd ");
        for (int shift : {16, 8, 0}) {
            at = putNumber(at, float((rgb >> shift) & 0xff) / 255.0f);
            *at++ = shift ? ' ' : '\n';
        }
        text += "newmtl " + kembName(kemb) + "\n" + std::string(line, at) + "illum 1\n\n";
    }
    return text;
}

} // namespace

ObjFiles objFiles(const TriangleMesh& mesh, const std::string& mtlName) {
    // The faces in the order they are written: kemb by kemb, each kemb's in
    // the mesh's order.
    std::map<int, std::vector<std::uint32_t>> byKemb;
    for (std::size_t t = 0; t < mesh.triangles.size(); ++t)
        byKemb[triangleKemb(mesh, mesh.triangles[t])].push_back(static_cast<std::uint32_t>(t));
    std::vector<std::uint32_t> order;
    order.reserve(mesh.triangles.size());
    std::vector<int> kembs;
    // Where each kemb's faces start in `order`, and the kemb there.
    std::vector<std::pair<std::size_t, int>> groups;
    for (auto& [kemb, triangles] : byKemb) {
        groups.emplace_back(order.size(), kemb);
        kembs.push_back(kemb);
        order.insert(order.end(), triangles.begin(), triangles.end());
        std::vector<std::uint32_t>().swap(triangles);
    }
    // An empty mesh names the first kemb's material all the same.
    if (kembs.empty()) kembs.push_back(1);

    Numbering points(mesh.points, true), normals(mesh.normals, false);
    for (std::uint32_t t : order) {
        for (std::uint32_t point : mesh.triangles[t]) {
            points.of(point);
            normals.of(point);
        }
    }
    // The places' many small blocks go back to the system before the file
    // is made.
    points.forgetPlaces();
    normals.forgetPlaces();
    malloc_trim(0);

    TextParts file;
    file.text(std::string(header) + "mtllib " + mtlName + "\n\n# " +
              std::to_string(points.first().size()) + " vertex positions\n");
    auto valueLines = [&](const char* start, const std::vector<std::array<float, 3>>& values,
                          const std::vector<std::uint32_t>& first, bool point) {
        file.lines(first.size(), 64, [&values, &first, start, point](std::size_t n, char* at) {
            const std::array<float, 3> v = asWritten(values[first[n]], point);
            at = putText(at, start);
            for (int axis = 0; axis < 3; ++axis) {
                at = putNumber(at, v[axis]);
                *at++ = axis < 2 ? ' ' : '\n';
            }
            return at;
        });
    };
    valueLines("v ", mesh.points, points.first(), true);
    file.text("\n# 0 UV coordinates\n\n# " + std::to_string(normals.first().size()) +
              " vertex normals\n");
    valueLines("vn ", mesh.normals, normals.first(), false);
    file.text("\n");

    // Each kemb's group: a line on it, its name and material, its faces.
    std::vector<std::string> groupHeads;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        const std::size_t end = g + 1 < groups.size() ? groups[g + 1].first : order.size();
        const std::string name = kembName(groups[g].second);
        groupHeads.push_back((g > 0 ? "\n# Mesh '" : "# Mesh '") + name + "' with " +
                             std::to_string(end - groups[g].first) + " faces\ng " + name +
                             "\nusemtl " + name + "\n");
    }
    std::size_t longestHead = 0;
    for (const std::string& head : groupHeads) longestHead = std::max(longestHead, head.size());
    std::vector<std::int32_t> headAt(order.size(), -1);
    for (std::size_t g = 0; g < groups.size(); ++g)
        headAt[groups[g].first] = static_cast<std::int32_t>(g);
    file.lines(order.size(), 80 + longestHead, [&](std::size_t n, char* at) {
        if (headAt[n] >= 0) {
            const std::string& head = groupHeads[static_cast<std::size_t>(headAt[n])];
            std::memcpy(at, head.data(), head.size());
            at += head.size();
        }
        at = putText(at, "f ");
        for (std::uint32_t point : mesh.triangles[order[n]]) {
            at = putText(at, " ");
            at = putIndex(at, points.numberOf(point));
            at = putText(at, "//");
            at = putIndex(at, normals.numberOf(point));
        }
        *at++ = '\n';
        return at;
    });
    if (!order.empty()) file.text("\n");
    return {file.joined(), mtlText(kembs)};
}
