/*
 * Covers settings documents of two levels: each child node of the root becomes a NodeAttribute,
 * and each child of that becomes a keyed ElementAttribute. ReadXmlFile builds this list on loading
 * and answers typed reads from it. WriteXmlFile loads the same structure, edits its list in memory
 * and writes it to its path on Save. Writer tests therefore check their result by loading the
 * saved file again or by looking at its text.
 */
#include "config/ArgumentError.h"
#include "config/ElementAttribute.h"
#include "config/NodeAttribute.h"
#include "config/ReadXmlFile.h"
#include "config/WriteXmlFile.h"

#include "ConfigTestFiles.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vandra::config;

namespace {

// Holds the awkward cases on purpose: a repeated "Server" node, a list piece that is not a number
// and spaces around the level.
const char* kSettings = R"(<?xml version="1.0" encoding="utf-8"?>
<settings>
  <Server>
    <Ip>127.0.0.1</Ip>
    <Ports>8000,8001,x9</Ports>
    <Scale>1.5</Scale>
  </Server>
  <Player><Name>张三</Name><Level> 12 </Level></Player>
  <Server><Ip>10.0.0.1</Ip><Extra>1</Extra></Server>
</settings>)";

// Returns just the message, so tests using it check the wording and not the exception's type.
template <typename F>
std::string errorOf(F f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no error)";
}

// The "other: " prefix keeps a different exception from passing as a parameter name.
std::string paramOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const ArgumentError& e) {
        return e.ParamName();
    } catch (const std::exception& e) {
        return std::string("other: ") + e.what();
    }
    return "(no error)";
}

}  // namespace

TEST(ReadXmlFile, TypedReads) {
    ReadXmlFile r;
    ASSERT_TRUE(r.LoadXml(kSettings));
    EXPECT_TRUE(r.HasNode("Player"));
    EXPECT_FALSE(r.HasNode("player"));
    EXPECT_EQ(r.ReadString("Player", "Name"), "张三");
    // The stored text is " 12 ": spaces around a number are accepted here, whereas
    // ReadText::IntParse rejects them.
    EXPECT_EQ(r.ReadInt("Player", "Level"), 12);
    EXPECT_FLOAT_EQ(r.ReadFloat("Server", "Scale"), 1.5f);
    EXPECT_EQ(r.ReadStringArray("Server", "Ports"), (std::vector<std::string>{"8000", "8001", "x9"}));
    // Duplicate node keys: the first node answers.
    EXPECT_EQ(r.ReadString("Server", "Ip"), "127.0.0.1");
    // "Extra" exists in the second Server alone. The lookup stops at the first node with the key
    // and does not go on to later ones.
    EXPECT_EQ(r.ReadString("Server", "Extra"), "");
    // Server, Player and Server. The line breaks and indentation between elements do not count as
    // nodes.
    EXPECT_EQ(r.nodeAttribute->size(), 3u);
    EXPECT_STREQ(reinterpret_cast<const char*>(r.rootNode->name), "settings");
}

TEST(ReadXmlFile, MissingValuesAndBadNumbers) {
    ReadXmlFile r;
    ASSERT_TRUE(r.LoadXml(kSettings));
    EXPECT_EQ(r.ReadString("Nope", "Ip"), "");
    EXPECT_EQ(r.ReadString("Server", "Nope"), "");
    // A missing value reads as empty text, and splitting that gives one empty piece, not an empty
    // list.
    EXPECT_EQ(r.ReadStringArray("Nope", "Ip"), (std::vector<std::string>{""}));
    EXPECT_EQ(errorOf([&] { r.ReadIntArray("Server", "Ports"); }), "x9  无法转换整型");
    // The same field that makes the integer read throw gives 0 for "x9" when read as floats.
    EXPECT_EQ(r.ReadFloatArray("Server", "Ports"), (std::vector<float>{8000, 8001, 0}));
    EXPECT_EQ(errorOf([&] { r.ReadInt("Server", "Ip"); }), "127.0.0.1  无法转换整型");
    // The message starts with the offending text, which is empty here because the missing entry
    // reads as "".
    EXPECT_EQ(errorOf([&] { r.ReadInt("Server", "Nope"); }), "  无法转换整型");
    EXPECT_FLOAT_EQ(r.ReadFloat("Server", "Ip"), 0.0f);
    EXPECT_FLOAT_EQ(ReadXmlFile::StringToFloat("-2.25"), -2.25f);
}

