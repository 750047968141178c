// The 3-D view's renderer: one frame of 5000 spheres (500 kembs of ten
// along random arcs, radii 0.2 to 2) at 640 x 480 on four threads, the same
// with discs covering most pixels many times (radii 5 to 20), the commit of
// a one-sphere change, the time from such a change to its picture on the
// drawing thread, the frame while the camera is dragged (half the size), the
// first picture after key O (the drawing thread started, the scene committed
// and drawn), and the memory the view takes.
#include "benches.h"

#include "raycast/raycast.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <random>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr int frameWidth = 640, frameHeight = 480;
constexpr int frameThreads = 4;

std::vector<RaySphere> arcModel(float smallest, float largest) {
    std::mt19937 random(2026);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<RaySphere> spheres;
    const std::uint32_t palette[] = {0xe65214, 0x1f73eb, 0x33b338, 0xf2c71f};
    for (int kemb = 0; kemb < 500; ++kemb) {
        const float cx = unit(random) * 80.0f - 40.0f, cy = unit(random) * 60.0f - 30.0f;
        const float cz = unit(random) * 80.0f - 40.0f, arcRadius = 3.0f + unit(random) * 6.0f;
        const float start = unit(random) * 6.283f, tilt = unit(random) * 3.1416f;
        for (int k = 0; k < 10; ++k) {
            const float a = start + float(k) * 0.25f;
            spheres.push_back(
                {cx + arcRadius * std::cos(a), cy + arcRadius * std::sin(a) * std::cos(tilt),
                 cz + arcRadius * std::sin(a) * std::sin(tilt),
                 smallest + unit(random) * (largest - smallest), k > 0, palette[kemb % 4]});
        }
    }
    return spheres;
}

RayCamera frameCamera(const std::vector<RaySphere>& spheres) {
    RayBounds bounds{1e30, -1e30, 1e30, -1e30, 1e30, -1e30};
    for (const RaySphere& s : spheres) {
        bounds.minX = std::min(bounds.minX, double(s.x - s.radius));
        bounds.maxX = std::max(bounds.maxX, double(s.x + s.radius));
        bounds.minY = std::min(bounds.minY, double(s.y - s.radius));
        bounds.maxY = std::max(bounds.maxY, double(s.y + s.radius));
        bounds.minZ = std::min(bounds.minZ, double(s.z - s.radius));
        bounds.maxZ = std::max(bounds.maxZ, double(s.z + s.radius));
    }
    return fitCamera(bounds, frameWidth, frameHeight);
}

// The processor time of all the program's threads so far.
double processorMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (double(usage.ru_utime.tv_sec) + double(usage.ru_stime.tv_sec)) * 1e3 +
           (double(usage.ru_utime.tv_usec) + double(usage.ru_stime.tv_usec)) * 1e-3;
}

PictureRequest frameRequest(const std::vector<RaySphere>& spheres) {
    PictureRequest request;
    request.camera = frameCamera(spheres);
    request.width = frameWidth;
    request.height = frameHeight;
    request.threads = frameThreads;
    return request;
}

void frame(benchmark::State& state, float smallest, float largest, int divisor) {
    const std::vector<RaySphere> spheres = arcModel(smallest, largest);
    RayScene scene;
    scene.commit(spheres);
    PictureRequest request = frameRequest(spheres);
    request.width /= divisor;
    request.height /= divisor;
    const double before = processorMs();
    for (auto _ : state) benchmark::DoNotOptimize(scene.render(request));
    // The processor time of every thread a frame: on a machine busy with
    // other work it shows what a frame costs, where its time does not.
    state.counters["processor ms"] =
        (processorMs() - before) /
        double(std::max<benchmark::IterationCount>(state.iterations(), 1));
}

void commitOneChange(benchmark::State& state) {
    std::vector<RaySphere> spheres = arcModel(0.2f, 2.0f);
    RayScene scene;
    scene.commit(spheres);
    float step = 0.01f;
    for (auto _ : state) {
        spheres[2500].x += step;
        step = -step;
        scene.commit(spheres);
    }
}

// A sphere moved, handed to the drawing thread, committed and drawn: what
// the view does between a change of the model and its picture.
void changeToPicture(benchmark::State& state) {
    std::vector<RaySphere> spheres = arcModel(0.2f, 2.0f);
    const PictureRequest request = frameRequest(spheres);
    PictureWorker worker(nullptr);
    worker.request(std::make_shared<const std::vector<RaySphere>>(spheres), request);
    worker.waitUntilDrawn();
    FinishedPicture picture;
    worker.takePicture(picture);
    float step = 0.01f;
    for (auto _ : state) {
        spheres[2500].x += step;
        step = -step;
        worker.request(std::make_shared<const std::vector<RaySphere>>(spheres), request);
        worker.waitUntilDrawn();
        benchmark::DoNotOptimize(worker.takePicture(picture));
    }
}

void firstPicture(benchmark::State& state) {
    const auto spheres = std::make_shared<const std::vector<RaySphere>>(arcModel(0.2f, 2.0f));
    const PictureRequest request = frameRequest(*spheres);
    for (auto _ : state) {
        PictureWorker worker(nullptr);
        worker.request(spheres, request);
        worker.waitUntilDrawn();
        FinishedPicture picture;
        benchmark::DoNotOptimize(worker.takePicture(picture));
    }
}

double residentBytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE));
}

// The memory the view adds: its drawing thread, the committed scene and a
// picture, measured as resident memory before and after.
void viewMemory(benchmark::State& state) {
    const auto spheres = std::make_shared<const std::vector<RaySphere>>(arcModel(0.2f, 2.0f));
    const PictureRequest request = frameRequest(*spheres);
    double added = 0.0;
    for (auto _ : state) {
        const double before = residentBytes();
        PictureWorker worker(nullptr);
        worker.request(spheres, request);
        worker.waitUntilDrawn();
        added = residentBytes() - before;
    }
    state.counters["added MiB"] = added / 1048576.0;
}

} // namespace

void registerRaycastBenchmarks() {
    benchmark::RegisterBenchmark(BenchName::raycastFrame.c_str(), frame, 0.2f, 2.0f, 1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(BenchName::raycastDense.c_str(), frame, 5.0f, 20.0f, 1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(BenchName::raycastDragged.c_str(), frame, 0.2f, 2.0f, 2)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(BenchName::raycastChange.c_str(), changeToPicture)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(BenchName::raycastCommit.c_str(), commitOneChange)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(BenchName::raycastFirst.c_str(), firstPicture)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(BenchName::raycastMemory.c_str(), viewMemory)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1);
}
