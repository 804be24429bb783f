/*
 * Parses a whole JSON text by recursive descent into a tree of JsonValue. ParseJson starts Value
 * at depth 0; Value picks the kind of value by its first character, and Array and Object call it
 * again one level deeper. The methods share m_at, the position of the next unread character, and
 * leave it just past what they accepted. A failure goes straight up and becomes nullopt, so a
 * half-filled tree never reaches the caller.
 */
#include "Json.h"

namespace {

// Bounds the recursion, and with it the stack. The outermost value has depth 0, so 65 arrays
// inside one another still parse and a 66th is refused.
constexpr int kDepthLimit = 64;

class Parser {
public:
    explicit Parser(std::string_view text)
        : m_text(text)
    {
    }

    // out must be a fresh JsonValue: null and false rely on its defaults, and strings and array
    // items are appended to what is there.
    bool Value(JsonValue* out, int depth)
    {
        if (depth > kDepthLimit)
            return false;
        SkipSpace();
        if (AtEnd())
            return false;
        char c = m_text[m_at];
        if (c == '{')
            return Object(out, depth);
        if (c == '[')
            return Array(out, depth);
        if (c == '"') {
            out->type = JsonValue::Type::String;
            return String(&out->text);
        }
        if (Literal("true")) {
            out->type = JsonValue::Type::Bool;
            out->boolean = true;
            return true;
        }
        if (Literal("false")) {
            out->type = JsonValue::Type::Bool;
            return true;
        }
        if (Literal("null"))
            return true;
        return Number(out);
    }

    bool Finished()
    {
        SkipSpace();
        return AtEnd();
    }

private:
    bool AtEnd() const { return m_at >= m_text.size(); }

    void SkipSpace()
    {
        while (!AtEnd()
            && (m_text[m_at] == ' ' || m_text[m_at] == '\t' || m_text[m_at] == '\n' || m_text[m_at] == '\r'))
            ++m_at;
    }

    // Moves m_at only on a match, so callers can try one word after another. m_at never exceeds
    // the size, so substr cannot throw; near the end it gives a shorter piece that does not match.
    bool Literal(std::string_view word)
    {
        if (m_text.substr(m_at, word.size()) != word)
            return false;
        m_at += word.size();
        return true;
    }

    bool Number(JsonValue* out)
    {
        size_t start = m_at;
        while (!AtEnd() && std::string_view("+-0123456789.eE").find(m_text[m_at]) != std::string_view::npos)
            ++m_at;
        // A character that starts no value, such as the closing bracket in [1,], ends up here and
        // is refused.
        if (m_at == start)
            return false;
        out->type = JsonValue::Type::Number;
        // The spelling is kept, so 1.50 stays 1.50 and no digits are lost to rounding.
        out->text = std::string(m_text.substr(start, m_at - start));
        return true;
    }

    bool Hex4(unsigned* code)
    {
        if (m_at + 4 > m_text.size())
            return false;
        *code = 0;
        for (int i = 0; i < 4; ++i) {
            char c = m_text[m_at++];
            *code <<= 4;
            if (c >= '0' && c <= '9')
                *code |= unsigned(c - '0');
            else if (c >= 'a' && c <= 'f')
                *code |= unsigned(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                *code |= unsigned(c - 'A' + 10);
            else
                return false;
        }
        return true;
    }

    // The lead byte tells the length and each further byte carries six bits. U+00E9 takes two
    // bytes: 0xC0 | 0x03 is 0xC3, and 0x80 | 0x29 is 0xA9.
    static void AppendUtf8(std::string* out, unsigned code)
    {
        if (code < 0x80) {
            *out += char(code);
        } else if (code < 0x800) {
            *out += char(0xC0 | (code >> 6));
            *out += char(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            *out += char(0xE0 | (code >> 12));
            *out += char(0x80 | ((code >> 6) & 0x3F));
            *out += char(0x80 | (code & 0x3F));
        } else {
            *out += char(0xF0 | (code >> 18));
            *out += char(0x80 | ((code >> 12) & 0x3F));
            *out += char(0x80 | ((code >> 6) & 0x3F));
            *out += char(0x80 | (code & 0x3F));
        }
    }

    bool String(std::string* out)
    {
        ++m_at; // the opening quote
        while (!AtEnd()) {
            char c = m_text[m_at++];
            if (c == '"')
                return true;
            if (c != '\\') {
                *out += c;
                continue;
            }
            if (AtEnd())
                return false;
            char escape = m_text[m_at++];
            switch (escape) {
            case '"':
            case '\\':
            case '/':
                *out += escape;
                break;
            case 'b':
                *out += '\b';
                break;
            case 'f':
                *out += '\f';
                break;
            case 'n':
                *out += '\n';
                break;
            case 'r':
                *out += '\r';
                break;
            case 't':
                *out += '\t';
                break;
            case 'u': {
                unsigned code;
                if (!Hex4(&code))
                    return false;
                // A surrogate pair is one character.
                if (code >= 0xD800 && code < 0xDC00 && Literal("\\u")) {
                    unsigned low;
                    if (!Hex4(&low) || low < 0xDC00 || low >= 0xE000)
                        return false;
                    // Each half carries ten bits: D83D followed by DE00 gives 0x10000 + 0xF400 +
                    // 0x200, which is 0x1F600.
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                }
                AppendUtf8(out, code);
                break;
            }
            default:
                return false;
            }
        }
        // The text ended before the closing quote.
        return false;
    }

    bool Array(JsonValue* out, int depth)
    {
        ++m_at;
        out->type = JsonValue::Type::Array;
        SkipSpace();
        // Only an empty array may close here; after a comma the loop insists on another value.
        if (Literal("]"))
            return true;
        while (true) {
            JsonValue item;
            if (!Value(&item, depth + 1))
                return false;
            out->items.push_back(std::move(item));
            SkipSpace();
            if (Literal("]"))
                return true;
            if (!Literal(","))
                return false;
        }
    }

    bool Object(JsonValue* out, int depth)
    {
        ++m_at;
        out->type = JsonValue::Type::Object;
        SkipSpace();
        if (Literal("}"))
            return true;
        while (true) {
            SkipSpace();
            std::string name;
            if (AtEnd() || m_text[m_at] != '"' || !String(&name))
                return false;
            SkipSpace();
            if (!Literal(":"))
                return false;
            JsonValue value;
            if (!Value(&value, depth + 1))
                return false;
            // A name that comes twice keeps its last value.
            out->fields[name] = std::move(value);
            SkipSpace();
            if (Literal("}"))
                return true;
            if (!Literal(","))
                return false;
        }
    }

    std::string_view m_text;
    size_t m_at = 0;
};

}

// The pointer leads into this object's own map, so it is good only while this JsonValue lives and
// keeps the field. A null result means either no such field or no object at all.
const JsonValue* JsonValue::Field(std::string_view name) const
{
    if (type != Type::Object)
        return nullptr;
    auto found = fields.find(std::string(name));
    return found == fields.end() ? nullptr : &found->second;
}

std::optional<JsonValue> ParseJson(std::string_view text)
{
    Parser parser(text);
    JsonValue value;
    // Finished refuses anything but white space after the value, so two objects in a row give
    // nullopt. Empty text does too, as Value finds nothing to read.
    if (!parser.Value(&value, 0) || !parser.Finished())
        return std::nullopt;
    return value;
}
