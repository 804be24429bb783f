// sway's IPC framing, and JSON as its answers come.

#include "input/SwayIpc.h"
#include "input/Json.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sys/socket.h>

// Exercises the layer beneath the binder: framing bytes into messages, waiting for a reply with a
// deadline, and parsing the JSON that replies carry. Unframe works on a growing buffer and takes
// off each message once it is whole, so the tests feed it both pieces and broken headers. Request
// is tried against a peer that stays silent and then closes.
TEST(SwayIpc, FramesAndUnframesMessagesWholeAndInPieces)
{
    std::string bytes = SwayIpc::Frame(SwayIpc::kRunCommand, "bindsym F3 nop");
    // The header is 14 bytes: six of magic, four of length and four of type. The payload happens
    // to be 14 characters as well.
    ASSERT_EQ(bytes.size(), 14u + 14u);
    EXPECT_EQ(bytes.substr(0, 6), "i3-ipc");
    bytes += SwayIpc::Frame(SwayIpc::kWorkspaceEvent, "{}");

    // Byte by byte: nothing until the first message is whole.
    std::string buffer;
    std::vector<SwayIpc::Message> messages;
    for (char c : bytes) {
        buffer += c;
        bool malformed;
        if (auto message = SwayIpc::Unframe(&buffer, &malformed))
            messages.push_back(*message);
        // A message still incomplete is not malformed. The flag starts unset here, so Unframe must
        // write it on every call.
        ASSERT_FALSE(malformed);
    }
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].type, uint32(SwayIpc::kRunCommand));
    EXPECT_EQ(messages[0].payload, "bindsym F3 nop");
    EXPECT_EQ(messages[1].type, SwayIpc::kWorkspaceEvent);
    EXPECT_EQ(messages[1].payload, "{}");
    EXPECT_TRUE(buffer.empty());
}

TEST(SwayIpc, RefusesBytesThatAreNoMessage)
{
    struct Row {
        const char* name;
        std::string bytes;
    };
    std::string huge = SwayIpc::Frame(0, "");
    uint32 tooLong = SwayIpc::kPayloadLimit + 1;
    // The length follows the six magic bytes. One over the limit must be refused from the header
    // alone, without waiting for a payload that never comes.
    std::memcpy(huge.data() + 6, &tooLong, sizeof tooLong);
    // The single "x" shows that a wrong first byte is refused at once, not held until a full
    // header has arrived.
    const Row rows[] = { { "WrongMagic", "i3-ipx" + std::string(8, '\0') }, { "WrongFirstByte", "x" },
        { "LongerThanTheLimit", huge } };
    for (const Row& row : rows) {
        std::string buffer = row.bytes;
        bool malformed = false;
        EXPECT_FALSE(SwayIpc::Unframe(&buffer, &malformed)) << row.name;
        EXPECT_TRUE(malformed) << row.name;
    }
}

TEST(SwayIpc, ARequestThatIsNeverAnsweredEndsAtItsDeadline)
{
    int pair[2];
    // pair[1] stays open and unread, so the first request can end only by its timeout.
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair), 0);
    SwayIpc connection(pair[0]);
    std::string why;
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(connection.Request(SwayIpc::kGetConfig, "", std::chrono::milliseconds(200), &why));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
    EXPECT_NE(why.find("did not answer within 200 ms"), std::string::npos) << why;
    // With the peer closed, the next request must fail and give a reason, though its deadline is
    // far longer.
    close(pair[1]);
    EXPECT_FALSE(connection.Request(SwayIpc::kGetConfig, "", std::chrono::milliseconds(5000), &why));
    EXPECT_FALSE(why.empty()) << "a closed connection is said to be";
}

TEST(Json, ReadsSwaysAnswers)
{
    std::optional<JsonValue> results = ParseJson(
        R"([ { "success": true }, { "success": false, "parse_error": true, "error": "Unknown \"x\"" } ])");
    ASSERT_TRUE(results);
    ASSERT_EQ(results->items.size(), 2u);
    EXPECT_TRUE(results->items[0].Field("success")->boolean);
    EXPECT_FALSE(results->items[1].Field("success")->boolean);
    EXPECT_EQ(results->items[1].Field("error")->text, "Unknown \"x\"");

    std::optional<JsonValue> config
        = ParseJson(R"({ "config": "set $mark \/tmp\/m\nbindsym F5 exec echo \u00e9 \ud83d\ude00\t" })");
    ASSERT_TRUE(config);
    EXPECT_EQ(
        config->Field("config")->text, "set $mark /tmp/m\nbindsym F5 exec echo \xc3\xa9 \xf0\x9f\x98\x80\t");
    EXPECT_EQ(config->Field("absent"), nullptr);

    std::optional<JsonValue> numbers = ParseJson(R"({"id": -12.5e3, "none": null})");
    ASSERT_TRUE(numbers);
    // A number keeps its text as written and isn't converted.
    EXPECT_EQ(numbers->Field("id")->text, "-12.5e3");
    EXPECT_EQ(numbers->Field("none")->type, JsonValue::Type::Null);
}

TEST(Json, MalformedTextIsNoValue)
{
    // Each row breaks one thing, such as an unclosed array, a missing colon, an unknown or short
    // escape, a cut-off literal, or text after a complete value.
    const char* const rows[] = { "", "[", "{\"a\" 1}", "[1,]x", "\"unterminated", "\"\\q\"", "\"\\u12\"",
        "tru", "{\"a\":1} trailing" };
    for (const char* text : rows)
        EXPECT_EQ(ParseJson(text), std::nullopt) << text;
    // Nesting deeper than any answer of sway's is refused, not recursed into.
    EXPECT_EQ(ParseJson(std::string(100000, '[') + std::string(100000, ']')), std::nullopt);
}
