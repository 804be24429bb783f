#pragma once

// The one test of what may stand for an application's signature: the roster,
// the messenger, the launcher and the resource compiler all ask it, so that
// a text one of them takes is a text every other takes too.

/// Whether text is a MIME type, "type/subtype", both parts made of RFC 2045
/// token characters, and shorter than B_MIME_TYPE_LENGTH, whose components
/// between '/', '-' and '.' are none of them empty (so none is "." or "..",
/// and a lookup by signature never leaves its folder). A path never is one,
/// and nullptr is not. Any thread.
bool is_valid_mime_type(const char* text);