TEST(ReadXmlFile, Errors) {
    ReadXmlFile r;
    // Before the first successful load there is no list at all, so a lookup throws. After a load,
    // an unknown key merely gives an empty string.
    EXPECT_EQ(errorOf([&] { r.ReadString("a", "b"); }), "nodeAttribute 值为空");
    EXPECT_EQ(errorOf([&] { r.HasNode("a"); }), "nodeAttribute 值为空");
    EXPECT_EQ(paramOf([&] { r.Load(""); }), "filePath");
    EXPECT_EQ(paramOf([&] { r.LoadXml(""); }), "xmlFile");
    EXPECT_THROW(r.LoadXml("<root><a></root>"), XmlError);
    EXPECT_THROW(r.LoadXml("<?xml version=\"1.0\"?>"), XmlError);
    // The rejected documents above were not kept, so there is still no root to read from.
    EXPECT_EQ(errorOf([&] { r.ReadAllNode(); }), "查找不到根节点");
}

TEST(ReadXmlFile, FailedLoadsKeepThePreviousState) {
    configtest::TempFolder dir;
    ReadXmlFile r;
    ASSERT_TRUE(r.Load(dir.Write("a.xml", kSettings)));
    // An absent file is reported by the return value, a malformed one by an exception. Both leave
    // the earlier nodes readable.
    EXPECT_FALSE(r.Load(dir.File("absent.xml")));
    EXPECT_THROW(r.Load(dir.Write("bad.xml", "<root>")), XmlError);
    EXPECT_EQ(r.ReadString("Player", "Name"), "张三");
}

TEST(ReadXmlFile, EveryChildNodeCountsAndEntriesTakeWholeText) {
    ReadXmlFile r;
    // The root has three children: a comment, A and loose text. A has four: text, x, a comment and
    // a CDATA section.
    ASSERT_TRUE(r.LoadXml("<r><!--note--><A>t<x>1<y>2</y></x><!--c--><![CDATA[<raw>]]></A>loose</r>"));
    const auto& nodes = *r.nodeAttribute;
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_EQ(nodes[0].nodeKey, "#comment");
    // A node without children still has a list, so it can be read without a null check.
    EXPECT_TRUE(nodes[0].elementValue->empty());
    EXPECT_EQ(nodes[2].nodeKey, "#text");
    const auto& entries = *nodes[1].elementValue;
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].elementKey, "#text");
    EXPECT_EQ(entries[1].elementKey, "x");
    // The value joins all text below the element: "1" plus "2" from the nested y.
    EXPECT_EQ(entries[1].ElementValue(), "12");
    EXPECT_EQ(entries[2].ElementValue(), "c");
    EXPECT_EQ(entries[3].elementKey, "#cdata-section");
    EXPECT_EQ(entries[3].ElementValue(), "<raw>");
}

TEST(ReadXmlFile, ExternalEntitiesAreNotLoaded) {
    configtest::TempFolder dir;
    dir.Write("secret.txt", "TOPSECRET");
    // The entity points at a file that exists and can be read, so missing content shows that it
    // was not loaded and not that the path was wrong.
    std::string doc = "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY e SYSTEM \"file://" + dir.File("secret.txt") +
                      "\">]><r><A><v>&e;</v></A></r>";
    ReadXmlFile r;
    try {
        r.LoadXml(doc);
    } catch (const XmlError&) {
        return;  // refusing the document is fine too
    }
    EXPECT_EQ(r.ReadString("A", "v").find("TOPSECRET"), std::string::npos);
}

TEST(ElementAttribute, ValuesAndConversions) {
    // Values are kept as text whatever type they were built from. Floating-point numbers take a
    // short form, and true becomes "True" with a capital.
    EXPECT_EQ(ElementAttribute("k", 42).ElementValue(), "42");
    EXPECT_EQ(ElementAttribute("k", 1.5f).ElementValue(), "1.5");
    EXPECT_EQ(ElementAttribute("k", 0.1).ElementValue(), "0.1");
    EXPECT_EQ(ElementAttribute("k", true).ElementValue(), "True");
    EXPECT_EQ(ElementAttribute("k", "3/4").ElementToInts(), (std::vector<int>{3, 4}));
    // A trailing separator gives an empty last piece.
    EXPECT_EQ(ElementAttribute("k", "a/b/").ElementToStrings(), (std::vector<std::string>{"a", "b", ""}));
    EXPECT_EQ(ElementAttribute("k", "0.5/2").ElementToFloats(), (std::vector<float>{0.5f, 2}));
    EXPECT_FLOAT_EQ(ElementAttribute("k", "-3.5").ElementToFloat(), -3.5f);
    // No value converts to 0, while text that is not a number throws below.
    EXPECT_EQ(ElementAttribute("k", std::nullopt).ElementToInt(), 0);
    EXPECT_EQ(ElementAttribute("k", std::nullopt).ElementToString(), "");
    // Split at "/" only: a comma list is one piece that is not a number.
    EXPECT_THROW(ElementAttribute("k", "3,4").ElementToInts(), std::invalid_argument);
    EXPECT_THROW(ElementAttribute("k", "x").ElementToInt(), std::invalid_argument);
    // One bad piece fails the whole list here, unlike ReadFloatArray on the reader, which puts 0
    // in its place.
    EXPECT_THROW(ElementAttribute("k", "1/x").ElementToFloats(), std::invalid_argument);
}

