// The POV-Ray 3.7 scene of a model: a background, two lights, a camera and,
// per kemb, a union of its spheres and of the cones that run tangent to
// each pair of joined spheres, so that a kemb renders as one smooth tube.
// Kemb's X, Y and Z are POV-Ray's x, y and z unchanged: both look from
// negative z towards positive z with y up.
//
// The preview camera gives the picture of key 4: the eye at (239, 239,
// -1500) projects the model onto the plane z = 0 through the Front view's
// window. POV-Ray wants its camera vectors perpendicular, so the camera
// stands on the window's axis, (CX, CY, -1500), and the whole scene, its
// lights included, is sheared by KembView, which keeps the plane z = 0 and
// carries the eye onto the camera. The sheared picture is exactly the
// preview's projection.
#include "files/files.h"
#include "model/kemb_colours.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace {

constexpr double eyeX = 239.0;
constexpr double eyeY = 239.0;
constexpr double eyeDistance = 1500.0; // the eye stands at z = -1500

// The viewport's 480 pixel columns put the window's two edges on the
// centres of its outer pixels (the factor 479 / (2 * half-size)); the camera
// spans 480 / 479 of the window so that a 480 x 480 render matches it.
constexpr double viewportPixels = 480.0;

// Shortest text that reads back as the same float.
void appendNumber(std::string& text, float value) {
    char digits[32];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    text.append(digits, end);
}

// A palette colour as POV-Ray's <r, g, b>, two decimals a channel.
void appendColour(std::string& text, std::uint32_t rgb) {
    char digits[32];
    const int length = std::snprintf(digits, sizeof digits, "<%.2f, %.2f, %.2f>",
                                     double((rgb >> 16) & 255) / 255.0,
                                     double((rgb >> 8) & 255) / 255.0, double(rgb & 255) / 255.0);
    text.append(digits, static_cast<std::size_t>(length));
}

// Derived values (camera, cones) to nine significant digits, more than a
// float holds.
void appendNumber(std::string& text, double value) {
    char digits[40];
    const int length = std::snprintf(digits, sizeof digits, "%.9g", value);
    text.append(digits, static_cast<std::size_t>(length));
}

struct Point {
    double x = 0.0, y = 0.0, z = 0.0;
};

template <typename Number> void appendVector(std::string& text, Number x, Number y, Number z) {
    text += '<';
    appendNumber(text, x);
    text += ", ";
    appendNumber(text, y);
    text += ", ";
    appendNumber(text, z);
    text += '>';
}

void appendVector(std::string& text, const Point& point) {
    appendVector(text, point.x, point.y, point.z);
}

// A negative radius describes the same ball as its size; a sphere of radius
// 0 is not drawn at all.
double radiusOf(const ModelState& store, int slot) {
    return std::fabs(static_cast<double>(store.sphereRadius[slot]));
}

Point centreOf(const ModelState& store, int slot) {
    return {store.sphereX[slot], store.sphereY[slot], store.sphereZ[slot]};
}

// An object is written without its closing brace, so that a lone one can
// take the kemb's texture inside it.
std::string sphereObject(const ModelState& store, int slot) {
    std::string text = "sphere { ";
    appendVector(text, store.sphereX[slot], store.sphereY[slot], store.sphereZ[slot]);
    text += ", ";
    appendNumber(text, std::fabs(store.sphereRadius[slot]));
    return text;
}

// A derived value as the scene writes it, and the value POV-Ray reads back.
std::string numberText(double value) {
    std::string text;
    appendNumber(text, value);
    return text;
}

// The cone tangent to both spheres, the surface a sphere swept from one
// centre to the other leaves. None exists when the centres coincide or one
// sphere lies inside the other. POV-Ray stops on a cone whose two ends meet,
// so a cone whose ends, as written, lie closer than a millionth of the
// larger radius (it is hidden inside the spheres) is left out too.
bool tangentConeObject(std::string& text, const ModelState& store, int from, int to) {
    const Point c1 = centreOf(store, from), c2 = centreOf(store, to);
    const double r1 = radiusOf(store, from), r2 = radiusOf(store, to);
    const double dx = c2.x - c1.x, dy = c2.y - c1.y, dz = c2.z - c1.z;
    const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (!(d > std::fabs(r1 - r2)) || !std::isfinite(d)) return false;
    const double s = (r1 - r2) / d;
    const double ux = dx / d, uy = dy / d, uz = dz / d;
    const double rim = std::sqrt(1.0 - s * s);
    const std::array<std::string, 3> base{numberText(c1.x + ux * r1 * s),
                                          numberText(c1.y + uy * r1 * s),
                                          numberText(c1.z + uz * r1 * s)};
    const std::array<std::string, 3> cap{numberText(c2.x + ux * r2 * s),
                                         numberText(c2.y + uy * r2 * s),
                                         numberText(c2.z + uz * r2 * s)};
    double length = 0.0;
    for (std::size_t axis = 0; axis < 3; ++axis) {
        const double step =
            std::strtod(cap[axis].c_str(), nullptr) - std::strtod(base[axis].c_str(), nullptr);
        length += step * step;
    }
    if (!(std::sqrt(length) >= std::max(1e-6 * std::max(r1, r2), 1e-9))) return false;
    text = "cone { <" + base[0] + ", " + base[1] + ", " + base[2] + ">, ";
    appendNumber(text, r1 * rim);
    text += ", <" + cap[0] + ", " + cap[1] + ", " + cap[2] + ">, ";
    appendNumber(text, r2 * rim);
    text += " open";
    return true;
}

