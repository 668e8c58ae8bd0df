/*
 * Pins down the reader for "#"-separated records and the matching writer. The first field of a
 * line is the key of its record, and typed reads convert a field on demand by key and index, with
 * index 0 being the key itself. LoadText parses text in memory and fills the records alone, while
 * Load also keeps the file's lines in readTextList. The two differ in which line ends they split
 * at and in what they do with lines that have no "#".
 */
#include "config/ReadText.h"
#include "config/WriteText.h"

#include "ConfigTestFiles.h"

#include <gtest/gtest.h>

using vandra::config::ReadText;
using vandra::config::WriteText;

TEST(ReadText, TypedReadsOfOneRecord) {
    ReadText t;
    ASSERT_TRUE(t.LoadText("item#10#2,3#x,,y#-4.5#abc"));
    EXPECT_EQ(t.ReadString("item", 0), "item");
    EXPECT_EQ(t.ReadInt("item", 1), 10);
    EXPECT_EQ(t.ReadIntArray("item", 2), (std::vector<int>{2, 3}));
    EXPECT_EQ(t.ReadStringArray("item", 3), (std::vector<std::string>{"x", "", "y"}));
    EXPECT_FLOAT_EQ(t.ReadFloat("item", 4), -4.5f);
    // Each piece is converted separately: "x", the empty piece and "y" each become -1, so the
    // array keeps its length of three.
    EXPECT_EQ(t.ReadIntArray("item", 3), (std::vector<int>{-1, -1, -1}));
    EXPECT_EQ(t.ReadFloatArray("item", 2), (std::vector<float>{2, 3}));
    // A non-number is -1, never 0.
    EXPECT_EQ(t.ReadInt("item", 5), -1);
    EXPECT_FLOAT_EQ(t.ReadFloat("item", 5), -1.0f);
    // Outside the record, or no such record.
    for (int index : {-1, 6, 100}) {
        EXPECT_EQ(t.ReadString("item", index), "");
        EXPECT_EQ(t.ReadInt("item", index), -1);
        // Array reads return no value here, which lets a caller tell a missing field from an array
        // holding -1.
        EXPECT_FALSE(t.ReadStringArray("item", index).has_value());
        EXPECT_FALSE(t.ReadIntArray("item", index).has_value());
        EXPECT_FALSE(t.ReadFloatArray("item", index).has_value());
    }
    EXPECT_EQ(t.ReadString("Item", 1), "");  // keys are case-sensitive
    EXPECT_EQ(t.ReadInt("missing", 1), -1);
}

TEST(ReadText, EmptyFieldGivesNoArray) {
    ReadText t;
    // Field 1 exists but is empty. It gives no array, not an array with one empty piece.
    t.LoadText("k##1");
    EXPECT_FALSE(t.ReadStringArray("k", 1).has_value());
    EXPECT_FALSE(t.ReadIntArray("k", 1).has_value());
    EXPECT_EQ(t.ReadInt("k", 1), -1);
}

TEST(ReadText, NumberParsing) {
    struct Case {
        const char* text;
        int asInt;
        float asFloat;
    };
    // Each row holds the text, the expected integer and the expected float. A fraction is not cut
    // down to an integer: "3.25" gives -1. Spaces, a carriage return, hexadecimal, "inf" and "nan"
    // are rejected by both parsers. The last row is too large for a 32-bit integer but still valid
    // as a float.
    const Case cases[] = {
        {"0", 0, 0},         {"-12", -12, -12},   {"+7", 7, 7},
        {"3.25", -1, 3.25f}, {"-0.5", -1, -0.5f}, {".5", -1, 0.5f},
        {"", -1, -1},        {" 1", -1, -1},      {"1 ", -1, -1},
        {"1\r", -1, -1},     {"0x10", -1, -1},    {"1,5", -1, -1},
        {"abc", -1, -1},     {"-", -1, -1},       {"+-1", -1, -1},
        {"inf", -1, -1},     {"nan", -1, -1},     {"99999999999", -1, 99999999999.0f},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReadText::IntParse(c.text), c.asInt) << '"' << c.text << '"';
        EXPECT_FLOAT_EQ(ReadText::FloatParse(c.text), c.asFloat) << '"' << c.text << '"';
    }
}

