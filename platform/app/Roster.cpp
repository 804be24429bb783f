#include <Roster.h>

#include <LaunchReport.h>

#include "RosterFolder.h"
#include "RosterLink.h"
#include "StartLock.h"
#include "base/Signature.h"
#include "desktop/Desktop.h"
#include "desktop/LaunchError.h"
#include "storage/ApplicationDirectory.h"

#include <cstdint>
#include <unistd.h>

namespace {

constexpr bigtime_t kProbeTimeout = 2000000;
constexpr const char* kDesktopEntryPrefix = "application/x-vnd.";

// The launcher treats B_BAD_VALUE as "not a signature"; a valid signature
// that fails for any reason must never be mistaken for that.
status_t NotBadValue(status_t status)
{
    return status == B_BAD_VALUE ? B_LAUNCH_FAILED : status;
}

const BRoster g_roster;

}

const BRoster* be_roster = &g_roster;

BRoster::BRoster() = default;
BRoster::~BRoster() = default;

status_t BRoster::GetAppList(const char* signature, BList* list) const
{
    if (!list || !is_valid_mime_type(signature))
        return B_BAD_VALUE;
    std::optional<std::string> folder = base::UserFolder();
    if (!folder)
        return B_PERMISSION_DENIED;
    std::string canonical = base::CanonicalSignature(signature);
    roster::SignatureFiles files = roster::FilesFor(*folder, canonical);

    bool locked = roster::AcquireStartLock(canonical, files.lock);
    roster::Peer peer = roster::Connect(files.socket, kProbeTimeout);
    if (peer.fd >= 0)
        close(peer.fd);
    if (peer.state == roster::PeerState::Running) {
        list->AddItem(reinterpret_cast<void*>(static_cast<intptr_t>(peer.pid)));
        roster::ReleaseStartLock(canonical);
        return B_OK;
    }
    if (peer.state == roster::PeerState::Busy) {
        // It runs, though it did not say who it is in time.
        list->AddItem(reinterpret_cast<void*>(static_cast<intptr_t>(-1)));
        roster::ReleaseStartLock(canonical);
        return B_OK;
    }
    if (peer.state == roster::PeerState::Stale && locked)
        unlink(files.socket.c_str());
    // None runs: the lock stays with this process until its application of
    // this signature listens, so a copy started now waits and finds it, and
    // can name this process if it stops before then.
    if (locked)
        roster::RecordRegisteredProcess(canonical);
    return B_OK;
}

status_t BRoster::Launch(const char* signature, BMessage*, team_id* team) const
{
    if (!is_valid_mime_type(signature)) {
        desktop::SetLaunchError("not an application signature");
        return B_BAD_VALUE;
    }
    std::string canonical = base::CanonicalSignature(signature);
    std::string noApplication = std::string("no application has the signature ") + signature;

    // A desktop entry that provides the signature wins over any recorded
    // executable, as the desktop's own menu would launch the entry: no file
    // that claims the signature can take its place.
    std::string prefix = kDesktopEntryPrefix;
    if (canonical.compare(0, prefix.size(), prefix) == 0 && canonical.size() > prefix.size()) {
        status_t entry = desktop::LaunchDesktopEntry(std::string(signature).substr(prefix.size()));
        if (entry == B_OK) {
            if (team)
                *team = -1;
            return B_OK;
        }
        if (entry != B_NAME_NOT_FOUND)
            return NotBadValue(entry);
    }
    status_t status = B_NAME_NOT_FOUND;
    std::string reason = noApplication;
    if (std::optional<std::string> executable = storage::FindApplication(signature)) {
        status = desktop::SpawnDetached(*executable, {}, team);
        if (status == B_OK) {
            desktop::ClearLaunchError();
            return B_OK;
        }
        reason = "its program " + *executable + " cannot be started";
    }
    desktop::SetLaunchError(reason);
    return NotBadValue(status);
}

status_t BRoster::Launch(const entry_ref* ref, const BMessage*, team_id* team) const
{
    if (!ref || ref->path.empty()) {
        desktop::SetLaunchError("no such file");
        return B_ENTRY_NOT_FOUND;
    }
    return desktop::LaunchFile(ref->path, team);
}
