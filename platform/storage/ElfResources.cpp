/*
 * Finds one named section in an ELF file and decodes the resource records in it. ReadElfResources
 * checks the identification bytes, picks the 32-bit or 64-bit form of FindSection, then reads the
 * range that it found and hands the bytes to the decoder. FindSection loads the section table and
 * the name table into memory before it compares names. A file that doesn't fit the format ends as
 * Ok with no records, while the other ReadResult values come only from ReadAt.
 */
#include "ElfResources.h"

#include <AppFileInfo.h>

#include <bit>
#include <cerrno>
#include <cstring>
#include <elf.h>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>

namespace storage {

namespace {

    // Bounds that no real file reaches; beyond them a file is taken for damage
    // rather than read into memory.
    constexpr uint64 kMaxSectionTableSize = 64 * 1024 * 1024;
    constexpr uint64 kMaxNameTableSize = 16 * 1024 * 1024;

    // Whether [offset, offset + size) lies within a file of fileSize bytes,
    // without overflowing.
    bool Fits(uint64 offset, uint64 size, uint64 fileSize)
    {
        // Subtracting after the first test can't wrap, whereas offset + size could. With a file of
        // 100 bytes, offset 90 and size 20 fail because only 10 bytes remain; offset 100 with size
        // 0 passes.
        return offset <= fileSize && size <= fileSize - offset;
    }

    // A byte range in the file, stored only after Fits has accepted it.
    struct Section {
        uint64 offset;
        uint64 size;
    };

    // Finds the named section in an ELF file of the host's byte order. Every
    // offset and count comes from the file, so each is checked against the
    // file's size before it is used: a truncated or hostile file gives nothing.
    template <typename Header, typename SectionHeader>
    ReadResult FindSection(int fd, uint64 fileSize, const char* wanted, std::optional<Section>* found)
    {
        *found = std::nullopt;
        Header header;
        if (!Fits(0, sizeof header, fileSize))
            return ReadResult::Ok;
        if (ReadResult result = ReadAt(fd, 0, &header, sizeof header); result != ReadResult::Ok)
            return result;
        // An offset of 0 means that the file has no section table. Entries larger than
        // SectionHeader are fine, since e_shentsize is the stride everywhere; smaller ones would
        // let the copy of the last entry run past the table.
        if (header.e_shoff == 0 || header.e_shentsize < sizeof(SectionHeader))
            return ReadResult::Ok;

        // Reads straight from the file, for entry 0 only, which may be needed before the size of
        // the table is known.
        auto readEntry = [&](uint64 index, SectionHeader* entry) {
            return ReadAt(fd, header.e_shoff + index * header.e_shentsize, entry, sizeof *entry);
        };

        // When there are too many sections for the header's fields, section 0
        // holds the count (sh_size) and the name table's index (sh_link).
        uint64 count = header.e_shnum;
        uint64 namesIndex = header.e_shstrndx;
        if (count == 0 || namesIndex == SHN_XINDEX) {
            // Only the first entry is checked here, because the real count may still have to come
            // from it.
            if (!Fits(header.e_shoff, sizeof(SectionHeader), fileSize))
                return ReadResult::Ok;
            SectionHeader first;
            if (ReadResult result = readEntry(0, &first); result != ReadResult::Ok)
                return result;
            if (count == 0)
                count = first.sh_size;
            if (namesIndex == SHN_XINDEX)
                namesIndex = first.sh_link;
        }
        // Dividing the limit instead of multiplying the count keeps an enormous count from
        // overflowing the product used afterwards. With 64-byte entries the limit is 67108864 / 64
        // = 1048576 sections. The division can't be by zero, as e_shentsize was checked above.
        if (count == 0 || count > kMaxSectionTableSize / header.e_shentsize || namesIndex >= count
            || !Fits(header.e_shoff, count * header.e_shentsize, fileSize))
            return ReadResult::Ok;

        std::vector<char> table(count * header.e_shentsize);
        if (ReadResult result = ReadAt(fd, header.e_shoff, table.data(), table.size());
            result != ReadResult::Ok)
            return result;
        auto entryAt = [&](uint64 index) {
            SectionHeader entry;
            // Copied rather than cast, because a stride taken from the file need not leave entries
            // aligned for SectionHeader.
            std::memcpy(&entry, table.data() + index * header.e_shentsize, sizeof entry);
            return entry;
        };

        SectionHeader namesHeader = entryAt(namesIndex);
        // A SHT_NOBITS section takes up no bytes in the file, so its offset and size describe
        // nothing that could be read.
        if (namesHeader.sh_type == SHT_NOBITS || namesHeader.sh_size > kMaxNameTableSize
            || !Fits(namesHeader.sh_offset, namesHeader.sh_size, fileSize))
            return ReadResult::Ok;
        std::string names(namesHeader.sh_size, '\0');
        if (ReadResult result = ReadAt(fd, namesHeader.sh_offset, names.data(), names.size());
            result != ReadResult::Ok)
            return result;

        std::string_view wantedName(wanted);
        for (uint64 index = 0; index < count; ++index) {
            SectionHeader entry = entryAt(index);
            if (entry.sh_name >= names.size())
                continue;
            const char* name = names.data() + entry.sh_name;
            size_t room = names.size() - entry.sh_name;
            // Comparing one byte more than the name includes its NUL, so a longer name with the
            // same beginning doesn't match. A wanted name of 4 characters thus needs at least 5
            // bytes left in the table.
            if (wantedName.size() >= room || std::memcmp(name, wanted, wantedName.size() + 1) != 0)
                continue;
            // The first section of that name decides: if its range is unusable, found stays empty
            // and no later section is tried.
            if (entry.sh_type != SHT_NOBITS && Fits(entry.sh_offset, entry.sh_size, fileSize))
                *found = Section { entry.sh_offset, entry.sh_size };
            return ReadResult::Ok;
        }
        return ReadResult::Ok;
    }

}

ReadResult ReadAt(int fd, uint64 offset, void* buffer, size_t size)
{
    auto* bytes = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < size) {
        // pread leaves the descriptor's own file position alone, so the caller's reads and writes
        // aren't disturbed. Each pass resumes after the bytes already read.
        ssize_t count = pread(fd, bytes + done, size - done, off_t(offset + done));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return ReadResult::Failed;
        // End of file before size bytes arrived, for instance because the file shrank after its
        // size was taken.
        if (count == 0)
            return ReadResult::Short;
        done += size_t(count);
    }
    return ReadResult::Ok;
}

