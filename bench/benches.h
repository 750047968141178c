// The benchmark groups of kemb_bench, registered by main in the order they
// are reported, and the names that the ratio table looks up.
#pragma once

#include <array>
#include <string>

// The disc radii, in pixels of the start-up view, that the redraw is
// measured at.
constexpr std::array<int, 5> redrawRadiiPixels = {2, 5, 10, 40, 200};
// Discs far wider than the viewport, each covering it whole.
constexpr int wideRadiusPixels = 2000;
// The radius of the spheres in the file, undo and preview benchmarks.
constexpr int typicalRadiusPixels = 5;

std::string redrawName(const char* who, int pixels);
// The redraw of the model with long joins.
std::string longJoinName(const char* who);

namespace benchmark {
class State;
}
// Runs the command once per iteration with a headless backend whose script
// types `answers` at its prompts.
void runTypedCommand(benchmark::State& state, const std::string& answers, void (*command)());

// The main loop's tail with no button held: the pointer read, the cursor
// and the coordinate block.
void followPointer();

void registerRedrawBenchmarks();
void registerFileBenchmarks();
void registerEditBenchmarks();
void registerHistoryBenchmarks();
void registerPresentBenchmarks();
void registerShmReferenceBenchmarks();
void registerMeshBenchmarks();
// Turned faces and crossing pairs in meshes of random models.
void registerMeshFoldBenchmarks();
void registerRaycastBenchmarks();
// The peak resident memory of `kemb convert` meshing the mesh benchmark's
// model and writing it in the format of the file extension (nullptr: with
// --report, writing nothing), in bytes; -1 when it failed.
double meshPeakMemoryBytes(const char* extension, bool storedModel);

// Benchmark names used by the ratio table.
namespace BenchName {
inline const std::string kemb = "kemb";
inline const std::string templates = "row templates";
inline const std::string frontToBack = "front to back";
inline const std::string kembPlain = "kemb plain";
inline const std::string maskedTemplates = "row templates AVX-512";
inline const std::string maskedFrontToBack = "front to back AVX-512";
inline const std::string cairo = "cairo";
inline const std::string gridOnly = "redraw/kemb/no spheres (grid and frame)";
inline const std::string offScreen = "redraw/kemb/5000 spheres out of view";
inline const std::string oneFill = "redraw/reference: no spheres, then one viewport fill";
inline const std::string saveText = "save/modelFileText (in memory)";
inline const std::string saveFile = "save/writeModelFile (tmpfs)";
inline const std::string saveCommand = "save/File S command (tmpfs)";
inline const std::string toChars = "save/reference: to_chars loop";
inline const std::string toChars7 = "save/reference: to_chars loop, 7 digits";
inline const std::string loadText = "load/readModelText (in memory)";
inline const std::string loadFile = "load/readTextFile + readModelText (tmpfs)";
inline const std::string loadCommand = "load/File L command (tmpfs, with drawing)";
inline const std::string fromChars = "load/reference: from_chars loop";
inline const std::string snapshot = "undo/takeUndoSnapshot";
inline const std::string undo = "undo/undoLastEdit (with redraw)";
inline const std::string undoEmpty = "undo/undoLastEdit (nextSlot 1: exchange + grid)";
inline const std::string stepPlaced =
    "history/Ctrl-Z or Ctrl-Y of a placed sphere, 5000 spheres (before the redraw)";
inline const std::string stepMoveAll =
    "history/Ctrl-Z or Ctrl-Y of a Move all of 5000 spheres (before the redraw)";
inline const std::string closeMoveAll = "history/closeHistoryStep after a Move all of 5000";
inline const std::string memoryPlaced = "history/memory: 1000 placed spheres";
inline const std::string memoryMoveAll150 = "history/memory: 150 Move alls of 5000 spheres";
inline const std::string memoryMoveAll1000 = "history/memory: 1000 Move alls of 5000 spheres";
inline const std::string previewDraw = "preview/drawPreviewModel";
inline const std::string raycastFrame = "raycast/frame, 5000 spheres, 640x480, 4 threads";
inline const std::string raycastDense = "raycast/frame, 5000 spheres of radius 5-20, 640x480";
inline const std::string raycastCommit = "raycast/commit of a one-sphere change, 5000 spheres";
inline const std::string raycastFirst = "raycast/first picture after O, 5000 spheres";
inline const std::string raycastMemory = "raycast/memory of the view, 5000 spheres";
inline const std::string raycastDragged =
    "raycast/frame while dragged, 5000 spheres, 320x240, 4 threads";
inline const std::string raycastChange = "raycast/one-sphere change to its picture, 5000 spheres";
inline const std::string previewCommand = "preview/key 4 command (with redraw after Enter)";
inline const std::string coordinates = "panel/showCoordinates";
inline const std::string mainMenu = "panel/showMainMenu";
inline const std::string idlePass = "panel/idle main-loop pass";
inline const std::string convert = "present/palette conversion (equivalent)";
inline const std::string present1x = "present/window 1x, whole picture new (Xvfb)";
inline const std::string present2x = "present/window 2x, whole picture new (Xvfb)";
inline const std::string shmReference1x =
    "present/reference: shared-memory X client 1x, whole picture new (Xvfb)";
inline const std::string shmReference2x =
    "present/reference: shared-memory X client 2x, whole picture new (Xvfb)";
inline const std::string readout1x = "present/window 1x, readout alone (Xvfb)";
inline const std::string readout2x = "present/window 2x, readout alone (Xvfb)";
inline const std::string meshBuild = "mesh/buildMesh (level set, volumeToMesh, projection, check)";
inline const std::string meshLevelSet = "mesh/level set, spheres and joins";
inline const std::string meshLevelSetSpheres = "mesh/level set, spheres alone";
inline const std::string meshReference = "mesh/reference: ParticlesToLevelSet, spheres alone";
inline const std::string meshStl = "mesh/STL file to tmpfs (our writer and the safe write)";
inline const std::string meshStored = "mesh/buildMesh, the benchmark model's own depths";
inline const std::string latency1x = "present/pointer move to present, window 1x (Xvfb)";
inline const std::string latency2x = "present/pointer move to present, window 2x (Xvfb)";
} // namespace BenchName
