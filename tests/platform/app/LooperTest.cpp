/*
 * Runs real loopers in this process and checks order, locking, handler lookup and quitting. A test
 * puts a Journal on its stack, starts a heap-allocated RecordingLooper on it and posts numbered
 * messages; the looper's thread records each one through Note, and the test polls the journal
 * until the expected count is there. The journal has to outlive the looper, because the handlers
 * and the looper's destructor write to it by reference. A looper ends through Quit with its lock
 * held or through B_QUIT_REQUESTED, and its pointer is dead from then on.
 */
#include <AppDefs.h>
#include <Handler.h>
#include <Looper.h>
#include <Message.h>
#include <Messenger.h>

#include "Wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint32 kWork = FourCharCode("work");

struct Record {
    uint32 what;
    int32 sender;
    int32 sequence;
    std::string handler;
    // Kernel thread id from gettid, comparable with what Run and Thread return.
    thread_id thread;
    bool locked;
};

// What every handler below saw, shared by the test and the looper thread.
struct Journal {
    // Guards records alone; destroyed is atomic, so it can be polled without this lock.
    std::mutex mutex;
    std::vector<Record> records;
    std::atomic<bool> destroyed = false;

    size_t Count()
    {
        std::lock_guard guard(mutex);
        return records.size();
    }
    // Returns a copy, so a test can walk the records without holding the mutex against the
    // looper's thread.
    std::vector<Record> Copy()
    {
        std::lock_guard guard(mutex);
        return records;
    }
};

void Note(Journal& journal, BHandler* handler, BMessage* message)
{
    // Start values for a message without these fields, such as a bare kWork code sent through a
    // messenger; the results of the two lookups are not checked.
    int32 sender = -1, sequence = -1;
    message->FindInt32("sender", &sender);
    message->FindInt32("sequence", &sequence);
    std::lock_guard guard(journal.mutex);
    journal.records.push_back({ message->what, sender, sequence, handler->Name(),
        static_cast<thread_id>(gettid()), handler->Looper()->IsLocked() });
}

class RecordingHandler : public BHandler {
public:
    RecordingHandler(const char* name, Journal& journal)
        : BHandler(name)
        , m_journal(journal)
    {
    }
    void MessageReceived(BMessage* message) override { Note(m_journal, this, message); }

private:
    Journal& m_journal;
};

class RecordingLooper : public BLooper {
public:
    explicit RecordingLooper(Journal& journal)
        : BLooper("recorder")
        , m_journal(journal)
    {
    }
    // Runs before BLooper's own destructor, so the flag shows that deletion has begun.
    ~RecordingLooper() override { m_journal.destroyed = true; }
    void MessageReceived(BMessage* message) override { Note(m_journal, this, message); }

private:
    Journal& m_journal;
};

// Ends a looper started with Run, and with it the looper object.
void QuitLooper(BLooper* looper)
{
    // Quit is called with the lock held and deletes the looper, so there is no Unlock afterwards
    // and the caller must not use the pointer again.
    ASSERT_TRUE(looper->Lock());
    looper->Quit();
}

BMessage Work(int32 sender, int32 sequence)
{
    BMessage message(kWork);
    message.AddInt32("sender", sender);
    message.AddInt32("sequence", sequence);
    return message;
}

TEST(Looper, HandlesMessagesInOrderInItsOwnThreadUnderItsLock)
{
    Journal journal;
    auto* looper = new RecordingLooper(journal);
    thread_id thread = looper->Run();
    EXPECT_NE(thread, static_cast<thread_id>(gettid()));
    EXPECT_EQ(looper->Thread(), thread);

    constexpr int32 kCount = 200;
    for (int32 i = 0; i < kCount; ++i) {
        BMessage message = Work(0, i);
        ASSERT_EQ(looper->PostMessage(&message), B_OK);
    }
    // An assertion, not an expectation: the loop below indexes records up to kCount - 1 and needs
    // them all to be there.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return journal.Count() == kCount; }))
        << "the looper never handled all " << kCount << " messages";
    std::vector<Record> records = journal.Copy();
    for (int32 i = 0; i < kCount; ++i) {
        EXPECT_EQ(records[i].sequence, i);
        EXPECT_EQ(records[i].thread, thread);
        EXPECT_TRUE(records[i].locked);
    }
    QuitLooper(looper);
    EXPECT_TRUE(journal.destroyed) << "Quit from another thread returned before the looper was deleted";
}

