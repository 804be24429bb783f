#pragma once

// Turns the bytes of a text/uri-list drop into the refs of a B_SIMPLE_DATA
// message: one "refs" entry per local file URI, in the order given. URIs of
// other kinds (http, plain text that is no URI) and files of other hosts
// are skipped.

#include "Message.h"

#include <cstddef>

/// Adds the refs to message; how many it added.
int32 AddDroppedRefs(const char* uriList, size_t length, BMessage* message);
