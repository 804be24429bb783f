/*
 * Handlers belong to at most one looper at a time and pass on messages they do not handle to their
 * next handler. Others refer to a handler through a weak token, which expires when the handler is
 * destroyed.
 */
#include <Handler.h>
#include <Looper.h>
#include <Message.h>

#include "HandlerLifetime.h"

namespace appkit {

std::mutex& HandlerLifetimeMutex()
{
    static std::mutex mutex;
    return mutex;
}

}

BHandler::BHandler(const char* name)
    : m_name(name ? name : "")
    , m_alive(std::make_shared<BHandler*>(this))
{
}

BHandler::~BHandler()
{
    {
        // Waits for a messenger that is posting through the token, so the handler cannot go in the
        // middle of that post.
        std::lock_guard guard(appkit::HandlerLifetimeMutex());
        m_alive.reset();
    }
    // A looper's own handler entry goes with the looper itself.
    if (m_looper && m_looper != this)
        m_looper->RemoveHandler(this);
}

void BHandler::MessageReceived(BMessage* message)
{
    if (m_nextHandler && m_nextHandler != this)
        m_nextHandler->MessageReceived(message);
}

BLooper* BHandler::Looper() const
{
    return m_looper;
}

const char* BHandler::Name() const
{
    return m_name.c_str();
}

void BHandler::SetName(const char* name)
{
    m_name = name ? name : "";
}

BHandler* BHandler::NextHandler() const
{
    return m_nextHandler;
}

void BHandler::SetNextHandler(BHandler* handler)
{
    m_nextHandler = handler;
}

std::weak_ptr<BHandler*> BHandler::WeakReference() const
{
    return m_alive;
}

void BHandler::SetLooper(BLooper* looper)
{
    m_looper = looper;
}
