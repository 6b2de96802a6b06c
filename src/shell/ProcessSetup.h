#pragma once

// Process-wide settings both programs make before any archive is read.
// With TZ unset, every local-time conversion (libzip converts each entry's
// DOS time) makes the C library look at /etc/localtime again; naming the
// zone file once keeps that to a single read.
void prepareProcess();
