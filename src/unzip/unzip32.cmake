# What the unzip32 library is made of and needs, named once: the library in
# this folder, the tests that compile parts of it and the fuzz target (a
# project of its own) all build from these lists.
if(NOT TARGET PkgConfig::LIBZIP)
  pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip>=1.7)
endif()
pkg_check_modules(LZMA REQUIRED IMPORTED_TARGET liblzma)
pkg_check_modules(ZSTD REQUIRED IMPORTED_TARGET libzstd)
# Reads every archive format other than zip (7z, rar, tar, iso9660, ...).
pkg_check_modules(LIBARCHIVE REQUIRED IMPORTED_TARGET libarchive)
# Guesses the code page of entry names written without the UTF-8 flag.
pkg_check_modules(UCHARDET REQUIRED IMPORTED_TARGET uchardet)
find_package(ZLIB REQUIRED)
find_package(Threads REQUIRED)
# Optional: ISA-L inflates deflate entries several times faster than zlib.
pkg_check_modules(ISAL IMPORTED_TARGET libisal)

set(UNZIP32_DIR ${CMAKE_CURRENT_LIST_DIR})
set(UNZIP32_SOURCES)
foreach(f
    unzip32.h unzip32.cpp
    lib/EntryPath.h lib/EntryPath.cpp
    lib/ZipFormat.h lib/ZipFormat.cpp
    lib/ZipNames.h lib/ZipNames.cpp
    NamesEncodings.h ArchiveFormats.h lib/NamesEncoding.h lib/NamesEncoding.cpp
    lib/EndRecord.h lib/EndRecord.cpp
    lib/ZipDirectory.h lib/ZipDirectory.cpp
    lib/LocalRecovery.h lib/LocalRecovery.cpp
    lib/LibzipDirectory.h lib/LibzipDirectory.cpp
    lib/ArchiveView.h lib/ArchiveView.cpp
    lib/TargetTree.h lib/TargetTree.cpp
    lib/EntryCheck.h lib/EntryCheck.cpp
    lib/EntryStream.h lib/EntryStream.cpp
    lib/OwnStream.h lib/OwnStream.cpp lib/LzmaStream.cpp lib/ZstdStream.cpp
    lib/ViewStream.h lib/ViewStream.cpp
    lib/ReadAhead.h lib/ReadAhead.cpp
    lib/CheckAhead.h lib/CheckAhead.cpp
    lib/FileFinisher.h lib/FileFinisher.cpp
    lib/Inflater.h lib/Inflater.cpp
    lib/ArchiveOutcome.h
    lib/ExtractRun.h lib/ExtractRun.cpp lib/ExtractEntry.cpp lib/ExtractTarget.cpp
    lib/ExtractReport.cpp
    lib/InnerArchive.h lib/InnerArchive.cpp lib/ExtractNested.cpp lib/ExtractRepeats.cpp
    lib/GzipSource.h lib/GzipSource.cpp
    lib/ArchiveVolumes.h lib/ArchiveVolumes.cpp
    lib/SevenZipParser.h lib/SevenZipParser.cpp lib/SevenZipHeaders.h lib/SevenZipHeaders.cpp lib/RarHeaders.h lib/RarHeaders.cpp
    lib/ArchiveReader.h lib/ArchiveReader.cpp lib/ArchiveInput.h lib/ArchiveInput.cpp lib/ArchiveReaderEntries.cpp
    lib/ExtractArchive.cpp lib/ExtractOtherEntry.cpp
    lib/OtherEntries.h lib/OtherEntries.cpp)
  list(APPEND UNZIP32_SOURCES ${UNZIP32_DIR}/${f})
endforeach()

set(UNZIP32_DEFINITIONS UNZIP32_BUILDING
    UNZIP32_VERSION_MAJOR=1 UNZIP32_VERSION_MINOR=0 UNZIP32_VERSION_PATCH=0)
set(UNZIP32_LIBS Threads::Threads PkgConfig::LIBZIP PkgConfig::LZMA PkgConfig::ZSTD PkgConfig::LIBARCHIVE PkgConfig::UCHARDET ZLIB::ZLIB)
# The inflater alone, as the tests compile it in.
set(INFLATER_DEFINITIONS)
set(INFLATER_LIBS ZLIB::ZLIB)
if(ISAL_FOUND)
  list(APPEND UNZIP32_DEFINITIONS UNZIP32_HAVE_ISAL)
  list(APPEND UNZIP32_LIBS PkgConfig::ISAL)
  list(APPEND INFLATER_DEFINITIONS UNZIP32_HAVE_ISAL)
  list(APPEND INFLATER_LIBS PkgConfig::ISAL)
endif()
