#pragma once

// A message: a 32-bit code (what) and named fields, each holding one or more
// values of one type. Messages are copied when posted, so a sender keeps
// ownership of what it passes.

#include "Entry.h"
#include "SupportDefs.h"

#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

class BMessage {
public:
    BMessage();
    explicit BMessage(uint32 what);
    BMessage(const BMessage&) = default;
    BMessage& operator=(const BMessage&) = default;
    virtual ~BMessage();

    uint32 what;

    /// Each Add appends a value to the named field; B_BAD_TYPE when the field
    /// already holds values of another type.
    status_t AddRef(const char* name, const entry_ref* ref);
    status_t AddString(const char* name, const char* string);
    status_t AddInt32(const char* name, int32 value);
    status_t AddFloat(const char* name, float value);
    status_t AddBool(const char* name, bool value);
    status_t AddPointer(const char* name, const void* pointer);

    /// Each Find copies the index-th value of the named field; B_NAME_NOT_FOUND
    /// when there is no such field, B_BAD_TYPE for another type, B_BAD_INDEX
    /// past the last value.
    status_t FindRef(const char* name, entry_ref* ref) const;
    status_t FindRef(const char* name, int32 index, entry_ref* ref) const;
    status_t FindString(const char* name, const char** string) const;
    status_t FindString(const char* name, int32 index, const char** string) const;
    status_t FindInt32(const char* name, int32* value) const;
    status_t FindInt32(const char* name, int32 index, int32* value) const;
    status_t FindFloat(const char* name, float* value) const;
    status_t FindBool(const char* name, bool* value) const;
    status_t FindPointer(const char* name, void** pointer) const;

    /// How many values the named field holds (0 when there is none).
    int32 CountValues(const char* name) const;
    bool IsEmpty() const;
    void MakeEmpty();

    /// The message as bytes for another process: code, then refs, strings,
    /// int32s, floats and bools (pointers are not carried). The format is
    /// stable: executables store flattened messages in their resources.
    /// Unflatten replaces this message and returns B_BAD_VALUE for anything
    /// malformed (a wrong header, a count or length running past the end,
    /// trailing bytes, an unknown type, a NUL inside a name or text), leaving
    /// the message empty with what 0.
    std::string Flatten() const;
    status_t Unflatten(const char* data, size_t size);

    /// Answers the sender of a message that came from another process and
    /// waits to learn how it was handled: command is the reply's code (not
    /// 0). B_OK; B_BAD_PORT_ID when no sender waits (a message posted in this
    /// process, or one whose sender asked for no reply).
    status_t SendReply(uint32 command);

private:
    // The roster's listener gives a message a sender waits for its reply;
    // the looper drops one whose sender has gone.
    friend class RosterRegistration;
    friend class BLooper;
    std::shared_ptr<struct MessageReply> m_reply;

    using Value = std::variant<entry_ref, std::string, int32, float, bool, const void*>;
    template <typename T> status_t Add(const char* name, T value);
    /// Points *value at the stored value; the pointer lives as long as the field.
    template <typename T> status_t Find(const char* name, int32 index, const T** value) const;

    std::map<std::string, std::vector<Value>> m_fields;
};
