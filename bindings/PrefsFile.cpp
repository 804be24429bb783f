#include "PrefsFile.h"

#include <Entry.h>
#include <FileReplacer.h>
#include <Path.h>

#include <cstdint>
#include <cstring>
#include <new>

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
    char* data = nullptr;
    size_t dataSize = 0;
    off_t size = 0;
    status_t status = m_file.SetTo(m_path, B_READ_ONLY);
    if (status == B_OK)
        status = m_file.GetSize(&size);
    if (status == B_OK && size > 0) {
        // A file too large for memory is unreadable rather than the end of
        // the program.
        if (uint64_t(size) <= SIZE_MAX)
            data = new (std::nothrow) char[size_t(size)];
        if (data == nullptr)
            status = B_NO_MEMORY;
        ssize_t count = data != nullptr ? m_file.Read(data, size_t(size)) : 0;
        if (count < 0)
            status = status_t(count);
        else
            dataSize = size_t(count);
    }

    size_t position = 0;
    for (int32 slot = 0; slot < kSlotCount; slot++) {
        if (position >= dataSize) {
            BindingTable::ReplaceText(&slots[slot], "");
            continue;
        }
        const char* start = data + position;
        const void* nul = memchr(start, '\0', dataSize - position);
        size_t length = nul ? size_t(static_cast<const char*>(nul) - start) : dataSize - position;
        char* text = new char[length + 1];
        memcpy(text, start, length);
        text[length] = '\0';
        delete[] slots[slot];
        slots[slot] = text;
        position += length + 1;
    }
    delete[] data;
    return status;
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
    uint64_t size = ContentSize(slots);
    if (size > SIZE_MAX)
        return B_NO_MEMORY;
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
