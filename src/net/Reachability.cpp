/*
 * Answers whether a peer can be reached, from a value forced on the current runtime if there is
 * one, otherwise from the host. Read collects the interfaces and route tables and hands them to
 * Derive, which works on its arguments alone. Its result is kept in a cache that callers share
 * under a mutex; forcing a value bypasses that cache without clearing it.
 */
#include "net/Reachability.h"

#include "engine/Files.h"
#include "engine/Runtime.h"

#include <ifaddrs.h>
#include <net/if.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <set>
#include <sstream>

namespace vandra::net {

namespace {

// Bits of the hexadecimal flags column, tested together: 0003 is kept, while 0201 is up but
// rejecting and is left out.
constexpr unsigned long kRouteUp = 0x1, kRouteReject = 0x200;

// The interfaces of the routes that are up and not rejecting: IPv4 lines are
// "Iface Destination Gateway Flags ...", IPv6 lines "dest plen src plen next metric ref use flags iface".
std::set<std::string> RoutedInterfaces(std::string_view routes4, std::string_view routes6) {
    std::set<std::string> out;
    std::istringstream v4{std::string(routes4)};
    std::string line;
    std::getline(v4, line);  // the header
    while (std::getline(v4, line)) {
        std::istringstream f(line);
        std::string iface, dest, gateway, flags;
        // A blank or short line fails the extraction and is skipped; an empty table therefore
        // yields no routes.
        if (!(f >> iface >> dest >> gateway >> flags)) continue;
        unsigned long bits = std::strtoul(flags.c_str(), nullptr, 16);
        if ((bits & kRouteUp) && !(bits & kRouteReject)) out.insert(iface);
    }
    std::istringstream v6{std::string(routes6)};
    while (std::getline(v6, line)) {
        std::istringstream f(line);
        std::string dest, plen, src, splen, next, metric, ref, use, flags, iface;
        if (!(f >> dest >> plen >> src >> splen >> next >> metric >> ref >> use >> flags >> iface)) continue;
        // Link-local and multicast routes exist on every interface that is up: they reach no network.
        if (dest.rfind("fe8", 0) == 0 || dest.rfind("ff", 0) == 0) continue;
        unsigned long bits = std::strtoul(flags.c_str(), nullptr, 16);
        if ((bits & kRouteUp) && !(bits & kRouteReject)) out.insert(iface);
    }
    return out;
}

// The host's state is read again at most once a second: it costs a walk of the interfaces.
struct HostCache {
    std::mutex mutex;
    std::chrono::steady_clock::time_point readAt{};
    bool valid = false;
    Reachability::HostState state;
};

Reachability::HostState CachedHostState() {
    static HostCache cache;
    std::lock_guard lock(cache.mutex);
    auto now = std::chrono::steady_clock::now();
    // The lock stays held during the read, so concurrent callers wait and then share one result
    // instead of each walking the interfaces.
    if (!cache.valid || now - cache.readAt >= std::chrono::seconds(1)) {
        cache.state = Reachability::Read();
        cache.readAt = now;
        cache.valid = true;
    }
    return cache.state;
}

// Empty both without a current runtime and when nothing was forced, so the caller falls through to
// the host's state.
std::optional<bool> Forced() {
    engine::Runtime* rt = engine::Runtime::Current();
    if (!rt) return std::nullopt;
    return rt->Singleton<Reachability>().forced;
}

}  // namespace

Reachability::HostState Reachability::Derive(const std::vector<Interface>& interfaces, std::string_view routes4,
                                             std::string_view routes6) {
    const std::set<std::string> routed = RoutedInterfaces(routes4, routes6);
    HostState s;
    for (const auto& i : interfaces) {
        if (!i.up) continue;
        // Loopback is tested before the routes, so a routed loopback interface never counts as a
        // network. With eth0 up, a route line for eth0 flagged 0003 sets network; without a route
        // it sets nothing.
        if (i.loopback)
            s.loopback = true;
        else if (routed.count(i.name))
            s.network = true;
    }
    return s;
}

Reachability::HostState Reachability::Read() {
    std::vector<Interface> interfaces;
    ifaddrs* list = nullptr;
    // On failure the list stays empty and Derive reports both states as false.
    if (::getifaddrs(&list) == 0) {
        for (ifaddrs* a = list; a; a = a->ifa_next) {
            // An interface is listed once per address, so names can repeat; Derive only turns
            // flags on, so repeats change nothing.
            Interface i;
            i.name = a->ifa_name ? a->ifa_name : "";
            i.up = (a->ifa_flags & IFF_UP) && (a->ifa_flags & IFF_RUNNING);
            i.loopback = a->ifa_flags & IFF_LOOPBACK;
            interfaces.push_back(std::move(i));
        }
        ::freeifaddrs(list);
    }
    return Derive(interfaces, engine::Files::ReadAll("/proc/net/route").value_or(""),
                  engine::Files::ReadAll("/proc/net/ipv6_route").value_or(""));
}

bool Reachability::IsReachable() { return IsReachable(false); }

bool Reachability::IsReachable(bool loopbackPeer) {
    // A forced value answers for loopback peers too, whatever the host's state.
    if (auto forced = Forced()) return *forced;
    HostState s = CachedHostState();
    return loopbackPeer ? s.loopback : s.network;
}

void Reachability::SetReachable(bool reachable) {
    if (engine::Runtime* rt = engine::Runtime::Current()) rt->Singleton<Reachability>().forced = reachable;
}

void Reachability::UseHostState() {
    if (engine::Runtime* rt = engine::Runtime::Current()) rt->Singleton<Reachability>().forced.reset();
}

}  // namespace vandra::net