TEST(NodeAttribute, CopiesShareTheEntryList) {
    NodeAttribute a("N", {ElementAttribute("x", 1), ElementAttribute("y", 2), ElementAttribute("x", 3)});
    NodeAttribute b = a;
    // Removes the first "x" through the copy. The original then finds the second one, with value
    // 3, and has two entries left.
    b.RemoveChild("x");
    EXPECT_EQ(a.ElementValue("x"), "3");
    EXPECT_EQ(a.NodeValue()->size(), 2u);
    b.RemoveChild("nope");
    EXPECT_EQ(a.ElementValue("nope"), "");
    // A null list is accepted on construction and reported on the first lookup.
    NodeAttribute empty("E", std::shared_ptr<NodeAttribute::ElementList>());
    EXPECT_EQ(errorOf([&] { empty.ElementValue("x"); }), "nodeValue 值为空");
}

TEST(WriteXmlFile, LoadAndSaveUnchangedKeepsEachNodesEntries) {
    configtest::TempFolder dir;
    auto path = dir.Write("s.xml", "<root><A><a1>1</a1><a2>2</a2></A><B><b1>3</b1></B></root>");
    // The constructor loads the file if it exists, so Save writes back what was just read.
    WriteXmlFile w(path);
    w.Save();
    ReadXmlFile r;
    ASSERT_TRUE(r.Load(path));
    const auto& nodes = *r.nodeAttribute;
    ASSERT_EQ(nodes.size(), 2u);
    ASSERT_EQ(nodes[0].elementValue->size(), 2u);
    // One entry, not three: the entries of A must not run on into B.
    ASSERT_EQ(nodes[1].elementValue->size(), 1u);
    EXPECT_EQ(r.ReadString("A", "a2"), "2");
    EXPECT_EQ(r.ReadString("B", "b1"), "3");
    EXPECT_EQ(r.ReadString("B", "a1"), "");
    // Compares the list pointers, so this checks that each node owns a separate list and not that
    // the contents differ.
    EXPECT_NE(nodes[0].elementValue, nodes[1].elementValue);
    const std::string text = configtest::TempFolder::Read(path);
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>", 0), 0u) << text;
    EXPECT_NE(text.find("<root>"), std::string::npos);
}

TEST(WriteXmlFile, SaveKeepsCommentsTextAndCdataUnderTheRoot) {
    configtest::TempFolder dir;
    const std::string original =
        "<root><!-- server list --><A><!--inner--><a1>1</a1></A>loose text<![CDATA[<raw>]]><B><b1>2</b1></B></root>";
    auto path = dir.Write("s.xml", original);
    WriteXmlFile(path).Save();
    ReadXmlFile before, after;
    ASSERT_TRUE(before.LoadXml(original));
    ASSERT_TRUE(after.Load(path));
    // The comparison is between parsed lists and not file texts, because Save adds a declaration
    // and may lay out the markup differently.
    const auto &want = *before.nodeAttribute, &got = *after.nodeAttribute;
    ASSERT_EQ(got.size(), want.size()) << configtest::TempFolder::Read(path);
    for (std::size_t i = 0; i < want.size(); ++i) {
        // Comparing by index also checks the order: comment, A, text, CDATA, B.
        EXPECT_EQ(got[i].nodeKey, want[i].nodeKey) << i;
        EXPECT_EQ(got[i].nodeText, want[i].nodeText) << i;
        EXPECT_EQ(got[i].elementValue->size(), want[i].elementValue->size()) << i;
    }
    EXPECT_EQ(got[0].nodeText, " server list ");
    EXPECT_EQ(after.ReadString("B", "b1"), "2");
}

