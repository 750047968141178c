// The 3MF package, made here rather than by Assimp: its model part names
// each object's colour on the object (every triangle then has it) and
// writes each coordinate with the fewest digits that read back as the same
// float, and the package is a zip made in memory with zlib, so that the
// bytes go to disk through the safe write like every other file's.
#include "mesh/three_mf.h"

#include "model/kemb_colours.h"
#include "platform/errors.h"

#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <map>

namespace {

// Builds the package in memory: modelPart turns the mesh into XML, one object per body, and
// ZipWriter compresses that and two small fixed parts into one byte string. Each add appends a
// finished entry to the shared bytes and remembers where it began; finish then writes the central
// directory from those records. All adds must therefore come before finish, which is called once,
// since it moves the bytes out.
void appendFloat(std::string& text, float value) {
    char digits[32];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    text.append(digits, end);
}

// The largest 64-bit value has 20 digits, so the buffer holds it and the conversion's error needs
// no check.
void appendNumber(std::string& text, std::size_t value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    text.append(digits, end);
}

// An empty mesh gives a model without materials, objects or build items. Otherwise resource id 1
// is the material list and body n is object n + 2, a numbering the build list at the end repeats.
std::string modelPart(const TriangleMesh& mesh) {
    const std::vector<std::vector<std::uint32_t>> bodies =
        mesh.triangles.empty() ? std::vector<std::vector<std::uint32_t>>{} : bodyTriangles(mesh);
    // The kemb of each body: the one that owns most of its triangles.
    std::vector<int> bodyKemb;
    std::map<int, std::size_t> materialOf;
    for (const auto& triangles : bodies) {
        std::map<int, std::size_t> votes;
        for (std::uint32_t t : triangles) {
            const auto& corners = mesh.triangles[t];
            const int a = mesh.pointKemb[corners[0]], b = mesh.pointKemb[corners[1]],
                      c = mesh.pointKemb[corners[2]];
            // Corners of kembs 4, 7, 7 vote for 7; corners 4, 7, 9, all different, vote for the
            // first, 4.
            ++votes[(b == c && a != b) ? b : a];
        }
        // The map runs in order of kemb and the first maximum is taken, so a tie goes to the lower
        // kemb. Each body must have a triangle, or there would be no element to read.
        const int kemb =
            std::max_element(votes.begin(), votes.end(), [](const auto& x, const auto& y) {
                return x.second < y.second;
            })->first;
        bodyKemb.push_back(kemb);
        // Only the key matters here; the index is set once all the kembs are known. Bodies of
        // kembs 5, 2, 5 end with material 0 for kemb 2 and 1 for kemb 5.
        materialOf.emplace(kemb, 0);
    }
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<model unit=\"millimeter\" xml:lang=\"en-US\" "
                       "xmlns=\"http://schemas.microsoft.com/3dmanufacturing/core/2015/02\">\n"
                       " <resources>\n";
    if (!materialOf.empty()) {
        text += "  <basematerials id=\"1\">\n";
        std::size_t index = 0;
        for (auto& [kemb, material] : materialOf) {
            material = index++;
            char line[96];
            std::snprintf(line, sizeof line, "   <base name=\"kemb%d\" displaycolor=\"#%06X\"/>\n",
                          kemb, static_cast<unsigned>(kembColourRgb(kemb)));
            text += line;
        }
        text += "  </basematerials>\n";
    }
    // A point's vertex number within the current object, -1 where it has none yet.
    std::vector<std::int64_t> newIndex(mesh.points.size(), -1);
    for (std::size_t body = 0; body < bodies.size(); ++body) {
        text += "  <object id=\"";
        appendNumber(text, body + 2);
        text += "\" type=\"model\" pid=\"1\" pindex=\"";
        appendNumber(text, materialOf[bodyKemb[body]]);
        text += "\">\n   <mesh>\n    <vertices>\n";
        std::vector<std::uint32_t> used;
        // Vertices are numbered from 0 in order of first use: triangles (7, 3, 9) and (3, 7, 12)
        // write points 7, 3, 9, 12 and become (0, 1, 2) and (1, 0, 3).
        for (std::uint32_t t : bodies[body]) {
            for (std::uint32_t point : mesh.triangles[t]) {
                if (newIndex[point] >= 0) continue;
                newIndex[point] = static_cast<std::int64_t>(used.size());
                used.push_back(point);
                const auto& p = mesh.points[point];
                text += "     <vertex x=\"";
                appendFloat(text, p[0]);
                text += "\" y=\"";
                appendFloat(text, p[1]);
                text += "\" z=\"";
                appendFloat(text, p[2]);
                text += "\"/>\n";
            }
        }
        text += "    </vertices>\n    <triangles>\n";
        for (std::uint32_t t : bodies[body]) {
            const auto& corners = mesh.triangles[t];
            text += "     <triangle v1=\"";
            appendNumber(text, static_cast<std::size_t>(newIndex[corners[0]]));
            text += "\" v2=\"";
            appendNumber(text, static_cast<std::size_t>(newIndex[corners[1]]));
            text += "\" v3=\"";
            appendNumber(text, static_cast<std::size_t>(newIndex[corners[2]]));
            text += "\"/>\n";
        }
        text += "    </triangles>\n   </mesh>\n  </object>\n";
        // Resetting just the points used readies the table for the next body without clearing it
        // whole.
        for (std::uint32_t point : used) newIndex[point] = -1;
    }
    text += " </resources>\n <build>\n";
    for (std::size_t body = 0; body < bodies.size(); ++body) {
        text += "  <item objectid=\"";
        appendNumber(text, body + 2);
        text += "\"/>\n";
    }
    text += " </build>\n</model>\n";
    return text;
}

// Lowest byte first: 0x04034b50 in 4 bytes is 50 4b 03 04. Higher bytes are dropped, so a value
// must fit its size.
void appendLittle(std::string& bytes, std::uint64_t value, int size) {
    for (int n = 0; n < size; ++n) bytes.push_back(static_cast<char>((value >> (8 * n)) & 0xff));
}

// A zip of the named parts, each deflated.
class ZipWriter {
  public:
    void add(const std::string& name, const std::string& content) {
        // The zip's size fields and zlib's input count are 32 bits wide.
        if (content.size() > 0xffffffffu) tooLarge();
        z_stream stream{};
        // The negative window bits ask for raw deflate data, without zlib's own header and
        // trailer, as a zip entry needs.
        if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) !=
            Z_OK)
            tooLarge();
        // Room for the worst case lets a single deflate call finish the stream; the string is cut
        // to the true length afterwards.
        std::string packed(deflateBound(&stream, content.size()), '\0');
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
        stream.avail_in = static_cast<uInt>(content.size());
        stream.next_out = reinterpret_cast<Bytef*>(packed.data());
        stream.avail_out = static_cast<uInt>(packed.size());
        const int result = deflate(&stream, Z_FINISH);
        packed.resize(stream.total_out);
        deflateEnd(&stream);
        if (result != Z_STREAM_END) tooLarge();
        // The checksum is of the content before compression.
        const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(content.data()),
                                static_cast<uInt>(content.size()));
        // The offset is taken before anything of this entry is appended, so it points at the local
        // header's signature.
        Entry entry{name, crc, packed.size(), content.size(), bytes_.size()};
        if (entry.offset > 0xffffffffu || entry.packed > 0xffffffffu) tooLarge();
        appendLittle(bytes_, 0x04034b50, 4);
        header(entry);
        bytes_ += name;
        bytes_ += packed;
        entries_.push_back(entry);
    }
    // Writes one central record for each entry, then the end record, which tells a reader where
    // the directory starts and how long it is.
    std::string finish() {
        const std::size_t start = bytes_.size();
        for (const Entry& entry : entries_) {
            appendLittle(bytes_, 0x02014b50, 4);
            appendLittle(bytes_, 20, 2); // made by
            header(entry);
            appendLittle(bytes_, 0, 2); // comment
            appendLittle(bytes_, 0, 2); // disk
            appendLittle(bytes_, 0, 2); // internal attributes
            appendLittle(bytes_, 0, 4); // external attributes
            appendLittle(bytes_, entry.offset, 4);
            bytes_ += entry.name;
        }
        const std::size_t size = bytes_.size() - start;
        if (start > 0xffffffffu) tooLarge();
        appendLittle(bytes_, 0x06054b50, 4);
        // Both disk numbers are zero, as the archive is in one piece; for the same reason the
        // entry count is written twice below, for this disk and in total.
        appendLittle(bytes_, 0, 2);
        appendLittle(bytes_, 0, 2);
        appendLittle(bytes_, entries_.size(), 2);
        appendLittle(bytes_, entries_.size(), 2);
        appendLittle(bytes_, size, 4);
        appendLittle(bytes_, start, 4);
        appendLittle(bytes_, 0, 2);
        return std::move(bytes_);
    }

  private:
    struct Entry {
        std::string name;
        uLong crc;
        std::size_t packed, size, offset;
    };
    // The fields a local header and a central record share, from the
    // version needed to the extra field's length.
    void header(const Entry& entry) {
        appendLittle(bytes_, 20, 2);   // version needed
        appendLittle(bytes_, 0, 2);    // flags
        appendLittle(bytes_, 8, 2);    // deflate
        appendLittle(bytes_, 0, 2);    // time
        // With time and date fixed, the bytes don't depend on when the package is made.
        appendLittle(bytes_, 0x21, 2); // date: 1980-01-01
        appendLittle(bytes_, entry.crc, 4);
        appendLittle(bytes_, entry.packed, 4);
        appendLittle(bytes_, entry.size, 4);
        appendLittle(bytes_, entry.name.size(), 2);
        appendLittle(bytes_, 0, 2);
    }
    [[noreturn]] static void tooLarge() {
        std::fputs("kemb: the 3MF package could not be made: its model is over 4 GiB\n", stderr);
        raiseError(ErrorCode::deviceIoError);
    }

    std::string bytes_;
    std::vector<Entry> entries_;
};

} // namespace

std::string threeMfBytes(const TriangleMesh& mesh) {
    ZipWriter zip;
    // Types are given by file extension, so a part with another extension would need its own entry
    // here.
    zip.add("[Content_Types].xml",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
            "<Default Extension=\"rels\" "
            "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
            "<Default Extension=\"model\" "
            "ContentType=\"application/vnd.ms-package.3dmanufacturing-3dmodel+xml\"/></Types>\n");
    // The target must match the name the model part is added under, apart from the leading slash,
    // or a reader can't find the model.
    zip.add("_rels/.rels", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<Relationships "
                           "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                           "<Relationship Target=\"/3D/3dmodel.model\" Id=\"rel0\" "
                           "Type=\"http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel\"/>"
                           "</Relationships>\n");
    zip.add("3D/3dmodel.model", modelPart(mesh));
    return zip.finish();
}
