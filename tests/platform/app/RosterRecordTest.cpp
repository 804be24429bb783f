// The roster listener's reading of framed records: whatever a peer sends and
// however it arrives, a record is taken only when whole, bad framing and bad
// bodies are told apart, and nothing but a taken record leaves the buffer.

#include "app/RosterFolder.h"
#include "app/RosterLink.h"

#include <Message.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using roster::RecordRead;

// Lowest byte first, as the framing expects: 20 becomes 14 00 00 00.
std::string U32(uint32 value)
{
    std::string bytes;
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(static_cast<char>((value >> shift) & 0xff));
    return bytes;
}

// A frame is a four-byte length and the body; the length does not count its own four bytes.
std::string Record(const std::string& body)
{
    return U32(static_cast<uint32>(body.size())) + body;
}

BMessage Text(uint32 what, const std::string& text)
{
    BMessage message(what);
    message.AddString("text", text.c_str());
    return message;
}

}

TEST(RosterRecord, ARecordArrivingByteByByteIsTakenOnceWholeAndTheNextOneStaysBehind)
{
    std::string stream = Record(Text(FourCharCode("conf"), "first").Flatten())
        + Record(Text(FourCharCode("sapp"), "second").Flatten());
    // Offset just past the first frame, length prefix included; the second frame starts here.
    size_t firstEnd = Record(Text(FourCharCode("conf"), "first").Flatten()).size();

    std::string buffer;
    BMessage message;
    // Stops one byte short of the first frame, so each of these reads has to report Incomplete.
    for (size_t i = 0; i + 1 < firstEnd; ++i) {
        buffer.push_back(stream[i]);
        ASSERT_EQ(roster::TakeRecord(buffer, &message), RecordRead::Incomplete)
            << "after " << i + 1 << " bytes";
        ASSERT_EQ(buffer, stream.substr(0, i + 1)) << "a partial record was changed";
    }
    // Delivers the missing byte and the whole second frame in one go, as a stream socket may.
    buffer += stream.substr(firstEnd - 1);
    ASSERT_EQ(roster::TakeRecord(buffer, &message), RecordRead::Taken);
    EXPECT_EQ(message.what, FourCharCode("conf"));
    const char* text = nullptr;
    ASSERT_EQ(message.FindString("text", &text), B_OK);
    EXPECT_STREQ(text, "first");
    EXPECT_EQ(buffer, stream.substr(firstEnd)) << "the second record did not stay whole";

    ASSERT_EQ(roster::TakeRecord(buffer, &message), RecordRead::Taken);
    EXPECT_EQ(message.what, FourCharCode("sapp"));
    EXPECT_TRUE(buffer.empty());
    // An empty buffer is an unfinished record, not an error.
    EXPECT_EQ(roster::TakeRecord(buffer, &message), RecordRead::Incomplete);
}

TEST(RosterRecord, BadLengthsAndBadBodiesAreToldApartAndLeftWhereTheyStand)
{
    std::string lying = BMessage(FourCharCode("conf")).Flatten();
    // Offset 8 is the field count, behind the magic and the message code. The frame length stays
    // true, so the fault is in the body alone.
    lying.replace(8, 4, U32(1000000)); // claims a million fields
    // The largest record the framing takes: a text that fills it exactly.
    std::string largest = Text(1, std::string(roster::kMaxRecordBytes - 29, 'x')).Flatten();
    // The 29 bytes around the text are the header (12), type tag (1), name length (4), the name
    // "text" (4), value count (4) and text length (4). A change to the flattened layout breaks
    // this sum first.
    ASSERT_EQ(largest.size(), roster::kMaxRecordBytes);

    // The limit applies to the body without its length prefix. In the row of plain text the first
    // four letters, "hell", are read as a length of about 1.8 billion, hence BadLength and not
    // BadMessage.
    struct {
        const char* what;
        std::string bytes;
        RecordRead read;
    } const cases[] = {
        { "a length of zero", U32(0) + "abc", RecordRead::BadLength },
        { "a length over the limit", U32(roster::kMaxRecordBytes + 1) + std::string(64, 'x'),
            RecordRead::BadLength },
        { "the longest length, half sent", U32(roster::kMaxRecordBytes) + std::string(64, 'x'),
            RecordRead::Incomplete },
        { "the longest record", Record(largest), RecordRead::Taken },
        { "text that is no record", "hello, this is not a record at all\n", RecordRead::BadLength },
        { "a body that is no message", Record("not a message"), RecordRead::BadMessage },
        { "a body that lies about its fields", Record(lying), RecordRead::BadMessage },
        { "three bytes of a length", U32(20).substr(0, 3), RecordRead::Incomplete },
    };
    for (const auto& row : cases) {
        std::string buffer = row.bytes;
        BMessage message;
        // A fresh buffer and message for each row, so that one outcome cannot carry over into the
        // next.
        EXPECT_EQ(roster::TakeRecord(buffer, &message), row.read) << row.what;
        if (row.read == RecordRead::Taken)
            EXPECT_TRUE(buffer.empty()) << row.what;
        else
            EXPECT_EQ(buffer, row.bytes) << row.what << ": the buffer was changed";
    }
}
