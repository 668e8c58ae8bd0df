#pragma once
// One node of an XML settings file: a key and its element entries. Copies
// of a node share one entry list, so a change made through one copy is seen
// by all.
#include "config/ElementAttribute.h"

#include <memory>
#include <string>
#include <vector>

namespace vandra::config {

class NodeAttribute {
public:
    using ElementList = std::vector<ElementAttribute>;

    std::string nodeKey;
    std::shared_ptr<ElementList> elementValue;
    // For a comment, text or CDATA node read from directly under the document element
    // (key "#comment", "#text" or "#cdata-section"): its content, so it is written back.
    std::string nodeText;

    NodeAttribute(std::string _nodeKey, ElementList _elementValue)
        : nodeKey(std::move(_nodeKey)), elementValue(std::make_shared<ElementList>(std::move(_elementValue))) {}
    // Shares the given list; a null list is a node without entries, whose
    // lookups fail with "nodeValue 值为空".
    NodeAttribute(std::string _nodeKey, std::shared_ptr<ElementList> _elementValue)
        : nodeKey(std::move(_nodeKey)), elementValue(std::move(_elementValue)) {}

    const std::string& NodeKey() const { return nodeKey; }
    const std::shared_ptr<ElementList>& NodeValue() const { return elementValue; }
    // Removes the first entry with that key; nothing when there is none.
    void RemoveChild(const std::string& elementKey);
    // The value of the first entry with that key; "" when there is none.
    std::string ElementValue(const std::string& elementKey) const;
    // The first entry with that key, or null.
    const ElementAttribute* Find(const std::string& elementKey) const;

private:
    ElementList& list() const;
};

}  // namespace vandra::config
