/*
 * Turns the config's text into a set of key combinations in one canonical spelling, and answers
 * questions by putting the asked combination into the same spelling. The text is first cut into
 * whole lines, then the constructor walks them once from top to bottom, keeping a stack of open
 * blocks and the variables set so far. The order matters: a variable is replaced only in lines
 * below the one that sets it.
 */
#include "SwayConfigKeys.h"

#include <SupportDefs.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <utility>
#include <vector>

namespace {

struct ModifierName {
    std::string_view name;
    // Two names with the same bit, such as alt and mod1, are one modifier. The bits serve only to
    // compare combinations with each other.
    uint32 bit;
};

// Sway's names, which it compares without regard to case.
constexpr ModifierName g_modifiers[] = {
    { "shift", 1 << 0 },
    { "lock", 1 << 1 },
    { "control", 1 << 2 },
    { "ctrl", 1 << 2 },
    { "mod1", 1 << 3 },
    { "alt", 1 << 3 },
    { "mod2", 1 << 4 },
    { "mod3", 1 << 5 },
    { "mod4", 1 << 6 },
    { "mod5", 1 << 7 },
};

std::string Lower(std::string_view text)
{
    std::string lower(text);
    // The cast is needed because tolower is undefined for a negative char, which a byte outside
    // ASCII may be.
    for (char& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// Empty parts are kept: "a++b" gives "a", "" and "b", and an empty text gives one empty part. The
// parts point into the caller's text, which must outlive them.
std::vector<std::string_view> Split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::string_view::npos)
            end = text.size();
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// Modifiers as a number, keys sorted and lower-cased: equal for equal
// combinations however they are spelt.
std::optional<std::string> Canonical(std::string_view combination)
{
    // "Ctrl+Shift+F3" sets bits 4 and 1 and gives "5:f3", as does "shift+control+f3".
    uint32 modifiers = 0;
    std::vector<std::string> keys;
    for (std::string_view part : Split(combination, '+')) {
        std::string name = Lower(part);
        // An empty part, as in "Shift+", makes the whole combination invalid.
        if (name.empty())
            return std::nullopt;
        auto modifier = std::find_if(std::begin(g_modifiers), std::end(g_modifiers),
            [&name](const ModifierName& candidate) { return candidate.name == name; });
        if (modifier != std::end(g_modifiers))
            modifiers |= modifier->bit;
        else
            keys.push_back(name);
    }
    // Modifiers alone name no key to bind.
    if (keys.empty())
        return std::nullopt;
    // Sorting makes "a+b" equal "b+a", and the colon put before each key keeps the keys a and b
    // apart from a single key named ab.
    std::sort(keys.begin(), keys.end());
    std::string canonical = std::to_string(modifiers);
    for (const std::string& key : keys)
        canonical += ":" + key;
    return canonical;
}

// A run of white space separates only once, so no returned word is empty; the constructor relies
// on this when it looks at a word's first character.
std::vector<std::string> Words(std::string_view line)
{
    std::vector<std::string> words;
    std::string word;
    for (char c : line) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (!word.empty())
                words.push_back(std::move(word));
            // A moved-from string has no defined content, so it is cleared before the next word is
            // gathered.
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty())
        words.push_back(std::move(word));
    return words;
}

std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

// The config's lines with continuations joined and comments dropped.
std::vector<std::string> Lines(std::string_view config)
{
    std::vector<std::string> lines;
    std::string pending;
    for (std::string_view raw : Split(config, '\n')) {
        std::string_view line = raw;
        // The carriage return goes first, or it would hide a backslash at the end of a line in a
        // file with CRLF line ends.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (!line.empty() && line.back() == '\\') {
            pending += line.substr(0, line.size() - 1);
            continue;
        }
        pending += line;
        // Looked at only after joining, so a comment that ends in a backslash takes the next line
        // with it. The view points into pending, so the line is copied out before pending is
        // cleared.
        std::string_view whole = Trimmed(pending);
        if (!whole.empty() && whole.front() != '#')
            lines.emplace_back(whole);
        pending.clear();
    }
    return lines;
}

