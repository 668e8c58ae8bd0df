#pragma once
// An owned libxml2 document, with parsing and writing that report failures
// as exceptions. Parsing never loads external entities or DTDs and never
// touches the network.
#include <libxml/tree.h>

#include <stdexcept>
#include <string>
#include <string_view>

namespace vandra::config {

// A failure reported by the XML library (parse errors, bad names).
class XmlError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class XmlDocument {
public:
    XmlDocument() = default;  // no document
    explicit XmlDocument(xmlDocPtr doc) : doc_(doc) {}
    XmlDocument(XmlDocument&& other) noexcept : doc_(other.doc_) { other.doc_ = nullptr; }
    XmlDocument& operator=(XmlDocument&& other) noexcept;
    XmlDocument(const XmlDocument&) = delete;
    XmlDocument& operator=(const XmlDocument&) = delete;
    ~XmlDocument();

    // Throws XmlError with the parser's message for malformed text. Blank
    // text between elements is dropped.
    static XmlDocument Parse(std::string_view text, const std::string& name = "text");
    static XmlDocument ParseFile(const std::string& path);
    // An empty document with the declaration version "1.0", encoding "utf-8".
    static XmlDocument New();

    xmlDocPtr get() const { return doc_; }
    explicit operator bool() const { return doc_ != nullptr; }
    xmlNodePtr Root() const { return doc_ ? xmlDocGetRootElement(doc_) : nullptr; }

    // The document as indented UTF-8 text with its declaration.
    std::string ToString() const;
    // Writes ToString() to the path, replacing the file only once the whole
    // text is on disk.
    void Save(const std::string& path) const;

    // "prefix:name" or "name" of an element; DOM names for other nodes
    // ("#text", "#comment", "#cdata-section").
    static std::string NodeName(const xmlNode* node);
    // The concatenated text of the node and everything under it.
    static std::string TextContent(const xmlNode* node);
    static bool IsValidName(const std::string& name);

private:
    xmlDocPtr doc_ = nullptr;
};

}  // namespace vandra::config
