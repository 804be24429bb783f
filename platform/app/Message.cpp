/*
 * Keeps typed values in lists under names and turns them into a byte string and back. The typed
 * Add and Find methods pass through two templates, which hold a name's list to the type of its
 * first value. Flatten writes the fields with the Put helpers; Unflatten reads the same layout
 * through a Reader and fills a separate map, which becomes the message's own once the last byte is
 * accounted for. The two must change together.
 */
#include <Message.h>

#include "MessageReply.h"

#include <cstring>

namespace {

// Layout of a flattened message, all integers little-endian:
//   "MSG1", what (u32), field count (u32), then per field:
//   type tag (u8), name length (u32), name bytes, value count (u32), values.
// A ref or a string is a length (u32) and its bytes; an int32 or a float is
// 4 bytes; a bool is one byte, 0 or 1.
constexpr char kMagic[4] = { 'M', 'S', 'G', '1' };

enum class Tag : uint8 { Ref = 1, String = 2, Int32 = 3, Float = 4, Bool = 5 };

// The smallest encoded sizes, used to reject counts that cannot fit before
// anything is allocated for them.
constexpr size_t kMinFieldBytes = 1 + 4 + 1 + 4 + 1;
constexpr size_t kMinValueBytes = 1;

// Goes from the low byte up, so the result does not depend on the machine's byte order: 0x01020304
// is appended as 04 03 02 01.
void PutU32(std::string& out, uint32 value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<char>((value >> shift) & 0xff));
}

void PutBytes(std::string& out, const std::string& bytes)
{
    PutU32(out, static_cast<uint32>(bytes.size()));
    out += bytes;
}

// A cursor over bytes it does not own, which must outlive it. Each read checks the length first
// and then advances. After a false the position may lie inside an item, as Text may have consumed
// the length by then, so callers give up instead of retrying.
class Reader {
public:
    Reader(const char* data, size_t size)
        : m_data(data)
        , m_left(size)
    {
    }

    size_t Left() const { return m_left; }

    bool U8(uint8* value)
    {
        if (m_left < 1)
            return false;
        *value = static_cast<uint8>(*m_data);
        Skip(1);
        return true;
    }

    bool U32(uint32* value)
    {
        if (m_left < 4)
            return false;
        uint32 result = 0;
        // The cast to uint8 comes first because char may be signed: a byte 0xff would otherwise
        // widen to 0xffffffff and set the higher bits too.
        for (int i = 0; i < 4; ++i)
            result |= uint32(static_cast<uint8>(m_data[i])) << (8 * i);
        *value = result;
        Skip(4);
        return true;
    }

    // A length-prefixed text; C strings cannot hold a NUL, so none is accepted.
    bool Text(std::string* text, bool allowEmpty)
    {
        uint32 length = 0;
        if (!U32(&length) || length > m_left || (length == 0 && !allowEmpty))
            return false;
        if (std::memchr(m_data, '\0', length))
            return false;
        text->assign(m_data, length);
        Skip(length);
        return true;
    }

    bool Raw(void* out, size_t length)
    {
        if (m_left < length)
            return false;
        std::memcpy(out, m_data, length);
        Skip(length);
        return true;
    }

private:
    void Skip(size_t count)
    {
        m_data += count;
        m_left -= count;
    }

    const char* m_data;
    size_t m_left;
};

}

BMessage::BMessage()
    : what(0)
{
}

BMessage::BMessage(uint32 command)
    : what(command)
{
}

BMessage::~BMessage() = default;

// Appends to the name's list, whose first value fixes the type. An int32 added under a name that
// holds strings gives B_BAD_TYPE and changes nothing.
template <typename T> status_t BMessage::Add(const char* name, T value)
{
    if (!name)
        return B_BAD_VALUE;
    auto& values = m_fields[name];
    if (!values.empty() && !std::holds_alternative<T>(values.front()))
        return B_BAD_TYPE;
    values.emplace_back(std::in_place_type<T>, std::move(value));
    return B_OK;
}

// After the null checks, reports the first obstacle in a fixed order: unknown name, other type,
// index out of range. On success *value points into the message's own storage, so it can go stale
// when the field grows or is cleared.
template <typename T> status_t BMessage::Find(const char* name, int32 index, const T** value) const
{
    if (!name || !value)
        return B_BAD_VALUE;
    auto field = m_fields.find(name);
    if (field == m_fields.end() || field->second.empty())
        return B_NAME_NOT_FOUND;
    if (!std::holds_alternative<T>(field->second.front()))
        return B_BAD_TYPE;
    if (index < 0 || static_cast<size_t>(index) >= field->second.size())
        return B_BAD_INDEX;
    *value = &std::get<T>(field->second[static_cast<size_t>(index)]);
    return B_OK;
}

