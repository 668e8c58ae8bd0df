#include "config/ReadXmlFile.h"

#include "config/ArgumentError.h"
#include "config/ElementAttribute.h"
#include "config/NumberText.h"
#include "config/TextFields.h"

#include "engine/Files.h"

#include <stdexcept>

namespace vandra::config {

namespace {

int toIntOrThrow(const std::string& text) {
    // The empty text fails too, so ReadInt throws for a missing node or element, for which
    // ReadString gives "".
    auto v = NumberText::ParseInt(NumberText::TrimXmlSpace(text));
    if (!v) throw std::runtime_error(text + "  无法转换整型");
    return *v;
}

}  // namespace

std::vector<NodeAttribute> ReadXmlFile::NodesOf(const XmlDocument& document) {
    xmlNodePtr root = document.Root();
    if (!root) throw std::runtime_error("查找不到根节点");
    std::vector<NodeAttribute> nodes;
    for (xmlNodePtr child = root->children; child; child = child->next) {
        NodeAttribute::ElementList entries;
        // Only elements get entries, one for each child whatever its type. Other nodes stay in the
        // list with no entries and keep their content in nodeText.
        if (child->type == XML_ELEMENT_NODE)
            for (xmlNodePtr grand = child->children; grand; grand = grand->next)
                entries.emplace_back(XmlDocument::NodeName(grand), XmlDocument::TextContent(grand));
        nodes.emplace_back(XmlDocument::NodeName(child), std::move(entries));
        if (child->type != XML_ELEMENT_NODE) nodes.back().nodeText = XmlDocument::TextContent(child);
    }
    return nodes;
}

void ReadXmlFile::take(XmlDocument document) {
    // Built before any member changes, because NodesOf throws for a document without a root and
    // the previous state must then survive.
    auto nodes = NodesOf(document);
    xmlDocument = std::move(document);
    // Taken from the member after the move, so that rootNode belongs to the document now held.
    rootNode = xmlDocument.Root();
    nodeAttribute = std::move(nodes);
}

bool ReadXmlFile::Load(const std::string& filePath) {
    // An empty path is a caller's error and throws, while a path that names no file only returns
    // false.
    if (filePath.empty()) throw ArgumentError::Null("filePath");
    if (!engine::Files::IsFile(filePath)) return false;
    take(XmlDocument::ParseFile(filePath));
    return true;
}

bool ReadXmlFile::LoadXml(const std::string& xmlFile) {
    if (xmlFile.empty()) throw ArgumentError::Null("xmlFile");
    take(XmlDocument::Parse(xmlFile));
    return true;
}

const std::vector<NodeAttribute>& ReadXmlFile::nodes() const {
    if (!nodeAttribute) throw std::runtime_error("nodeAttribute 值为空");
    return *nodeAttribute;
}

bool ReadXmlFile::HasNode(const std::string& nodeName) const {
    for (const auto& n : nodes())
        if (n.nodeKey == nodeName) return true;
    return false;
}

std::string ReadXmlFile::ReadString(const std::string& nodeName, const std::string& elementName) const {
    // The first node with the name decides: if it lacks the element the result is "", even when a
    // later node of the same name has it.
    for (const auto& n : nodes())
        if (n.nodeKey == nodeName) return n.ElementValue(elementName);
    return std::string();
}

std::vector<std::string> ReadXmlFile::ReadStringArray(const std::string& nodeName,
                                                      const std::string& elementName) const {
    return TextFields::Split(ReadString(nodeName, elementName), ',');
}

int ReadXmlFile::ReadInt(const std::string& nodeName, const std::string& elementName) const {
    return toIntOrThrow(ReadString(nodeName, elementName));
}

std::vector<int> ReadXmlFile::ReadIntArray(const std::string& nodeName, const std::string& elementName) const {
    std::vector<int> out;
    for (const auto& piece : ReadStringArray(nodeName, elementName)) out.push_back(toIntOrThrow(piece));
    return out;
}

float ReadXmlFile::StringToFloat(const std::string& str) {
    // Unlike the integer reads, bad or missing text gives 0 here instead of throwing.
    return NumberText::ParseFloat(NumberText::TrimXmlSpace(str)).value_or(0.0f);
}

float ReadXmlFile::ReadFloat(const std::string& nodeName, const std::string& elementName) const {
    return StringToFloat(ReadString(nodeName, elementName));
}

std::vector<float> ReadXmlFile::ReadFloatArray(const std::string& nodeName, const std::string& elementName) const {
    std::vector<float> out;
    for (const auto& piece : ReadStringArray(nodeName, elementName)) out.push_back(StringToFloat(piece));
    return out;
}

const std::vector<NodeAttribute>& ReadXmlFile::ReadAllNode() {
    nodeAttribute = NodesOf(xmlDocument);
    // The reference is to the member, so the next successful load or ReadAllNode changes what it
    // shows.
    return *nodeAttribute;
}

void ReadXmlFile::Decrypt() {
    xmlCryptography.Decrypt(xmlDocument.get());
    // Fetched again in case decryption replaced the document element.
    rootNode = xmlDocument.Root();
}

}  // namespace vandra::config
