// Any bytes as what a peer sends the roster's listener, arriving in pieces:
// taking records off the stream never crashes; how the bytes are cut into
// pieces changes nothing; reading stops at the first bad record; and the
// records taken, framed again, are taken back as the same messages.

#include "FuzzCheck.h"

#include "app/RosterFolder.h"
#include "app/RosterLink.h"

#include <Message.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

struct Outcome {
    std::vector<std::string> records; // each taken message, flattened again
    roster::RecordRead end = roster::RecordRead::Incomplete;
    size_t left = 0; // bytes still in the buffer when the stream ended
};

// Feeds stream to the reader piece bytes at a time, as recv would.
Outcome Read(const std::string& stream, size_t piece)
{
    Outcome outcome;
    std::string buffer;
    size_t given = 0;
    for (;;) {
        BMessage message;
        roster::RecordRead read = roster::TakeRecord(buffer, &message);
        if (read == roster::RecordRead::Taken) {
            outcome.records.push_back(message.Flatten());
            continue;
        }
        if (read == roster::RecordRead::Incomplete && given < stream.size()) {
            size_t count = std::min(piece, stream.size() - given);
            buffer.append(stream, given, count);
            given += count;
            continue;
        }
        outcome.end = read;
        outcome.left = buffer.size();
        return outcome;
    }
}

std::string Framed(const std::vector<std::string>& records)
{
    std::string stream;
    for (const std::string& record : records) {
        auto length = static_cast<uint32>(record.size());
        for (int shift = 0; shift < 32; shift += 8)
            stream.push_back(static_cast<char>((length >> shift) & 0xff));
        stream += record;
    }
    return stream;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte says how the rest arrives: in pieces of that many bytes,
    // or (0) all at once.
    size_t piece = data[0] == 0 ? size : data[0];
    std::string stream(reinterpret_cast<const char*>(data) + 1, size - 1);

    Outcome whole = Read(stream, stream.size() + 1);
    Outcome pieces = Read(stream, piece);
    fuzz::Require(
        pieces.records == whole.records, "cutting the stream into pieces changed the records taken");
    fuzz::Require(pieces.end == whole.end, "cutting the stream into pieces changed where reading stopped");

    size_t taken = 0;
    for (const std::string& record : whole.records) {
        fuzz::Require(!record.empty() && record.size() <= roster::kMaxRecordBytes,
            "a record was taken whose length the framing refuses");
        taken += 4 + record.size();
    }
    if (whole.end == roster::RecordRead::Incomplete) {
        fuzz::Require(taken + whole.left == stream.size(), "bytes were lost or added between records");
        fuzz::Require(pieces.left == whole.left, "cutting the stream into pieces left other bytes unread");
    } else {
        fuzz::Require(taken + whole.left == stream.size(), "a bad record was not left where it stood");
    }

    Outcome again = Read(Framed(whole.records), piece);
    fuzz::Require(again.end == roster::RecordRead::Incomplete && again.left == 0,
        "the records taken, framed again, do not read to their end");
    fuzz::Require(again.records == whole.records, "the records taken, framed again, read as other messages");
    return 0;
}
