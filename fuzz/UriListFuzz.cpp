// Any bytes dropped as a text/uri-list: the decoder never crashes, each ref
// it adds holds an absolute path, it counts what it added, and a list made
// of those paths, written back as file URIs, decodes to the same paths.

#include "FuzzCheck.h"

#include "interface/DropDecoder.h"

#include <AppDefs.h>
#include <Message.h>

#include <glib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Decode(const char* list, size_t length)
{
    BMessage message(B_SIMPLE_DATA);
    int32 added = AddDroppedRefs(list, length, &message);
    fuzz::Require(message.what == B_SIMPLE_DATA, "decoding a drop changed the message's code");
    fuzz::Require(added == message.CountValues("refs"), "the decoder's count differs from the refs it added");
    std::vector<std::string> paths;
    entry_ref ref;
    for (int32 i = 0; i < added; ++i) {
        fuzz::Require(message.FindRef("refs", i, &ref) == B_OK, "a counted ref cannot be found");
        paths.push_back(ref.path);
    }
    return paths;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> paths = Decode(reinterpret_cast<const char*>(data), size);
    std::string again;
    for (const std::string& path : paths) {
        fuzz::Require(!path.empty() && path.front() == '/', "a dropped file's path is not absolute");
        fuzz::Require(path.find('\0') == std::string::npos, "a dropped file's path holds a NUL");
        gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
        fuzz::Require(uri != nullptr, "a dropped file's path cannot be written as a URI again");
        again += uri;
        again += "\r\n";
        g_free(uri);
    }
    fuzz::Require(Decode(again.data(), again.size()) == paths,
        "the decoded paths, written back as a list, decode to other paths");
    return 0;
}
