// The formats `kemb convert` writes: one row each, naming the format, the
// file name extensions it goes by, the options it takes and its writer.
// The model, CTDS and Vivid rows call the very writers that Save and the
// File menu use, so their files are the same byte for byte.
#include "convert/convert.h"
#include "convert/mesh_loader.h"

#include "files/files.h"
#include "platform/errors.h"
#include "raycast/raycast.h"

#include <cstdio>

#include <array>
#include <cctype>

namespace {

std::string writeModelFormat(const ModelState& store, const ConvertOptions&) {
    return modelFileText(store);
}

std::string writeCtdsFormat(const ModelState& store, const ConvertOptions&) {
    return ctdsText(store);
}

// options.mergeText is empty unless --merge was given, because convertCommand fills it from the
// named file before it calls the writer.
std::string writeVividFormat(const ModelState& store, const ConvertOptions& options) {
    return vividText(store, options.mergeText, options.cones);
}

std::string writePovFormat(const ModelState& store, const ConvertOptions& options) {
    return povSceneText(store, povSceneOptions(options));
}

// A mesh of the model, through the mesh module (opened before the model
// was loaded): the report goes to standard error, then the files unless
// only the report was asked for.
template <MeshFormat meshFormat>
std::vector<OutputFile> writeMeshFormat(const ModelState& store, const ConvertOptions& options,
                                        const std::string& fileName) {
    MeshSettings settings;
    settings.voxelSize = options.voxelSize;
    settings.scale = options.scale;
    settings.adaptivity = options.adaptivity;
    // Dereferenced without a test: convertCommand has already called meshModule() and ended with
    // status 1 if it gave null. It does so only for formats with the TakesMesh bit, so a row that
    // uses this writer must carry that bit.
    const MeshModule& mesh = *meshModule();
    MeshBuild build = mesh.build(mesh.spheres(store), settings);
    // Both texts are printed before build.mesh is moved from below, and before the check for an
    // empty result, so the report appears even when the conversion then fails.
    std::fputs(mesh.reportText(build).c_str(), stderr);
    std::fputs(mesh.axesText(meshFormat).c_str(), stderr);
    // A model that is itself empty passes and still gets its file; only a model with something in
    // it that yields no triangles is an error. convertCommand catches the exception and returns
    // the status of fileFailure, 1, with no output file touched yet. The check also applies to
    // --report.
    if (!build.empty && build.shape.triangles == 0) {
        KembError empty;
        empty.code = ErrorCode::deviceIoError;
        empty.reason = "the mesh came out empty, though the model is not; give a smaller --voxel";
        throw empty;
    }
    std::vector<OutputFile> files;
    // With no files in the list, writeOutputFiles returns 0 and leaves OUT alone.
    if (options.reportOnly) return files;
    if (meshFormat == MeshFormat::Stl) {
        // The bytes stay empty here: writeOutput takes the chunks whenever their `make` is set.
        files.push_back({fileName, {}, mesh.stlFile(std::move(build.mesh))});
        return files;
    }
    // The order is kept, since writeOutputFiles treats the first entry as the main file and the
    // others as its sidecars.
    for (auto& [name, bytes] : mesh.fileContents(fileName, std::move(build.mesh), meshFormat))
        files.push_back({std::move(name), std::move(bytes), {}});
    return files;
}

// Each row sets either `write` or `writeFiles`; convertCommand tries `writeFiles` first and
// otherwise calls `write` without a null test. The `takes` bits decide which options are refused
// with status 2. The array lives as long as the program, so the pointers and the span handed out
// below stay valid.
constexpr std::array formats{
    OutputFormat{"kmb", "kmb", "Kemb model file, as Save writes it", TakesNothing,
                 writeModelFormat},
    OutputFormat{"vivid", "vivid", "Vivid scene, as the File menu's Vivid Formatter writes it",
                 TakesMerge | TakesCones, writeVividFormat},
    OutputFormat{"ctds", "ctds", "CTDS point list, as Save writes it", TakesNothing,
                 writeCtdsFormat},
    OutputFormat{"pov", "pov", "POV-Ray 3.7 scene", TakesCones | TakesCamera, writePovFormat},
    OutputFormat{"stl", "stl", "binary STL mesh, millimetres (printers, slicers)", TakesMesh,
                 nullptr, writeMeshFormat<MeshFormat::Stl>},
    OutputFormat{"obj", "obj", "Wavefront OBJ mesh with its .mtl material file", TakesMesh, nullptr,
                 writeMeshFormat<MeshFormat::Obj>},
    OutputFormat{"ply", "ply", "PLY mesh with point colours", TakesMesh, nullptr,
                 writeMeshFormat<MeshFormat::Ply>},
    OutputFormat{"glb", "glb", "glTF 2.0 binary mesh with point colours", TakesMesh, nullptr,
                 writeMeshFormat<MeshFormat::Glb>},
    OutputFormat{"gltf", "gltf", "glTF 2.0 mesh with its .bin buffer file", TakesMesh, nullptr,
                 writeMeshFormat<MeshFormat::Gltf>},
    OutputFormat{"3mf", "3mf", "3MF mesh, one object per body (printers, slicers)", TakesMesh,
                 nullptr, writeMeshFormat<MeshFormat::ThreeMf>},
};

// Equality without regard to case. The casts matter because std::tolower is undefined for negative
// values other than EOF, which a plain char may hold.
bool sameLetters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

} // namespace