TEST(WriteXmlFile, AddReplaceAndRemove) {
    configtest::TempFolder dir;
    auto path = dir.File("new.xml");
    WriteXmlFile w(path);  // no file yet: starts empty
    EXPECT_TRUE(w.nodeAttributeList.empty());
    w.WriteXmlAttribute(NodeAttribute("A", {ElementAttribute("v", 1)}));
    w.WriteXmlAttribute(NodeAttribute("B", {ElementAttribute("v", 2), ElementAttribute("w", "<&>")}));
    w.WriteXmlAttribute(NodeAttribute("C", {ElementAttribute("v", 3)}));
    // The key is already present, so the entry changes where it stands. That is why A is still at
    // index 0 after the save.
    w.WriteXmlAttribute(NodeAttribute("A", {ElementAttribute("v", 10)}));  // replaces in place
    w.RemoveChild("C");
    // Removing an unknown key does nothing.
    w.RemoveChild("Nope");
    w.Save();
    ReadXmlFile r;
    ASSERT_TRUE(r.Load(path));
    ASSERT_EQ(r.nodeAttribute->size(), 2u);
    EXPECT_EQ((*r.nodeAttribute)[0].nodeKey, "A");
    EXPECT_EQ(r.ReadInt("A", "v"), 10);
    EXPECT_EQ(r.ReadString("B", "w"), "<&>");  // text, not markup
    EXPECT_FALSE(r.HasNode("C"));
}

TEST(WriteXmlFile, RemoveEntryFromEveryNodeWithTheKey) {
    configtest::TempFolder dir;
    auto path = dir.Write("d.xml", "<root><S><a>1</a><a>2</a><b>3</b></S><S><a>4</a></S><T><a>5</a></T></root>");
    WriteXmlFile w(path);
    // The first S loses a=1 and keeps a=2, the second S loses its one entry, and T is not touched.
    w.RemoveChild("S", "a");
    w.Save();
    ReadXmlFile r;
    ASSERT_TRUE(r.Load(path));
    const auto& nodes = *r.nodeAttribute;
    EXPECT_EQ(nodes[0].ElementValue("a"), "2");  // only the first entry of each node goes
    // A node left without entries is still written, so the later nodes keep their positions.
    EXPECT_TRUE(nodes[1].elementValue->empty());
    EXPECT_EQ(nodes[2].ElementValue("a"), "5");
}

TEST(WriteXmlFile, NodeKeyCheckAndSaveErrors) {
    configtest::TempFolder dir;
    WriteXmlFile w(dir.File("x.xml"));
    // A space and an empty key are reported differently: the first by message, the second as an
    // ArgumentError naming the parameter.
    EXPECT_EQ(errorOf([&] { w.WriteXmlAttribute(NodeAttribute("has space", NodeAttribute::ElementList{})); }),
              "paramValue有空格");
    EXPECT_EQ(paramOf([&] { w.WriteXmlAttribute(NodeAttribute("", NodeAttribute::ElementList{})); }), "paramValue");
    EXPECT_NO_THROW(WriteXmlFile::XmlIsNamingConventions("中文"));
    // The rejected nodes did not enter the list.
    EXPECT_TRUE(w.nodeAttributeList.empty());

    // An empty path is accepted by the constructor and becomes an error on Save.
    WriteXmlFile noPath("");
    EXPECT_EQ(errorOf([&] { noPath.Save(); }), "路径名为空");

    // A key that is not an XML name: the file is left as it was.
    auto path = dir.Write("keep.xml", "<root><A><v>1</v></A></root>");
    WriteXmlFile bad(path);
    // The node key B passes the check. The entry key starts with a digit, which XML names do not
    // allow, and this is noticed when the document is built in Save.
    bad.WriteXmlAttribute(NodeAttribute("B", {ElementAttribute("1bad", 1)}));
    EXPECT_THROW(bad.Save(), XmlError);
    // The text still has no XML declaration, which a completed save would have added.
    EXPECT_EQ(configtest::TempFolder::Read(path), "<root><A><v>1</v></A></root>");

    // A broken file throws from the constructor, whereas a missing one starts an empty list.
    EXPECT_THROW(WriteXmlFile(dir.Write("broken.xml", "<root><A>")), XmlError);
    EXPECT_EQ(errorOf([&] { WriteXmlFile(dir.File("none.xml")).ReadAllNode(); }), "查找不到根节点");
}

TEST(WriteXmlFile, CommentsInsideNodesSurviveASave) {
    configtest::TempFolder dir;
    auto path = dir.Write("c.xml", "<root><!--top--><A><!--keep me--><v>1</v></A></root>");
    WriteXmlFile w(path);
    ASSERT_NO_THROW(w.Save());
    // Looks at the raw text, so the comment must still be real comment markup and not an element
    // or escaped text.
    const std::string text = configtest::TempFolder::Read(path);
    EXPECT_NE(text.find("<!--keep me-->"), std::string::npos) << text;
    ReadXmlFile r;
    ASSERT_TRUE(r.Load(path));
    EXPECT_EQ(r.ReadInt("A", "v"), 1);
}
