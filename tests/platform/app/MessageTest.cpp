/*
 * Checks BMessage's typed fields and flattened form, and BList's index handling. FullMessage
 * supplies a message with several field types, which the tests read back, flatten and cut short.
 * U32, Header and StringField build flattened records by hand, so that single counts and lengths
 * can be made to disagree with the bytes that follow. A rejected record must leave the target
 * message empty, which is why those tests start from a full one.
 */
#include <List.h>
#include <Message.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The values sit at the edges on purpose: a path with spaces, one with non-ASCII letters, an empty
// string, a negative number, INT32_MAX and both bools. Several names hold two values, so indexes
// and order can be checked.
BMessage FullMessage()
{
    BMessage message(FourCharCode("conf"));
    entry_ref first("/home/user/My Files/a b.txt");
    entry_ref second("/opt/ünïcode/prog");
    message.AddRef("refs", &first);
    message.AddRef("refs", &second);
    message.AddString("text", "application/x-vnd.velmora-trundo");
    message.AddString("text", "");
    message.AddInt32("count", -7);
    message.AddInt32("count", INT32_MAX);
    message.AddFloat("value", 12.5f);
    message.AddBool("active", true);
    message.AddBool("quiet", false);
    return message;
}

TEST(Message, FieldsKeepTheirValuesInOrderAndReportTypeNameAndIndexErrors)
{
    BMessage message = FullMessage();
    entry_ref ref;
    ASSERT_EQ(message.FindRef("refs", &ref), B_OK);
    EXPECT_EQ(ref.path, "/home/user/My Files/a b.txt");
    ASSERT_EQ(message.FindRef("refs", 1, &ref), B_OK);
    EXPECT_EQ(ref.path, "/opt/ünïcode/prog");
    // There are two refs, so 0 and 1 are the valid indexes and 2 is the first one past the end.
    EXPECT_EQ(message.FindRef("refs", 2, &ref), B_BAD_INDEX);
    EXPECT_EQ(message.FindRef("refs", -1, &ref), B_BAD_INDEX);
    EXPECT_EQ(message.FindRef("nothing", &ref), B_NAME_NOT_FOUND);
    EXPECT_EQ(message.FindRef("text", &ref), B_BAD_TYPE);
    // The first value added under a name fixes the type of that name; a different type is refused
    // and the count below stays at 2.
    EXPECT_EQ(message.AddInt32("refs", 1), B_BAD_TYPE);
    EXPECT_EQ(message.CountValues("refs"), 2);
    EXPECT_EQ(message.CountValues("nothing"), 0);

    const char* text = nullptr;
    ASSERT_EQ(message.FindString("text", 1, &text), B_OK);
    EXPECT_STREQ(text, "");
    int32 count = 0;
    ASSERT_EQ(message.FindInt32("count", 1, &count), B_OK);
    EXPECT_EQ(count, INT32_MAX);
    bool flag = true;
    ASSERT_EQ(message.FindBool("quiet", &flag), B_OK);
    EXPECT_FALSE(flag);

    int marker = 0;
    message.AddPointer("pointer", &marker);
    void* pointer = nullptr;
    ASSERT_EQ(message.FindPointer("pointer", &pointer), B_OK);
    EXPECT_EQ(pointer, &marker);

    EXPECT_EQ(message.AddString("text", nullptr), B_BAD_VALUE);
    EXPECT_EQ(message.AddRef("refs", nullptr), B_BAD_VALUE);
    EXPECT_EQ(message.FindRef(nullptr, &ref), B_BAD_VALUE);

    message.MakeEmpty();
    EXPECT_TRUE(message.IsEmpty());
    // MakeEmpty drops the fields but keeps the code, unlike a failed Unflatten, which also sets it
    // to 0.
    EXPECT_EQ(message.what, FourCharCode("conf"));
}

TEST(Message, AFlattenedMessageComesBackWholeWithoutItsPointers)
{
    BMessage original = FullMessage();
    int marker = 0;
    original.AddPointer("pointer", &marker);
    std::string bytes = original.Flatten();

    // Starts with a different code, so the check below proves that Unflatten replaced it.
    BMessage copy(1234);
    ASSERT_EQ(copy.Unflatten(bytes.data(), bytes.size()), B_OK);
    EXPECT_EQ(copy.what, FourCharCode("conf"));
    // Flatten leaves pointers out: an address means nothing outside the process that made it.
    EXPECT_EQ(copy.CountValues("pointer"), 0);
    EXPECT_EQ(copy.Flatten(), bytes); // nothing lost or added, in the same order
    entry_ref ref;
    ASSERT_EQ(copy.FindRef("refs", 1, &ref), B_OK);
    EXPECT_EQ(ref.path, "/opt/ünïcode/prog");
    float value = 0;
    ASSERT_EQ(copy.FindFloat("value", &value), B_OK);
    EXPECT_EQ(value, 12.5f);

    BMessage empty;
    std::string emptyBytes = empty.Flatten();
    BMessage emptyCopy(99);
    ASSERT_EQ(emptyCopy.Unflatten(emptyBytes.data(), emptyBytes.size()), B_OK);
    EXPECT_TRUE(emptyCopy.IsEmpty());
    EXPECT_EQ(emptyCopy.what, 0u);
}