// The camera, the lights and the transform every object takes (empty for
// the fit camera, which needs no shear).
std::string_view appendPreviewCamera(std::string& text, const PovSceneOptions& options) {
    const double cx = options.windowCentreX, cy = options.windowCentreY;
    const double span =
        2.0 * static_cast<double>(options.windowHalfSize) * viewportPixels / (viewportPixels - 1.0);
    text += "// The preview's picture: the eye at <239, 239, -1500> looks onto the plane\n"
            "// z = 0 through the Front view window centred on <";
    appendNumber(text, options.windowCentreX);
    text += ", ";
    appendNumber(text, options.windowCentreY);
    text += "> with half-size ";
    appendNumber(text, options.windowHalfSize);
    text += ".\n// KembView shears the scene so that the eye comes to stand on the window's\n"
            "// axis, where the camera is; it keeps the plane z = 0 as it is.\n"
            "#declare KembView = transform { matrix <1, 0, 0, 0, 1, 0, ";
    appendNumber(text, (eyeX - cx) / eyeDistance);
    text += ", ";
    appendNumber(text, (eyeY - cy) / eyeDistance);
    text += ", 1, 0, 0, 0> }\n\ncamera {\n  location ";
    appendVector(text, cx, cy, -eyeDistance);
    text += "\n  direction ";
    appendVector(text, 0.0, 0.0, eyeDistance);
    text += "\n  up ";
    appendVector(text, 0.0, span, 0.0);
    text += "\n  right <";
    appendNumber(text, span);
    text += " * image_width / image_height, 0, 0>\n}\n\n";
    // Lights above and to the left of the eye and behind it, and a weaker
    // one from the right that casts no shadow.
    text += "light_source { <-361, 1139, -2000> color rgb 1 transform { KembView } }\n"
            "light_source { <939, -61, -1700> color rgb 0.35 shadowless transform { KembView } "
            "}\n\n";
    return "transform { KembView }";
}

std::string_view appendFitCamera(std::string& text, const SphereBounds& bounds) {
    const double cx = (bounds.minX + bounds.maxX) / 2.0, cy = (bounds.minY + bounds.maxY) / 2.0;
    const double halfX = (bounds.maxX - bounds.minX) / 2.0;
    const double halfY = (bounds.maxY - bounds.minY) / 2.0;
    // Far enough back for a mild perspective; the front of the bounds fills
    // the picture with a tenth to spare.
    const double distance = 4.0 * std::max(halfX, halfY);
    const Point location{cx, cy, bounds.minZ - distance};
    text += "// The model's bounds seen from the front, with a margin.\n"
            "#declare KembHalf = 1.1 * max(";
    appendNumber(text, halfY);
    text += ", ";
    appendNumber(text, halfX);
    text += " * image_height / image_width);\n\ncamera {\n  location ";
    appendVector(text, location);
    text += "\n  direction ";
    appendVector(text, 0.0, 0.0, distance);
    text += "\n  up <0, 2 * KembHalf, 0>\n"
            "  right <2 * KembHalf * image_width / image_height, 0, 0>\n}\n\n";
    text += "light_source { ";
    appendVector(text, location.x - 0.4 * distance, location.y + 0.75 * distance,
                 location.z - 0.35 * distance);
    text += " color rgb 1 }\nlight_source { ";
    appendVector(text, location.x + 0.6 * distance, location.y - 0.05 * distance,
                 location.z - 0.15 * distance);
    text += " color rgb 0.35 shadowless }\n\n";
    return "";
}