class Variables {
public:
    void Set(std::string name, std::string value)
    {
        m_values.emplace_back(std::move(name), std::move(value));
        // The longest name first, so that $modifier is not read as $mod.
        std::stable_sort(m_values.begin(), m_values.end(),
            [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
    }

    // Names are stored with their dollar sign. With $mod set to Mod4, "$mod+q" becomes "Mod4+q"; a
    // name that is not known stays as written, and an inserted value is not searched again.
    std::string Replaced(std::string_view text) const
    {
        std::string result;
        for (size_t at = 0; at < text.size();) {
            if (text[at] == '$') {
                auto variable = std::find_if(m_values.begin(), m_values.end(), [&](const auto& candidate) {
                    return text.substr(at, candidate.first.size()) == candidate.first;
                });
                if (variable != m_values.end()) {
                    result += variable->second;
                    at += variable->first.size();
                    continue;
                }
            }
            result += text[at++];
        }
        return result;
    }

private:
    std::vector<std::pair<std::string, std::string>> m_values;
};

// The combination a bindsym line binds: the first word after the options.
std::optional<std::string> BoundCombination(const std::vector<std::string>& words, size_t first)
{
    // Options are the words that begin with two dashes. The first other word decides, and what
    // follows it is the command, which does not matter here.
    for (size_t i = first; i < words.size(); ++i) {
        if (words[i].rfind("--", 0) != 0)
            return Canonical(words[i]);
    }
    return std::nullopt;
}

}

SwayConfigKeys::SwayConfigKeys(std::string_view config)
{
    Variables variables;
    // What each open block is: a bindsym block binds in the mode around it.
    enum class Block { Bindsym, Other };
    // The innermost block is last.
    std::vector<Block> blocks;
    for (const std::string& line : Lines(config)) {
        if (line == "}") {
            if (!blocks.empty())
                blocks.pop_back();
            continue;
        }
        // Lines gives no blank line, so there is a last word to look at. Once a lone "{" is taken
        // off, though, the list may be empty, which is why the checks below ask for its size.
        std::vector<std::string> words = Words(line);
        bool opensBlock = words.back() == "{";
        if (opensBlock)
            words.pop_back();
        // True at the top level and directly inside a top-level bindsym block. A bindsym block
        // within a mode block makes the stack two deep and does not count.
        bool inDefaultMode = blocks.empty() || (blocks.size() == 1 && blocks.back() == Block::Bindsym);
        if (blocks.empty() && words.size() >= 3 && Lower(words[0]) == "set" && words[1].front() == '$') {
            // The value is the rest of the line, not just the third word, and is expanded at once:
            // after "set $mod Mod4", "set $quit $mod+q" stores "Mod4+q".
            std::string value = std::string(Trimmed(line.substr(line.find(words[1]) + words[1].size())));
            variables.Set(words[1], variables.Replaced(value));
            continue;
        }
        if (opensBlock) {
            // Every kind of block is pushed, also those whose bindings are ignored, so that each
            // closing brace takes off the right one.
            blocks.push_back(
                words.size() >= 1 && Lower(words[0]) == "bindsym" ? Block::Bindsym : Block::Other);
            continue;
        }
        if (!inDefaultMode || words.empty())
            continue;
        for (std::string& word : words)
            word = variables.Replaced(word);
        // Inside a bindsym block a line starts with the options or the combination itself; at the
        // top level the word bindsym comes before them.
        std::optional<std::string> combination;
        if (!blocks.empty())
            combination = BoundCombination(words, 0);
        else if (Lower(words[0]) == "bindsym")
            combination = BoundCombination(words, 1);
        if (combination)
            m_bound.insert(*combination);
    }
}

bool SwayConfigKeys::Binds(std::string_view combination) const
{
    // A combination that cannot be read counts as not bound.
    std::optional<std::string> canonical = Canonical(combination);
    return canonical && m_bound.count(*canonical) != 0;
}
