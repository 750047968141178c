// `kemb render IN OUT.png`: the model ray cast by the program itself (the
// 3-D view's renderer, the default), or its POV-Ray scene rendered by
// povray (found on PATH) in a temporary folder, its progress passed on; or,
// with --views, a sheet of the Front, Side and Top views and the preview as
// the program itself draws them, without a window.
#include "convert/command_line.h"
#include "convert/convert.h"

#include "commands/commands.h"
#include "files/files.h"
#include "frame/frame.h"
#include "panel/panel.h"
#include "platform/command_services.h"
#include "platform/errors.h"
#include "platform/file_io.h"
#include "platform/screen.h"
#include "raycast/raycast.h"
#include "views/views.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <thread>

namespace {

constexpr std::string_view commandName = "render";
constexpr std::string_view renderer = "povray";
// The sheet: two screens across, two down.
constexpr int sheetWidth = 2 * screenWidth;
constexpr int sheetHeight = 2 * screenHeight;
// How many of the renderer's last lines a failure passes on.
constexpr std::size_t errorLinesKept = 6;

void printRenderHelp() {
    std::fputs("Usage: kemb render IN OUT.png [OPTION]...\n"
               "Renders the model file IN into the PNG picture OUT.png (- for standard\n"
               "output). IN - reads standard input.\n"
               "\n"
               "  --engine builtin|povray  Kemb's own ray caster (the default, the 3-D view's\n"
               "                         picture), or POV-Ray (povray on PATH), antialiased\n"
               "                         and with shadows\n"
               "  --size WxH             picture size in pixels (default 480x480)\n"
               "  --camera preview|fit   the picture of the preview (key 4, the default), or\n"
               "                         the model's bounds framed from the front\n"
               "  --window CX CY HALF    the preview's Front view window (default 0 0 25)\n"
               "  --eye X,Y,Z            instead, a perspective camera at X,Y,Z ...\n"
               "  --look X,Y,Z           ... looking at X,Y,Z (with --eye), up +Y\n"
               "  --angle DEG            its horizontal angle of view (default 40)\n"
               "  --transparent          a transparent background (alpha 0)\n"
               "  --no-cones             spheres alone, no cones between joined spheres\n"
               "  --views                instead, a 1280 x 960 sheet of the Front, Side and\n"
               "                         Top views and the preview, drawn by Kemb itself\n"
               "  --help                 show this help and exit\n"
               "\n"
               "Exit status: 0 done, 1 a file could not be read or written or povray\n"
               "failed, 2 a bad command line.\n",
               stdout);
}

// The renderer's output: its banner and option lists are held back, what
// follows (warnings, errors, the progress of the render) goes to standard
// error as it comes; the last lines are kept for a failure's message.
class RendererOutput {
  public:
    void take(std::string_view chunk) {
        for (char c : chunk) {
            if (c == '\n' || c == '\r') {
                endLine(c);
            } else {
                line_ += c;
            }
        }
    }
    void finish() {
        if (!line_.empty()) endLine('\n');
    }
    const std::deque<std::string>& lastLines() const { return lastLines_; }

  private:
    void endLine(char end) {
        // Output from povray's "Parsing" heading on is shown; its banner before it is not.
        if (!passing_ && line_.rfind("==== [Parsing", 0) == 0) passing_ = true;
        if (passing_) {
            std::fputs(line_.c_str(), stderr);
            std::fputc(end, stderr);
            std::fflush(stderr);
        }
        if (!line_.empty() && line_.find_first_not_of(' ') != std::string::npos) {
            lastLines_.push_back(line_);
            if (lastLines_.size() > errorLinesKept) lastLines_.pop_front();
        }
        line_.clear();
    }

