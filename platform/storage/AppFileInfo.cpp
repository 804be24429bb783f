/*
 * Reads a program's signature, flags, version and icons from the resource records in its
 * executable, or derives a signature from a desktop entry's id, and decides which file a signature
 * may be bound to. Encode and Decode define the byte format of the records. SetTo loads them once,
 * and the getters then look them up by type and id in memory, returning SetTo's status if it
 * failed. The functions that bind a signature build on this: they read the file's claim, check it
 * against desktop entries and earlier records, and only then record it.
 */
#include "AppFileInfo.h"

#include "ApplicationDirectory.h"
#include "ElfResources.h"
#include "Entry.h"
#include "File.h"
#include "base/Signature.h"
#include "desktop/Desktop.h"
#include "desktop/DesktopEntryLookup.h"

#include <MimeType.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char kMagic[4] = { 'A', 'R', 'S', 'C' };
// The magic, the format number and the record count, 4 bytes each.
constexpr size_t kHeaderSize = 12;
// Type, id, name length and data length, 4 bytes each; the name and the data follow.
constexpr size_t kRecordHeaderSize = 16;
// Five numbers and two fixed text fields, 340 bytes; a version record holds two such blocks, 680
// bytes.
constexpr size_t kVersionSize = 5 * 4 + 64 + 256;

// Beyond this a desktop entry is taken for damage rather than read into
// memory.
constexpr off_t kMaxDesktopEntrySize = 1024 * 1024;

constexpr type_code kSignatureType = FourCharCode("MIMS");
constexpr type_code kFlagsType = FourCharCode("APPF");
constexpr type_code kVersionType = FourCharCode("APPV");
constexpr type_code kLargeIconType = FourCharCode("ICON");
constexpr type_code kSmallIconType = FourCharCode("MICN");
constexpr int32 kAppRecordId = 1;
constexpr int32 kIconRecordId = 101;

// Lowest byte first, whatever the machine's own order: 0x01020304 is written as 04 03 02 01.
void PutUint32(std::string& out, uint32 value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(char((value >> shift) & 0xff));
}

uint32 GetUint32(const char* in)
{
    uint32 value = 0;
    // Starts at the highest byte, which is stored last. The cast to uint8 keeps a byte of 0x80 or
    // more from being sign-extended over the others.
    for (int byte = 3; byte >= 0; --byte)
        value = (value << 8) | uint8(in[byte]);
    return value;
}

std::optional<std::string> RealPath(const std::string& path)
{
    // Given no buffer, realpath allocates the result with malloc, so it has to be released with
    // free. It fails for a path that does not exist.
    std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr), &std::free);
    if (!resolved)
        return std::nullopt;
    return std::string(resolved.get());
}

// The signature application/x-vnd.ID of a desktop entry ID.desktop; empty
// for any other file.
std::string DesktopSignature(int fd, uint64 fileSize)
{
    constexpr std::string_view suffix = ".desktop";
    char link[64];
    // A descriptor carries no name, so the path comes from its link in /proc, which leads to the
    // opened file and not to a symbolic link that was used to reach it.
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    std::optional<std::string> path = RealPath(link);
    if (!path || path->size() <= suffix.size()
        || path->compare(path->size() - suffix.size(), suffix.size(), suffix) != 0)
        return {};
    // A file named ".desktop" alone has no id.
    if (path->substr(path->rfind('/') + 1) == suffix)
        return {};
    std::optional<std::string> id = desktop::DesktopFileId(*path);
    if (!id || fileSize > uint64(kMaxDesktopEntrySize))
        return {};
    // The size was checked just before, so this allocation stays within the limit.
    std::string content(fileSize, '\0');
    if (storage::ReadAt(fd, 0, content.data(), content.size()) != storage::ReadResult::Ok
        || !desktop::IsLaunchableDesktopEntry(content))
        return {};
    // An id of foo.desktop gives application/x-vnd.foo; an id that makes no valid MIME type gives
    // no signature.
    std::string signature = "application/x-vnd." + id->substr(0, id->size() - suffix.size());
    return is_valid_mime_type(signature.c_str()) ? signature : std::string();
}

}