std::string_view appendPerspectiveCamera(std::string& text, const PovSceneOptions& options) {
    text += "// The camera asked for: POV-Ray's perspective camera, lit from above, left\n"
            "// of and behind the eye, and more weakly from the right.\n"
            "camera {\n  perspective\n  location ";
    appendVector(text, options.eye[0], options.eye[1], options.eye[2]);
    text += "\n  right x * image_width / image_height\n  sky <0, 1, 0>\n  angle ";
    appendNumber(text, options.angleDeg);
    text += "\n  look_at ";
    appendVector(text, options.look[0], options.look[1], options.look[2]);
    text += "\n}\n\nlight_source { ";
    appendVector(text, options.lights[0][0], options.lights[0][1], options.lights[0][2]);
    text += " color rgb 1 }\nlight_source { ";
    appendVector(text, options.lights[1][0], options.lights[1][1], options.lights[1][2]);
    text += " color rgb 0.35 shadowless }\n\n";
    return "";
}

// One kemb, slots first .. last: its spheres and cones, as a union when
// there are two objects or more (POV-Ray warns about a union of one).
void appendKemb(std::string& text, const ModelState& store, const PovSceneOptions& options,
                int first, int last, int kembCount, std::string_view viewTransform) {
    std::vector<std::string> objects;
    std::string cone;
    for (int slot = first; slot <= last; ++slot) {
        if (radiusOf(store, slot) == 0.0) continue;
        if (options.cones && slot > first && radiusOf(store, slot - 1) != 0.0 &&
            tangentConeObject(cone, store, slot - 1, slot)) {
            objects.push_back(cone);
        }
        objects.push_back(sphereObject(store, slot));
    }
    if (objects.empty()) return;
    const std::string texture = "texture { KembTexture" +
                                std::to_string((kembCount - 1) % int(kembPalette.size()) + 1) +
                                " }";
    text += "// Kemb " + std::to_string(kembCount) + "\n";
    if (objects.size() == 1) {
        text += objects.front();
    } else {
        text += "union {";
        for (const std::string& object : objects) {
            text += "\n  ";
            text += object;
            text += " }";
        }
    }
    text += "\n  " + texture;
    if (!viewTransform.empty()) {
        text += "\n  ";
        text += viewTransform;
    }
    text += "\n}\n";
}

} // namespace

bool sphereBounds(const ModelState& store, SphereBounds& bounds) {
    bool any = false;
    const int end = slotIndex(store.nextSlot);
    for (int slot = 1; slot < end; ++slot) {
        const double r = radiusOf(store, slot);
        if (r == 0.0) continue;
        const Point c = centreOf(store, slot);
        if (!any) bounds = {c.x - r, c.x + r, c.y - r, c.y + r, c.z - r, c.z + r};
        bounds.minX = std::min(bounds.minX, c.x - r);
        bounds.maxX = std::max(bounds.maxX, c.x + r);
        bounds.minY = std::min(bounds.minY, c.y - r);
        bounds.maxY = std::max(bounds.maxY, c.y + r);
        bounds.minZ = std::min(bounds.minZ, c.z - r);
        bounds.maxZ = std::max(bounds.maxZ, c.z + r);
        any = true;
    }
    return any;
}

std::string povSceneText(const ModelState& store, const PovSceneOptions& options) {
    const int end = slotIndex(store.nextSlot);
    std::string text;
    text.reserve(2048 + static_cast<std::size_t>(end) * 200);
    text += "#version 3.7;\n"
            "// A Kemb model of ";
    text += std::to_string(end - 1);
    text += end == 2 ? " sphere" : " spheres";
    text += ", written for POV-Ray 3.7.\n\n"
            "global_settings { assumed_gamma 1.0 }\n\n"
            "background { color ";
    text += options.transparent ? "rgbt <0.02, 0.02, 0.035, 1>" : "rgb <0.02, 0.02, 0.035>";
    text += " }\n\n"
            "// The kembs' textures, in turn from the first kemb on: restyle the model\n"
            "// here.\n";
    for (std::size_t k = 0; k < kembPalette.size(); ++k) {
        text +=
            "#declare KembTexture" + std::to_string(k + 1) + " = texture {\n  pigment { color rgb ";
        appendColour(text, kembPalette[k]);
        text += " }\n  finish { ambient 0.08 diffuse 0.8 phong 0.45 phong_size 40 }\n}\n";
    }
    text += '\n';

    SphereBounds bounds;
    const std::string_view viewTransform =
        options.camera == PovCamera::Perspective ? appendPerspectiveCamera(text, options)
        : options.camera == PovCamera::Fit && sphereBounds(store, bounds)
            ? appendFitCamera(text, bounds)
            : appendPreviewCamera(text, options);

    // A kemb runs from a sphere whose flag is not 1 up to the next such one.
    int kembCount = 0;
    for (int first = 1; first < end;) {
        int last = first;
        while (last + 1 < end && store.joinFlag[last + 1] == 1) ++last;
        ++kembCount;
        appendKemb(text, store, options, first, last, kembCount, viewTransform);
        first = last + 1;
    }
    return text;
}
