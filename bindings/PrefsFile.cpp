#include "PrefsFile.h"

#include <Entry.h>
#include <FileReplacer.h>
#include <FileTrust.h>
#include <Path.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

namespace {

// The first-start binding: Ctrl+F12 starts a second copy of the application
// by its signature, and that copy tells the running one to open its window.
constexpr int32 kFirstStartSlot = SlotNumber(kGroupCtrl, kEditableKeys - 1);
constexpr const char* kFirstStartText = "application/x-vnd.velmora-trundo";

const char* TextOf(const char* const* slots, int32 slot)
{
    return slots[slot] != nullptr ? slots[slot] : "";
}

// The file's size in bytes, kept exact beyond 32 bits.
uint64_t ContentSize(const char* const* slots)
{
    uint64_t size = 0;
    for (int32 slot = 0; slot < kSlotCount; slot++)
        size += strlen(TextOf(slots, slot)) + 1;
    return size;
}

// The first-start file's text for a slot.
const char* FirstStartText(int32 slot)
{
    return slot == kFirstStartSlot ? kFirstStartText : "";
}

}

PrefsFile::PrefsFile()
    : m_path(kPath)
    , m_existed(true)
    , m_firstStartSave(B_OK)
{
    BEntry entry(m_path, false);
    if (entry.Exists())
        return;
    m_existed = false;
    BindingTable firstStart;
    firstStart.Replace(kFirstStartSlot, FirstStartText(kFirstStartSlot));
    m_firstStartSave = Save(firstStart.Slots());
}

PrefsFile::~PrefsFile() = default;

status_t PrefsFile::Load(char** slots)
{
    if (slots == nullptr)
        return B_BAD_VALUE;
    if (m_firstStartSave != B_OK) {
        // The keys work as the first-start file would have made them.
        for (int32 slot = 0; slot < kSlotCount; slot++)
            BindingTable::ReplaceText(&slots[slot], FirstStartText(slot));
        return B_OK;
    }
    // A file someone else could have planted is not read at all: its texts
    // would be programs that the keys start.
    std::vector<char> data;
    status_t status = ownership_problem(m_path).empty() ? m_file.SetTo(m_path, B_READ_ONLY) : B_NOT_ALLOWED;
    if (status == B_OK && !ownership_problem(m_file, m_path).empty())
        status = B_NOT_ALLOWED;
    if (status == B_OK)
        status = ReadBounded(&data);
    if (status != B_OK)
        data.clear();
    const size_t dataSize = data.size();

    size_t position = 0;
    for (int32 slot = 0; slot < kSlotCount; slot++) {
        if (position >= dataSize) {
            BindingTable::ReplaceText(&slots[slot], "");
            continue;
        }
        const char* start = data.data() + position;
        const void* nul = memchr(start, '\0', dataSize - position);
        size_t length = nul ? size_t(static_cast<const char*>(nul) - start) : dataSize - position;
        char* text = new char[length + 1];
        memcpy(text, start, length);
        text[length] = '\0';
        delete[] slots[slot];
        slots[slot] = text;
        position += length + 1;
    }
    return status;
}

status_t PrefsFile::ReadBounded(std::vector<char>* data)
{
    // Read in steps rather than by the size the file claims, so that memory
    // follows what is really there, and stop just past the limit.
    constexpr size_t kStep = 64 * 1024;
    for (;;) {
        size_t had = data->size();
        size_t want = kStep;
        if (had + want > kMaxSize + 1)
            want = kMaxSize + 1 - had;
        try {
            data->resize(had + want);
        } catch (const std::bad_alloc&) {
            return B_NO_MEMORY;
        }
        ssize_t count = m_file.Read(data->data() + had, want);
        if (count < 0)
            return status_t(count);
        data->resize(had + size_t(count));
        if (data->size() > kMaxSize)
            return B_FILE_ERROR;
        if (size_t(count) < want)
            return B_OK;
    }
}

status_t PrefsFile::Load(BindingTable& table)
{
    return Load(table.Slots());
}

status_t PrefsFile::Save(BindingTable& table)
{
    return Save(table.Slots());
}

status_t PrefsFile::Save(const char* const* slots)
{
    if (slots == nullptr)
        return B_BAD_VALUE;
    // Never write what the next start would refuse to read, nor replace or
    // write through what another user could have planted.
    uint64_t size = ContentSize(slots);
    if (size > kMaxSize)
        return B_FILE_ERROR;
    if (!ownership_problem(m_path).empty())
        return B_NOT_ALLOWED;
    char* buffer = new (std::nothrow) char[size_t(size)];
    if (buffer == nullptr)
        return B_NO_MEMORY;
    size_t position = 0;
    for (int32 slot = 0; slot < kSlotCount; slot++) {
        const char* text = TextOf(slots, slot);
        size_t length = strlen(text) + 1;
        memcpy(buffer + position, text, length);
        position += length;
    }

    // The old file stays whole until the new one is on disk.
    FileReplacer replacer(m_path);
    replacer.Write(buffer, size_t(size));
    status_t status = replacer.Commit();
    delete[] buffer;
    return status;
}

bool PrefsFile::Existed() const
{
    return m_existed;
}

status_t PrefsFile::FirstStartSave() const
{
    return m_firstStartSave;
}

std::string PrefsFile::OwnershipProblem()
{
    return ownership_problem(kPath);
}

std::string PrefsFile::SaveObstacle()
{
    std::string problem = OwnershipProblem();
    return problem.empty() ? replace_obstacle(kPath) : problem;
}

std::string PrefsFile::LocalPath()
{
    BPath path(kPath);
    return path.InitCheck() == B_OK ? path.Path() : kPath;
}

int32 PrefsFile::TotalSize(const char* const* slots)
{
    if (slots == nullptr)
        return 0;
    uint64_t size = ContentSize(slots);
    return size > uint64_t(INT32_MAX) ? INT32_MAX : int32(size);
}