    std::string line_;
    bool passing_ = false;
    std::deque<std::string> lastLines_;
};

int renderWithPovray(const CommandLine& line, const std::string& out) {
    if (!programOnPath(renderer)) {
        std::fprintf(stderr,
                     "kemb render: povray was not found on PATH; install POV-Ray 3.7 (Debian's "
                     "povray package)\n");
        return 1;
    }
    const std::string sceneText = povSceneText(model, povSceneOptions(line.options));

    std::string picture;
    try {
        TemporaryFolder folder;
        writeTextFileSafely(folder.path() + "/kemb.pov", sceneText);
        // Relative names: povray's file rules let it read and write in its
        // working folder.
        std::vector<std::string> arguments{std::string(renderer),
                                           "+Ikemb.pov",
                                           "+Okemb.png",
                                           "+FN",
                                           "+W" + std::to_string(line.width),
                                           "+H" + std::to_string(line.height),
                                           "-D",
                                           "+A0.3",
                                           "+V",
                                           "-GS",
                                           "-GR"};
        if (line.options.transparent) arguments.push_back("+UA");
        RendererOutput output;
        const int status = runProgramIn(folder.path(), arguments,
                                        [&](std::string_view chunk) { output.take(chunk); });
        output.finish();
        if (status != 0) {
            if (status < 0)
                std::fprintf(stderr, "kemb render: povray could not be started\n");
            else
                std::fprintf(stderr, "kemb render: povray failed (exit status %d):\n", status);
            for (const std::string& last : output.lastLines())
                std::fprintf(stderr, "  %s\n", last.c_str());
            return 1;
        }
        // A picture povray did not write is its failure, told below.
        try {
            picture = readTextFile(folder.path() + "/kemb.png");
        } catch (const KembError&) {
            picture.clear();
        }
    } catch (const KembError& error) {
        return fileFailure("write", "", error);
    }
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
    if (!decodePng(picture, width, height, rgb) || width != line.width || height != line.height) {
        std::fprintf(stderr, "kemb render: povray wrote no %dx%d PNG picture\n", line.width,
                     line.height);
        return 1;
    }
    return writeOutputFile(out, picture) ? 0 : 1;
}

// The camera of the command line for a picture of the given size, as the
// POV-Ray scene places it.
RayCamera renderCamera(const CommandLine& line) {
    const ConvertOptions& options = line.options;
    RayCamera camera;
    RayBounds bounds;
    if (options.camera == PovCamera::Perspective) {
        const auto& e = options.eye;
        const auto& l = options.look;
        perspectiveCamera({e[0], e[1], e[2]}, {l[0], l[1], l[2]}, options.angleDeg, line.width,
                          line.height, camera);
        return camera;
    }
    if (options.camera == PovCamera::Fit && modelBounds(model, bounds))
        return fitCamera(bounds, line.width, line.height);
    return previewCamera(options.windowCentreX, options.windowCentreY, options.windowHalfSize,
                         line.width, line.height);
}

int renderBuiltin(const CommandLine& line, const std::string& out) {
    std::vector<RaySphere> spheres = modelSpheres(model);
    if (!line.options.cones)
        for (RaySphere& sphere : spheres) sphere.joined = false;
    PictureRequest request;
    request.camera = renderCamera(line);
    request.width = line.width;
    request.height = line.height;
    request.transparent = line.options.transparent;
    request.threads = int(std::clamp(std::thread::hardware_concurrency(), 1u, 16u));
    std::vector<std::uint8_t> rgba;
    {
        RayScene scene;
        scene.commit(spheres);
        rgba = scene.render(request);
    }
    if (!request.transparent) {
        // Opaque: RGB, as POV-Ray writes it.
        for (std::size_t from = 0, to = 0; from < rgba.size(); from += 4, to += 3)
            std::copy_n(&rgba[from], 3, &rgba[to]);
        rgba.resize(rgba.size() / 4 * 3);
    }
    return writeOutputFile(out,
                           encodePng(rgba.data(), line.width, line.height, request.transparent))
               ? 0
               : 1;
}

// The screen's pixels into one quarter of the sheet: 0 top left, 1 top
// right, 2 bottom left, 3 bottom right.
void copyScreenToSheet(std::vector<std::uint8_t>& sheet, int quarter) {
    const int left = (quarter % 2) * screenWidth, top = (quarter / 2) * screenHeight;
    for (int y = 0; y < screenHeight; ++y) {
        for (int x = 0; x < screenWidth; ++x) {
            const std::uint32_t colour = paletteRgb[screen.pixels[y * screenWidth + x] & 15];
            const std::size_t at = (std::size_t(top + y) * sheetWidth + std::size_t(left + x)) * 3;
            sheet[at] = std::uint8_t(colour >> 16);
            sheet[at + 1] = std::uint8_t(colour >> 8);
            sheet[at + 2] = std::uint8_t(colour);
        }
    }
}

// A grid step that keeps the grid readable at the given half-size, as the
// View Size choices do.
float gridStepFor(float halfSize) {
    if (halfSize <= 50.0f) return 1.0f;
    if (halfSize <= 250.0f) return 5.0f;
    return std::pow(10.0f, std::ceil(std::log10(halfSize / 25.0f)));
}

// The view centre and size: the window asked for (the start-up one by
// default), or one that holds the whole model in all three views.
void frameViews(const CommandLine& line) {
    view.viewCentreX = line.options.windowCentreX;
    view.viewCentreY = line.options.windowCentreY;
    view.viewHalfSize = line.options.windowHalfSize;
    SphereBounds bounds;
    if (line.options.camera == PovCamera::Fit && sphereBounds(model, bounds)) {
        view.viewCentreX = float((bounds.minX + bounds.maxX) / 2.0);
        view.viewCentreY = float((bounds.minY + bounds.maxY) / 2.0);
        view.viewCentreZ = float((bounds.minZ + bounds.maxZ) / 2.0);
        const double half = std::max({bounds.maxX - bounds.minX, bounds.maxY - bounds.minY,
                                      bounds.maxZ - bounds.minZ}) /
                            2.0;
        view.viewHalfSize = std::max(float(1.1 * half), 1e-3f);
    }
    view.gridStep = gridStepFor(view.viewHalfSize);
}

// Why OUT cannot take a PNG picture ("" when it can): its name must end in
// .png, in either case, or be - for standard output.
std::string pictureNameRefusal(const std::string& out) {
    if (out == "-") return {};
    const std::size_t slash = out.find_last_of('/');
    const std::string base = slash == std::string::npos ? out : out.substr(slash + 1);
    const std::size_t dot = base.find_last_of('.');
    if (dot == std::string::npos || dot == 0)
        return "OUT must end in .png, and " + out + " has no extension";
    std::string extension = base.substr(dot);
    std::string lower = extension;
    for (char& letter : lower)
        if (letter >= 'A' && letter <= 'Z') letter = static_cast<char>(letter - 'A' + 'a');
    if (lower == ".png") return {};
    return "OUT must end in .png, not " + extension + " (render writes PNG pictures only)";
}

int renderViewSheet(const CommandLine& line, const std::string& out) {
    std::vector<std::uint8_t> sheet(std::size_t(sheetWidth) * sheetHeight * 3);
    frameViews(line);
    showStartScreen();
    copyScreenToSheet(sheet, 0);
    selectView(2);
    showCoordinates();
    copyScreenToSheet(sheet, 1);
    selectView(3);
    showCoordinates();
    copyScreenToSheet(sheet, 2);
    drawPreviewScreen();
    copyScreenToSheet(sheet, 3);
    return writeOutputFile(out, encodePng(sheet.data(), sheetWidth, sheetHeight, false)) ? 0 : 1;
}

} // namespace

int renderCommand(const std::vector<std::string>& arguments) {
    CommandLine line;
    if (!parseCommandLine(commandName, arguments,
                          OptionSize | OptionCamera | OptionWindow | OptionNoCones | OptionViews |
                              OptionEngine | OptionsOfCamera,
                          line))
        return 2;
    if (line.help) {
        printRenderHelp();
        return 0;
    }
    if ((line.given & OptionViews) &&
        (line.given & (OptionSize | OptionNoCones | OptionEngine | OptionsOfCamera)))
        return commandLineError(commandName, "--views draws 1280x960 and takes no --size, "
                                             "--no-cones, --engine or camera of its own");
    const std::string& out = line.files[1];
    if (std::string refusal = pictureNameRefusal(out); !refusal.empty())
        return commandLineError(commandName, refusal);
    if (outputIsInput(commandName, line.files[0], out)) return 2;
    if (!loadInputModel(line.files[0])) return 1;
    if (line.given & OptionViews) return renderViewSheet(line, out);
    if (line.povrayEngine) return renderWithPovray(line, out);
    return renderBuiltin(line, out);
}
