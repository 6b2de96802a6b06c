#pragma once
// The CRC-32 a rar or rar5 file header declares for its data. libarchive
// (3.6) does not compare it for stored entries, so the entry check does:
// found from where libarchive says the entry's headers began.

#include <cstddef>
#include <cstdint>
#include <functional>

// Reads `size` bytes at `offset`: false when they are not all there.
using RarRead = std::function<bool(uint64_t offset, void *buffer, size_t size)>;

// The first file header at or after `position` (past the signature and the
// blocks that are no file's): true with its data's CRC-32 when it declares
// one for the whole file (not a part of a file split across volumes).
bool rarFileCrc(const RarRead &read, uint64_t position, bool rar5, uint32_t &crc);
