#pragma once
// Messages and commands of the application framework.
#include <any>
#include <string>

namespace vandra::framework {

struct Message {
    std::string name;
    std::any body;
};

// A command handles one message; a fresh instance is made for every message.
class Command {
public:
    virtual ~Command() = default;
    virtual void Execute(const Message& message) = 0;
};

// A view receives the messages it registered for that no command handles.
class View {
public:
    virtual ~View() = default;
    virtual void OnMessage(const Message& message) = 0;
};

}  // namespace vandra::framework
