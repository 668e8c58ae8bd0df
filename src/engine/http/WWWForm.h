#pragma once
// A form to post: named text fields, in the order they were added.
#include <string>
#include <utility>
#include <vector>

namespace vandra::engine::http {

class WWWForm {
public:
    void AddField(std::string name, std::string value) { fields_.emplace_back(std::move(name), std::move(value)); }
    const std::vector<std::pair<std::string, std::string>>& fields() const { return fields_; }

private:
    std::vector<std::pair<std::string, std::string>> fields_;
};

}  // namespace vandra::engine::http
