#pragma once
// One call of Wiz_SingleEntryUnzip: opens the archive, walks its entries in
// directory order, lists or extracts them, and turns what happened into one
// result code.

#include "../unzip32.h"
#include "ArchiveView.h"
#include "EndRecord.h"
#include "EntryPath.h"
#include "TargetTree.h"
#include "ViewStream.h"
#include "ZipLayout.h"

#include <zip.h>

#include <memory>
#include <string>
#include <vector>

class EntryStream;

class ExtractRun {
public:
    ExtractRun(const DCL &options, USERFUNCTIONS *callbacks, std::vector<std::string> includes,
               std::vector<std::string> excludes);
    ~ExtractRun();
    ExtractRun(const ExtractRun &) = delete;
    ExtractRun &operator=(const ExtractRun &) = delete;
    int run();

private:
    enum class Outcome { Written, Skipped, Stop };

    int openArchive();
    zip_t *openView(const ViewPlan &plan, int &error);
    void warnAboutView(const ViewPlan &plan);
    bool selected(const std::string &path) const;
    bool askToContinue(const std::string &path);
    void listEntry(const zip_stat_t &st, const std::string &path, bool folder);
    void handleEntry(zip_uint64_t index, const zip_stat_t &st);
    void extractFile(zip_uint64_t index, const zip_stat_t &st, const CleanPath &clean,
                     const std::string &shown);
    // entry: as the directory says; st: with the sizes we go by.
    void writeFile(zip_uint64_t index, const zip_stat_t &entry, const zip_stat_t &st,
                   const CleanPath &clean, const std::string &shown);
    // A stored entry whose data is shorter than its declared size.
    static bool storedSizesDiffer(const zip_stat_t &st);
    // Removes the file this entry just created (outFd open), if any.
    static void discardNew(int folderFd, const char *leaf, int &outFd);
    bool mayReplace(int folderFd, const std::string &leaf, const std::string &target,
                    const zip_stat_t &st, bool &exists);
    std::unique_ptr<EntryStream> openEntry(zip_uint64_t index, const zip_stat_t &st,
                                           const std::string &shown, std::string &password);
    bool copyEntry(EntryStream &stream, int outFd, const zip_stat_t &st, uint64_t &produced,
                   std::string &error, bool &diskFull);
    bool isAe2(const zip_stat_t &st) const;
    bool checkLayout(bool listing);
    void say(const std::string &text);
    bool saying() const;  // say() would print
    void problem(const std::string &text);
    int resultCode() const;

    DCL m_options;
    USERFUNCTIONS *m_callbacks;
    std::vector<std::string> m_includes;
    std::vector<std::string> m_excludes;
    std::string m_archive;
    int m_fd = -1;              // the archive, read by libzip through our view
    uint64_t m_fileSize = 0;
    EndRecord m_end;
    ArchiveView m_view;         // outlives m_zip, which reads through it
    ViewReader m_reader;
    zip_t *m_zip = nullptr;
    TargetTree m_tree;
    ZipLayout m_layout;
    std::string m_lastPassword;   // tried first on the next encrypted entry
    bool m_replaceAll = false;
    bool m_replaceNone = false;

    uint64_t m_matched = 0;
    uint64_t m_written = 0;
    bool m_warned = false;
    bool m_passwordSkipped = false;
    bool m_damaged = false;
    bool m_severe = false;
    bool m_diskFull = false;
    bool m_stopped = false;
};