TEST(Looper, MessagesPostedFromManyThreadsAllArriveEachSendersInOrder)
{
    Journal journal;
    auto* looper = new RecordingLooper(journal);
    looper->Run();

    constexpr int32 kSenders = 8, kEach = 500;
    std::vector<std::thread> senders;
    for (int32 s = 0; s < kSenders; ++s) {
        // The looper pointer and s are captured by value, because s changes with the next turn of
        // the outer loop while this thread may still be running.
        senders.emplace_back([looper, s] {
            for (int32 i = 0; i < kEach; ++i) {
                BMessage message = Work(s, i);
                looper->PostMessage(&message);
            }
        });
    }
    for (std::thread& sender : senders)
        sender.join();
    ASSERT_TRUE(testsupport::WaitUntil([&] { return journal.Count() == size_t(kSenders * kEach); }))
        << "only " << journal.Count() << " of " << kSenders * kEach << " messages were handled";
    // Holds the sequence each sender should show next; a sender not seen yet starts at 0. Records
    // 0, 1, 2 of sender 3 move next[3] to 1, 2, 3, however other senders' records fall between
    // them. If 2 came before 1, both would fail the check.
    std::map<int32, int32> next;
    for (const Record& record : journal.Copy()) {
        EXPECT_EQ(record.sequence, next[record.sender]) << "sender " << record.sender;
        next[record.sender] = record.sequence + 1;
    }
    QuitLooper(looper);
}

TEST(Looper, PostMessageReturnsWhileAnotherThreadHoldsTheLock)
{
    Journal journal;
    auto* looper = new RecordingLooper(journal);
    looper->Run();
    ASSERT_TRUE(looper->Lock());

    std::atomic<bool> posted = false;
    // Posts from a second thread so that a PostMessage that blocks on the lock shows up as a
    // failed wait after 3 seconds instead of hanging the test.
    std::thread poster([&] {
        BMessage message = Work(1, 0);
        looper->PostMessage(&message);
        posted = true;
    });
    bool returned = testsupport::WaitUntil([&] { return posted.load(); }, std::chrono::seconds(3));
    EXPECT_TRUE(returned) << "PostMessage waited for the looper's lock";
    // Held by this thread, the message cannot have been handled yet.
    EXPECT_EQ(journal.Count(), 0u);
    looper->Unlock();
    if (!returned) {
        poster.detach();
        return;
    }
    poster.join();
    EXPECT_TRUE(testsupport::WaitUntil([&] { return journal.Count() == 1; }))
        << "the message posted under the lock was never handled";
    QuitLooper(looper);
}

TEST(Looper, QueuedMessagesOfADeletedHandlerAreDroppedAndOthersStillArrive)
{
    Journal journal;
    auto* looper = new RecordingLooper(journal);
    auto* doomed = new RecordingHandler("doomed", journal);
    // Lives on the test's stack, unlike doomed, so it is taken out of the looper again before
    // Quit.
    RecordingHandler survivor("survivor", journal);
    looper->AddHandler(doomed);
    looper->AddHandler(&survivor);
    looper->Run();

    // Holding the lock keeps the looper from handling anything meanwhile.
    ASSERT_TRUE(looper->Lock());
    for (int32 i = 0; i < 3; ++i) {
        BMessage message = Work(0, i);
        ASSERT_EQ(looper->PostMessage(&message, doomed), B_OK);
    }
    BMessage last = Work(1, 0);
    ASSERT_EQ(looper->PostMessage(&last, &survivor), B_OK);
    // Deleted with its three messages still queued. The lock is held, so the looper cannot be in
    // the middle of handling one of them.
    delete doomed;
    looper->Unlock();

    // The doomed handler's messages were queued first, so if they were handled at all they would
    // be recorded ahead of the survivor's. Waiting for one record is therefore enough to tell the
    // cases apart.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return journal.Count() >= 1; }))
        << "the surviving handler's message never arrived";
    std::vector<Record> records = journal.Copy();
    ASSERT_EQ(records.size(), 1u) << "a message for the deleted handler was handled";
    EXPECT_EQ(records[0].handler, "survivor");

    ASSERT_TRUE(looper->Lock());
    looper->RemoveHandler(&survivor);
    looper->Quit();
}

