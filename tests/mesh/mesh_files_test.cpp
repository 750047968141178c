// Every mesh format read back by Assimp: the same closed shells with the
// same triangles and volume, and the kembs' colours where the format
// carries colour.
#include "mesh/mesh.h"
#include "model/kemb_colours.h"
#include "platform/file_io.h"
#include "support/mesh_read_back.h"

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

MeshSphere ball(double x, double r, bool joined, int kemb) {
    MeshSphere s;
    s.x = x;
    s.radius = r;
    s.joined = joined;
    s.kemb = kemb;
    return s;
}

class MeshFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("kemb-mesh-" + std::to_string(getpid()));
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }
    fs::path folder;
};

TEST_F(MeshFiles, EveryFormatReadsBackAsTheSameClosedShells) {
    // Two kembs far apart: a joined pair and a single sphere.
    const std::vector<MeshSphere> spheres = {ball(0, 1.0, false, 1), ball(1.5, 0.6, true, 1),
                                             ball(6, 0.8, false, 2)};
    const MeshBuild build = buildMesh(spheres, MeshSettings{});
    ASSERT_TRUE(build.shape.closed);
    ASSERT_EQ(build.shape.bodies, 2);
    const std::set<std::uint32_t> kembColours = {kembColourRgb(1), kembColourRgb(2)};

    struct Case {
        const char* name;
        const std::set<std::uint32_t>* colours;
        const char* sidecar;
        const char* reference; // how the main file names it
    };
    for (const Case& c :
         {Case{"model.stl", nullptr, nullptr, nullptr},
          Case{"model.obj", &kembColours, "model.mtl", "mtllib model.mtl\n"},
          Case{"model.ply", &kembColours, nullptr, nullptr},
          Case{"model.glb", &kembColours, nullptr, nullptr},
          Case{"my model.gltf", &kembColours, "my_model.bin", "\"uri\": \"my_model.bin\""},
          Case{"model.3mf", &kembColours, nullptr, nullptr}}) {
        SCOPED_TRACE(c.name);
        const std::string path = (folder / c.name).string();
        writeMeshFile(path, build.mesh, *meshFormatOfFile(c.name));
        if (c.sidecar != nullptr) {
            // The main file names its sidecar, which stands beside it.
            EXPECT_TRUE(fs::exists(folder / c.sidecar));
            EXPECT_NE(readTextFile(path).find(c.reference), std::string::npos);
        }
        Assimp::Importer importer;
        const aiScene* scene = importer.ReadFile(path, 0);
        ASSERT_NE(scene, nullptr) << importer.GetErrorString();
        const MeshShape shape = measureMesh(weldedMesh(*scene));
        EXPECT_EQ(shape.triangles, build.shape.triangles);
        EXPECT_TRUE(shape.closed);
        EXPECT_EQ(shape.bodies, 2);
        // glTF is in metres.
        const double unit = std::string(c.name).find(".gl") != std::string::npos ? 1e-9 : 1.0;
        EXPECT_NEAR(shape.volume, unit * build.shape.volume, 1e-4 * unit * build.shape.volume);
        if (c.colours != nullptr) {
            EXPECT_EQ(coloursOf(*scene), *c.colours);
        }
    }
    // Nothing but the files themselves is left beside them.
    int files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++files;
    EXPECT_EQ(files, 8);
}

