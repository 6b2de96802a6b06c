#pragma once
// The zip file format as this library reads it: record signatures, the
// fixed parts of each record with their field offsets, little-endian
// readers and writers, and the one CRC-32 used everywhere.
// (PKWARE APPNOTE 6.3; every multi-byte field is little-endian.)

#include <cstddef>
#include <cstdint>
#include <string>

namespace zipformat {

constexpr uint32_t kLocalSignature = 0x04034b50;       // "PK\3\4"
constexpr uint32_t kCentralSignature = 0x02014b50;     // "PK\1\2"
constexpr uint32_t kEndSignature = 0x06054b50;         // "PK\5\6"
constexpr uint32_t kZip64EndSignature = 0x06064b50;    // "PK\6\6"
constexpr uint32_t kZip64LocatorSignature = 0x07064b50;  // "PK\6\7"
constexpr uint32_t kDescriptorSignature = 0x08074b50;  // "PK\7\8", optional before a data descriptor

// Local file header, 30 bytes, then name and extra field.
namespace local {
constexpr size_t kSize = 30;
constexpr size_t kFlags = 6, kMethod = 8, kTime = 10, kDate = 12, kCrc = 14, kCompressed = 18,
                 kSize32 = 22, kNameLength = 26, kExtraLength = 28;
}

// Central directory header, 46 bytes, then name, extra field and comment.
namespace central {
constexpr size_t kSize = 46;
constexpr size_t kMadeBy = 4, kNeeded = 6, kFlags = 8, kMethod = 10, kTime = 12, kDate = 14, kCrc = 16,
                 kCompressed = 20, kSize32 = 24, kNameLength = 28, kExtraLength = 30, kCommentLength = 32,
                 kDisk = 34, kInternal = 36, kExternal = 38, kLocalOffset = 42;
}

// End of central directory record, 22 bytes, then the archive comment.
namespace end {
constexpr size_t kSize = 22;
constexpr size_t kDisk = 4, kDirDisk = 6, kEntriesHere = 8, kEntries = 10, kDirSize = 12,
                 kDirOffset = 16, kCommentLength = 20;
constexpr size_t kMaxComment = 65535;
}

// Zip64 end of central directory locator (20 bytes) and record (56 bytes).
namespace zip64 {
constexpr size_t kLocatorSize = 20;
constexpr size_t kLocatorDisk = 4, kLocatorRecord = 8, kLocatorDisks = 16;
constexpr size_t kRecordSize = 56;
constexpr size_t kRecordDisk = 16, kRecordDirDisk = 20, kRecordEntriesHere = 24, kRecordEntries = 32,
                 kRecordDirSize = 40, kRecordDirOffset = 48;
}

// General purpose flags and extra fields.
constexpr uint16_t kFlagEncrypted = 1u << 0;
constexpr uint16_t kFlagDescriptor = 1u << 3;
constexpr uint16_t kFlagStrongEncryption = 1u << 6;
constexpr uint16_t kFlagUtf8 = 1u << 11;
constexpr uint16_t kExtraZip64 = 0x0001;
constexpr uint16_t kExtraUnicodePath = 0x7075;
constexpr uint16_t kExtraWinZipAes = 0x9901;
constexpr uint16_t kMethodStored = 0, kMethodDeflated = 8, kMethodWinZipAes = 99;
constexpr uint32_t kSaturated32 = 0xFFFFFFFFu;
constexpr uint16_t kSaturated16 = 0xFFFFu;

inline uint16_t le16(const unsigned char *p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t le32(const unsigned char *p) { return uint32_t(le16(p)) | (uint32_t(le16(p + 2)) << 16); }
inline uint64_t le64(const unsigned char *p) { return uint64_t(le32(p)) | (uint64_t(le32(p + 4)) << 32); }

// Appends `value` as `size` little-endian bytes.
inline void putLe(std::string &out, uint64_t value, size_t size)
{
    for (size_t i = 0; i < size; ++i)
        out.push_back(char(uint8_t(value >> (8 * i))));
}

// The extra field with this id among [extra, extra + length): its data and
// size, or null. A field that runs past the end is not there.
const unsigned char *findExtra(const unsigned char *extra, size_t length, uint16_t id, size_t &size);

} // namespace zipformat

// CRC-32 as zip uses it (ISA-L's when the build has it, zlib's otherwise);
// start with crc = 0.
uint32_t zipCrc32(uint32_t crc, const void *data, size_t size);

// Reads exactly `size` bytes at `offset`; false when they are not all there.
bool readAt(int fd, uint64_t offset, void *buffer, size_t size);
