// Any bytes as a flattened message, as another process hands them over:
// reading them never crashes; a message that is accepted flattens to bytes
// of the same length (every value is kept, nothing is added), and those
// bytes read back as the same message. A refused one is left empty.

#include "FuzzCheck.h"

#include <Message.h>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    BMessage message(0x66757a7a);
    message.AddString("stale", "a field from before");
    if (message.Unflatten(reinterpret_cast<const char*>(data), size) != B_OK) {
        fuzz::Require(
            message.IsEmpty() && message.what == 0, "a refused message is not left empty with what 0");
        return 0;
    }

    std::string flat = message.Flatten();
    fuzz::Require(flat.size() == size, "an accepted message flattens to another number of bytes");
    BMessage copy;
    fuzz::Require(copy.Unflatten(flat.data(), flat.size()) == B_OK, "a flattened message is refused");
    fuzz::Require(copy.what == message.what, "a flattened message reads back with another code");
    fuzz::Require(copy.Flatten() == flat, "a flattened message reads back as another message");
    return 0;
}
