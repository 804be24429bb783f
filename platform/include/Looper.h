#pragma once

// A looper is a thread with a FIFO message queue and a recursive lock. The
// thread holds the lock while it handles one message, so code running in a
// hook may assume the looper is locked. PostMessage only takes the queue's
// own mutex: it never waits for the looper's lock, from any thread.
//
// Lifetime: a looper made with new runs once Run() is called. Quit(), or a
// B_QUIT_REQUESTED that QuitRequested() accepts, ends the loop after the
// current message; a looper whose thread ends this way deletes itself.
// (BApplication overrides this: its loop runs in the thread that calls Run,
// and main deletes it.)

#include "Handler.h"
#include "Message.h"
#include "SupportDefs.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class BLooper : public BHandler {
public:
    explicit BLooper(const char* name = nullptr);
    ~BLooper() override;

    /// Starts the looper's own thread and returns its id. Throws
    /// std::system_error when no thread can be started; the looper has then
    /// not run, and Quit disposes of it.
    virtual thread_id Run();
    /// Ends the loop. From the looper's own thread: after the current
    /// message, then the looper is deleted. From another thread: the caller
    /// must hold the lock; the call waits until the thread has ended and
    /// deleted the looper.
    virtual void Quit();
    /// Asked before a B_QUIT_REQUESTED ends the loop; the default agrees.
    virtual bool QuitRequested();

    /// Queues a message holding only command. Never waits for the lock.
    /// B_OK, or B_BAD_PORT_ID when the looper no longer takes messages.
    status_t PostMessage(uint32 command);
    /// Queues a copy of message for handler (this looper when nullptr).
    status_t PostMessage(BMessage* message, BHandler* handler = nullptr);

    /// Takes the looper's recursive lock, waiting as long as needed; false
    /// when the looper is quitting or gone.
    bool Lock();
    /// Like Lock, but gives up after timeout microseconds (B_TIMED_OUT).
    status_t LockWithTimeout(bigtime_t timeout);
    void Unlock();
    /// Whether the calling thread holds the lock.
    bool IsLocked() const;

    /// Routes one message: B_QUIT_REQUESTED to QuitRequested and Quit,
    /// everything else to the handler's MessageReceived.
    virtual void DispatchMessage(BMessage* message, BHandler* handler);

    /// The message being handled, valid while a hook runs.
    BMessage* CurrentMessage() const;
    thread_id Thread() const;

    void AddHandler(BHandler* handler);
    bool RemoveHandler(BHandler* handler);

protected:
    struct Envelope {
        BMessage message;
        std::weak_ptr<BHandler*> handler; // expired: drop; empty: the looper itself
        bool toLooper = true;
        // Held until the message has been handled or dropped, so that a
        // poster can tell when it is no longer waiting in the queue.
        std::shared_ptr<const void> receipt = {};
    };

    /// Runs the loop in the calling thread until Quit; used by Run and by
    /// BApplication::Run.
    void Loop();
    /// Called by Loop with the looper locked when the wait reaches deadline
    /// (see SetWakeUpDeadline). Subclasses with a timer override it.
    virtual void DeadlineReached();
    /// The next point in time, on the steady clock in microseconds, at which
    /// Loop calls DeadlineReached; B_INFINITE_TIMEOUT for none. Loop reads it
    /// before each wait, with the looper locked.
    virtual bigtime_t WakeUpDeadline() const;
    /// Wakes Loop so that it re-reads WakeUpDeadline.
    void WakeUp();
    /// Whether Loop has been asked to end.
    bool IsQuitting() const;
    /// Asks Loop to end after the current message, from any thread, without
    /// waiting and without deleting anything.
    void RequestLoopEnd();
    /// Called in the looper's thread when Loop has ended, unlocked; the
    /// default deletes a looper that ran its own thread.
    virtual void LoopEnded();

    /// Releases every level of the lock that the calling thread holds and
    /// returns how many there were; RestoreLock takes them back. For waits
    /// that must not hold the lock (BApplication::QuitRequested).
    int32 ReleaseLockFully();
    void RestoreLock(int32 depth);
    /// Queues an envelope at the front of the queue (B_READY_TO_RUN).
    void PostFirst(BMessage* message);

private:
    // The roster's listener bounds what it queues by the receipts of what is
    // still waiting.
    friend class RosterRegistration;
    /// Like PostMessage(message), holding receipt until the message has been
    /// handled or dropped.
    status_t PostWithReceipt(const BMessage& message, std::shared_ptr<const void> receipt);

    void Dispatch(Envelope& envelope);
    void TakeLock();
    void ThreadMain(std::shared_ptr<struct LooperEnd> end);

    status_t Acquire(bigtime_t timeout, bool giveUpWhenQuitting);

    // The looper's lock: an owner and a depth, guarded by m_lockMutex. The
    // owner is also readable without the mutex, to compare with oneself.
    mutable std::mutex m_lockMutex;
    std::condition_variable m_lockReleased;
    std::atomic<std::thread::id> m_owner {};
    int32 m_lockDepth = 0; // changed only by the owner
    mutable std::mutex m_queueMutex;
    std::condition_variable m_queueChanged;
    std::deque<Envelope> m_queue;
    std::deque<Envelope> m_batch; // the loop's thread only: what it dispatches now
    bool m_accepting = true;
    std::atomic<bool> m_quitting = false;
    std::atomic<bool> m_ended = false;
    bool m_wakeUp = false;
    bool m_ownThread = false;
    std::atomic<std::thread::id> m_threadId {};
    std::atomic<thread_id> m_thread = -1;
    BMessage* m_currentMessage = nullptr;
    std::vector<BHandler*> m_handlers; // guarded by m_queueMutex
    std::shared_ptr<struct LooperEnd> m_end;
};
