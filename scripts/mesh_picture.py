#!/usr/bin/env python3
"""Renders a mesh file written by `kemb convert` with POV-Ray: a binary STL
(one colour) or an ASCII PLY (the colours of its points), its triangles
flat-shaded so that the facets show, seen from the front and a little
above. Used for the README's picture: it shows the file, not the model the
file came from.

    python3 scripts/mesh_picture.py IN.stl|IN.ply OUT.png [WIDTH HEIGHT]
"""
import os
import struct
import subprocess
import sys
import tempfile


def read_stl(path):
    with open(path, "rb") as f:
        data = f.read()
    (count,) = struct.unpack_from("<I", data, 80)
    points, index, faces = [], {}, []
    for n in range(count):
        values = struct.unpack_from("<12f", data, 84 + 50 * n)
        face = []
        for corner in range(3):
            p = values[3 + 3 * corner : 6 + 3 * corner]
            if p not in index:
                index[p] = len(points)
                points.append(p)
            face.append(index[p])
        faces.append(face)
    return points, faces


def read_ply(path):
    with open(path) as f:
        lines = f.read().split("\n")
    end = lines.index("end_header")
    vertices = int(next(l for l in lines if l.startswith("element vertex")).split()[2])
    points, colours = [], []
    for line in lines[end + 1 : end + 1 + vertices]:
        v = line.split()
        points.append(tuple(float(x) for x in v[0:3]))
        colours.append(tuple(int(c) for c in v[6:9]))
    faces = []
    for line in lines[end + 1 + vertices :]:
        v = line.split()
        if len(v) == 4:
            faces.append([int(i) for i in v[1:4]])
    return points, faces, colours


def scene(points, faces, width, height, colours=None):
    low = [min(p[a] for p in points) for a in range(3)]
    high = [max(p[a] for p in points) for a in range(3)]
    centre = [(low[a] + high[a]) / 2 for a in range(3)]
    size = max(high[0] - low[0], (high[1] - low[1]) * width / height)
    # STL's y is the model's Y (up); POV-Ray's is left-handed, so z flips.
    vertices = ",\n".join("<%.6f,%.6f,%.6f>" % (p[0], p[1], -p[2]) for p in points)
    if colours:
        # One texture per distinct colour, each point naming its own.
        palette = sorted(set(colours))
        textures = ",\n".join(
            "texture { pigment { color srgb <%.4f,%.4f,%.4f> } finish { Surface } }"
            % tuple(c / 255 for c in rgb) for rgb in palette)
        which = {rgb: n for n, rgb in enumerate(palette)}
        texture_list = f"texture_list {{ {len(palette)},\n{textures} }}"
        triangles = ",\n".join(
            "<%d,%d,%d>,%d,%d,%d" % (*f, *(which[colours[i]] for i in f)) for f in faces)
        own_texture = ""
    else:
        texture_list = ""
        triangles = ",\n".join("<%d,%d,%d>" % tuple(f) for f in faces)
        own_texture = "texture { pigment { color srgb <0.85, 0.45, 0.16> } finish { Surface } }"
    distance = 1.6 * size
    return f"""#version 3.7;
global_settings {{ assumed_gamma 1.0 }}
background {{ color rgb <0.93, 0.94, 0.96> }}
camera {{
  orthographic
  location <{centre[0]:.6f}, {centre[1] + 0.35 * distance:.6f}, {-centre[2] - distance:.6f}>
  look_at <{centre[0]:.6f}, {centre[1]:.6f}, {-centre[2]:.6f}>
  right x * {1.08 * size:.6f}
  up y * {1.08 * size * height / width:.6f}
}}
light_source {{ <{centre[0] - 2 * size:.6f}, {centre[1] + 3 * size:.6f}, {-centre[2] - 3 * size:.6f}>
  color rgb 1.0 }}
light_source {{ <{centre[0] + 3 * size:.6f}, {centre[1]:.6f}, {-centre[2] - size:.6f}>
  color rgb 0.35 shadowless }}
#declare Surface = finish {{ ambient 0.12 diffuse 0.75 specular 0.25 roughness 0.02 }}
mesh2 {{
  vertex_vectors {{ {len(points)},
{vertices} }}
  {texture_list}
  face_indices {{ {len(faces)},
{triangles} }}
  {own_texture}
}}
"""


def main():
    if len(sys.argv) not in (3, 5):
        sys.exit(__doc__)
    width, height = (int(sys.argv[3]), int(sys.argv[4])) if len(sys.argv) == 5 else (800, 560)
    if sys.argv[1].lower().endswith(".ply"):
        points, faces, colours = read_ply(sys.argv[1])
    else:
        (points, faces), colours = read_stl(sys.argv[1]), None
    with tempfile.TemporaryDirectory() as folder:
        pov = os.path.join(folder, "mesh.pov")
        with open(pov, "w") as f:
            f.write(scene(points, faces, width, height, colours))
        subprocess.run(["povray", "-D", "+A0.1", "-GA", f"+W{width}", f"+H{height}",
                        f"+I{pov}", f"+O{os.path.abspath(sys.argv[2])}"], check=True)


if __name__ == "__main__":
    main()
