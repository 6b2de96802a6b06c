#pragma once
// Archives within archives (DCL NestedDepth): what the runs of one archive
// given to the library share, where a run inside another archive stands,
// how a file is recognised as an archive by its first bytes, and where the
// bytes of an inner archive are held while its entries are read.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Shared by the run of the archive given and every run below it.
struct NestShared {
    uint64_t budgetLeft = 0;  // bytes that may still be decoded inside inner archives
    uint64_t inMemory = 0;    // bytes of inner archives held in memory right now
    // The archive given, for an inner archive of its size: its CRC-32 is
    // read only then, once.
    int givenFd = -1;
    uint64_t givenSize = 0;
    bool givenCrcRead = false;
    bool givenCrcKnown = false;
    uint32_t givenCrc = 0;
};

// Whether an inner archive of this size and CRC-32 is the archive given
// (an archive that holds itself) by its size and, if that is the same, its
// CRC-32.
bool isArchiveGiven(NestShared &shared, uint64_t size, uint32_t crc);

// Where a run of an inner archive stands.
struct NestLevel {
    std::string chain;     // "deploy/site.war!/WEB-INF/lib/app.jar"
    std::string prefix;    // its folder below the first target, with "/": "deploy/site.war!/WEB-INF/lib/app.jar!/"
    std::string leafName;  // "app.jar": the name a single compressed file inside is listed under
    int level = 1;         // 1: directly inside the archive given
    // Size and CRC-32 of every inner archive on the way down, this one last.
    std::vector<std::pair<uint64_t, uint32_t>> branch;
};

// The first bytes that show every signature but an iso9660 image's (a
// tar's lies at 257), and those that show an image's ("CD001" at 32769).
constexpr size_t kArchiveHeadBytes = 512;
constexpr size_t kIsoHeadBytes = 32774;

// The first bytes of a file's content start an archive we read: a zip
// (local header, empty end record, spanned marker) or one of the formats
// read through libarchive (the same signatures the archive given is
// sorted by, and an iso9660 image's when the head is long enough).
bool startsLikeArchive(const unsigned char *head, size_t size);
// The same signatures without the zip ones.
bool startsLikeOtherArchive(const unsigned char *head, size_t size);

// The first bytes of a file's content as they come, in chunks of any
// size, until they tell whether it starts an archive: at once when a
// signature shows, else once as many bytes as could show one were seen
// (as many as the file declares, when fewer).
class ArchiveHead {
public:
    // declared: the file's size, or UINT64_MAX when unknown.
    explicit ArchiveHead(uint64_t declared);
    // Takes what it still needs of the next chunk: the count taken.
    size_t take(const char *data, size_t size);
    // The content ended before it decided: decides on what it saw.
    void end();
    bool decided() const { return m_decided; }
    bool archive() const { return m_archive; }
    const std::vector<char> &bytes() const { return m_bytes; }

private:
    size_t m_wanted;
    std::vector<char> m_bytes;
    bool m_decided = false;
    bool m_archive = false;
};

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

// A file's content looked at as it passes (ArchiveHead), and, once it is
// known to start an archive and holding was asked, held whole (InnerBytes).
class ContentLook {
public:
    struct Holding {
        NestShared *shared = nullptr;  // null: only look
        std::string targetFolder;
        bool chargeBudget = false;
        bool crcKnown = false;
        uint32_t crc = 0;
    };
    ContentLook(uint64_t declared, Holding holding);

    void feed(const char *data, size_t size);
    // The content is over: decides on what was seen if it had not.
    void end();
    bool decided() const { return m_head.decided(); }
    bool archive() const { return m_head.archive(); }
    // The bytes held, when an archive was seen and holding was asked.
    InnerBytes *held() const { return m_held.get(); }
    // Those bytes, kept by the caller from now on.
    std::unique_ptr<InnerBytes> takeHeld() { return std::move(m_held); }

private:
    void decide();

    ArchiveHead m_head;
    uint64_t m_declared;
    Holding m_holding;
    std::unique_ptr<InnerBytes> m_held;
};
