// Meshes through `kemb convert`, run as a user runs it: every format read
// back by Assimp with the report's triangles, the report alone, the empty
// model, refused inputs and outputs that cannot be written; and the
// benchmark model's mesh checked by a mesh repair tool.
#include "support/kemb_test.h"
#include "support/mesh_read_back.h"
#include "support/run_binary.h"
#include "support/small_disk.h"

#include "bench/mesh_model.h"
#include "mesh/mesh.h"
#include "platform/command_services.h"

#include <assimp/Importer.hpp>
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

namespace {

// A joined pair of spheres (kemb 1) and a single sphere far off (kemb 2).
const char* const twoKembs = " 3 \r\n0,0,0,1,0\r\n1.5,1,.5,.5,1\r\n6,0,0,.8,0\r\n";

// The whole number after `label` in the report.
long reportNumber(const std::string& report, const std::string& label) {
    std::smatch found;
    if (!std::regex_search(report, found, std::regex(label + ": ([0-9]+)"))) return -1;
    return std::stol(found[1]);
}

class MeshConvert : public KembTest {
  protected:
    bool exists(const std::string& name) const { return std::filesystem::exists(folder / name); }
};

TEST_F(MeshConvert, EveryFormatReadsBackWithTheReportsTriangles) {
    writeFile("m.kmb", twoKembs);
    for (const char* out : {"m.stl", "m.obj", "m.ply", "m.glb", "m.gltf", "m.3mf", "M.STL"}) {
        SCOPED_TRACE(out);
        const BinaryRun run = runKembBinary(std::string("convert m.kmb ") + out);
        ASSERT_EQ(run.status, 0) << run.errors;
        EXPECT_EQ(reportNumber(run.errors, "bodies"), 2) << run.errors;
        EXPECT_NE(run.errors.find("thinnest join: 1 mm across"), std::string::npos);
        Assimp::Importer importer;
        const aiScene* scene = importer.ReadFile((folder / out).string(), 0);
        ASSERT_NE(scene, nullptr) << importer.GetErrorString();
        const MeshShape shape = measureMesh(weldedMesh(*scene));
        EXPECT_EQ(long(shape.triangles), reportNumber(run.errors, "triangles"));
        EXPECT_TRUE(shape.closed);
        EXPECT_EQ(shape.bodies, 2);
    }
}

TEST_F(MeshConvert, ReportAloneEmptyModelsAndBadInput) {
    writeFile("m.kmb", twoKembs);
    writeFile("empty.kmb", " 0 \r\n");
    writeFile("flat.kmb", " 2 \r\n0,0,0,0,0\r\n1,0,0,0,1\r\n");
    writeFile("broken.kmb", " 3 \r\n1,2,3,.5,0\r\n");

    const BinaryRun report = runKembBinary("convert m.kmb m.stl --report --scale 0.3");
    EXPECT_EQ(report.status, 0);
    EXPECT_FALSE(exists("m.stl"));
    EXPECT_NE(report.errors.find("thinnest join: 0.3 mm across\nwarning:"), std::string::npos)
        << report.errors;

    for (const char* model : {"empty.kmb", "flat.kmb"}) {
        SCOPED_TRACE(model);
        const BinaryRun run = runKembBinary(std::string("convert ") + model + " e.stl");
        EXPECT_EQ(run.status, 0);
        EXPECT_NE(run.errors.find("empty model"), std::string::npos) << run.errors;
        // A binary STL of no facets: the 80-byte header and a count of 0.
        EXPECT_EQ(fileText("e.stl").size(), 84u);
        EXPECT_EQ(fileText("e.stl").substr(80), std::string(4, '\0'));
    }

    // --format names the format whatever the extension.
    const BinaryRun named = runKembBinary("convert m.kmb m.out --format stl");
    EXPECT_EQ(named.status, 0);
    EXPECT_EQ(long(fileText("m.out").size()), 84 + 50 * reportNumber(named.errors, "triangles"));

    // Refused as Load refuses it, whatever the output.
    const BinaryRun broken = runKembBinary("convert broken.kmb b.stl");
    EXPECT_EQ(broken.status, 1);
    EXPECT_EQ(broken.errors.find("kemb: cannot read 'broken.kmb': "), 0u) << broken.errors;
    EXPECT_FALSE(exists("b.stl"));

    for (const char* line : {"convert m.kmb m.stl --voxel 0", "convert m.kmb m.stl --scale -1",
                             "convert m.kmb m.stl --adaptivity 2", "convert m.kmb m.pov --voxel 1",
                             "convert m.kmb m.kmb --report", "convert m.kmb - --format obj"}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(runKembBinary(line).status, 2);
    }
}

TEST_F(MeshConvert, AnOutputThatCannotBeWrittenLeavesTheEarlierFile) {
    writeFile("m.kmb", twoKembs);
    const BinaryRun missing = runKembBinary("convert m.kmb nowhere/m.stl");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.errors.find("kemb: cannot write 'nowhere/m.stl': No such file or directory"),
              missing.errors.rfind('\n', missing.errors.size() - 2) + 1)
        << missing.errors;

