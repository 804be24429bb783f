#pragma once

// The roster knows which applications run and launches programs.
//
// Running applications: each BApplication registers its signature on a Unix
// stream socket in a per-user folder of mode 0700 ("$XDG_RUNTIME_DIR/app-roster",
// or "$TMPDIR/app-roster-UID", /tmp by default, when XDG_RUNTIME_DIR is
// unset), which accepts peers of the same user only. A folder that is not
// ours, not 0700 or a link is refused: then nothing is registered or found,
// and stderr says why once. Signatures are compared without regard to case.
// GetAppList and the BApplication constructor together hold a lock from the
// search for a running copy until the new copy's socket is bound, so copies
// started at the same moment end with exactly one running. One copy per
// signature is registered; a further BApplication of the same signature runs
// unregistered.

#include "Entry.h"
#include "List.h"
#include "Message.h"
#include "SupportDefs.h"

class BRoster;
extern const BRoster* be_roster;

class BRoster {
public:
    BRoster();
    ~BRoster();

    /// Fills list with the team_id (cast to void*) of every running
    /// application with signature. If none runs, this process keeps the
    /// roster's start lock for signature until its own BApplication with that
    /// signature is registered (or the process ends); another process waits
    /// for that lock at most a few seconds. B_BAD_VALUE for a null list or an
    /// invalid signature, B_PERMISSION_DENIED when the folder is refused.
    status_t GetAppList(const char* signature, BList* list) const;

    /// Launches the application with signature: one registered under it
    /// (running now or before), else the desktop entry ID.desktop for
    /// "application/x-vnd.ID". B_BAD_VALUE when signature is not a valid
    /// MIME type ("type/subtype" of RFC 2045 token characters, shorter than
    /// B_MIME_TYPE_LENGTH), and only then; B_NAME_NOT_FOUND or a launch error
    /// when no application has it. initialMessage is not delivered; team, when
    /// not null, receives the started program's pid (-1 for a desktop entry).
    status_t Launch(const char* signature, BMessage* initialMessage = nullptr, team_id* team = nullptr) const;
    /// Launches the entry: an executable file is started detached, a
    /// .desktop file through the desktop; anything else is an error.
    status_t Launch(
        const entry_ref* ref, const BMessage* initialMessage = nullptr, team_id* team = nullptr) const;
};
