// Embree is opened the first time the ray cast calls it, not at every start
// of the program: its library and TBB cost the dynamic loader more than the
// rest of a start together. The program links none of Embree; each routine
// the ray cast uses is defined here with Embree's own declaration and hands
// the call to the library's routine, found once. A routine not listed here
// does not link.
#include "platform/modules.h"

#include <embree3/rtcore.h>

#include <stdexcept>
#include <string>

namespace {

constexpr const char* embreeLibrary = "libembree3.so.3";

// The library's routine of the same name and type as `routine`, found the
// first time; a library that cannot be opened ends the command with the
// reason.
template <auto routine> decltype(routine) embree(const char* name) {
    static const auto found = [name] {
        std::string failure;
        void* address = libraryRoutine(embreeLibrary, name, failure);
        if (!address) throw std::runtime_error("cannot load the ray-cast library: " + failure);
        return reinterpret_cast<decltype(routine)>(address);
    }();
    return found;
}

} // namespace

RTCDevice rtcNewDevice(const char* config) {
    return embree<&rtcNewDevice>("rtcNewDevice")(config);
}

void rtcReleaseDevice(RTCDevice device) {
    embree<&rtcReleaseDevice>("rtcReleaseDevice")(device);
}

RTCScene rtcNewScene(RTCDevice device) {
    return embree<&rtcNewScene>("rtcNewScene")(device);
}

void rtcReleaseScene(RTCScene scene) {
    embree<&rtcReleaseScene>("rtcReleaseScene")(scene);
}

void rtcCommitScene(RTCScene scene) {
    embree<&rtcCommitScene>("rtcCommitScene")(scene);
}

void rtcAttachGeometryByID(RTCScene scene, RTCGeometry geometry, unsigned int geomID) {
    embree<&rtcAttachGeometryByID>("rtcAttachGeometryByID")(scene, geometry, geomID);
}

void rtcDetachGeometry(RTCScene scene, unsigned int geomID) {
    embree<&rtcDetachGeometry>("rtcDetachGeometry")(scene, geomID);
}

RTCGeometry rtcNewGeometry(RTCDevice device, enum RTCGeometryType type) {
    return embree<&rtcNewGeometry>("rtcNewGeometry")(device, type);
}

void* rtcSetNewGeometryBuffer(RTCGeometry geometry, enum RTCBufferType type, unsigned int slot,
                              enum RTCFormat format, size_t byteStride, size_t itemCount) {
    return embree<&rtcSetNewGeometryBuffer>("rtcSetNewGeometryBuffer")(geometry, type, slot, format,
                                                                       byteStride, itemCount);
}

void rtcCommitGeometry(RTCGeometry geometry) {
    embree<&rtcCommitGeometry>("rtcCommitGeometry")(geometry);
}

void rtcReleaseGeometry(RTCGeometry geometry) {
    embree<&rtcReleaseGeometry>("rtcReleaseGeometry")(geometry);
}

void rtcIntersect8(const int* valid, RTCScene scene, struct RTCIntersectContext* context,
                   struct RTCRayHit8* rayhit) {
    embree<&rtcIntersect8>("rtcIntersect8")(valid, scene, context, rayhit);
}
