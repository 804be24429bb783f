#pragma once

// The settings file: the 39 binding texts in slot order, each followed by
// one NUL byte, nothing else. A PrefsFile serves one load or one save and is
// destroyed right after; making one when nothing stands at the path writes
// the first-start file (every slot empty but Ctrl+F12, which holds the
// application's own signature).
//
// Used only in the application's thread: in the application object's
// constructor and, under the application's lock, when it saves.

#include "BindingTable.h"

#include <File.h>
#include <SupportDefs.h>

#include <cstddef>
#include <string>
#include <vector>

class PrefsFile {
public:
    /// Where the settings live.
    static constexpr const char* kPath = "/boot/home/config/settings/trundo.prefs";

    /// The largest file Load reads, far beyond any real table; a larger one
    /// is refused whole, and Save never writes one.
    static constexpr size_t kMaxSize = 1024 * 1024;

    /// Looks at the path without following a link there; when nothing is
    /// there, writes the first-start file (FirstStartSave tells how that went).
    PrefsFile();
    ~PrefsFile();
    PrefsFile(const PrefsFile&) = delete;
    PrefsFile& operator=(const PrefsFile&) = delete;

    /// Gives each of the 39 slots a new text from the file, releasing the
    /// text it held. A missing, empty or unreadable file, or a folder at the
    /// path, leaves every slot empty; a short file fills the slots it has
    /// texts for (a last text without its NUL ends at the end of the file);
    /// bytes after the 39th NUL are ignored. A file larger than kMaxSize is
    /// refused (B_FILE_ERROR), and so is one that OwnershipProblem finds
    /// fault with (B_NOT_ALLOWED): every slot is left empty. When this object could not
    /// write the first-start file, the slots get the first-start bindings,
    /// as the file would have given them. B_OK when the file was read (or
    /// the first-start bindings given), otherwise why it could not be read:
    /// B_ENTRY_NOT_FOUND, B_PERMISSION_DENIED, B_IS_A_DIRECTORY, B_BAD_TYPE,
    /// B_LINK_LIMIT, B_IO_ERROR, ...
    status_t Load(char** slots);
    status_t Load(BindingTable& table);

    /// Writes the 39 texts as the whole file. The old file is replaced only
    /// once the new one is complete on disk, so an interrupted or failed save
    /// leaves it as it was. A new file gets mode 0600, an existing one keeps
    /// its mode with reading and writing by its owner added; a link at the
    /// path keeps pointing at the file it replaces (or, dangling, creates).
    /// B_FILE_ERROR for a table larger than kMaxSize, B_NOT_ALLOWED while
    /// OwnershipProblem finds fault; in both cases nothing is touched.
    /// B_OK, or why nothing was written.
    status_t Save(const char* const* slots);
    status_t Save(BindingTable& table);

    /// Whether anything stood at the path when this object was made.
    bool Existed() const;
    /// B_OK, or why the first-start file could not be written; B_OK too
    /// when the file existed and none was written.
    status_t FirstStartSave() const;

    /// Why the settings file, or its folder, may not be the user's own (one
    /// sentence naming the path, the owner or mode and what to do); "" when
    /// they are, or when nothing is there.
    static std::string OwnershipProblem();
    /// Why a save could not put a new file at the path now, and what to do;
    /// "" when it could.
    static std::string SaveObstacle();

    /// The settings file's path on this system, for messages to the user.
    static std::string LocalPath();

    /// The size of the file that Save writes: the sum over the 39 slots of
    /// the text's length plus 1 (INT32_MAX if it would be larger).
    static int32 TotalSize(const char* const* slots);

private:
    status_t ReadBounded(std::vector<char>* data);

    const char* const& m_path;
    BFile m_file;
    bool m_existed;
    status_t m_firstStartSave;
};