namespace app_resources {

// Writes the records in the order given, without padding: a single record with a 3-byte name and 4
// bytes of data takes 12 + 16 + 3 + 4 = 35 bytes.
std::string Encode(const std::vector<AppResource>& records)
{
    std::string out(kMagic, sizeof kMagic);
    PutUint32(out, kFormat);
    PutUint32(out, uint32(records.size()));
    for (const AppResource& record : records) {
        PutUint32(out, record.type);
        PutUint32(out, uint32(record.id));
        PutUint32(out, uint32(record.name.size()));
        PutUint32(out, uint32(record.data.size()));
        out += record.name;
        out += record.data;
    }
    return out;
}

// Fills records only when the whole input has been decoded; on failure it is left empty, never
// partly filled.
status_t Decode(std::string_view bytes, std::vector<AppResource>* records)
{
    records->clear();
    if (bytes.size() < kHeaderSize || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0
        || GetUint32(bytes.data() + 4) != kFormat)
        return B_BAD_VALUE;
    uint32 count = GetUint32(bytes.data() + 8);
    // Each record takes at least its header, so a count beyond that is damage
    // and must not size an allocation.
    if (count > (bytes.size() - kHeaderSize) / kRecordHeaderSize)
        return B_BAD_VALUE;
    std::vector<AppResource> decoded;
    decoded.reserve(count);
    size_t position = kHeaderSize;
    for (uint32 index = 0; index < count; ++index) {
        // The position never passes the end, so this subtraction cannot wrap around.
        if (bytes.size() - position < kRecordHeaderSize)
            return B_BAD_VALUE;
        const char* at = bytes.data() + position;
        AppResource record;
        record.type = GetUint32(at);
        record.id = int32(GetUint32(at + 4));
        // Held in 64 bits so that the sum below cannot overflow: two lengths of 0x80000000 would
        // add up to 0 in 32 bits and pass the check.
        uint64 nameLength = GetUint32(at + 8);
        uint64 dataLength = GetUint32(at + 12);
        position += kRecordHeaderSize;
        if (nameLength + dataLength > bytes.size() - position)
            return B_BAD_VALUE;
        record.name = std::string(bytes.substr(position, nameLength));
        record.data = std::string(bytes.substr(position + nameLength, dataLength));
        position += nameLength + dataLength;
        decoded.push_back(std::move(record));
    }
    *records = std::move(decoded);
    return B_OK;
}

std::string EncodeUint32(uint32 value)
{
    std::string out;
    PutUint32(out, value);
    return out;
}

// Encodes one block of a version record. The text fields are written at their full size, so the
// offsets GetVersionInfo reads from stay fixed.
std::string EncodeVersion(const version_info& info)
{
    std::string out;
    for (uint32 number : { info.major, info.middle, info.minor, info.variety, info.internal })
        PutUint32(out, number);
    out.append(info.short_info, sizeof info.short_info);
    out.append(info.long_info, sizeof info.long_info);
    return out;
}

}

BAppFileInfo::BAppFileInfo()
    : m_status(B_NO_INIT)
{
}

BAppFileInfo::BAppFileInfo(BFile* file)
    : BAppFileInfo()
{
    SetTo(file);
}

BAppFileInfo::~BAppFileInfo() = default;

// Reads all that the getters need and does not keep the file. What an earlier call loaded is
// dropped first, so a failure leaves no old data behind.
status_t BAppFileInfo::SetTo(BFile* file)
{
    m_resources.clear();
    m_desktopSignature.clear();
    if (!file)
        return m_status = B_BAD_VALUE;
    if (status_t status = file->InitCheck(); status != B_OK)
        return m_status = status;
    int fd = file->FileDescriptor();
    struct stat info;
    if (fstat(fd, &info) != 0)
        return m_status = B_IO_ERROR;
    if (!S_ISREG(info.st_mode))
        return m_status = B_BAD_TYPE;
    uint64 size = uint64(info.st_size);

    // Only a failed read is an error; a file without resources goes on with an empty list.
    if (storage::ReadElfResources(fd, size, &m_resources) == storage::ReadResult::Failed) {
        m_resources.clear();
        return m_status = B_IO_ERROR;
    }
    // Resources come first: a file that has any is not considered as a desktop entry.
    if (m_resources.empty())
        m_desktopSignature = DesktopSignature(fd, size);
    // Reading a file records nothing: only a committed binding does
    // (record_application), so a file cannot take a signature by being read.
    return m_status = B_OK;
}

