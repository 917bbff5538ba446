#include <algorithm>
#include <cstdint>
#include <vector>

#include "editor/file_access.h"

namespace vureroz {

namespace {

// Large enough that a copy of a big file does not crawl, small enough to sit
// on the heap for the moment of a save.
constexpr std::size_t kChunkSize = 64 * 1024;

bool allZero(const std::uint8_t* bytes, std::size_t count) {
    return std::all_of(bytes, bytes + count, [](std::uint8_t byte) { return byte == 0; });
}

void writeWhole(OpenFile& target, std::int64_t offset, const std::uint8_t* bytes,
                std::size_t count) {
    const char* data = reinterpret_cast<const char*>(bytes);
    // A short write is retried; one that writes nothing raises.
    for (std::size_t written = 0; written < count;) {
        written += target.writeAt(offset + static_cast<std::int64_t>(written), data + written,
                                  count - written);
    }
}

}  // namespace

void FileSystem::copy(OpenFile& source, OpenFile& target) {
    std::vector<std::uint8_t> chunk(kChunkSize);
    std::int64_t offset = 0;
    for (;;) {
        const std::size_t count = source.readAt(offset, chunk.data(), chunk.size());
        if (!allZero(chunk.data(), count)) writeWhole(target, offset, chunk.data(), count);
        offset += static_cast<std::int64_t>(count);
        if (count < chunk.size()) break;
    }
    if (target.size() < offset) target.resize(offset);
}

}  // namespace vureroz
