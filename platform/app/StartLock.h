#pragma once

// The roster's start lock for one signature: an exclusive flock on its .lock
// file. GetAppList takes it before it looks for a running copy and keeps it
// when it finds none; the BApplication of that signature releases it once its
// socket listens. Copies started at the same moment therefore search one
// after the other, and each finds the one that went first.
//
// The locks a process holds are kept in one table (flock belongs to an open
// file, so taking it twice in one process through two opens would wait for
// itself). Any thread may call these.
//
// The lock file also names the process that kept the lock to register, or
// registered last, so that a copy that finds it starting or registered but
// not answering can say which process it is. A copy that quits removes the
// file, under its lock; a copy that got the lock of a removed file opens the
// file at the path again, so two copies never hold two different locks.

#include <optional>
#include <string>
#include <sys/types.h>

namespace roster {

/// Takes (or keeps, when already held by this process) the start lock of
/// canonical signature. Waits at most a few seconds for another process;
/// false when the lock could not be taken. Silent then: what follows from
/// it (a hand-off that fails, a start without the lock) is the caller's to
/// say, in one line.
bool AcquireStartLock(const std::string& canonicalSignature, const std::string& lockPath);
void ReleaseStartLock(const std::string& canonicalSignature);

/// Removes the lock file at lockPath if no process holds or waits for its
/// lock now: it is taken without waiting and the file removed while held,
/// so a copy that was starting takes a fresh file and the lock keeps its
/// promise. Called by a copy that quits, after its socket is gone; true when
/// nothing is left at the path.
bool RemoveStartLockIfFree(const std::string& lockPath);

/// Writes this process's id into the lock file of canonical signature,
/// whose lock it must hold (a search that found no copy does so, and the
/// application once it listens).
void RecordRegisteredProcess(const std::string& canonicalSignature);
/// The process id written last into the lock file, if it holds one.
std::optional<pid_t> RegisteredProcess(const std::string& lockPath);

}