status_t BMessage::AddRef(const char* name, const entry_ref* ref)
{
    if (!ref)
        return B_BAD_VALUE;
    return Add<entry_ref>(name, *ref);
}

status_t BMessage::AddString(const char* name, const char* string)
{
    if (!string)
        return B_BAD_VALUE;
    return Add<std::string>(name, std::string(string));
}

status_t BMessage::AddInt32(const char* name, int32 value)
{
    return Add<int32>(name, value);
}

status_t BMessage::AddFloat(const char* name, float value)
{
    return Add<float>(name, value);
}

status_t BMessage::AddBool(const char* name, bool value)
{
    return Add<bool>(name, value);
}

status_t BMessage::AddPointer(const char* name, const void* pointer)
{
    // Stores the address alone; the object stays the caller's. Flatten leaves such fields out, as
    // an address means nothing in another process.
    return Add<const void*>(name, pointer);
}

status_t BMessage::FindRef(const char* name, entry_ref* ref) const
{
    return FindRef(name, 0, ref);
}

// The entry is copied out. On failure *ref keeps its earlier value, so a caller may preset a
// default; a loop over the indices ends with B_BAD_INDEX.
status_t BMessage::FindRef(const char* name, int32 index, entry_ref* ref) const
{
    if (!ref)
        return B_BAD_VALUE;
    const entry_ref* found = nullptr;
    status_t status = Find<entry_ref>(name, index, &found);
    if (status == B_OK)
        *ref = *found;
    return status;
}

status_t BMessage::FindString(const char* name, const char** string) const
{
    return FindString(name, 0, string);
}

status_t BMessage::FindString(const char* name, int32 index, const char** string) const
{
    if (!string)
        return B_BAD_VALUE;
    const std::string* found = nullptr;
    status_t status = Find<std::string>(name, index, &found);
    // The text still belongs to the message: the pointer is good until the stored string is moved
    // or destroyed, for instance by a further AddString to the same name, MakeEmpty or Unflatten.
    if (status == B_OK)
        *string = found->c_str();
    return status;
}

status_t BMessage::FindInt32(const char* name, int32* value) const
{
    return FindInt32(name, 0, value);
}

status_t BMessage::FindInt32(const char* name, int32 index, int32* value) const
{
    if (!value)
        return B_BAD_VALUE;
    const int32* found = nullptr;
    status_t status = Find<int32>(name, index, &found);
    if (status == B_OK)
        *value = *found;
    return status;
}

status_t BMessage::FindFloat(const char* name, float* value) const
{
    if (!value)
        return B_BAD_VALUE;
    const float* found = nullptr;
    status_t status = Find<float>(name, 0, &found);
    if (status == B_OK)
        *value = *found;
    return status;
}

status_t BMessage::FindBool(const char* name, bool* value) const
{
    if (!value)
        return B_BAD_VALUE;
    const bool* found = nullptr;
    status_t status = Find<bool>(name, 0, &found);
    if (status == B_OK)
        *value = *found;
    return status;
}

status_t BMessage::FindPointer(const char* name, void** pointer) const
{
    if (!pointer)
        return B_BAD_VALUE;
    const void* const* found = nullptr;
    status_t status = Find<const void*>(name, 0, &found);
    if (status == B_OK)
        *pointer = const_cast<void*>(*found);
    return status;
}

int32 BMessage::CountValues(const char* name) const
{
    if (!name)
        return 0;
    auto field = m_fields.find(name);
    return field == m_fields.end() ? 0 : static_cast<int32>(field->second.size());
}

bool BMessage::IsEmpty() const
{
    return m_fields.empty();
}

// Leaves what as it was, whereas Unflatten resets it too.
void BMessage::MakeEmpty()
{
    m_fields.clear();
}

std::string BMessage::Flatten() const
{
    struct Group {
        Tag tag;
        size_t index; // the variant alternative it carries
    };
    // The indices must follow the order of the alternatives in Value; a mismatch makes std::get
    // below throw. Fields go out grouped in this order, so an int32 field follows the string
    // fields whatever their names.
    constexpr Group groups[]
        = { { Tag::Ref, 0 }, { Tag::String, 1 }, { Tag::Int32, 2 }, { Tag::Float, 3 }, { Tag::Bool, 4 } };

    // The header holds the field count, which is known after the loop, so the fields are collected
    // here first.
    std::string body;
    uint32 fieldCount = 0;
    for (const Group& group : groups) {
        for (const auto& [name, values] : m_fields) {
            // Testing the first value is enough because Add and ReadField keep a list to one type.
            // A pointer field matches none of the groups, so it is neither written nor counted.
            if (values.empty() || values.front().index() != group.index)
                continue;
            ++fieldCount;
            body.push_back(static_cast<char>(group.tag));
            PutBytes(body, name);
            PutU32(body, static_cast<uint32>(values.size()));
            for (const Value& value : values) {
                switch (group.tag) {
                case Tag::Ref:
                    PutBytes(body, std::get<entry_ref>(value).path);
                    break;
                case Tag::String:
                    PutBytes(body, std::get<std::string>(value));
                    break;
                case Tag::Int32:
                    PutU32(body, static_cast<uint32>(std::get<int32>(value)));
                    break;
                case Tag::Float: {
                    uint32 bits;
                    float number = std::get<float>(value);
                    // Copies the bit pattern, as a conversion to an integer would lose the
                    // fraction: 1.5f goes out as 0x3fc00000, not as 1.
                    std::memcpy(&bits, &number, sizeof bits);
                    PutU32(body, bits);
                    break;
                }
                case Tag::Bool:
                    body.push_back(std::get<bool>(value) ? 1 : 0);
                    break;
                }
            }
        }
    }

    std::string out(kMagic, sizeof kMagic);
    PutU32(out, what);
    PutU32(out, fieldCount);
    return out + body;
}

