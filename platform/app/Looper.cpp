#include <Looper.h>

#include <AppDefs.h>

#include "HandlerLifetime.h"
#include "MessageReply.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <pthread.h>
#include <unistd.h>

// Shared between a looper and its thread, so that a thread waiting in Quit
// learns that the looper is gone after the looper itself has been deleted.
struct LooperEnd {
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false;
    bool done = false;
};

namespace {

bigtime_t SteadyNow()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

// While another thread holds the lock, a waiter re-checks at this interval
// whether the looper has begun to quit, so that it never waits for a looper
// that will not take messages again.
constexpr auto kLockSlice = std::chrono::milliseconds(20);

}

BLooper::BLooper(const char* name)
    : BHandler(name)
    , m_end(std::make_shared<LooperEnd>())
{
    AddHandler(this);
}

BLooper::~BLooper()
{
    {
        std::lock_guard guard(appkit::HandlerLifetimeMutex());
        m_alive.reset();
    }
    std::vector<BHandler*> handlers;
    std::deque<Envelope> dropped;
    {
        std::lock_guard guard(m_queueMutex);
        m_accepting = false;
        dropped.swap(m_queue);
        handlers.swap(m_handlers);
    }
    for (BHandler* handler : handlers) {
        if (handler != this)
            handler->SetLooper(nullptr);
    }
}

thread_id BLooper::Run()
{
    if (m_ownThread)
        return m_thread;
    m_ownThread = true;
    std::shared_ptr<LooperEnd> end = m_end;
    try {
        std::thread([this, end] {
            pthread_setname_np(pthread_self(), "looper");
            ThreadMain(end);
        }).detach();
    } catch (...) {
        // No thread could be started: the looper never ran, and Quit may
        // still dispose of it.
        m_ownThread = false;
        throw;
    }
    std::unique_lock guard(end->mutex);
    end->changed.wait(guard, [&] { return end->started; });
    return m_thread;
}

void BLooper::ThreadMain(std::shared_ptr<LooperEnd> end)
{
    m_threadId = std::this_thread::get_id();
    m_thread = static_cast<thread_id>(gettid());
    {
        std::lock_guard guard(end->mutex);
        end->started = true;
    }
    end->changed.notify_all();

    Loop();
    LoopEnded(); // may delete this

    {
        std::lock_guard guard(end->mutex);
        end->done = true;
    }
    end->changed.notify_all();
}

void BLooper::Quit()
{
    if (std::this_thread::get_id() == m_threadId.load()) {
        RequestLoopEnd();
        return;
    }
    if (!m_ownThread) {
        // Never ran: nothing else refers to it.
        ReleaseLockFully();
        delete this;
        return;
    }
    std::shared_ptr<LooperEnd> end = m_end;
    const bool held = IsLocked();
    RequestLoopEnd();
    // The loop cannot end while this thread holds the lock; once it is
    // released (or if it was never held) the looper may be gone at any time.
    if (held)
        ReleaseLockFully();
    std::unique_lock guard(end->mutex);
    end->changed.wait(guard, [&] { return end->done; });
}

bool BLooper::QuitRequested()
{
    return true;
}

status_t BLooper::PostMessage(uint32 command)
{
    BMessage message(command);
    return PostMessage(&message, nullptr);
}

status_t BLooper::PostMessage(BMessage* message, BHandler* handler)
{
    if (!message)
        return B_BAD_VALUE;
    Envelope envelope { *message, {}, true };
    if (handler && handler != this) {
        if (handler->Looper() != this)
            return B_BAD_HANDLER;
        envelope.handler = handler->WeakReference();
        envelope.toLooper = false;
    }
    {
        std::lock_guard guard(m_queueMutex);
        if (!m_accepting)
            return B_BAD_PORT_ID;
        m_queue.push_back(std::move(envelope));
        // Under the mutex: the looper may handle this very message, quit
        // and be deleted as soon as the mutex is free.
        m_queueChanged.notify_one();
    }
    return B_OK;
}