ReadResult ReadElfResources(int fd, uint64 fileSize, std::vector<AppResource>* records)
{
    records->clear();
    unsigned char ident[EI_NIDENT];
    if (!Fits(0, sizeof ident, fileSize))
        return ReadResult::Ok;
    if (ReadResult result = ReadAt(fd, 0, ident, sizeof ident); result != ReadResult::Ok)
        return result;
    if (std::memcmp(ident, ELFMAG, SELFMAG) != 0)
        return ReadResult::Ok;
    constexpr unsigned char hostOrder
        = std::endian::native == std::endian::little ? ELFDATA2LSB : ELFDATA2MSB;
    // FindSection copies header fields into structs without swapping bytes, so only the host's
    // order gives usable numbers.
    if (ident[EI_DATA] != hostOrder)
        return ReadResult::Ok;

    std::optional<Section> section;
    ReadResult result = ReadResult::Ok;
    if (ident[EI_CLASS] == ELFCLASS64)
        result = FindSection<Elf64_Ehdr, Elf64_Shdr>(fd, fileSize, app_resources::kSectionName, &section);
    else if (ident[EI_CLASS] == ELFCLASS32)
        result = FindSection<Elf32_Ehdr, Elf32_Shdr>(fd, fileSize, app_resources::kSectionName, &section);
    // No section, or one over the limit, returns Ok here with records still empty. The limit also
    // bounds the allocation below.
    if (result != ReadResult::Ok || !section || section->size > app_resources::kMaxSectionSize)
        return result;

    std::string bytes(section->size, '\0');
    if (result = ReadAt(fd, section->offset, bytes.data(), bytes.size()); result != ReadResult::Ok)
        return result;
    app_resources::Decode(bytes, records);
    return ReadResult::Ok;
}

}
