/*
 * Keeps a list of wanted shortcuts bound in a running sway. A call to Bind or RemoveAll changes
 * the list, a reload event leaves it as it is, and all three end in Apply, which compares the list
 * with the keys bound so far and with the config as sway gives it at that moment. Requests go
 * through Run on one connection, while the event thread alone reads the other once Connect has
 * subscribed it. The destructor wakes that thread through a pipe and joins it before the
 * descriptors close.
 */
#include "SwayBinder.h"

#include "Json.h"
#include "SwayCommand.h"
#include "SwayConfigKeys.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

namespace {

// sway's own reply to a command list: one result per command.
std::optional<std::string> CommandFailure(const std::string& reply)
{
    // nullopt means that every command succeeded. An empty array counts as a failure, since it
    // confirms nothing, and of several failures the first one is told.
    std::optional<JsonValue> results = ParseJson(reply);
    if (!results || results->type != JsonValue::Type::Array || results->items.empty())
        return "sway's answer is not a command result";
    for (const JsonValue& result : results->items) {
        const JsonValue* success = result.Field("success");
        if (success && success->type == JsonValue::Type::Bool && success->boolean)
            continue;
        const JsonValue* error = result.Field("error");
        return error && error->type == JsonValue::Type::String ? error->text : std::string("sway refused it");
    }
    return std::nullopt;
}

bool IsReload(const SwayIpc::Message& event)
{
    // The type is checked first, so the payload of other events is not parsed. Workspace events
    // also tell of ordinary changes such as a new focus, which must not set off a rebind.
    if (event.type != SwayIpc::kWorkspaceEvent)
        return false;
    std::optional<JsonValue> body = ParseJson(event.payload);
    const JsonValue* change = body ? body->Field("change") : nullptr;
    return change && change->type == JsonValue::Type::String && change->text == "reload";
}

}

std::unique_ptr<SwayBinder> SwayBinder::Connect(const std::string& path, std::string* why)
{
    std::unique_ptr<SwayIpc> commands = SwayIpc::Connect(path, why);
    if (!commands)
        return nullptr;
    // Events arrive unasked, so on a shared connection one could come where the reply to a command
    // is expected.
    std::unique_ptr<SwayIpc> events = SwayIpc::Connect(path, why);
    if (!events)
        return nullptr;
    std::string failure;
    // The subscription is settled before the binder exists, because its constructor starts the
    // thread that reads this connection from then on.
    std::optional<std::string> reply
        = events->Request(SwayIpc::kSubscribe, R"(["workspace","shutdown"])", kReplyTimeout, &failure);
    std::optional<JsonValue> answer = reply ? ParseJson(*reply) : std::nullopt;
    const JsonValue* success = answer ? answer->Field("success") : nullptr;
    if (!success || success->type != JsonValue::Type::Bool || !success->boolean) {
        *why = "sway did not take the subscription to its reloads"
            + (failure.empty() ? std::string() : ": " + failure);
        return nullptr;
    }
    return std::make_unique<SwayBinder>(std::move(commands), std::move(events), path);
}

SwayBinder::SwayBinder(std::unique_ptr<SwayIpc> commands, std::unique_ptr<SwayIpc> events, std::string path)
    : m_path(std::move(path))
    , m_commands(std::move(commands))
    , m_events(std::move(events))
{
    // Without the pipe the thread could not be told to stop, so it is not started. Bind and
    // RemoveAll still work, and the destructor finds nothing to join.
    if (pipe2(m_stopPipe, O_CLOEXEC) != 0) {
        std::fprintf(stderr, "%s: sway's config reloads will not be followed: pipe: %s\n",
            program_invocation_short_name, std::strerror(errno));
        return;
    }
    // Started last, when the pipe and both connections it uses are in place.
    m_eventThread = std::thread([this] {
        pthread_setname_np(pthread_self(), "sway-events");
        FollowEvents();
    });
}

SwayBinder::~SwayBinder()
{
    // The byte ends the thread's endless poll. The join must come before the pipe is closed and
    // the members go away, as the thread uses both; a rebind in progress is waited for.
    if (m_eventThread.joinable()) {
        char stop = 0;
        (void)!write(m_stopPipe[1], &stop, 1);
        m_eventThread.join();
    }
    for (int fd : m_stopPipe) {
        if (fd >= 0)
            close(fd);
    }
}

std::vector<std::string> SwayBinder::Bind(const std::vector<DesktopShortcut>& shortcuts)
{
    // Held through all of Apply, so that a reload on the event thread cannot mix its requests with
    // these or change the lists midway.
    std::lock_guard guard(m_mutex);
    m_wanted = shortcuts;
    return Apply();
}

void SwayBinder::RemoveAll()
{
    // With the wanted list empty, Apply only unbinds, and a later reload has nothing to set again.
    std::lock_guard guard(m_mutex);
    m_wanted.clear();
    for (const std::string& line : Apply())
        std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, line.c_str());
}

