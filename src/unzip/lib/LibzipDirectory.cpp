/*
 * Writes a central directory and end records that libzip reads in place of the archive's own. Each
 * entry becomes a record named "e" plus its index, so libzip's index i is our entry i. An entry
 * libzip cannot read becomes an empty stored file with no flags. Values too large for 32 bits go
 * to a zip64 extra field, and a zip64 end record and locator are added when the count, offset or
 * directory size need them.
 */
#include "LibzipDirectory.h"

#include "ZipFormat.h"

#include <zip.h>

using namespace zipformat;

namespace {

void putRecord(std::string &out, const ZipEntry &e, size_t index)
{
    const std::string name = "e" + std::to_string(index);
    // An entry whose local header was not found, or whose encryption is unknown, keeps only its
    // time, CRC and attributes.
    const bool readable = e.localHeaderFound && e.encryption != ZIP_EM_UNKNOWN;
    // Entries libzip is never asked about go in as empty stored files.
    const uint16_t flags = readable ? uint16_t(e.flags & ~kFlagUtf8) : 0;
    const uint16_t method = readable ? e.method : kMethodStored;
    const uint64_t compressed = readable ? e.compressed : 0;
    const uint64_t size = readable ? e.size : 0;
    const uint64_t offset = readable ? e.localOffset : 0;

    std::string zip64;
    // A value at or above kSaturated32 is appended to the zip64 field, and the saturated value
    // stands in the 32-bit slot. The calls run size, compressed, offset: the order zip64 fields
    // take.
    auto wide = [&](uint64_t value) {
        if (value < kSaturated32)
            return value;
        putLe(zip64, value, 8);
        return uint64_t(kSaturated32);
    };
    const uint64_t size32 = wide(size);
    const uint64_t compressed32 = wide(compressed);
    const uint64_t offset32 = wide(offset);
    std::string extra;
    if (!zip64.empty()) {
        putLe(extra, kExtraZip64, 2);
        putLe(extra, zip64.size(), 2);
        extra += zip64;
    }
    if (readable && e.hasAesField) {
        putLe(extra, kExtraWinZipAes, 2);
        putLe(extra, ZipEntry::kAesFieldSize, 2);
        extra.append(e.aesField, ZipEntry::kAesFieldSize);
    }
    putLe(out, kCentralSignature, 4);
    putLe(out, e.madeBy, 2);
    // Version needed: 45 when a zip64 field was written, else 20.
    putLe(out, zip64.empty() ? 20 : 45, 2);
    putLe(out, flags, 2);
    putLe(out, method, 2);
    putLe(out, e.dosTime, 4);
    putLe(out, e.crc, 4);
    putLe(out, compressed32, 4);
    putLe(out, size32, 4);
    putLe(out, name.size(), 2);
    putLe(out, extra.size(), 2);
    putLe(out, 0, 2);  // comment
    putLe(out, 0, 2);  // disk
    putLe(out, 0, 2);  // internal attributes
    putLe(out, e.external, 4);
    putLe(out, offset32, 4);
    out += name;
    out += extra;
}

} // namespace

std::string libzipDirectory(const ZipDirectory &dir, uint64_t at)
{
    std::string out;
    out.reserve(dir.entries.size() * 64 + 128);
    for (size_t i = 0; i < dir.entries.size(); ++i)
        putRecord(out, dir.entries[i], i);
    const uint64_t size = out.size();
    const uint64_t count = dir.entries.size();
    // Example: 70000 entries, or a directory starting at 5 GiB, turns on the zip64 records.
    const bool needs64 = count >= kSaturated16 || at >= kSaturated32 || size >= kSaturated32;
    if (needs64) {
        // The zip64 end record sits right behind the central records, which start at `at`.
        const uint64_t record = at + size;
        putLe(out, kZip64EndSignature, 4);
        // The record's size excludes its 4-byte signature and this 8-byte size field itself.
        putLe(out, zip64::kRecordSize - 12, 8);
        putLe(out, 45, 2);
        putLe(out, 45, 2);
        putLe(out, 0, 4);
        putLe(out, 0, 4);
        putLe(out, count, 8);
        putLe(out, count, 8);
        putLe(out, size, 8);
        putLe(out, at, 8);
        putLe(out, kZip64LocatorSignature, 4);
        putLe(out, 0, 4);
        putLe(out, record, 8);
        // Total number of disks: one.
        putLe(out, 1, 4);
    }
    putLe(out, kEndSignature, 4);
    putLe(out, 0, 2);
    putLe(out, 0, 2);
    // With zip64, the classic end record carries only the saturated values, so the zip64 record's
    // values are used.
    putLe(out, needs64 ? kSaturated16 : count, 2);
    putLe(out, needs64 ? kSaturated16 : count, 2);
    putLe(out, needs64 ? kSaturated32 : size, 4);
    putLe(out, needs64 ? kSaturated32 : at, 4);
    putLe(out, 0, 2);
    return out;
}
