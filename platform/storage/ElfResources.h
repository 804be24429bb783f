#pragma once

// Reading the resource records that our build writes into an ELF section of
// each executable. Every offset and count comes from the file and is checked
// against its size first, so a truncated or hostile file gives no records
// rather than a crash. Any thread; no state.

#include <AppFileInfo.h>
#include <SupportDefs.h>

#include <cstddef>
#include <vector>

namespace storage {

enum class ReadResult { Ok, Short, Failed };

/// Reads size bytes at offset, across short reads and EINTR.
ReadResult ReadAt(int fd, uint64 offset, void* buffer, size_t size);

/// The resource records of an ELF file; none for any other file, for an ELF
/// file of another byte order (none of ours) and for a damaged one. Failed
/// only when reading the file failed.
ReadResult ReadElfResources(int fd, uint64 fileSize, std::vector<AppResource>* records);

}
