/*
 * Builds the resource records that identify the executable. IdentityRecords checks the signature,
 * rasterizes both icons, encodes the version and an empty file type list, and returns everything
 * in one list. Any failure gives an empty list and a text in error, so a partial identity is never
 * returned.
 */
#include "Identity.h"

#include "Icons.h"

#include <AppDefs.h>
#include <Message.h>
#include <MimeType.h>

#include <cstring>

namespace resources {

namespace {

    constexpr char kExecutableType[] = "application/x-vnd.Be-peexecutable";

    // The struct starts out zeroed and strncpy stops one byte short of each field, so even a text
    // that is cut keeps its closing NUL.
    version_info Version(uint32 major, uint32 middle, uint32 minor, uint32 variety, uint32 internal,
        const char* shortText, const char* longText)
    {
        version_info info {};
        info.major = major;
        info.middle = middle;
        info.minor = minor;
        info.variety = variety;
        info.internal = internal;
        std::strncpy(info.short_info, shortText, sizeof info.short_info - 1);
        std::strncpy(info.long_info, longText, sizeof info.long_info - 1);
        return info;
    }

    // A MIME text as stored: with its NUL.
    std::string Text(const std::string& text)
    {
        // c_str() has a NUL at index size(), so copying one byte more takes it along: "abc" is
        // stored as 4 bytes.
        return std::string(text.c_str(), text.size() + 1);
    }

}

// error must not be null: it is written here without a test, and the icon failures read it back to
// put the icon's name in front.
std::vector<AppResource> IdentityRecords(const std::string& signature, std::string* error)
{
    if (!is_valid_mime_type(signature.c_str())) {
        *error = "\"" + signature + "\" is not a valid signature";
        return {};
    }
    std::vector<uint8_t> largeIcon = IconPixels(IconKind::Large, error);
    if (largeIcon.empty()) {
        *error = "large icon: " + *error;
        return {};
    }
    std::vector<uint8_t> smallIcon = IconPixels(IconKind::Small, error);
    if (smallIcon.empty()) {
        *error = "small icon: " + *error;
        return {};
    }

    // Two version blocks stand back to back in one record, the program's first and then one with
    // zero numbers and empty texts.
    std::string versions
        = app_resources::EncodeVersion(Version(1, 3, 0, B_FINAL_VERSION, 1, "Trundo !", "Trundo 1.3"))
        + app_resources::EncodeVersion(Version(0, 0, 0, 0, 0, "", ""));
    // The program opens no file types: the list is a message without fields.
    std::string fileTypes = BMessage().Flatten();

    // Two records share the type MIMS and are told apart by their ids, 1 and 2. The icons have
    // different types, so both can use 101.
    return {
        { FourCharCode("MIMS"), 1, "BEOS:APP_SIG", Text(signature) },
        { FourCharCode("APPF"), 1, "BEOS:APP_FLAGS",
            app_resources::EncodeUint32(B_MULTIPLE_LAUNCH | B_BACKGROUND_APP) },
        { FourCharCode("APPV"), 1, "BEOS:APP_VERSION", versions },
        { FourCharCode("MSGG"), 1, "BEOS:FILE_TYPES", fileTypes },
        { FourCharCode("MIMS"), 2, "BEOS:TYPE", Text(kExecutableType) },
        { FourCharCode("ICON"), 101, "BEOS:L:STD_ICON", std::string(largeIcon.begin(), largeIcon.end()) },
        { FourCharCode("MICN"), 101, "BEOS:M:STD_ICON", std::string(smallIcon.begin(), smallIcon.end()) },
    };
}

}