namespace {

// The file that ref names, links resolved, when it can be opened and its
// resources or its desktop entry give it signature.
std::optional<std::string> FileClaiming(const std::string& signature, const entry_ref* ref, bool* isEntry)
{
    if (ref == nullptr || ref->path.empty() || !is_valid_mime_type(signature.c_str()))
        return std::nullopt;
    // The claim and the path are both taken from this one open file, so they belong together even
    // if the name comes to point elsewhere meanwhile.
    BFile file(ref, B_READ_ONLY);
    BAppFileInfo info;
    char claimed[B_MIME_TYPE_LENGTH];
    if (file.InitCheck() != B_OK || info.SetTo(&file) != B_OK || info.GetSignature(claimed) != B_OK
        || base::CanonicalSignature(claimed) != base::CanonicalSignature(signature))
        return std::nullopt;
    std::optional<std::string> path = RealPath("/proc/self/fd/" + std::to_string(file.FileDescriptor()));
    if (!path)
        return std::nullopt;
    // A desktop entry has no resources of ours: its signature is its id.
    *isEntry = info.GetResource(kSignatureType, kAppRecordId, nullptr) != B_OK;
    return path;
}

// The desktop entry that provides signature (application/x-vnd.ID), links
// resolved.
std::optional<std::string> ProvidingEntry(const std::string& signature)
{
    constexpr std::string_view prefix = "application/x-vnd.";
    std::string canonical = base::CanonicalSignature(signature);
    // The prefix is compared in canonical form, while the id is cut from the signature as given:
    // application/x-vnd.foo looks up foo. A bare prefix has no id and finds nothing.
    if (canonical.compare(0, prefix.size(), prefix) != 0 || canonical.size() == prefix.size())
        return std::nullopt;
    std::optional<std::string> entry = desktop::FindDesktopEntry(signature.substr(prefix.size()));
    return entry ? RealPath(*entry) : std::nullopt;
}

// Whether the launch by signature starts file, or would once it is recorded.
bool StartsFile(const std::string& signature, const std::string& file, bool isEntry)
{
    // A desktop entry that provides the signature outranks any record, so then only that entry's
    // own file qualifies. A file that is itself an entry qualifies in no other way.
    std::optional<std::string> entry = ProvidingEntry(signature);
    if (entry || isEntry)
        return entry && *entry == file;
    // What is left is a program, which must be a regular file that this process may execute.
    struct stat info;
    if (stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || access(file.c_str(), X_OK) != 0)
        return false;
    // Another program recorded for the signature starts instead, while it
    // exists; one that is gone is no obstacle.
    std::optional<std::string> known = storage::FindApplication(signature);
    if (!known || *known == file)
        return true;
    // The record may name the same file through a link, so resolved paths are compared before it
    // counts as another program.
    std::optional<std::string> knownReal = RealPath(*known);
    return !knownReal || *knownReal == file || access(knownReal->c_str(), X_OK) != 0;
}

}

// Answers the same question as record_application but changes nothing. A null signature, or a file
// that does not claim it, gives false.
bool signature_starts_file(const char* signature, const entry_ref* ref)
{
    bool isEntry = false;
    std::optional<std::string> file = signature ? FileClaiming(signature, ref, &isEntry) : std::nullopt;
    return file && StartsFile(signature, *file, isEntry);
}

status_t record_application(const char* signature, const entry_ref* ref)
{
    bool isEntry = false;
    std::optional<std::string> file = signature ? FileClaiming(signature, ref, &isEntry) : std::nullopt;
    if (!file || !StartsFile(signature, *file, isEntry))
        return B_NOT_ALLOWED;
    // The desktop entry is found by its id; it needs no record.
    if (isEntry)
        return B_OK;
    storage::RecordApplication(signature, *file);
    // Read back because the recording call's outcome is not known here; B_OK means that a lookup
    // now finds exactly this file.
    std::optional<std::string> recorded = storage::FindApplication(signature);
    return recorded && *recorded == *file ? B_OK : B_ERROR;
}

status_t BAppFileInfo::InitCheck() const
{
    return m_status;
}

