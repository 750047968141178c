// The reference for `kemb convert` to STL: the shortest way OpenVDB itself
// offers from spheres to a binary STL file. ParticlesToLevelSet rasterises
// the spheres of a model file (joins ignored) into a narrow band of the
// same half-width the program uses, volumeToMesh meshes it, and a plain
// loop writes each triangle's 50 bytes into one buffer, which one write
// puts in the file. Independent of the program's code.
// Usage: kemb_mesh_pipeline_reference MODEL.kmb VOXEL OUT.stl
#include <openvdb/openvdb.h>
#include <openvdb/tools/ParticlesToLevelSet.h>
#include <openvdb/tools/VolumeToMesh.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Ball {
    openvdb::Vec3R centre;
    double radius;
};

// The particle list ParticlesToLevelSet reads.
class Balls {
  public:
    using PosType = openvdb::Vec3R;
    explicit Balls(const std::vector<Ball>& balls) : balls_(balls) {}
    std::size_t size() const { return balls_.size(); }
    void getPos(std::size_t n, openvdb::Vec3R& at) const { at = balls_[n].centre; }
    void getPosRad(std::size_t n, openvdb::Vec3R& at, openvdb::Real& radius) const {
        at = balls_[n].centre;
        radius = balls_[n].radius;
    }

  private:
    const std::vector<Ball>& balls_;
};

// A model file: a count, then a line "x,y,z,radius,flag" per sphere.
std::vector<Ball> readBalls(const char* name) {
    std::ifstream in(name, std::ios::binary);
    std::string line;
    std::getline(in, line);
    std::vector<Ball> balls;
    while (std::getline(in, line)) {
        double v[4];
        char* at = line.data();
        for (double& value : v) {
            value = std::strtod(at, &at);
            if (*at == ',') ++at;
        }
        if (at == line.data()) continue;
        balls.push_back({openvdb::Vec3R(v[0], v[1], v[2]), std::fabs(v[3])});
    }
    return balls;
}

void put(std::string& out, const void* bytes, std::size_t size) {
    out.append(static_cast<const char*>(bytes), size);
}

void putTriangle(std::string& out, const openvdb::Vec3s& a, const openvdb::Vec3s& b,
                 const openvdb::Vec3s& c) {
    openvdb::Vec3s normal = (b - a).cross(c - a);
    const float size = normal.length();
    if (size > 0.0f) normal /= size;
    const float values[12] = {normal.x(), normal.y(), normal.z(), a.x(), a.y(), a.z(),
                              b.x(),      b.y(),      b.z(),      c.x(), c.y(), c.z()};
    put(out, values, sizeof values);
    const std::uint16_t attribute = 0;
    put(out, &attribute, sizeof attribute);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s MODEL.kmb VOXEL OUT.stl\n", argv[0]);
        return 2;
    }
    const std::vector<Ball> balls = readBalls(argv[1]);
    const double voxel = std::strtod(argv[2], nullptr);
    openvdb::initialize();
    constexpr double halfWidth = 2.0; // voxels, as the program's band
    openvdb::FloatGrid::Ptr grid = openvdb::createLevelSet<openvdb::FloatGrid>(voxel, halfWidth);
    {
        openvdb::tools::ParticlesToLevelSet<openvdb::FloatGrid> raster(*grid);
        raster.setRmin(0.0);
        raster.rasterizeSpheres(Balls(balls));
        raster.finalize(true);
    }
    std::vector<openvdb::Vec3s> points;
    std::vector<openvdb::Vec3I> triangles;
    std::vector<openvdb::Vec4I> quads;
    openvdb::tools::volumeToMesh(*grid, points, triangles, quads, 0.0);
    grid.reset();

    // volumeToMesh winds its faces inward; STL wants them outward.
    const std::uint32_t count = static_cast<std::uint32_t>(triangles.size() + 2 * quads.size());
    std::string out(80, '\0');
    out.reserve(84 + 50 * std::size_t(count));
    put(out, &count, sizeof count);
    for (const openvdb::Vec3I& t : triangles)
        putTriangle(out, points[t[0]], points[t[2]], points[t[1]]);
    for (const openvdb::Vec4I& q : quads) {
        putTriangle(out, points[q[0]], points[q[2]], points[q[1]]);
        putTriangle(out, points[q[0]], points[q[3]], points[q[2]]);
    }
    std::FILE* file = std::fopen(argv[3], "wb");
    if (!file || std::fwrite(out.data(), 1, out.size(), file) != out.size() ||
        std::fclose(file) != 0)
        return 1;
    std::printf("%u\n", count);
    return 0;
}
