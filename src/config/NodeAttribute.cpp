#include "config/NodeAttribute.h"

#include <algorithm>
#include <stdexcept>

namespace vandra::config {

NodeAttribute::ElementList& NodeAttribute::list() const {
    if (!elementValue) throw std::runtime_error("nodeValue 值为空");
    return *elementValue;
}

void NodeAttribute::RemoveChild(const std::string& elementKey) {
    auto& l = list();
    auto it = std::find_if(l.begin(), l.end(), [&](const auto& e) { return e.elementKey == elementKey; });
    if (it != l.end()) l.erase(it);
}

// The pointer leads into the shared list, so adding or removing entries through any copy of the
// node can invalidate it.
const ElementAttribute* NodeAttribute::Find(const std::string& elementKey) const {
    for (const auto& e : list())
        if (e.elementKey == elementKey) return &e;
    return nullptr;
}

std::string NodeAttribute::ElementValue(const std::string& elementKey) const {
    const ElementAttribute* e = Find(elementKey);
    return e ? e->ElementValue() : std::string();
}

}  // namespace vandra::config
