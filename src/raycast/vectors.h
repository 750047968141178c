// Vector arithmetic of the ray-cast module's cameras and shading. Private to
// the module.
#pragma once

#include "raycast/raycast.h"

#include <cmath>

inline Vector3 operator+(const Vector3& a, const Vector3& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Vector3 operator-(const Vector3& a, const Vector3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Vector3 operator*(double k, const Vector3& a) {
    return {k * a.x, k * a.y, k * a.z};
}
inline double dot(const Vector3& a, const Vector3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
// Argument order matters: (1,0,0) with (0,1,0) gives (0,0,1), and swapping them flips the sign.
inline Vector3 cross(const Vector3& a, const Vector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double length(const Vector3& a) {
    return std::sqrt(dot(a, a));
}
// A zero vector comes back unchanged instead of dividing by zero. Multiplying by the reciprocal
// matches laneUnit step for step; dividing each component by n could round differently.
inline Vector3 unit(const Vector3& a) {
    const double n = length(a);
    return n > 0.0 ? (1.0 / n) * a : a;
}