status_t BLooper::PostWithReceipt(const BMessage& message, std::shared_ptr<const void> receipt)
{
    std::lock_guard guard(m_queueMutex);
    if (!m_accepting)
        return B_BAD_PORT_ID;
    m_queue.push_back(Envelope { message, {}, true, std::move(receipt) });
    m_queueChanged.notify_one();
    return B_OK;
}

void BLooper::PostFirst(BMessage* message)
{
    {
        std::lock_guard guard(m_queueMutex);
        if (!m_accepting)
            return;
        m_queue.push_front(Envelope { *message, {}, true });
        m_queueChanged.notify_one();
    }
}

bool BLooper::Lock()
{
    return LockWithTimeout(B_INFINITE_TIMEOUT) == B_OK;
}

status_t BLooper::LockWithTimeout(bigtime_t timeout)
{
    if (m_ended)
        return B_BAD_VALUE;
    if (IsLocked()) {
        ++m_lockDepth;
        return B_OK;
    }
    const bool loopThread = std::this_thread::get_id() == m_threadId.load();
    return Acquire(timeout, !loopThread);
}

status_t BLooper::Acquire(bigtime_t timeout, bool giveUpWhenQuitting)
{
    using Clock = std::chrono::steady_clock;
    const bool forever = timeout == B_INFINITE_TIMEOUT;
    const Clock::time_point until = forever
        ? Clock::time_point::max()
        : Clock::now() + std::chrono::microseconds(std::max<bigtime_t>(timeout, 0));
    std::unique_lock guard(m_lockMutex);
    while (m_owner.load() != std::thread::id()) {
        if (giveUpWhenQuitting && m_quitting)
            return B_BAD_VALUE;
        Clock::time_point now = Clock::now();
        if (!forever && now >= until)
            return B_TIMED_OUT;
        m_lockReleased.wait_until(guard, std::min(until, now + kLockSlice));
    }
    if (giveUpWhenQuitting && m_quitting)
        return B_BAD_VALUE;
    m_owner = std::this_thread::get_id();
    m_lockDepth = 1;
    return B_OK;
}

void BLooper::Unlock()
{
    if (!IsLocked())
        return;
    if (m_lockDepth > 1) {
        --m_lockDepth;
        return;
    }
    ReleaseLockFully();
}

bool BLooper::IsLocked() const
{
    return m_owner.load() == std::this_thread::get_id();
}

int32 BLooper::ReleaseLockFully()
{
    if (!IsLocked())
        return 0;
    int32 depth = m_lockDepth;
    std::lock_guard guard(m_lockMutex);
    m_lockDepth = 0;
    m_owner = std::thread::id();
    // Under the mutex: once it is released, the looper may be gone.
    m_lockReleased.notify_all();
    return depth;
}

void BLooper::RestoreLock(int32 depth)
{
    if (depth <= 0)
        return;
    Acquire(B_INFINITE_TIMEOUT, false);
    m_lockDepth = depth;
}

void BLooper::TakeLock()
{
    if (IsLocked()) {
        ++m_lockDepth;
        return;
    }
    Acquire(B_INFINITE_TIMEOUT, false);
}

void BLooper::DispatchMessage(BMessage* message, BHandler* handler)
{
    if (!handler)
        handler = this;
    if (message->what == B_QUIT_REQUESTED && handler == this) {
        if (QuitRequested())
            Quit();
        return;
    }
    handler->MessageReceived(message);
}

BMessage* BLooper::CurrentMessage() const
{
    return m_currentMessage;
}

thread_id BLooper::Thread() const
{
    return m_thread;
}

void BLooper::AddHandler(BHandler* handler)
{
    if (!handler)
        return;
    BLooper* previous = handler->Looper();
    if (previous && previous != this)
        previous->RemoveHandler(handler);
    {
        std::lock_guard guard(m_queueMutex);
        for (BHandler* known : m_handlers) {
            if (known == handler)
                return;
        }
        m_handlers.push_back(handler);
    }
    handler->SetLooper(this);
}

bool BLooper::RemoveHandler(BHandler* handler)
{
    if (!handler || handler == this)
        return false;
    {
        std::lock_guard guard(m_queueMutex);
        auto found = std::find(m_handlers.begin(), m_handlers.end(), handler);
        if (found == m_handlers.end())
            return false;
        m_handlers.erase(found);
    }
    handler->SetLooper(nullptr);
    return true;
}

