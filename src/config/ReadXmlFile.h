#pragma once
// Reader for two-level XML settings files: nodes under the document element,
// element entries with text values under each node.
#include "config/NodeAttribute.h"
#include "config/XmlCryptography.h"
#include "config/XmlDocument.h"

#include <optional>
#include <string>
#include <vector>

namespace vandra::config {

class ReadXmlFile {
public:
    XmlCryptography xmlCryptography;
    XmlDocument xmlDocument;
    xmlNodePtr rootNode = nullptr;
    // Absent until a load succeeds.
    std::optional<std::vector<NodeAttribute>> nodeAttribute;

    ReadXmlFile() = default;
    explicit ReadXmlFile(XmlCryptography crypto) : xmlCryptography(std::move(crypto)) {}

    // False when the file does not exist (the previous state stays). A parse
    // failure throws XmlError and also keeps the previous state.
    bool Load(const std::string& filePath);
    bool LoadXml(const std::string& xmlFile);

    bool HasNode(const std::string& nodeName) const;
    std::string ReadString(const std::string& nodeName, const std::string& elementName) const;
    std::vector<std::string> ReadStringArray(const std::string& nodeName, const std::string& elementName) const;
    // Throw "<value>  无法转换整型" for a value (or piece) that is not an integer.
    int ReadInt(const std::string& nodeName, const std::string& elementName) const;
    std::vector<int> ReadIntArray(const std::string& nodeName, const std::string& elementName) const;
    // 0 for a value (or piece) that is not a number.
    float ReadFloat(const std::string& nodeName, const std::string& elementName) const;
    std::vector<float> ReadFloatArray(const std::string& nodeName, const std::string& elementName) const;
    static float StringToFloat(const std::string& str);

    // Rebuilds the node list from the current document and returns it;
    // throws "查找不到根节点" without a document element (the list stays).
    const std::vector<NodeAttribute>& ReadAllNode();
    // Decrypts the loaded document in place. The node list is not rebuilt:
    // call ReadAllNode() to read the decrypted nodes.
    void Decrypt();

    // Shared by the reader and the writer.
    static std::vector<NodeAttribute> NodesOf(const XmlDocument& document);

private:
    void take(XmlDocument document);
    const std::vector<NodeAttribute>& nodes() const;
};

}  // namespace vandra::config
