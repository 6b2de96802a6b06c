/*
 * Default archive-list operations for hosts without that list: both throw a RuntimeError naming
 * it.
 */
#include "WindowHost.h"

#include "ErrorReport.h"

namespace {
[[noreturn]] void noArchiveList()
{
    throw RuntimeError(QStringLiteral("The archive list does not exist"));
}
} // namespace

void WindowHost::appendArchive(const QString &path)
{
    (void)path;
    noArchiveList();
}

void WindowHost::clearArchives() { noArchiveList(); }
