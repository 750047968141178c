// The mesh of the 5000-sphere model at the default voxel size: the whole
// build, its level set beside OpenVDB's own sphere rasteriser, the STL file,
// and the peak memory of a process that meshes the model and writes it.
#include "benches.h"
#include "mesh_benches.h"
#include "mesh_model.h"

#include "mesh/level_set.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The function-local static is built on the first call and lives until the process ends, so
// callers such as levelSet can hold the returned reference.
const std::vector<MeshSphere>& modelWithJoins() {
    static const std::vector<MeshSphere> spheres = meshBenchModel(true);
    return spheres;
}

const std::vector<MeshSphere>& modelWithoutJoins() {
    static const std::vector<MeshSphere> spheres = meshBenchModel(false);
    return spheres;
}

// The benchmark model as it is stored, depths drawn anew for every sphere.
std::vector<MeshSphere> storedBenchModel() {
    const auto scene = makeBenchScene();
    std::vector<MeshSphere> spheres;
    for (std::size_t i = 0; i < scene.size(); ++i) {
        MeshSphere sphere;
        sphere.x = scene[i].x;
        sphere.y = scene[i].y;
        sphere.z = scene[i].z;
        sphere.radius = meshBenchRadius;
        // Only a flag of exactly 1 makes a joined sphere; any other value leaves it unjoined.
        sphere.joined = scene[i].joinFlag == 1;
        // Kembs are numbered from 1 in runs of consecutive spheres: with 10 to a kemb, indices 0
        // to 9 would give 1 and index 10 would give 2.
        sphere.kemb = static_cast<int>(i) / spheresPerKemb + 1;
        spheres.push_back(sphere);
    }
    return spheres;
}

void buildWholeMesh(benchmark::State& state) {
    // Each build dies with its iteration, so the shape is copied out for the counters set after
    // the timing.
    MeshShape shape;
    for (auto _ : state) {
        MeshBuild build = buildMesh(modelWithJoins(), MeshSettings{});
        shape = build.shape;
        benchmark::DoNotOptimize(build.mesh.triangles.data());
    }
    state.counters["triangles"] = double(shape.triangles);
    state.counters["bodies"] = shape.bodies;
    state.counters["closed"] = shape.closed ? 1 : 0;
}

void buildStoredModelMesh(benchmark::State& state) {
    // Made before the loop, so that drawing the model stays out of the measured time.
    const std::vector<MeshSphere> spheres = storedBenchModel();
    for (auto _ : state) {
        MeshBuild build = buildMesh(spheres, MeshSettings{});
        state.counters["triangles"] = double(build.shape.triangles);
    }
}

void writeStl(benchmark::State& state) {
    // The mesh is built once, untimed; each iteration then writes the same file name again.
    const MeshBuild build = buildMesh(modelWithJoins(), MeshSettings{});
    for (auto _ : state) writeMeshFile("bench.stl", build.mesh, MeshFormat::Stl);
}

void levelSet(benchmark::State& state, bool joins) {
    const std::vector<MeshSphere>& spheres = joins ? modelWithJoins() : modelWithoutJoins();
    std::size_t voxels = 0;
    for (auto _ : state) voxels = sampleLevelSet(spheres, MeshSettings{});
    state.counters["band voxels"] = double(voxels);
}

void referenceLevelSet(benchmark::State& state) {
    std::size_t voxels = 0;
    for (auto _ : state)
        voxels = referenceSphereLevelSet(modelWithoutJoins(), meshBenchRadius / 4.0);
    state.counters["band voxels"] = double(voxels);
}

} // namespace

// Real time is used because the default CPU time covers the main thread alone and would miss work
// done on other threads.
void registerMeshBenchmarks() {
    using benchmark::kMillisecond;
    benchmark::RegisterBenchmark(BenchName::meshBuild.c_str(), buildWholeMesh)
        ->Unit(kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(BenchName::meshLevelSet.c_str(),
                                 [](benchmark::State& state) { levelSet(state, true); })
        ->Unit(kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(BenchName::meshLevelSetSpheres.c_str(),
                                 [](benchmark::State& state) { levelSet(state, false); })
        ->Unit(kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(BenchName::meshReference.c_str(), referenceLevelSet)
        ->Unit(kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(BenchName::meshStl.c_str(), writeStl)
        ->Unit(kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(BenchName::meshStored.c_str(), buildStoredModelMesh)
        ->Unit(kMillisecond)
        ->UseRealTime()
        ->Iterations(1);
}

// Writes the model to peak.kmb, runs the program on it in a child process and takes the peak from
// the usage wait4 reports for that child. A null extension means STL with a report; a failed run
// gives -1.
double meshPeakMemoryBytes(const char* extension, bool storedModel) {
    // The model as a model file, each number to nine digits (the float it
    // was made from, read back).
    const std::vector<MeshSphere> spheres = storedModel ? storedBenchModel() : modelWithJoins();
    // (Built a piece at a time: GCC 12 warns of an overlapping copy in
    // `" " + std::string`, wrongly.)
    std::string text = " ";
    text += std::to_string(spheres.size());
    text += " \r\n";
    for (const MeshSphere& sphere : spheres) {
        char line[160];
        // The buffer has ample room: a %.9g number takes at most 16 characters, so a line needs 4
        // * 16 + 4 commas + 1 flag + 2 line-end characters = 71, plus the terminator.
        std::snprintf(line, sizeof line, "%.9g,%.9g,%.9g,%.9g,%d\r\n", sphere.x, sphere.y, sphere.z,
                      sphere.radius, sphere.joined ? 1 : 0);
        text += line;
    }
    if (std::FILE* file = std::fopen("peak.kmb", "wb")) {
        std::fwrite(text.data(), 1, text.size(), file);
        // Closing flushes the text to the file before the child opens it by name.
        std::fclose(file);
    }
    const pid_t child = fork();
    if (child == 0) {
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, 2);
        const std::string out = std::string("peak.") + (extension ? extension : "stl");
        // With an extension given, this null ends execl's argument list early, so the program sees
        // no option after the output name.
        const char* report = extension ? nullptr : "--report";
        execl(KEMB_BINARY, KEMB_BINARY, "convert", "peak.kmb", out.c_str(), report, nullptr);
        // Reached only if execl fails; _exit leaves the stdio buffers copied from the parent
        // unflushed, and 127 makes the parent return -1.
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    // The fork check comes first, since wait4 on -1 would wait for any child.
    if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return -1.0;
    // Linux gives ru_maxrss in kibibytes, so 2048 becomes 2097152 bytes.
    return double(usage.ru_maxrss) * 1024.0;
}