    const auto disk = folder / "disk";
    const SmallDisk small(disk);
    if (!small.mounted()) GTEST_SKIP() << "a small disk needs root and tmpfs";
    for (const char* out : {"disk/m.stl", "disk/m.obj"}) {
        SCOPED_TRACE(out);
        writeFile(out, "earlier");
        const BinaryRun run = runKembBinary(std::string("convert m.kmb ") + out);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.errors.find("No space left on device"), std::string::npos) << run.errors;
        EXPECT_EQ(fileText(out), "earlier");
        std::filesystem::remove(folder / out);
        std::filesystem::remove(folder / "disk/m.mtl");
        EXPECT_TRUE(std::filesystem::is_empty(disk));
    }
}

// The benchmark model at the default voxel: one closed shell per body, which
// admesh finds nothing to repair in, and which Assimp reads back whole.
TEST_F(MeshConvert, TheBenchmarkModelsMeshNeedsNoRepair) {
    if (!programOnPath("admesh")) GTEST_SKIP() << "admesh is not installed";
    const MeshBuild build = buildMesh(meshBenchModel(), MeshSettings{});
    EXPECT_TRUE(build.shape.closed);
    writeMeshFile("bench.stl", build.mesh, MeshFormat::Stl);

    FILE* pipe = popen("admesh bench.stl", "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[4096];
    for (std::size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, got);
    EXPECT_EQ(pclose(pipe), 0);
    for (const char* repair : {"Degenerate facets", "Edges fixed", "Facets removed", "Facets added",
                               "Facets reversed", "Backwards edges", "Normals fixed"}) {
        SCOPED_TRACE(repair);
        EXPECT_TRUE(std::regex_search(output, std::regex(std::string(repair) + " *: *0\n")))
            << output;
    }
    std::smatch parts;
    ASSERT_TRUE(std::regex_search(output, parts, std::regex("Number of parts *: *([0-9]+)")));
    EXPECT_EQ(std::stoi(parts[1]), build.shape.bodies);

    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile((folder / "bench.stl").string(), 0);
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->mNumMeshes, 1u);
    EXPECT_EQ(scene->mMeshes[0]->mNumFaces, build.shape.triangles);
}

// The centre of every body of a mesh, biggest body last (the volumes of
// its triangles' cones from the origin weigh their centres).
std::vector<std::array<double, 3>> bodyCentres(const TriangleMesh& mesh) {
    int count = 0;
    const std::vector<int> body = triangleBodies(mesh, count);
    std::vector<std::pair<double, std::array<double, 4>>> sums(static_cast<std::size_t>(count));
    for (std::size_t n = 0; n < mesh.triangles.size(); ++n) {
        const auto& t = mesh.triangles[n];
        const auto &a = mesh.points[t[0]], &b = mesh.points[t[1]], &c = mesh.points[t[2]];
        const double v = (double(a[0]) * (double(b[1]) * c[2] - double(b[2]) * c[1]) +
                          double(a[1]) * (double(b[2]) * c[0] - double(b[0]) * c[2]) +
                          double(a[2]) * (double(b[0]) * c[1] - double(b[1]) * c[0])) /
                         6.0;
        auto& sum = sums[std::size_t(body[n])];
        sum.first += v;
        for (int axis = 0; axis < 3; ++axis)
            sum.second[axis] += v * (double(a[axis]) + b[axis] + c[axis]) / 4.0;
    }
    std::sort(sums.begin(), sums.end());
    std::vector<std::array<double, 3>> centres;
    for (const auto& [volume, sum] : sums)
        centres.push_back({sum[0] / volume, sum[1] / volume, sum[2] / volume});
    return centres;
}

// Which way three steps from point to point turn: the sign of their triple
// product, in a frame of the given hand (+1 right, -1 left).
int handOf(const std::vector<std::array<double, 3>>& p, int frameHand) {
    auto step = [&](std::size_t n) {
        return std::array<double, 3>{p[n + 1][0] - p[n][0], p[n + 1][1] - p[n][1],
                                     p[n + 1][2] - p[n][2]};
    };
    const auto u = step(0), v = step(1), w = step(2);
    const double triple = u[0] * (v[1] * w[2] - v[2] * w[1]) + u[1] * (v[2] * w[0] - v[0] * w[2]) +
                          u[2] * (v[0] * w[1] - v[1] * w[0]);
    return triple > 0 ? frameHand : -frameHand;
}

