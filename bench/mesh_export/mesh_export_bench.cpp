// `kemb convert` to binary STL beside a minimal pipeline of OpenVDB's own
// (mesh_pipeline_reference.cpp) on the mesh benchmarks' 5000 spheres
// without joins, at the same voxel (a quarter of the radius, the
// program's default), on 1, 2, 4 and 8 cores (the children's CPU
// affinity); then the program on the same spheres with their joins
// (tangent cones the reference cannot make) beside the same reference. Each round runs the program
// and the reference one right after the other, in turn first; the figures are the medians of the
// rounds' wall times, peak resident sizes and each pair's ratios. Every
// run's triangle count (the STL header's) is checked against the
// reference's, and the table gives both.
// Usage: kemb_mesh_export_bench [ROUNDS]
#include "mesh_model.h"

#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Run {
    double seconds = 0.0;
    double mebibytes = 0.0;
    std::uint32_t triangles = 0;
};

std::uint32_t stlTriangles(const std::string& name) {
    std::uint32_t count = 0;
    if (std::FILE* file = std::fopen(name.c_str(), "rb")) {
        if (std::fseek(file, 80, SEEK_SET) != 0 || std::fread(&count, 4, 1, file) != 1) count = 0;
        std::fclose(file);
    }
    return count;
}

// Runs the program on the first `cores` processors to its end; exits the
// benchmark if it fails.
Run timedRun(const std::vector<std::string>& words, int cores, const std::string& out) {
    std::vector<char*> argv;
    for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    std::remove(out.c_str());
    std::fflush(stdout);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        cpu_set_t set;
        CPU_ZERO(&set);
        for (int n = 0; n < cores; ++n) CPU_SET(n, &set);
        sched_setaffinity(0, sizeof set, &set);
        std::freopen("/dev/null", "w", stdout);
        std::freopen("/dev/null", "w", stderr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    const auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", words[0].c_str());
        std::exit(1);
    }
    return {std::chrono::duration<double>(end - start).count(), usage.ru_maxrss / 1024.0,
            stlTriangles(out)};
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

// The spheres as a model file, each number to seventeen digits.
void writeModel(const std::string& name, const std::vector<MeshSphere>& spheres) {
    std::FILE* file = std::fopen(name.c_str(), "wb");
    if (!file) std::exit(1);
    std::fprintf(file, " %zu \r\n", spheres.size());
    for (const MeshSphere& s : spheres)
        std::fprintf(file, "%.17g,%.17g,%.17g,%.17g,%d\r\n", s.x, s.y, s.z, s.radius,
                     s.joined ? 1 : 0);
    std::fclose(file);
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
    char folderName[] = "/dev/shm/kemb-mesh-export-XXXXXX";
    if (!mkdtemp(folderName)) return 1;
    const std::string folder = folderName;
    const std::string model = folder + "/spheres.kmb", joinedModel = folder + "/joined.kmb";
    writeModel(model, meshBenchModel(false));
    writeModel(joinedModel, meshBenchModel(true));
    char voxel[40];
    std::snprintf(voxel, sizeof voxel, "%.17g", meshBenchRadius / 4.0);
    const std::string kembOut = folder + "/k.stl", referenceOut = folder + "/r.stl";
    struct Figure {
        const char* model;
        std::vector<std::string> kemb;
    };
    const Figure figures[] = {
        {"spheres", {KEMB_BINARY, "convert", model, kembOut}},
        {"spheres and joins", {KEMB_BINARY, "convert", joinedModel, kembOut}},
    };
    const std::vector<std::string> reference = {KEMB_MESH_REFERENCE, model, voxel, referenceOut};

    std::printf("| model | cores | kemb convert to STL | reference, same run | time | memory | "
                "triangles (kemb, reference) | goal | met |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|\n");
    for (const Figure& figure : figures) {
        const std::vector<std::string>& kemb = figure.kemb;
        for (int cores : {1, 2, 4, 8}) {
            std::vector<double> kembTimes, referenceTimes, kembMemory, referenceMemory, timeRatios,
                memoryRatios;
            std::uint32_t kembTriangles = 0, referenceTriangles = 0;
            for (int round = 0; round < rounds; ++round) {
                const bool kembFirst = round % 2 == 0;
                Run k, r;
                if (kembFirst) {
                    k = timedRun(kemb, cores, kembOut);
                    r = timedRun(reference, cores, referenceOut);
                } else {
                    r = timedRun(reference, cores, referenceOut);
                    k = timedRun(kemb, cores, kembOut);
                }
                kembTimes.push_back(k.seconds);
                referenceTimes.push_back(r.seconds);
                kembMemory.push_back(k.mebibytes);
                referenceMemory.push_back(r.mebibytes);
                timeRatios.push_back(k.seconds / r.seconds);
                memoryRatios.push_back(k.mebibytes / r.mebibytes);
                if (round > 0 &&
                    (k.triangles != kembTriangles || r.triangles != referenceTriangles)) {
                    std::fprintf(stderr, "the triangle counts changed from one run to the next\n");
                    return 1;
                }
                kembTriangles = k.triangles;
                referenceTriangles = r.triangles;
            }
            const double timeRatio = median(timeRatios), memoryRatio = median(memoryRatios);
            const bool met = timeRatio <= 1.3 && memoryRatio <= 1.5;
            std::printf("| %s | %d | %.3f s, %.0f MiB | %.3f s, %.0f MiB | %.2fx | %.2fx | %u, %u "
                        "(%+.3f %%) "
                        "| <= 1.30x time, <= 1.50x memory | %s |\n",
                        figure.model, cores, median(kembTimes), median(kembMemory),
                        median(referenceTimes), median(referenceMemory), timeRatio, memoryRatio,
                        kembTriangles, referenceTriangles,
                        100.0 * (double(kembTriangles) / double(referenceTriangles) - 1.0),
                        met ? "yes" : "**no**");
            std::fflush(stdout);
        }
    }
    std::string removal = "rm -rf " + folder;
    return std::system(removal.c_str()) == 0 ? 0 : 1;
}