// The first record with this type and id wins. Both outputs may be null, which makes the call a
// test for presence, as in FileClaiming; on failure they are left untouched.
status_t BAppFileInfo::GetResource(type_code type, int32 id, std::string* data, std::string* name) const
{
    if (m_status != B_OK)
        return m_status;
    for (const AppResource& record : m_resources) {
        if (record.type != type || record.id != id)
            continue;
        if (data)
            *data = record.data;
        if (name)
            *name = record.name;
        return B_OK;
    }
    return B_NAME_NOT_FOUND;
}

// No buffer size is passed, so the caller must provide room for the text and its NUL; FileClaiming
// uses B_MIME_TYPE_LENGTH bytes.
status_t BAppFileInfo::GetSignature(char* signature) const
{
    if (m_status != B_OK)
        return m_status;
    if (!signature)
        return B_BAD_VALUE;
    std::string text = m_desktopSignature;
    if (text.empty()) {
        std::string data;
        if (status_t status = GetResource(kSignatureType, kAppRecordId, &data); status != B_OK)
            return status;
        // The record holds the text and its NUL; anything else is damage.
        size_t end = data.find('\0');
        // The first NUL must be the last byte: "a/b" is stored as 4 bytes with the NUL at index 3,
        // while a missing or an additional NUL is refused.
        if (end == std::string::npos || end + 1 != data.size())
            return B_BAD_VALUE;
        text = data.substr(0, end);
        if (!is_valid_mime_type(text.c_str()))
            return B_BAD_VALUE;
    }
    std::memcpy(signature, text.c_str(), text.size() + 1);
    return B_OK;
}

status_t BAppFileInfo::GetAppFlags(uint32* flags) const
{
    // A failed SetTo is reported ahead of a bad argument, here and in the getters below.
    if (!flags)
        return m_status != B_OK ? m_status : B_BAD_VALUE;
    std::string data;
    if (status_t status = GetResource(kFlagsType, kAppRecordId, &data); status != B_OK)
        return status;
    if (data.size() != 4)
        return B_BAD_VALUE;
    *flags = GetUint32(data.data());
    return B_OK;
}

status_t BAppFileInfo::GetVersionInfo(version_info* info, version_kind kind) const
{
    if (!info || (kind != B_APP_VERSION_KIND && kind != B_SYSTEM_VERSION_KIND))
        return m_status != B_OK ? m_status : B_BAD_VALUE;
    std::string data;
    if (status_t status = GetResource(kVersionType, kAppRecordId, &data); status != B_OK)
        return status;
    // Both blocks must be present, whichever one is asked for.
    if (data.size() != 2 * kVersionSize)
        return B_BAD_VALUE;
    // The application's block comes first, the system's 340 bytes later.
    const char* at = data.data() + (kind == B_APP_VERSION_KIND ? 0 : kVersionSize);
    info->major = GetUint32(at);
    info->middle = GetUint32(at + 4);
    info->minor = GetUint32(at + 8);
    info->variety = GetUint32(at + 12);
    info->internal = GetUint32(at + 16);
    std::memcpy(info->short_info, at + 20, sizeof info->short_info);
    std::memcpy(info->long_info, at + 20 + sizeof info->short_info, sizeof info->long_info);
    // The stored text may fill its field without a NUL, so the last byte is overwritten to end the
    // string.
    info->short_info[sizeof info->short_info - 1] = '\0';
    info->long_info[sizeof info->long_info - 1] = '\0';
    return B_OK;
}

status_t BAppFileInfo::GetIcon(uint8* bits, icon_size which) const
{
    if (!bits || (which != B_LARGE_ICON && which != B_MINI_ICON))
        return m_status != B_OK ? m_status : B_BAD_VALUE;
    std::string data;
    type_code type = which == B_LARGE_ICON ? kLargeIconType : kSmallIconType;
    if (status_t status = GetResource(type, kIconRecordId, &data); status != B_OK)
        return status;
    // The value of which is also the edge length in pixels, at one byte per pixel: an edge of 32
    // needs exactly 1024 bytes. The caller's buffer must hold as many.
    if (data.size() != size_t(which) * size_t(which))
        return B_BAD_VALUE;
    std::memcpy(bits, data.data(), data.size());
    return B_OK;
}
