// A ZIP package read back and checked part by part (stored or deflated
// entries, no ZIP64: a package past 4 GiB is refused as not whole).
#include "convert/package_check.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <vector>

namespace {

constexpr std::uint32_t endSignature = 0x06054b50;
constexpr std::uint32_t centralSignature = 0x02014b50;
constexpr std::uint32_t localSignature = 0x04034b50;
constexpr std::size_t endSize = 22, centralSize = 46, localSize = 30;
constexpr std::size_t longestComment = 0xffff;

// Reads a little-endian number from its highest byte down: 50 4b 05 06 gives 0x06054b50. Nothing
// is bounds-checked here, so callers first make sure that `at + width` lies inside `bytes`.
std::uint32_t numberAt(std::string_view bytes, std::size_t at, int width) {
    std::uint32_t value = 0;
    for (int n = width; n-- > 0;) value = value << 8 | static_cast<unsigned char>(bytes[at + n]);
    return value;
}

bool sameLetters(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// "" when the entry's data inflates (or, stored, is) `size` bytes of the CRC.
std::string dataFault(std::string_view data, unsigned method, std::uint32_t size,
                      std::uint32_t crc) {
    if (method == 0) {
        if (data.size() != size) return "a stored part of the wrong length";
        const auto* start = reinterpret_cast<const Bytef*>(data.data());
        return crc32_z(0, start, data.size()) == crc ? "" : "a part whose CRC does not match";
    }
    if (method != 8) return "a part compressed by method " + std::to_string(method);
    z_stream stream{};
    // Negative window bits select raw deflate, which is how ZIP holds its data: no zlib header or
    // checksum, hence the CRC summed here.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return "no memory to inflate a part";
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    std::vector<Bytef> buffer(1 << 16);
    uLong sum = crc32_z(0, nullptr, 0);
    std::size_t out = 0;
    int status = Z_OK;
    // Each pass overwrites the same 64 KiB buffer once its bytes are summed, so memory use does
    // not grow with the part.
    while (status == Z_OK) {
        stream.next_out = buffer.data();
        stream.avail_out = static_cast<uInt>(buffer.size());
        status = inflate(&stream, Z_NO_FLUSH);
        const std::size_t got = buffer.size() - stream.avail_out;
        sum = crc32_z(sum, buffer.data(), got);
        out += got;
        // Input used up with nothing produced: the stream never reached its end, and leaving with
        // Z_OK makes the test below report that.
        if (status == Z_OK && got == 0 && stream.avail_in == 0) break;
    }
    inflateEnd(&stream);
    if (status != Z_STREAM_END) return "a part whose compressed data is cut short or damaged";
    if (out != size) return "a part of the wrong length";
    return sum == crc ? "" : "a part whose CRC does not match";
}

} // namespace

// Works from the tail forward: end record, central directory, then each entry's local header and
// data. Each range is tested before it is read, and the first fault found ends the check.
std::string packageFault(std::string_view bytes, std::span<const std::string_view> parts) {
    // The end record: the last signature that leaves room for its comment.
    if (bytes.size() < endSize) return "no end record";
    std::size_t end = std::string_view::npos;
    // A comment limits how far back the record can start: for 100000 bytes, 100000 - 22 - 65535 =
    // 34443. Comparing first keeps the unsigned subtraction from wrapping in smaller packages.
    const std::size_t lowest =
        bytes.size() - endSize > longestComment ? bytes.size() - endSize - longestComment : 0;
    for (std::size_t at = bytes.size() - endSize + 1; at-- > lowest;) {
        if (numberAt(bytes, at, 4) == endSignature &&
            at + endSize + numberAt(bytes, at + 20, 2) == bytes.size()) {
            end = at;
            break;
        }
    }
    if (end == std::string_view::npos) return "no end record";
    const std::uint32_t entries = numberAt(bytes, end + 10, 2);
    const std::uint32_t directorySize = numberAt(bytes, end + 12, 4);
    const std::uint32_t directory = numberAt(bytes, end + 16, 4);
    // The directory must touch the end record: one at 1000 of 200 bytes needs `end` at 1200. This
    // also keeps `directory` within `bytes` for the checks below.
    if (numberAt(bytes, end + 8, 2) != entries || std::size_t{directory} + directorySize != end)
        return "a central directory that is not where the end record says";

    std::vector<bool> found(parts.size(), false);
    std::size_t at = directory;
    for (std::uint32_t entry = 0; entry < entries; ++entry) {
        if (at + centralSize > end || numberAt(bytes, at, 4) != centralSignature)
            return "a central directory cut short";
        const unsigned method = numberAt(bytes, at + 10, 2);
        const std::uint32_t crc = numberAt(bytes, at + 16, 4);
        const std::uint32_t packed = numberAt(bytes, at + 20, 4);
        const std::uint32_t size = numberAt(bytes, at + 24, 4);
        const std::size_t nameLength = numberAt(bytes, at + 28, 2);
        const std::size_t extras = numberAt(bytes, at + 30, 2) + numberAt(bytes, at + 32, 2);
        const std::size_t local = numberAt(bytes, at + 42, 4);
        // Tested before `at` moves on, so the name is complete and `at` never passes `end`.
        if (at + centralSize + nameLength + extras > end) return "a central directory cut short";
        const std::string_view name = bytes.substr(at + centralSize, nameLength);
        at += centralSize + nameLength + extras;

        if (local + localSize > directory || numberAt(bytes, local, 4) != localSignature ||
            bytes.substr(local + localSize, nameLength) != name)
            return "a part whose header is missing";
        // The local header's own name and extra lengths are used, since its extra field may differ
        // from the directory's. With `local` 0, an 8-byte name and no extras, data starts at 38.
        const std::size_t data =
            local + localSize + numberAt(bytes, local + 26, 2) + numberAt(bytes, local + 28, 2);
        if (data + packed > directory) return "a part cut short";
        // Entries not named in `parts` are checked too; one damaged part fails the package.
        if (std::string fault = dataFault(bytes.substr(data, packed), method, size, crc);
            !fault.empty())
            return fault + " (" + std::string(name) + ")";
        for (std::size_t n = 0; n < parts.size(); ++n)
            if (sameLetters(parts[n], name)) found[n] = true;
    }
    // Bytes left after the counted entries mean that the count and the directory size disagree.
    if (at != end) return "a central directory of the wrong length";
    for (std::size_t n = 0; n < parts.size(); ++n)
        if (!found[n]) return "no part " + std::string(parts[n]);
    return "";
}