std::span<const OutputFormat> outputFormats() {
    return formats;
}

const OutputFormat* formatNamed(std::string_view name) {
    for (const OutputFormat& format : formats)
        if (sameLetters(format.name, name)) return &format;
    return nullptr;
}

const OutputFormat* formatOfFileName(std::string_view fileName) {
    // The directory part is cut off first so that a dot in it is not taken for an extension:
    // "v1.2/model" has none.
    const std::size_t slash = fileName.find_last_of('/');
    const std::string_view base =
        slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
    const std::size_t dot = base.find_last_of('.');
    // A leading dot marks a hidden file, not an extension, so ".stl" gives nullptr, while
    // "a.b.STL" gives "STL" and finds the stl row.
    if (dot == std::string_view::npos || dot == 0) return nullptr;
    const std::string_view extension = base.substr(dot + 1);
    for (const OutputFormat& format : formats) {
        std::string_view rest = format.extensions;
        // Takes one word of the list per turn. Without a blank left, `blank` is npos, the substr
        // yields the whole rest, and the empty view ends the loop. Words need exactly one blank
        // between them: two would produce an empty word, which would match a name ending in a dot.
        while (!rest.empty()) {
            const std::size_t blank = rest.find(' ');
            if (sameLetters(rest.substr(0, blank), extension)) return &format;
            rest = blank == std::string_view::npos ? std::string_view{} : rest.substr(blank + 1);
        }
    }
    return nullptr;
}

PovSceneOptions povSceneOptions(const ConvertOptions& options) {
    PovSceneOptions scene;
    scene.cones = options.cones;
    scene.camera = options.camera;
    scene.windowCentreX = options.windowCentreX;
    scene.windowCentreY = options.windowCentreY;
    scene.windowHalfSize = options.windowHalfSize;
    scene.transparent = options.transparent;
    // For the other cameras the eye, look, angle and lights keep the defaults of PovSceneOptions.
    if (options.camera != PovCamera::Perspective) return scene;
    scene.eye = options.eye;
    scene.look = options.look;
    scene.angleDeg = options.angleDeg;
    // The lights stand in the camera's frame, whatever the picture's size.
    RayCamera camera;
    const auto& e = options.eye;
    const auto& l = options.look;
    // The 1 by 1 picture size is a placeholder, as the camera serves only to place the lights.
    perspectiveCamera({e[0], e[1], e[2]}, {l[0], l[1], l[2]}, options.angleDeg, 1, 1, camera);
    const std::array<RayLight, 2> lights = cameraLights(camera);
    for (std::size_t k = 0; k < lights.size(); ++k)
        scene.lights[k] = {lights[k].position.x, lights[k].position.y, lights[k].position.z};
    return scene;
}
