/*
 * Owns one libxml2 document and carries it from bytes to tree and back: ParseFile reads a file and
 * passes it to Parse, New starts an empty document, and Save writes what ToString produces.
 * Ownership moves with the object, so node pointers such as the one from Root stay valid only
 * while the owning document lives. Parse and ParseFile report failures as XmlError and return no
 * partial document.
 */
#include "config/XmlDocument.h"

#include "engine/Files.h"

#include <libxml/parser.h>
#include <libxml/xmlsave.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <optional>

namespace vandra::config {

XmlDocument& XmlDocument::operator=(XmlDocument&& other) noexcept {
    if (this != &other) {
        // The old tree must go before its pointer is overwritten, or it would leak; the source is
        // emptied so that only one object frees the new one.
        if (doc_) xmlFreeDoc(doc_);
        doc_ = other.doc_;
        other.doc_ = nullptr;
    }
    return *this;
}

XmlDocument::~XmlDocument() {
    if (doc_) xmlFreeDoc(doc_);
}

XmlDocument XmlDocument::Parse(std::string_view text, const std::string& name) {
    // libxml2 takes the length as an int, so the size is checked before the cast below.
    if (text.size() > static_cast<size_t>(INT_MAX)) throw XmlError(name + ": document too large");
    xmlInitParser();
    std::unique_ptr<xmlParserCtxt, decltype(&xmlFreeParserCtxt)> ctxt(xmlNewParserCtxt(), xmlFreeParserCtxt);
    if (!ctxt) throw XmlError("out of memory creating the XML parser");
    // The last two flags stop printing only; the error can still be read from the parser context.
    const int options = XML_PARSE_NONET | XML_PARSE_NOBLANKS | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    xmlDocPtr doc =
        xmlCtxtReadMemory(ctxt.get(), text.data(), static_cast<int>(text.size()), name.c_str(), nullptr, options);
    // A tree that exists but is not well-formed is freed and refused as well.
    if (!doc || !ctxt->wellFormed) {
        if (doc) xmlFreeDoc(doc);
        std::string msg = name + ": invalid XML";
        if (const xmlError* err = xmlCtxtGetLastError(ctxt.get()); err && err->message) {
            std::string m = err->message;
            while (!m.empty() && (m.back() == '\n' || m.back() == ' ')) m.pop_back();
            msg = name + ":" + std::to_string(err->line) + ": " + m;
        }
        throw XmlError(msg);
    }
    return XmlDocument(doc);
}

XmlDocument XmlDocument::ParseFile(const std::string& path) {
    // Cleared so that the message below does not report a value left by an earlier call.
    errno = 0;
    const std::optional<std::string> bytes = engine::Files::ReadAll(path);
    // A folder is refused without an errno.
    if (!bytes) throw XmlError("cannot read " + path + ": " + (errno ? std::strerror(errno) : "not a file"));
    return Parse(*bytes, path);
}

XmlDocument XmlDocument::New() {
    xmlDocPtr doc = xmlNewDoc(BAD_CAST "1.0");
    // xmlFreeDoc releases this string, so it must come from libxml2's allocator.
    doc->encoding = xmlStrdup(BAD_CAST "utf-8");
    return XmlDocument(doc);
}

std::string XmlDocument::ToString() const {
    if (!doc_) return std::string();
    xmlChar* buf = nullptr;
    int len = 0;
    // The final 1 asks for indentation. The buffer belongs to the caller and is freed after the
    // copy.
    xmlDocDumpFormatMemoryEnc(doc_, &buf, &len, "utf-8", 1);
    std::string out(reinterpret_cast<const char*>(buf), static_cast<size_t>(len));
    xmlFree(buf);
    return out;
}

void XmlDocument::Save(const std::string& path) const { engine::Files::WriteAtomic(path, ToString()); }

// The '#' names are the keys by which WriteXmlFile::Save turns entries back into text, CDATA and
// comments. An element b with prefix a gives "a:b".
std::string XmlDocument::NodeName(const xmlNode* node) {
    switch (node->type) {
        case XML_ELEMENT_NODE: {
            std::string name = reinterpret_cast<const char*>(node->name);
            if (node->ns && node->ns->prefix) name = reinterpret_cast<const char*>(node->ns->prefix) + (":" + name);
            return name;
        }
        case XML_TEXT_NODE: return "#text";
        case XML_CDATA_SECTION_NODE: return "#cdata-section";
        case XML_COMMENT_NODE: return "#comment";
        default: return node->name ? reinterpret_cast<const char*>(node->name) : std::string();
    }
}

std::string XmlDocument::TextContent(const xmlNode* node) {
    // Returns a fresh copy that must be freed here; null becomes the empty string.
    xmlChar* content = xmlNodeGetContent(node);
    if (!content) return std::string();
    std::string out(reinterpret_cast<const char*>(content));
    xmlFree(content);
    return out;
}

bool XmlDocument::IsValidName(const std::string& name) {
    // xmlValidateName returns 0 for a valid name, and its second argument 0 disallows surrounding
    // blanks. A colon is accepted, so prefixed names from NodeName pass.
    return !name.empty() && xmlValidateName(BAD_CAST name.c_str(), 0) == 0;
}

}  // namespace vandra::config