TEST(ReadText, LoadTextSplitsOnlyAtLineFeed) {
    ReadText t;
    // Splits into "a#1\r", "b#2\r" and an empty third line.
    t.LoadText("a#1\r\nb#2\r\n");
    // The carriage return stays on the last field, so it no longer parses.
    EXPECT_EQ(t.ReadString("a", 1), "1\r");
    EXPECT_EQ(t.ReadInt("a", 1), -1);
    // The final empty line is the record with the empty key.
    EXPECT_EQ(t.configList.count(""), 1u);
    EXPECT_EQ(t.configList.count("\r"), 0u);
    EXPECT_TRUE(t.readTextList.empty());
}

TEST(ReadText, LoadTextKeepsLinesWithoutSeparator) {
    ReadText t;
    t.LoadText("solo\nk#v\n");
    ASSERT_EQ(t.configList.at("solo").size(), 1u);
    EXPECT_EQ(t.ReadString("solo", 0), "solo");
    // The three records are "solo", "k" and the empty key that follows the final line feed.
    EXPECT_EQ(t.configList.size(), 3u);
}

TEST(ReadText, DuplicateKeysFailKeepingEarlierRecords) {
    {
        ReadText t;
        // Parsing stops at the third line. The records for a and b are already stored, a keeps its
        // first value 1, and the line for c is not reached.
        EXPECT_THROW(t.LoadText("a#1\nb#2\na#3\nc#4"), std::invalid_argument);
        EXPECT_EQ(t.ReadInt("a", 1), 1);
        EXPECT_EQ(t.ReadInt("b", 1), 2);
        EXPECT_EQ(t.configList.count("c"), 0u);
    }
    {
        ReadText t;  // two trailing empty lines: the empty key twice
        EXPECT_THROW(t.LoadText("a#1\n\n"), std::invalid_argument);
    }
    try {
        ReadText t;
        t.LoadText("a\na");
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find("Key: a"), std::string::npos);
    }
}

TEST(ReadText, LoadReadsFileLinesAndSkipsLinesWithoutFields) {
    configtest::TempFolder dir;
    // Every line terminator, an empty line, a line without "#", no final terminator.
    auto path = dir.Write("t.txt", "a#1\r\nb#2\rplain\n\nc#3,4");
    // The file holds five lines, ended in turn by a CRLF, a line feed, a lone carriage return, a
    // line feed and the end of the file.
    ReadText t;
    ASSERT_TRUE(t.Load(path));
    EXPECT_EQ(t.readTextList, (std::vector<std::string>{"a#1", "b#2", "plain", "", "c#3,4"}));
    // Records exist for a, b and c. The lines "plain" and "" stay in readTextList but give no
    // record, unlike in LoadText.
    EXPECT_EQ(t.configList.size(), 3u);
    EXPECT_EQ(t.ReadInt("a", 1), 1);  // no carriage return left behind
    EXPECT_EQ(t.ReadIntArray("c", 1), (std::vector<int>{3, 4}));
    // Lines are joined with CRLF whatever ended them in the file, and nothing follows the last
    // one.
    EXPECT_EQ(t.ReadLineAll(), "a#1\r\nb#2\r\nplain\r\n\r\nc#3,4");
    // The search matches text anywhere in a line: "lai" is found inside "plain". No match gives an
    // empty string.
    EXPECT_EQ(t.ReadTargetLine("lai"), "plain");
    EXPECT_EQ(t.ReadTargetLine("zzz"), "");
    EXPECT_EQ(&t.ReadLineList(), &t.readTextList);
}