TEST(Message, EveryTruncationOfAFlattenedMessageIsRejectedAndLeavesItEmpty)
{
    std::string bytes = FullMessage().Flatten();
    // Runs from the empty prefix up to one byte short of the whole record.
    for (size_t length = 0; length < bytes.size(); ++length) {
        BMessage message = FullMessage();
        EXPECT_EQ(message.Unflatten(bytes.data(), length), B_BAD_VALUE) << "prefix of " << length << " bytes";
        EXPECT_TRUE(message.IsEmpty()) << "prefix of " << length << " bytes";
        EXPECT_EQ(message.what, 0u);
    }
}

// Lowest byte first, whatever the machine's own order: 258 (0x102) becomes 02 01 00 00.
std::string U32(uint32 value)
{
    std::string out;
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<char>((value >> shift) & 0xff));
    return out;
}

// Twelve bytes: magic, message code and field count, four each, so the field count lies at offset
// 8.
std::string Header(uint32 fields)
{
    return std::string("MSG1") + U32(FourCharCode("conf")) + U32(fields);
}

// One string field "t" holding the given count and values.
std::string StringField(uint32 count, const std::string& values)
{
    // Layout: type tag, name length, name, value count, values. Neither count nor values is
    // checked here, and each string in values must bring its own length, so a caller can make them
    // contradict each other.
    return std::string(1, '\x02') + U32(1) + "t" + U32(count) + values;
}

TEST(Message, RecordsThatLieAboutTheirContentAreRejected)
{
    struct Case {
        const char* what;
        std::string bytes;
    };
    // Each row breaks one rule. Huge counts and lengths also catch sums that wrap: in the "string
    // length past the end" row the text starts at offset 26, and 0xfffffff0 + 26 is 10 in 32 bits,
    // which would look like an end inside the record. Texts with a NUL need the constructor that
    // takes a length, since a plain literal would stop at the NUL.
    const Case cases[] = {
        { "wrong magic", std::string("MSG2") + U32(1) + U32(0) },
        { "field count past the end", Header(1000000) },
        { "field count of 2**32-1", Header(0xffffffff) + StringField(1, U32(1) + "x") },
        { "value count past the end", Header(1) + StringField(0x7fffffff, U32(1) + "x") },
        { "value count of zero", Header(1) + StringField(0, "") },
        { "string length past the end", Header(1) + StringField(1, U32(0xfffffff0) + "x") },
        { "name length past the end", Header(1) + "\x02" + U32(0xffffffff) + "t" },
        { "empty name", Header(1) + "\x02" + U32(0) + U32(1) + U32(1) + "x" },
        { "NUL inside a text", Header(1) + StringField(1, U32(3) + std::string("a\0b", 3)) },
        { "NUL inside a name", Header(1) + "\x02" + U32(2) + std::string("t\0", 2) + U32(1) + U32(1) + "x" },
        { "unknown type tag", Header(1) + "\x09" + U32(1) + "t" + U32(1) + U32(1) },
        { "bool that is neither 0 nor 1", Header(1) + "\x05" + U32(1) + "b" + U32(1) + "\x02" },
        { "the same field twice", Header(2) + StringField(1, U32(1) + "x") + StringField(1, U32(1) + "y") },
        { "trailing bytes", Header(1) + StringField(1, U32(1) + "x") + "junk" },
    };
    for (const Case& row : cases) {
        BMessage message = FullMessage();
        EXPECT_EQ(message.Unflatten(row.bytes.data(), row.bytes.size()), B_BAD_VALUE) << row.what;
        EXPECT_TRUE(message.IsEmpty()) << row.what;
    }
    // The same builders make a sound record, so the rows above fail for
    // their fault alone.
    std::string sound = Header(1) + StringField(2, U32(1) + "x" + U32(0));
    BMessage message;
    ASSERT_EQ(message.Unflatten(sound.data(), sound.size()), B_OK);
    const char* text = nullptr;
    ASSERT_EQ(message.FindString("t", 0, &text), B_OK);
    EXPECT_STREQ(text, "x");
}

TEST(List, AddsInsertsRemovesAndRefusesIndexesOutOfRange)
{
    int a = 0, b = 0, c = 0;
    // Made with 2 but given 3 items below, so the number is no upper limit.
    BList list(2);
    EXPECT_TRUE(list.IsEmpty());
    for (int* item : { &a, &b })
        EXPECT_TRUE(list.AddItem(item));
    // Inserts before the item now at 1, which gives a, c, b.
    EXPECT_TRUE(list.AddItem(&c, 1));
    EXPECT_FALSE(list.AddItem(&c, 5));
    EXPECT_FALSE(list.AddItem(&c, -1));
    ASSERT_EQ(list.CountItems(), 3);
    EXPECT_EQ(list.ItemAt(0), &a);
    EXPECT_EQ(list.ItemAt(1), &c);
    EXPECT_EQ(list.ItemAt(2), &b);
    EXPECT_EQ(list.ItemAt(3), nullptr);
    EXPECT_EQ(list.IndexOf(&b), 2);
    // An int removes by index and returns the item, or null when out of range; a pointer removes
    // that item and returns whether it was there.
    EXPECT_EQ(list.RemoveItem(1), &c);
    EXPECT_EQ(list.RemoveItem(7), nullptr);
    EXPECT_TRUE(list.RemoveItem(&a));
    EXPECT_FALSE(list.RemoveItem(&a));
    EXPECT_FALSE(list.HasItem(&a));
    EXPECT_TRUE(list.HasItem(&b));
    list.MakeEmpty();
    EXPECT_EQ(list.CountItems(), 0);
}

}