std::optional<std::string> SwayBinder::Run(uint32 type, const std::string& payload, std::string* why)
{
    // Apply hands the same why to each request, so the reason of the first failure is kept and
    // appears in the lines of all that follow.
    if (!m_commands) {
        if (why->empty())
            *why = "sway stopped answering";
        return std::nullopt;
    }
    // Any request without a reply drops the connection, after which the remaining ones return at
    // once instead of each waiting for its own timeout.
    std::optional<std::string> reply = m_commands->Request(type, payload, kReplyTimeout, why);
    if (!reply)
        m_commands.reset();
    return reply;
}

std::vector<std::string> SwayBinder::Apply()
{
    std::vector<std::string> lines;
    std::string why;
    // A reply that came too late would be taken for the next one's: a
    // connection that timed out is made again, once per call.
    if (!m_commands && !m_path.empty())
        m_commands = SwayIpc::Connect(m_path, &why);
    // Read anew at each call, since a reload may have given a wanted key to something else.
    std::optional<std::string> configReply = Run(SwayIpc::kGetConfig, "", &why);
    std::optional<JsonValue> config = configReply ? ParseJson(*configReply) : std::nullopt;
    const JsonValue* text = config ? config->Field("config") : nullptr;
    SwayConfigKeys taken(text && text->type == JsonValue::Type::String ? text->text : std::string());

    // Keys of ours no longer wanted. One that sway no longer has (a reload
    // dropped it) needs nothing.
    std::vector<std::string> stillBound;
    // With F3 and F4 bound and F4 and F5 wanted, F3 is unbound here. F4 stays and is sent again
    // below, as its command may have changed.
    for (const std::string& key : m_bound) {
        bool wanted = std::any_of(m_wanted.begin(), m_wanted.end(),
            [&key](const DesktopShortcut& shortcut) { return shortcut.key == key; });
        if (wanted)
            continue;
        // A key whose request got no reply stays in the list, so the next Apply tries to remove it
        // again.
        std::optional<std::string> reply = Run(SwayIpc::kRunCommand, SwayUnbindCommand(key), &why);
        if (!reply) {
            lines.push_back(key + " stays bound in sway: " + why);
            stillBound.push_back(key);
        }
    }
    m_bound = stillBound;

    for (const DesktopShortcut& shortcut : m_wanted) {
        if (!configReply) {
            lines.push_back(shortcut.key + " is not bound: sway's config could not be read: " + why);
            continue;
        }
        if (taken.Binds(shortcut.key)) {
            lines.push_back(
                shortcut.key + " is not bound: sway's config binds it already, so it is left to that");
            continue;
        }
        std::optional<std::string> command = SwayBindCommand(shortcut.key, shortcut.command);
        if (!command) {
            lines.push_back(shortcut.key + " is not bound: its command cannot be given to sway whole");
            continue;
        }
        std::optional<std::string> reply = Run(SwayIpc::kRunCommand, *command, &why);
        // A failure is either sway's refusal or, without a reply, the reason the request failed.
        // One refused key does not stop the others.
        std::optional<std::string> failure = reply ? CommandFailure(*reply) : why;
        if (failure) {
            lines.push_back(shortcut.key + " is not bound: " + *failure);
            continue;
        }
        // A key kept from an earlier call is in the list already, and a second entry would unbind
        // it twice later.
        if (std::find(m_bound.begin(), m_bound.end(), shortcut.key) == m_bound.end())
            m_bound.push_back(shortcut.key);
    }
    return lines;
}

void SwayBinder::FollowEvents()
{
    while (true) {
        pollfd watched[] = { { m_events->Fd(), POLLIN, 0 }, { m_stopPipe[0], POLLIN, 0 } };
        if (poll(watched, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // What sway sent before the stop is handled first.
        if (!watched[0].revents)
            return;
        // Readable: a whole event follows at once, and a read may bring
        // more than one, which are taken before the next poll.
        for (auto timeout = kReplyTimeout;; timeout = std::chrono::milliseconds(0)) {
            // No event and an empty why is taken as nothing left to read, which leads back to
            // poll. With a reason given, the connection is done for and the thread ends.
            std::string why;
            std::optional<SwayIpc::Message> event = m_events->Next(timeout, &why);
            if (!event && why.empty())
                break;
            if (!event) {
                std::fprintf(stderr, "%s: sway's config reloads are no longer followed: %s\n",
                    program_invocation_short_name, why.c_str());
                return;
            }
            // With sway gone there is nothing to bind again. The ended thread stays joinable, so
            // the destructor works as usual.
            if (event->type == SwayIpc::kShutdownEvent)
                return;
            if (IsReload(*event))
                BindAgain();
        }
    }
}

void SwayBinder::BindAgain()
{
    // Runs on the event thread, so it waits here while a Bind or RemoveAll is in progress.
    std::lock_guard guard(m_mutex);
    // The reload dropped every binding made at run time.
    m_bound.clear();
    // Nobody on this thread could take the lines, so they are printed. As no key counts as bound
    // now, Apply sends no unbind and sets each wanted key afresh.
    for (const std::string& line : Apply())
        std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, line.c_str());
}