// The 3MF model part as a reader sees it: every object names its colour
// (a property its triangles then have), and every point reads back as
// the very float of the mesh (Kemb's X, Z, Y).
TEST_F(MeshFiles, ThreeMfObjectsCarryTheirColourAndExactPoints) {
    if (std::system("unzip -v >/dev/null 2>&1") != 0) GTEST_SKIP() << "unzip is not installed";
    const std::vector<MeshSphere> spheres = {ball(0, 1.0, false, 1), ball(1.5, 0.6, true, 1),
                                             ball(306.1, 0.8, false, 2)};
    const MeshBuild build = buildMesh(spheres, MeshSettings{});
    const std::string path = (folder / "model.3mf").string();
    writeMeshFile(path, build.mesh, MeshFormat::ThreeMf);
    FILE* pipe = popen(("unzip -p '" + path + "' 3D/3dmodel.model").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string part;
    char buffer[65536];
    for (std::size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        part.append(buffer, got);
    ASSERT_EQ(pclose(pipe), 0);
    const std::regex object("<object id=\"[0-9]+\" type=\"model\" pid=\"1\" pindex=\"([0-9]+)\">");
    std::set<std::string> colours;
    int objects = 0;
    for (auto at = std::sregex_iterator(part.begin(), part.end(), object);
         at != std::sregex_iterator(); ++at, ++objects)
        colours.insert((*at)[1]);
    EXPECT_EQ(objects, 2);
    EXPECT_EQ(colours.size(), 2u);

    std::set<std::array<float, 3>> points;
    for (const auto& p : build.mesh.points) points.insert({p[0], p[2], p[1]});
    const std::regex vertex("<vertex x=\"([^\"]+)\" y=\"([^\"]+)\" z=\"([^\"]+)\"/>");
    std::size_t read = 0, exact = 0;
    for (auto at = std::sregex_iterator(part.begin(), part.end(), vertex);
         at != std::sregex_iterator(); ++at, ++read)
        exact += points.count({std::stof((*at)[1]), std::stof((*at)[2]), std::stof((*at)[3])});
    EXPECT_EQ(read, build.mesh.points.size());
    EXPECT_EQ(exact, read);
}

// The OBJ file as a reader sees it, without welding: one point line per
// place of the mesh, each the very float of the mesh (Kemb's X, Y, -Z);
// a group per kemb whose material the material file defines; and faces
// that name the same point wherever two groups meet, so that the one body
// of two kembs is closed by the points' numbers alone.
TEST_F(MeshFiles, ObjGroupsShareTheirPointsAndKeepTheFloats) {
    const std::vector<MeshSphere> spheres = {ball(0, 1.0, false, 1), ball(1.5, 0.6, true, 1),
                                             ball(2.2, 0.8, false, 2)};
    const MeshBuild build = buildMesh(spheres, MeshSettings{});
    ASSERT_EQ(build.shape.bodies, 1);
    const std::string path = (folder / "model.obj").string();
    writeMeshFile(path, build.mesh, MeshFormat::Obj);
    std::istringstream obj(readTextFile(path));
    const std::string mtl = readTextFile((folder / "model.mtl").string());

    std::set<std::array<float, 3>> places;
    for (const auto& p : build.mesh.points) places.insert({p[0], p[1], -p[2] + 0.0f});
    std::vector<std::array<float, 3>> points;
    std::map<std::pair<int, int>, int> edges; // by the points' numbers, either way
    std::set<std::string> groups;
    std::size_t faces = 0;
    for (std::string line; std::getline(obj, line);) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "v") {
            std::array<float, 3> p{};
            words >> p[0] >> p[1] >> p[2];
            EXPECT_EQ(places.count(p), 1u) << line;
            points.push_back(p);
        } else if (kind == "usemtl") {
            std::string name;
            words >> name;
            groups.insert(name);
            EXPECT_NE(mtl.find("newmtl " + name + "\n"), std::string::npos) << name;
        } else if (kind == "f") {
            std::array<int, 3> corner{};
            for (int& number : corner) {
                std::string word;
                words >> word;
                number = std::stoi(word);
                ASSERT_GE(number, 1);
                ASSERT_LE(number, static_cast<int>(points.size()));
            }
            for (int i = 0; i < 3; ++i) ++edges[std::minmax(corner[i], corner[(i + 1) % 3])];
            ++faces;
        }
    }
    EXPECT_EQ(points.size(), places.size());
    EXPECT_EQ(faces, build.shape.triangles);
    EXPECT_EQ(groups, (std::set<std::string>{"kemb1", "kemb2"}));
    std::size_t unshared = 0;
    for (const auto& [edge, count] : edges) unshared += count != 2;
    EXPECT_EQ(unshared, 0u);
}

TEST_F(MeshFiles, AnEmptyMeshIsAValidEmptyFile) {
    const MeshBuild build = buildMesh(std::vector<MeshSphere>{}, MeshSettings{});
    for (const char* name : {"empty.stl", "empty.obj", "empty.ply", "empty.glb", "empty.3mf"}) {
        SCOPED_TRACE(name);
        const std::string path = (folder / name).string();
        writeMeshFile(path, build.mesh, *meshFormatOfFile(name));
        EXPECT_TRUE(fs::exists(path));
    }
}

// The STL made in chunks, as the safe write makes it, is the STL made
// whole, wherever the chunks begin and end: inside the header, inside a
// facet, on a facet's bounds. Its maker keeps its own copy of the mesh.
TEST(MeshFormats, AnStlMadeInChunksOfAnySizeIsTheWholeFile) {
    const std::vector<MeshSphere> spheres = {ball(0, 1.0, false, 1), ball(1.5, 0.6, true, 1)};
    MeshBuild build = buildMesh(spheres, MeshSettings{});
    const std::string whole = meshFileContents("m.stl", build.mesh, MeshFormat::Stl)[0].second;
    ASSERT_GT(whole.size(), 84u + 50u * 100u);
    const FileChunks chunks = stlFileChunks(std::move(build.mesh));
    build.mesh = TriangleMesh{};
    ASSERT_EQ(chunks.size, whole.size());
    for (std::size_t chunkSize : {1, 7, 49, 50, 51, 83, 84, 85, 134, 4099}) {
        SCOPED_TRACE(chunkSize);
        std::string made;
        for (std::size_t offset = 0; offset < chunks.size; offset += chunkSize) {
            std::string chunk(std::min(chunkSize, chunks.size - offset), '?');
            chunks.make(offset, chunk);
            made += chunk;
        }
        EXPECT_TRUE(made == whole);
    }
}

TEST(MeshFormats, NamesAndExtensions) {
    EXPECT_EQ(meshFormatOfFile("a/b.STL"), MeshFormat::Stl);
    EXPECT_EQ(meshFormatOfFile("x.3mf"), MeshFormat::ThreeMf);
    EXPECT_EQ(meshFormatOfFile("x.gltf"), MeshFormat::Gltf);
    EXPECT_EQ(meshFormatOfFile("dir.obj/model"), std::nullopt);
    EXPECT_EQ(meshFormatOfFile("model.kmb"), std::nullopt);
    EXPECT_EQ(meshFormatNamed("GLB"), MeshFormat::Glb);
}

} // namespace
