/*
 * Writes a zip at the given path with libzip, replacing any file already there; names ending in
 * "/" become folder entries and the others file entries with a copy of their bytes, and it returns
 * false as soon as libzip refuses a step.
 */
#pragma once
// Builds small test archives with libzip: entries ending in "/" are folders.

#include <QByteArray>
#include <QString>
#include <zip.h>

#include <utility>
#include <vector>

using ZipEntries = std::vector<std::pair<QString, QByteArray>>;

inline bool writeZip(const QString &path, const ZipEntries &entries)
{
    int error = 0;
    zip_t *archive = zip_open(path.toLocal8Bit().constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return false;
    for (const auto &[name, data] : entries) {
        const QByteArray utf8 = name.toUtf8();
        if (name.endsWith('/')) {
            if (zip_dir_add(archive, utf8.constData(), ZIP_FL_ENC_GUESS) < 0) {
                zip_discard(archive);
                return false;
            }
            continue;
        }
        // libzip frees the copy when the archive is written.
        void *copy = malloc(size_t(qMax<qsizetype>(data.size(), 1)));
        memcpy(copy, data.constData(), size_t(data.size()));
        zip_source_t *src = zip_source_buffer(archive, copy, zip_uint64_t(data.size()), 1);
        if (!src || zip_file_add(archive, utf8.constData(), src, ZIP_FL_ENC_GUESS) < 0) {
            zip_source_free(src);
            zip_discard(archive);
            return false;
        }
    }
    // libzip writes the archive only here, so failures in writing also show up as false.
    return zip_close(archive) == 0;
}
