#pragma once

// The one test of what may stand for an application's signature: the roster,
// the messenger, the launcher and the resource compiler all ask it, so that
// a text one of them takes is a text every other takes too.

/// Whether text is a MIME type, "type/subtype", both parts made of RFC 2045
/// token characters, and shorter than B_MIME_TYPE_LENGTH, with no empty,
/// "." or ".." component between '/' and '-' (nor in the id of a desktop
/// entry's signature "application/x-vnd.ID"), so that a lookup by signature
/// never leaves its folder. A path never is one, and nullptr is not. Any
/// thread.
bool is_valid_mime_type(const char* text);
