#pragma once
// Archives within archives (DCL NestedDepth): what the runs of one archive
// given to the library share, where a run inside another archive stands,
// how a file is recognised as an archive by its first bytes, and where the
// bytes of an inner archive are held while its entries are read.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Shared by the run of the archive given and every run below it.
struct NestShared {
    uint64_t budgetLeft = 0;  // bytes that may still be decoded inside inner archives
    uint64_t inMemory = 0;    // bytes of inner archives held in memory right now
};

// Where a run of an inner archive stands.
struct NestLevel {
    std::string chain;     // "deploy/site.war!/WEB-INF/lib/app.jar"
    std::string prefix;    // its folder below the first target, with "/": "deploy/site.war!/WEB-INF/lib/app.jar!/"
    std::string leafName;  // "app.jar": the name a single compressed file inside is listed under
    int level = 1;         // 1: directly inside the archive given
    // Size and CRC-32 of every inner archive on the way down, this one last.
    std::vector<std::pair<uint64_t, uint32_t>> branch;
};

// Bytes a file must start with to be tried as an archive.
constexpr size_t kArchiveHeadBytes = 264;

// The first bytes of a file's content start an archive we read: a zip
// (local header, empty end record, spanned marker) or one of the formats
// read through libarchive (the same signatures the archive given is
// sorted by).
bool startsLikeArchive(const unsigned char *head, size_t size);
// The same signatures without the zip ones.
bool startsLikeOtherArchive(const unsigned char *head, size_t size);

// One inner archive's bytes: in an anonymous memory file while all inner
// archives held at once stay under kInMemory, else in an unlinked file of
// the target folder. Either goes away with this object.
class InnerBytes {
public:
    static constexpr uint64_t kInMemory = uint64_t(64) << 20;

    // expected: the declared size, or UINT64_MAX when unknown. chargeBudget:
    // each byte taken counts against the shared budget.
    // knownCrc: the CRC-32 the bytes were checked against, else null and
    // it is computed as they come.
    InnerBytes(NestShared &shared, const std::string &targetFolder, uint64_t expected, bool chargeBudget,
               const uint32_t *knownCrc = nullptr);
    ~InnerBytes();
    InnerBytes(const InnerBytes &) = delete;
    InnerBytes &operator=(const InnerBytes &) = delete;

    // False once the budget is spent or a write failed; nothing more is taken.
    bool add(const char *data, size_t size);
    bool usable() const { return m_fd >= 0 && !m_failed && !m_overBudget; }
    bool overBudget() const { return m_overBudget; }
    int fd() const { return m_fd; }
    uint64_t size() const { return m_size; }
    uint32_t crc() const { return m_crc; }

private:
    NestShared &m_shared;
    int m_fd = -1;
    bool m_memory = false;
    bool m_charge = false;
    bool m_failed = false;
    bool m_overBudget = false;
    bool m_computeCrc = true;
    uint64_t m_size = 0;
    uint32_t m_crc = 0;
};
