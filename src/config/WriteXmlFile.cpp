/*
 * Edits a settings file as a list of nodes: the constructor parses an existing file into
 * nodeAttributeList, the edit methods change only that list, and Save builds a fresh document from
 * it. Encrypt works on the document instead. Because Save rebuilds the document in plain form,
 * encrypted output has to be written from xmlDocument after Encrypt.
 */
#include "config/WriteXmlFile.h"

#include "config/ArgumentError.h"
#include "config/ReadXmlFile.h"

#include "engine/Files.h"

#include <algorithm>
#include <stdexcept>

namespace vandra::config {

namespace {

// An XML name cannot start with '#', so such keys, as XmlDocument::NodeName gives them for text
// and comments, cannot clash with an element.
bool isNonElementName(const std::string& key) { return !key.empty() && key[0] == '#'; }

}  // namespace

WriteXmlFile::WriteXmlFile(const std::string& filePath) : WriteXmlFile(filePath, XmlCryptography()) {}

WriteXmlFile::WriteXmlFile(const std::string& filePath, XmlCryptography crypto)
    : xmlCryptography(std::move(crypto)), mFilePath(filePath) {
    // With an empty path or no file, the list stays empty and rootNode null until a document is
    // created.
    if (!filePath.empty() && engine::Files::IsFile(filePath)) {
        xmlDocument = XmlDocument::ParseFile(filePath);
        rootNode = xmlDocument.Root();
        ReadAllNode();
    }
}

// Checks only for emptiness and spaces; the full name check comes in Save. A key such as "1abc"
// passes here and is refused there.
void WriteXmlFile::XmlIsNamingConventions(const std::string& paramValue) {
    if (paramValue.empty()) throw ArgumentError::Null("paramValue");
    if (paramValue.find(' ') != std::string::npos) throw ArgumentError("paramValue", "paramValue有空格");
}

void WriteXmlFile::WriteXmlAttribute(const NodeAttribute& nodeAttribute) {
    XmlIsNamingConventions(nodeAttribute.nodeKey);
    auto it = std::find_if(nodeAttributeList.begin(), nodeAttributeList.end(),
                           [&](const NodeAttribute& n) { return n.nodeKey == nodeAttribute.nodeKey; });
    if (it != nodeAttributeList.end())
        *it = nodeAttribute;
    else
        nodeAttributeList.push_back(nodeAttribute);
}

// Removes the first match only, and does nothing when there is none.
void WriteXmlFile::RemoveChild(const std::string& nodeName) {
    auto it = std::find_if(nodeAttributeList.begin(), nodeAttributeList.end(),
                           [&](const NodeAttribute& n) { return n.nodeKey == nodeName; });
    if (it != nodeAttributeList.end()) nodeAttributeList.erase(it);
}

// Unlike the one-argument overload, this goes through all nodes with the key.
void WriteXmlFile::RemoveChild(const std::string& nodeName, const std::string& elementName) {
    for (auto& n : nodeAttributeList)
        if (n.nodeKey == nodeName) n.RemoveChild(elementName);
}

void WriteXmlFile::CreateXmlDeclaration() {
    // The assignment frees the previous document, so node pointers into it, the old rootNode
    // included, end here.
    xmlDocument = XmlDocument::New();
    rootNode = xmlNewDocNode(xmlDocument.get(), nullptr, BAD_CAST "root", nullptr);
    xmlDocSetRootElement(xmlDocument.get(), rootNode);
}

void WriteXmlFile::Save() {
    if (mFilePath.empty()) throw ArgumentError("mFilePath", "路径名为空");
    // The document is replaced before any key is checked. An exception further down leaves it
    // partly built, while the list and the file on disk keep their content.
    CreateXmlDeclaration();
    auto checkName = [](const std::string& name) {
        if (!XmlDocument::IsValidName(name)) throw XmlError("'" + name + "' is not a valid XML element name");
    };
    xmlDocPtr doc = xmlDocument.get();
    // Comments, text and CDATA go back as what they were, under the root as inside a node.
    auto addNonElement = [&](xmlNodePtr parent, const std::string& key, const std::string& value) {
        // The return value tells whether the key was handled; false sends the caller on to the
        // element path.
        const xmlChar* text = BAD_CAST value.c_str();
        if (key == "#comment")
            xmlAddChild(parent, xmlNewDocComment(doc, text));
        else if (key == "#text")
            xmlAddChild(parent, xmlNewDocText(doc, text));
        else if (key == "#cdata-section")
            xmlAddChild(parent, xmlNewCDataBlock(doc, text, static_cast<int>(value.size())));
        else
            return false;
        return true;
    };
    for (const auto& node : nodeAttributeList) {
        // An unknown '#' key falls through to checkName, which rejects it.
        if (isNonElementName(node.nodeKey) && addNonElement(rootNode, node.nodeKey, node.nodeText)) continue;
        checkName(node.nodeKey);
        xmlNodePtr element = xmlNewChild(rootNode, nullptr, BAD_CAST node.nodeKey.c_str(), nullptr);
        // An absent value list aborts the save, whereas an empty one gives an element without
        // children.
        if (!node.elementValue) throw std::runtime_error("nodeValue 值为空");
        for (const auto& entry : *node.elementValue) {
            const std::string value = entry.ElementValue();
            if (addNonElement(element, entry.elementKey, value)) continue;
            checkName(entry.elementKey);
            // xmlNewTextChild escapes the value: it is text, never markup.
            xmlNewTextChild(element, nullptr, BAD_CAST entry.elementKey.c_str(), BAD_CAST value.c_str());
        }
    }
    xmlDocument.Save(mFilePath);
}

// Edits made to the list since the document was built are lost.
const std::vector<NodeAttribute>& WriteXmlFile::ReadAllNode() {
    nodeAttributeList = ReadXmlFile::NodesOf(xmlDocument);
    return nodeAttributeList;
}

void WriteXmlFile::Encrypt() {
    xmlCryptography.Encrypt(xmlDocument.get(), "root");
    // Encryption frees the old root element and puts another in its place, so the pointer must be
    // fetched again.
    rootNode = xmlDocument.Root();
}

}  // namespace vandra::config