TEST(Looper, AnUnhandledMessageGoesToTheNextHandler)
{
    Journal journal;
    auto* looper = new RecordingLooper(journal);
    BHandler child("child"); // the default MessageReceived passes messages on
    looper->AddHandler(&child);
    // The looper is itself a handler, so the message that child passes on ends in
    // RecordingLooper::MessageReceived and is recorded there.
    child.SetNextHandler(looper);
    looper->Run();

    BMessage message = Work(0, 42);
    ASSERT_EQ(looper->PostMessage(&message, &child), B_OK);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return journal.Count() == 1; }))
        << "the message never reached the next handler";
    EXPECT_EQ(journal.Copy()[0].sequence, 42);

    // Was not added to the looper, so posting to it must fail at once instead of queueing.
    BHandler stranger("stranger");
    EXPECT_EQ(looper->PostMessage(&message, &stranger), B_BAD_HANDLER);

    ASSERT_TRUE(looper->Lock());
    looper->RemoveHandler(&child);
    looper->Quit();
}

TEST(Looper, QuitRequestedEndsTheLoopAndLaterPostsAreRefused)
{
    Journal journal;
    auto* looper = new RecordingLooper(journal);
    looper->Run();
    // The looper deletes itself once the quit is handled, so from then on the test asks the
    // messenger and leaves the looper pointer alone.
    BMessenger messenger(looper);
    ASSERT_TRUE(messenger.IsValid());
    EXPECT_TRUE(messenger.IsTargetLocal());
    ASSERT_EQ(messenger.SendMessage(kWork), B_OK);
    ASSERT_EQ(messenger.SendMessage(B_QUIT_REQUESTED), B_OK);

    ASSERT_TRUE(testsupport::WaitUntil([&] { return journal.destroyed.load(); }))
        << "B_QUIT_REQUESTED never ended the looper";
    // One record: the work message queued before the quit was still handled, and the quit request
    // itself did not reach MessageReceived.
    EXPECT_EQ(journal.Count(), 1u);
    EXPECT_FALSE(messenger.IsValid());
    EXPECT_EQ(messenger.SendMessage(kWork), B_BAD_PORT_ID);
}

TEST(Looper, LockWithTimeoutGivesUpWhileAnotherThreadHoldsTheLock)
{
    Journal journal;
    auto* looper = new RecordingLooper(journal);
    looper->Run();
    ASSERT_TRUE(looper->Lock());
    ASSERT_TRUE(looper->Lock()); // recursive
    status_t other = B_OK;
    // The limit is in microseconds, here 50 ms. The join comes before other is read, so the plain
    // variable needs no lock.
    std::thread([&] { other = looper->LockWithTimeout(50000); }).join();
    EXPECT_EQ(other, B_TIMED_OUT);
    looper->Unlock();
    // Two Lock calls need two Unlock calls; after the first one this thread still holds the
    // looper.
    EXPECT_TRUE(looper->IsLocked());
    looper->Unlock();
    EXPECT_FALSE(looper->IsLocked());
    std::thread([&] {
        // The lock belongs to the thread that took it, so this thread must release it itself
        // before QuitLooper can lock.
        other = looper->LockWithTimeout(1000000);
        if (other == B_OK)
            looper->Unlock();
    }).join();
    EXPECT_EQ(other, B_OK);
    QuitLooper(looper);
}

}
