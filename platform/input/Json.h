#pragma once

// Just enough JSON for what sway's IPC answers: objects, arrays, strings
// (with their escapes, \u included, as UTF-8), numbers kept as text, true,
// false and null. Malformed or deeply nested text gives nullopt, never a
// crash.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct JsonValue {
    enum class Type { Null, Bool, Number, String, Array, Object };
    Type type = Type::Null;
    bool boolean = false;
    std::string text; // a string's value, a number's spelling
    std::vector<JsonValue> items;
    std::map<std::string, JsonValue> fields;

    /// The field's value when this is an object that has it.
    const JsonValue* Field(std::string_view name) const;
};

std::optional<JsonValue> ParseJson(std::string_view text);
