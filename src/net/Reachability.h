#pragma once
// The device's network reachability as the connections see it: some network is reachable
// when an interface other than loopback is up and has a route. A peer on the loopback
// interface is reachable while that interface is up, network or not. Tests and scripts
// can set the answer instead (SetReachable).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vandra::net {

class Reachability {
public:
    // Per runtime (the live one); the host's state when nothing was set.
    static bool IsReachable();
    // The same for a connection whose peer is `loopbackPeer`.
    static bool IsReachable(bool loopbackPeer);
    static void SetReachable(bool reachable);
    // Back to the host's state.
    static void UseHostState();

    struct Interface {
        std::string name;
        bool up = false;  // up and running
        bool loopback = false;
    };
    struct HostState {
        bool network = false;   // a non-loopback interface up with a route
        bool loopback = false;  // the loopback interface is up
    };
    // The state from the interfaces and the kernel's route tables (the text of
    // /proc/net/route and /proc/net/ipv6_route).
    static HostState Derive(const std::vector<Interface>& interfaces, std::string_view routes4,
                            std::string_view routes6);
    // This host's state now.
    static HostState Read();

    std::optional<bool> forced;
};

}  // namespace vandra::net
