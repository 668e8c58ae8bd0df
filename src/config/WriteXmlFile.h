#pragma once
// Writer for two-level XML settings files: loads an existing file, lets the
// caller add, replace and remove nodes and entries, and writes it back.
#include "config/NodeAttribute.h"
#include "config/XmlCryptography.h"
#include "config/XmlDocument.h"

#include <string>
#include <vector>

namespace vandra::config {

class WriteXmlFile {
public:
    XmlCryptography xmlCryptography;
    XmlDocument xmlDocument;
    xmlNodePtr rootNode = nullptr;
    std::string mFilePath;
    std::vector<NodeAttribute> nodeAttributeList;

    // Parses the file when it exists (XmlError when it is malformed); the
    // path is kept for Save either way.
    explicit WriteXmlFile(const std::string& filePath);
    WriteXmlFile(const std::string& filePath, XmlCryptography crypto);

    // Replaces the first node with the same key (at its position) or appends.
    void WriteXmlAttribute(const NodeAttribute& nodeAttribute);
    void RemoveChild(const std::string& nodeName);
    void RemoveChild(const std::string& nodeName, const std::string& elementName);
    void CreateXmlDeclaration();
    // Rebuilds the document from the node list and writes it, replacing the
    // file. A key that is not a valid XML name throws XmlError and nothing is
    // written.
    void Save();
    // Rebuilds the node list from the current document and returns it.
    const std::vector<NodeAttribute>& ReadAllNode();
    // Encrypts the in-memory document's "root" element.
    void Encrypt();
    // Empty or absent → argument error naming "paramValue"; a space →
    // "paramValue有空格".
    static void XmlIsNamingConventions(const std::string& paramValue);
};

}  // namespace vandra::config