TEST(ReadText, ReadLineAllOfThreeLines) {
    configtest::TempFolder dir;
    ReadText t;
    ASSERT_TRUE(t.Load(dir.Write("t.txt", "x#1\ny#2\nz#3\n")));
    // The final line feed adds no empty fourth line here.
    EXPECT_EQ(t.ReadLineAll(), "x#1\r\ny#2\r\nz#3");
    EXPECT_EQ(ReadText().ReadLineAll(), "");
}

TEST(ReadText, MissingFileChangesNothing) {
    configtest::TempFolder dir;
    ReadText t;
    t.LoadText("k#1");
    EXPECT_FALSE(t.Load(dir.File("absent.txt")));
    EXPECT_FALSE(t.Load(dir.Path().string()));  // a folder is not a file
    EXPECT_EQ(t.configList.size(), 1u);
    EXPECT_TRUE(t.readTextList.empty());
}

TEST(ReadText, SecondLoadOnTheSameReaderFailsAsDuplicate) {
    configtest::TempFolder dir;
    ReadText t;
    ASSERT_TRUE(t.Load(dir.Write("a.txt", "a#1\n")));
    // Earlier lines are parsed again, so their keys repeat.
    EXPECT_THROW(t.Load(dir.Write("b.txt", "b#2\n")), std::invalid_argument);
    // The new line was appended before parsing failed on the repeated key a, so the list has grown
    // to two lines despite the exception.
    EXPECT_EQ(t.readTextList.size(), 2u);
}

TEST(ReadText, ByteOrderMarksSelectTheEncoding) {
    configtest::TempFolder dir;
    const std::string text = "名字#张三\n";
    std::u16string u16 = u"名字#张三\n";
    std::string le = "\xFF\xFE", be = "\xFE\xFF";
    // Every character in the text fits in one UTF-16 unit. Writing its two bytes in either order
    // is therefore enough, and two added zero bytes turn it into UTF-32 below.
    for (char16_t c : u16) {
        le += static_cast<char>(c & 0xFF);
        le += static_cast<char>(c >> 8);
        be += static_cast<char>(c >> 8);
        be += static_cast<char>(c & 0xFF);
    }
    // The explicit length keeps the zero bytes, which would otherwise end the string. This mark
    // starts with the same FF FE as the UTF-16 one, so the reader has to tell the longer mark from
    // the shorter.
    std::string le32 = std::string("\xFF\xFE\x00\x00", 4);
    for (char16_t c : u16) le32 += std::string{static_cast<char>(c & 0xFF), static_cast<char>(c >> 8), 0, 0};
    const std::pair<const char*, std::string> files[] = {
        {"plain", text}, {"utf8-bom", "\xEF\xBB\xBF" + text}, {"utf16le", le}, {"utf16be", be}, {"utf32le", le32}};
    for (const auto& [name, bytes] : files) {
        ReadText t;
        ASSERT_TRUE(t.Load(dir.Write(name, bytes))) << name;
        EXPECT_EQ(t.ReadString("名字", 1), "张三") << name;
    }
}

TEST(WriteText, WritesUtf8WithOrWithoutMarkAndTruncates) {
    configtest::TempFolder dir;
    auto path = dir.File("out.txt");
    WriteText::WriteAll(path, "a much longer first text");
    // Shorter than the first text, so leftover bytes would show if the file were not truncated.
    WriteText::WriteAll(path, "k#值");
    EXPECT_EQ(configtest::TempFolder::Read(path), "\xEF\xBB\xBF" + std::string("k#值"));
    // The third argument, when true, leaves out the byte order mark.
    WriteText::WriteAll(path, "k#1", true);
    EXPECT_EQ(configtest::TempFolder::Read(path), "k#1");
    // What it writes, the reader reads back (the mark is not part of the key).
    WriteText::WriteAll(path, "k#7\n");
    ReadText t;
    ASSERT_TRUE(t.Load(path));
    EXPECT_EQ(t.ReadInt("k", 1), 7);
    dir.Write("plain", "x");  // a file where a folder should be
    EXPECT_THROW(WriteText::WriteAll(dir.File("plain/x.txt"), "x"), std::runtime_error);
}