namespace {

// The phases of Unflatten. They take the message's own containers as
// template parameters, which they never need to name.

// One value of the field's type onto values; false when it is malformed or
// the type is unknown.
template <typename Values> bool ReadValue(Reader& reader, Tag tag, Values* values)
{
    switch (tag) {
    case Tag::Ref: {
        std::string path;
        if (!reader.Text(&path, true))
            return false;
        values->emplace_back(std::in_place_type<entry_ref>, std::move(path));
        return true;
    }
    case Tag::String: {
        std::string text;
        if (!reader.Text(&text, true))
            return false;
        values->emplace_back(std::in_place_type<std::string>, std::move(text));
        return true;
    }
    case Tag::Int32: {
        uint32 bits = 0;
        if (!reader.U32(&bits))
            return false;
        values->emplace_back(std::in_place_type<int32>, static_cast<int32>(bits));
        return true;
    }
    case Tag::Float: {
        uint32 bits = 0;
        if (!reader.U32(&bits))
            return false;
        float number;
        std::memcpy(&number, &bits, sizeof number);
        values->emplace_back(std::in_place_type<float>, number);
        return true;
    }
    case Tag::Bool: {
        uint8 byte = 0;
        if (!reader.U8(&byte) || byte > 1)
            return false;
        values->emplace_back(std::in_place_type<bool>, byte == 1);
        return true;
    }
    default:
        return false;
    }
}

// One field, its name, type and values, into fields; false when it is
// malformed, claims more values than the bytes left could hold, or repeats a
// name.
template <typename Fields> bool ReadField(Reader& reader, Fields* fields)
{
    uint8 tag = 0;
    std::string name;
    uint32 count = 0;
    if (!reader.U8(&tag) || !reader.Text(&name, false) || !reader.U32(&count))
        return false;
    // A count of 0 is refused because a field's type is read off its first value. The bound is the
    // loosest one, a byte per value: with 5 bytes left a count of 5 passes even for int32, and the
    // second read then fails in ReadValue.
    if (count == 0 || count > reader.Left() / kMinValueBytes || fields->count(name))
        return false;
    typename Fields::mapped_type values;
    for (uint32 v = 0; v < count; ++v) {
        if (!ReadValue(reader, static_cast<Tag>(tag), &values))
            return false;
    }
    fields->emplace(std::move(name), std::move(values));
    return true;
}

}

// Replaces the whole message. The old contents go first, so a refused input leaves what at 0 and
// no fields.
status_t BMessage::Unflatten(const char* data, size_t size)
{
    what = 0;
    m_fields.clear();
    if (!data || size < sizeof kMagic || std::memcmp(data, kMagic, sizeof kMagic) != 0)
        return B_BAD_VALUE;

    Reader reader(data + sizeof kMagic, size - sizeof kMagic);
    uint32 code = 0;
    uint32 fieldCount = 0;
    // A field takes at least 11 bytes: tag 1, name length 4, one name byte, value count 4 and a
    // one-byte bool. With 25 bytes left, 25 / 11 allows 2 fields, and a claim of 3 is refused
    // before the loop.
    if (!reader.U32(&code) || !reader.U32(&fieldCount) || fieldCount > reader.Left() / kMinFieldBytes)
        return B_BAD_VALUE;
    std::map<std::string, std::vector<Value>> fields;
    for (uint32 f = 0; f < fieldCount; ++f) {
        if (!ReadField(reader, &fields))
            return B_BAD_VALUE;
    }
    if (reader.Left() != 0)
        return B_BAD_VALUE;

    what = code;
    m_fields = std::move(fields);
    return B_OK;
}

// Records the code in the shared MessageReply; without one the call fails. Zero is refused because
// there it stands for no reply yet. A second call overwrites the first code.
status_t BMessage::SendReply(uint32 command)
{
    if (!m_reply || command == 0)
        return B_BAD_PORT_ID;
    m_reply->code = command;
    return B_OK;
}