// A spiral of four separate spheres, each larger than the one before,
// rising along Y: read back from every format, its bodies turn the way the
// POV-Ray scene's spheres do (POV-Ray's frame is left-handed, as Kemb's),
// rise along the format's up axis, and keep X; glTF is in metres.
TEST_F(MeshConvert, EveryFormatKeepsTheModelsHandAndUp) {
    writeFile("spiral.kmb", " 4 \r\n3,0,0,.6,0\r\n0,2,3,.7,0\r\n-3,4,0,.8,0\r\n0,6,-3,.9,0\r\n");
    ASSERT_EQ(runKembBinary("convert spiral.kmb spiral.pov").status, 0);
    std::vector<std::array<double, 3>> povCentres;
    const std::string scene = fileText("spiral.pov");
    const std::regex sphereLine("sphere \\{ <([-0-9.]+), ([-0-9.]+), ([-0-9.]+)>");
    for (auto at = std::sregex_iterator(scene.begin(), scene.end(), sphereLine);
         at != std::sregex_iterator(); ++at)
        povCentres.push_back({std::stod((*at)[1]), std::stod((*at)[2]), std::stod((*at)[3])});
    ASSERT_EQ(povCentres.size(), 4u);
    const int hand = handOf(povCentres, -1);

    struct Case {
        const char* file;
        int up;      // the axis the spiral rises along
        double unit; // file units per millimetre
    };
    for (const Case& c :
         {Case{"s.stl", 2, 1.0}, Case{"s.3mf", 2, 1.0}, Case{"s.obj", 1, 1.0},
          Case{"s.ply", 1, 1.0}, Case{"s.glb", 1, 0.001}, Case{"s.gltf", 1, 0.001}}) {
        SCOPED_TRACE(c.file);
        const BinaryRun run = runKembBinary(std::string("convert spiral.kmb ") + c.file);
        ASSERT_EQ(run.status, 0) << run.errors;
        Assimp::Importer importer;
        const aiScene* read = importer.ReadFile((folder / c.file).string(), 0);
        ASSERT_NE(read, nullptr) << importer.GetErrorString();
        const TriangleMesh mesh = weldedMesh(*read);
        EXPECT_GT(measureMesh(mesh).volume, 0.0);
        const auto centres = bodyCentres(mesh);
        ASSERT_EQ(centres.size(), 4u);
        EXPECT_EQ(handOf(centres, +1), hand);
        for (std::size_t n = 0; n < 4; ++n) {
            EXPECT_NEAR(centres[n][0], povCentres[n][0] * c.unit, 0.01 * c.unit);
            EXPECT_NEAR(centres[n][std::size_t(c.up)], povCentres[n][1] * c.unit, 0.01 * c.unit);
        }
    }
}

// Models at the ends of what a grid can hold: a sphere or a scale so small
// that the voxel is a tiny number is meshed; spheres too small for the
// voxel they force are named as left out, and a mesh that comes out empty
// is a failure; a mesh that would take more memory than the run may use is
// refused before it is made, naming the voxel, the voxels and the option.
TEST_F(MeshConvert, MeshesAtTheGridsLimitsAreMadeOrRefusedWithAReason) {
    writeFile("tiny.kmb", " 1 \r\n0,0,0,.00004,0\r\n");
    writeFile("pair.kmb", " 2 \r\n0,0,0,1,0\r\n3,1,0,.8,1\r\n");
    writeFile("far.kmb", " 2 \r\n0,0,0,1,0\r\n10000000,0,0,1,0\r\n");
    writeFile("rod.kmb", " 2 \r\n0,0,0,1,0\r\n100000,0,0,1,1\r\n");
    struct Case {
        const char* line;
        int status;
        std::vector<const char*> says;
    };
    for (const Case& c : {
             Case{"convert tiny.kmb t.stl", 0, {"bodies: 1\n"}},
             Case{"convert pair.kmb t.stl --scale 1e-6", 0, {"bodies: 1\n"}},
             Case{"convert far.kmb t.stl",
                  1,
                  {"warning: 2 spheres and 0 joins left out, smaller than the voxel",
                   "kemb: cannot write 't.stl': the mesh came out empty"}},
             // One heap for all threads, so that what runs out is the memory.
             Case{"MALLOC_ARENA_MAX=1 prlimit --as=1500000000 -- KEMB convert rod.kmb t.stl",
                  1,
                  {"kemb: cannot write 't.stl': a mesh at a voxel of 0.25 mm would take about "
                   "4e+07 voxels",
                   "; give a larger --voxel\n"}},
         }) {
        SCOPED_TRACE(c.line);
        std::string line = c.line;
        // The sanitizers' shadow memory does not fit under any such limit.
        if (underSanitizers() && line.find("prlimit") != std::string::npos) continue;
        const BinaryRun run = line.find("KEMB") == std::string::npos
                                  ? runKembBinary(line)
                                  : runKembBinary(line.substr(line.find("KEMB") + 5),
                                                  line.substr(0, line.find("KEMB")));
        EXPECT_EQ(run.status, c.status) << run.errors;
        for (const char* text : c.says)
            EXPECT_NE(run.errors.find(text), std::string::npos) << run.errors;
        if (c.status != 0) {
            EXPECT_FALSE(exists("t.stl"));
        }
        std::filesystem::remove(folder / "t.stl");
    }
}

} // namespace
