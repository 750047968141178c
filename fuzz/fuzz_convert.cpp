// `kemb convert` on any model text, into every format, meshes included:
// the first byte picks the format and the mesh's voxel and scale, the rest
// is the model file. A run ends with status 0 or 1 and a message, never a
// crash, an abort, an exception let out or a sanitizer's report, within
// the fuzzer's memory limit (-rss_limit_mb, which also bounds a single
// allocation): a mesh too large for it must be refused, not tried. A run
// with status 0 leaves OUT, and its sidecar, on the disk. A mesh whose
// grid is large but within the program's limits would take minutes here
// and find nothing: such inputs are passed over, while a model of tiny
// spheres on a small grid, and every other format, is run.
#include "fuzz_support.h"

#include "convert/convert.h"
#include "files/files.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The voxel sizes and scales a mesh is asked for: the default, ones that
// hold small models to few voxels, and ones at the edges of what a model
// can hold.
constexpr std::array<const char*, 4> voxels{"", "0.5", "0.05", "1e-3"};
constexpr std::array<const char*, 4> scales{"", "1e-6", "1000", "1"};

// The most voxels of the grid's bounding box a run here meshes.
constexpr double largestFuzzedGrid = 4.0e6;

// The voxels of the box around the model's spheres at `voxel` model units
// (0: a quarter of the smallest radius, as the mesh takes it), read as
// Load reads the file; 0 for a file that is not a model.
double gridVoxels(const char* voxel) {
    resetAll();
    try {
        if (!loadModelFile("in.kmb")) return 0.0;
    } catch (...) {
        return 0.0;
    }
    double low[3] = {0, 0, 0}, high[3] = {0, 0, 0}, smallest = 0.0;
    bool any = false;
    for (int slot = 1; slot < static_cast<int>(model.nextSlot); ++slot) {
        const double r = std::fabs(double(model.sphereRadius[slot]));
        if (!(r > 0.0)) continue;
        const double centre[3] = {model.sphereX[slot], model.sphereY[slot], model.sphereZ[slot]};
        for (int axis = 0; axis < 3; ++axis) {
            low[axis] = any ? std::min(low[axis], centre[axis] - r) : centre[axis] - r;
            high[axis] = any ? std::max(high[axis], centre[axis] + r) : centre[axis] + r;
        }
        smallest = any ? std::min(smallest, r) : r;
        any = true;
    }
    if (!any) return 0.0;
    const double size = *voxel ? std::atof(voxel) : smallest / 4.0;
    double boxVoxels = 1.0;
    for (int axis = 0; axis < 3; ++axis) boxVoxels *= (high[axis] - low[axis]) / size + 1.0;
    return boxVoxels;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::enterWorkingFolder();
    if (size == 0) return 0;
    const std::span<const OutputFormat> formats = outputFormats();
    const unsigned choice = data[0];
    const OutputFormat& format = formats[choice % formats.size()];
    {
        std::ofstream in("in.kmb", std::ios::binary | std::ios::trunc);
        in.write(reinterpret_cast<const char*>(data + 1), static_cast<long>(size - 1));
    }
    const std::string out = "out." + std::string(format.name);
    std::vector<std::string> arguments{"convert", "in.kmb", out};
    if (format.takes & TakesMesh) {
        const unsigned pick = choice / static_cast<unsigned>(formats.size());
        const char* voxel = voxels[pick % voxels.size()];
        if (!(gridVoxels(voxel) <= largestFuzzedGrid)) return 0;
        if (*voxel) {
            arguments.push_back("--voxel");
            arguments.push_back(voxel);
        }
        if (const char* scale = scales[(pick / voxels.size()) % scales.size()]; *scale) {
            arguments.push_back("--scale");
            arguments.push_back(scale);
        }
    }
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(".", ignored))
        if (entry.path().filename() != "in.kmb") std::filesystem::remove_all(entry.path(), ignored);

    const int status = runCommandLineCommand(arguments);
    fuzz::require(status == 0 || status == 1, "convert ended with a status other than 0 or 1");
    if (status == 0) fuzz::require(std::filesystem::exists(out), "convert said 0 and wrote no OUT");
    return 0;
}
