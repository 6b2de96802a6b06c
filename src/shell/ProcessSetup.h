#pragma once

// Process-wide settings both programs make before any archive is read.
// With TZ unset, every local-time conversion (libzip converts each entry's
// DOS time) makes the C library look at /etc/localtime again; naming the
// zone file once keeps that to a single read.
// A file-size limit (ulimit -f, a service's LimitFSIZE) must not end the
// process when an extracted file reaches it: SIGXFSZ is ignored, so the
// call that would pass the limit fails with EFBIG and that one entry is
// reported as not written.
void prepareProcess();