void BLooper::Loop()
{
    m_threadId = std::this_thread::get_id();
    m_thread = static_cast<thread_id>(gettid());
    while (!m_quitting) {
        TakeLock();
        const bigtime_t deadline = WakeUpDeadline();
        ReleaseLockFully();

        {
            std::unique_lock guard(m_queueMutex);
            auto ready = [this] { return !m_queue.empty() || m_wakeUp || m_quitting; };
            if (deadline == B_INFINITE_TIMEOUT) {
                m_queueChanged.wait(guard, ready);
            } else {
                using Clock = std::chrono::steady_clock;
                Clock::time_point until { std::chrono::duration_cast<Clock::duration>(
                    std::chrono::microseconds(deadline)) };
                m_queueChanged.wait_until(guard, until, ready);
            }
            m_wakeUp = false;
            // Swapped, not moved out: both queues keep their storage, so a
            // loop that only wakes for pulses allocates nothing.
            m_batch.swap(m_queue);
        }
        if (m_quitting)
            break;

        if (deadline != B_INFINITE_TIMEOUT && SteadyNow() >= deadline) {
            TakeLock();
            if (!m_quitting)
                DeadlineReached();
            ReleaseLockFully();
        }
        for (Envelope& envelope : m_batch) {
            if (m_quitting)
                break;
            Dispatch(envelope);
            envelope.receipt.reset();
        }
        m_batch.clear();
    }
    m_batch.clear();

    std::deque<Envelope> dropped;
    {
        std::lock_guard guard(m_queueMutex);
        m_accepting = false;
        dropped.swap(m_queue);
    }
    // A thread in Quit still holds the lock until it has woken the loop;
    // taking the lock once makes sure it is done with this looper before
    // LoopEnded may delete it.
    TakeLock();
    m_ended = true;
    ReleaseLockFully();
}

void BLooper::Dispatch(Envelope& envelope)
{
    TakeLock();
    // A message from another process whose sender stopped waiting for it.
    bool abandoned = envelope.message.m_reply && envelope.message.m_reply->abandoned;
    if (!m_quitting && !abandoned) {
        BHandler* target = this;
        bool deliver = true;
        if (!envelope.toLooper) {
            std::shared_ptr<BHandler*> alive = envelope.handler.lock();
            // Gone, or moved to another looper since the message was posted.
            deliver = alive && (*alive)->Looper() == this;
            if (deliver)
                target = *alive;
        }
        if (deliver) {
            m_currentMessage = &envelope.message;
            try {
                DispatchMessage(&envelope.message, target);
            } catch (const std::exception& error) {
                std::fprintf(stderr, "looper %s: a handler of message 0x%08x threw: %s\n", Name(),
                    envelope.message.what, error.what());
            } catch (...) {
                std::fprintf(
                    stderr, "looper %s: a handler of message 0x%08x threw\n", Name(), envelope.message.what);
            }
            m_currentMessage = nullptr;
            // Its sender, waiting in another process, learns it now.
            if (envelope.message.m_reply)
                envelope.message.m_reply->handled = true;
        }
    }

    // A hook that left the lock taken must not keep it past its message.
    ReleaseLockFully();
}

void BLooper::DeadlineReached() { }

bigtime_t BLooper::WakeUpDeadline() const
{
    return B_INFINITE_TIMEOUT;
}

void BLooper::WakeUp()
{
    std::lock_guard guard(m_queueMutex);
    m_wakeUp = true;
    m_queueChanged.notify_all();
}

bool BLooper::IsQuitting() const
{
    return m_quitting;
}

void BLooper::LoopEnded()
{
    if (m_ownThread)
        delete this;
}

void BLooper::RequestLoopEnd()
{
    // Under the queue mutex, which the loop takes on its way out: the looper
    // stays alive until this call is done with it.
    std::lock_guard guard(m_queueMutex);
    m_quitting = true;
    m_wakeUp = true;
    m_queueChanged.notify_all();
}
