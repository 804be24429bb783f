#pragma once

// What an application file says about itself: its signature, launch flags,
// version and icons. Our executables carry these as resource records in an
// ELF section of their own, written at build time (see app_resources below);
// BAppFileInfo reads them from an open file without running it. A desktop
// entry ID.desktop in one of the desktop's applications folders has the
// signature application/x-vnd.ID, under which the roster launches it.
//
// A BAppFileInfo reads everything it needs in SetTo and keeps no hold on the
// file afterwards. It is used by one thread at a time.

#include "StorageDefs.h"
#include "SupportDefs.h"

#include <string>
#include <string_view>
#include <vector>

class BFile;
struct entry_ref;

/// Whether a launch by signature would start the file at ref, now or once a
/// committed binding records it: the file claims signature (in its
/// resources, or as the desktop entry of that id), and it is the desktop
/// entry that provides signature, or no desktop entry provides signature,
/// the file is executable and no other program that exists is recorded for
/// it. A dropped file's signature is shown only then, since the text field
/// shows what will run. Any thread.
bool signature_starts_file(const char* signature, const entry_ref* ref);

/// Records the file at ref as signature's application, for a binding of
/// signature that the user commits with the file dropped: only while
/// signature_starts_file holds, so a desktop entry's signature is never
/// taken over. B_OK when the signature now starts the file (a desktop entry
/// needs no record); B_NOT_ALLOWED when it may not; B_ERROR when the record
/// could not be written.
status_t record_application(const char* signature, const entry_ref* ref);

/// The variety of a finished release in version_info.
constexpr uint32 B_FINAL_VERSION = 5;

/// One version record: numbers, a short text and a long text (both
/// NUL-terminated within their arrays).
struct version_info {
    uint32 major;
    uint32 middle;
    uint32 minor;
    uint32 variety;
    uint32 internal;
    char short_info[64];
    char long_info[256];
};

/// Which of the two version records of "BEOS:APP_VERSION" is meant.
enum version_kind { B_APP_VERSION_KIND = 0, B_SYSTEM_VERSION_KIND = 1 };

/// The two icon sizes, as their side in pixels.
enum icon_size { B_LARGE_ICON = 32, B_MINI_ICON = 16 };

/// One resource record: a type code, an id, a name and the content bytes.
struct AppResource {
    type_code type;
    int32 id;
    std::string name;
    std::string data;

    bool operator==(const AppResource&) const = default;
};

/// The stored form of the records, shared by the build (which writes it) and
/// BAppFileInfo (which reads it). The section holds the magic "ARSC", a
/// format number and a record count, then each record as type, id, name
/// length and data length, followed by the name's and the data's bytes. All
/// numbers are 32-bit little-endian, in the records' content as well.
namespace app_resources {

constexpr char kSectionName[] = ".app_resources";
constexpr uint32 kFormat = 1;
/// A section larger than this is taken for damage and ignored.
constexpr size_t kMaxSectionSize = 16 * 1024 * 1024;

std::string Encode(const std::vector<AppResource>& records);
/// The records of a section's bytes; B_BAD_VALUE, and no records, for
/// anything malformed (bytes after the last record are padding and ignored).
status_t Decode(std::string_view bytes, std::vector<AppResource>* records);

/// A number in its stored form: four bytes, little-endian.
std::string EncodeUint32(uint32 value);
/// A version record in its stored form: five numbers and the two texts,
/// 340 bytes.
std::string EncodeVersion(const version_info& info);

}

class BAppFileInfo {
public:
    /// Holds no file: InitCheck gives B_NO_INIT.
    BAppFileInfo();
    /// Same as SetTo(file).
    explicit BAppFileInfo(BFile* file);
    ~BAppFileInfo();
    BAppFileInfo(const BAppFileInfo&) = delete;
    BAppFileInfo& operator=(const BAppFileInfo&) = delete;

    /// Reads the resources of file, an open BFile; its read position is left
    /// where it was. B_OK for every regular file that can be read, whether it
    /// has resources or not: a document, a script, a foreign or damaged
    /// executable simply has none. B_BAD_VALUE for a null file, the file's
    /// InitCheck when it is not open, B_IO_ERROR when reading fails.
    status_t SetTo(BFile* file);
    /// The result of the last SetTo; B_NO_INIT before the first.
    status_t InitCheck() const;

    /// Copies the application signature, NUL-terminated, into signature
    /// (B_MIME_TYPE_LENGTH bytes): the "BEOS:APP_SIG" record of an
    /// executable, or application/x-vnd.ID for a desktop entry of type
    /// Application that lies in an applications folder under $XDG_DATA_HOME
    /// or $XDG_DATA_DIRS (ID is its desktop-file id: the path below that
    /// folder without ".desktop", '/' turned into '-'). B_OK, or
    /// B_NAME_NOT_FOUND when the file has no signature, B_BAD_VALUE for a
    /// null buffer or a stored signature that is not a valid MIME type
    /// (nothing is copied then), B_NO_INIT when SetTo did not succeed.
    status_t GetSignature(char* signature) const;
    /// The launch flags of "BEOS:APP_FLAGS" (B_MULTIPLE_LAUNCH, ... in
    /// AppDefs.h). Errors as for GetSignature.
    status_t GetAppFlags(uint32* flags) const;
    /// One of the two version records of "BEOS:APP_VERSION"; both texts come
    /// out NUL-terminated whatever the file holds.
    status_t GetVersionInfo(version_info* info, version_kind kind) const;
    /// The icon of that size, which x which bytes (one colour-map index a
    /// pixel, row by row from the top) into bits.
    status_t GetIcon(uint8* bits, icon_size which) const;

    /// The record of that type and id: a copy of its content, and of its
    /// name when name is given. B_NAME_NOT_FOUND when there is none.
    status_t GetResource(type_code type, int32 id, std::string* data, std::string* name = nullptr) const;
    /// Every record, in the order the file stores them.
    const std::vector<AppResource>& Resources() const { return m_resources; }

private:
    std::vector<AppResource> m_resources;
    std::string m_desktopSignature;
    status_t m_status;
};
