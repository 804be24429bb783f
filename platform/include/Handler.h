#pragma once

// A handler receives messages in its looper's thread. A message left
// unhandled by MessageReceived goes to the next handler (a view's parent, and
// at the top its window); with none, it is dropped.
//
// Queued messages hold only a weak reference to their handler, so a handler
// may be deleted while messages for it wait: they are then dropped.

#include "SupportDefs.h"

#include <memory>
#include <string>

class BLooper;
class BMessage;

class BHandler {
public:
    explicit BHandler(const char* name = nullptr);
    virtual ~BHandler();

    BHandler(const BHandler&) = delete;
    BHandler& operator=(const BHandler&) = delete;

    /// Called in the looper's thread with the looper locked. The default
    /// passes the message to the next handler.
    virtual void MessageReceived(BMessage* message);

    /// The looper this handler belongs to, or nullptr.
    BLooper* Looper() const;
    const char* Name() const;
    void SetName(const char* name);
    BHandler* NextHandler() const;
    void SetNextHandler(BHandler* handler);

    /// A token that expires when the handler is destroyed.
    std::weak_ptr<BHandler*> WeakReference() const;

private:
    friend class BLooper;
    void SetLooper(BLooper* looper);

    std::string m_name;
    BLooper* m_looper = nullptr;
    BHandler* m_nextHandler = nullptr;
    std::shared_ptr<BHandler*> m_alive;
};
