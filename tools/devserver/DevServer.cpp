#include "DevServer.h"

#include <httplib.h>
#include <toml++/toml.h>

#include <algorithm>
#include <cctype>
#include <string_view>
#include <chrono>
#include <fstream>
#include <stdexcept>

#include "engine/archive/ArchiveVersion.h"
#include "engine/Files.h"

namespace devserver {
namespace fs = std::filesystem;
namespace {

// A plain file name: no folder part, nothing that climbs out of the folder.
bool PlainName(const std::string& s) {
    // An empty name fails too, and ".." is refused anywhere, so "a..b" does not pass. A zero byte
    // is refused because file calls would end the name there.
    return !s.empty() && s.find('/') == std::string::npos && s.find('\\') == std::string::npos &&
           s.find("..") == std::string::npos && s.find('\0') == std::string::npos;
}

// The number a name starts with, or -1 without one: "12_a.zip" gives 12, "a.zip" gives -1. Reading
// stops after 18 digits, which a long long holds without overflow.
long long LeadingNumber(const std::string& s) {
    long long n = 0;
    size_t i = 0;
    for (; i < s.size() && i < 18 && s[i] >= '0' && s[i] <= '9'; ++i) n = n * 10 + (s[i] - '0');
    return i ? n : -1;
}

std::string Unescape(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '+') {
            out += ' ';
        } else if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
                   std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
            out += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Splits before it decodes, so an escaped "%26" stays inside its value. "a=1&b" gives a = "1" and
// b = "", and when a name comes twice the later value wins.
std::map<std::string, std::string> ParseForm(std::string_view body) {
    std::map<std::string, std::string> out;
    while (!body.empty()) {
        size_t amp = body.find('&');
        std::string_view pair = body.substr(0, amp);
        size_t eq = pair.find('=');
        out[Unescape(pair.substr(0, eq))] = eq == std::string_view::npos ? "" : Unescape(pair.substr(eq + 1));
        body = amp == std::string_view::npos ? std::string_view{} : body.substr(amp + 1);
    }
    return out;
}

void Sleep(int ms) {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace

Settings Settings::Load(const fs::path& file) {
    toml::table t;
    try {
        t = toml::parse_file(file.string());
    } catch (const toml::parse_error& e) {
        throw std::runtime_error("devserver: cannot read " + file.string() + ": " + std::string(e.description()));
    }
    Settings s;
    fs::path base = file.parent_path();
    s.root = base / t["root"].value_or<std::string>(".");
    s.updateSwitch = t["update"]["switch"].value_or(s.updateSwitch);
    s.assetsFolder = t["update"]["assets"].value_or(s.assetsFolder);
    s.assetsBase = t["update"]["assets_base"].value_or(s.assetsBase);
    if (auto v = t["update"]["version_list"].value<std::string>()) s.versionList = *v;
    s.dateCheck = t["update"]["date_check"].value_or(s.dateCheck);
    s.userAgreement = t["pages"]["user_agreement"].value_or(s.userAgreement.string());
    s.privacyAgreement = t["pages"]["privacy_agreement"].value_or(s.privacyAgreement.string());
    s.quickLoginAnswer = t["login"]["quick_answer"].value_or(s.quickLoginAnswer);
    s.portalLoginAnswer = t["login"]["portal_answer"].value_or(s.portalLoginAnswer);
    s.loginRefuse = t["login"]["refuse"].value_or(s.loginRefuse);
    s.loginToken = t["login"]["token"].value_or(s.loginToken);
    if (!PlainName(s.assetsFolder)) throw std::runtime_error("devserver: update.assets must be a folder name");
    return s;
}

DevServer::DevServer(Settings settings) : settings_(std::move(settings)), server_(std::make_unique<httplib::Server>()) {
    Routes();
}

// The thread uses this object, and destroying a std::thread that is still joinable ends the
// program, so the join has to happen first.
DevServer::~DevServer() { Stop(); }

std::string DevServer::BaseUrl() const { return "http://" + host_ + ":" + std::to_string(port_) + "/"; }

int DevServer::Start(const std::string& host, int port) {
    host_ = host;
    port_ = port == 0 ? server_->bind_to_any_port(host) : (server_->bind_to_port(host, port) ? port : -1);
    if (port_ < 0) throw std::runtime_error("devserver: cannot listen on " + host + ":" + std::to_string(port));
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // Stop() before the loop runs would be lost; wait until it does.
    while (!server_->is_running()) std::this_thread::yield();
    if (log_)
        for (const auto& line : SignedArchiveProblems()) std::fprintf(log_, "devserver: warning: %s\n", line.c_str());
    return port_;
}

std::vector<std::string> DevServer::SignedArchiveProblems() const {
    fs::path folder;
    {
        std::lock_guard lock(mu_);
        folder = settings_.root / settings_.assetsFolder;
    }
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& de : fs::directory_iterator(folder, ec)) {
        std::string name = de.path().filename().string();
        auto version = vandra::engine::archive::ArchiveVersion::OfName(name);
        if (!version || !fs::exists(de.path().string() + ".sig")) continue;
        if (std::string why = vandra::engine::archive::ArchiveVersion::Check(de.path(), *version); !why.empty())
            out.push_back(name + " is signed, but " + why + ": a shell that checks signatures refuses it");
    }
    std::sort(out.begin(), out.end());
    return out;
}

// stopping_ goes first: a stalled archive body checks it every 5 ms, and without it the join would
// wait on that transfer. A second call finds no joinable thread. Nothing resets the flag, so an
// object can serve archives for one run only.
void DevServer::Stop() {
    stopping_ = true;
    if (server_) server_->stop();
    if (thread_.joinable()) thread_.join();
}

std::vector<RequestRecord> DevServer::Requests() const {
    std::lock_guard lock(mu_);
    return requests_;
}

size_t DevServer::CountRequests(const std::string& path) const {
    std::lock_guard lock(mu_);
    return std::count_if(requests_.begin(), requests_.end(), [&](const RequestRecord& r) { return r.path == path; });
}

// inFlight_ holds indexes into requests_, so the two must be cleared together. A request being
// answered at that moment is recorded afresh by the logger.
void DevServer::ClearRequests() {
    std::lock_guard lock(mu_);
    requests_.clear();
    inFlight_.clear();
}

void DevServer::SetUpdateSwitch(const std::string& s) {
    std::lock_guard lock(mu_);
    settings_.updateSwitch = s;
}

void DevServer::SetVersionList(std::optional<std::string> list) {
    std::lock_guard lock(mu_);
    settings_.versionList = std::move(list);
}

void DevServer::SetDateCheck(const std::string& s) {
    std::lock_guard lock(mu_);
    settings_.dateCheck = s;
}

// Locks mu_ itself, so the caller must not hold it. Names are joined with "#" by leading number:
// "10.zip" and "2.zip" give "2.zip#10.zip", where plain text order would put 10 first.
std::string DevServer::VersionList() const {
    std::lock_guard lock(mu_);
    if (settings_.versionList) return *settings_.versionList;
    std::vector<std::string> names;
    std::error_code ec;
    // With ec a missing folder gives no entries, and so an empty list, instead of an exception.
    for (const auto& de : fs::directory_iterator(settings_.root / settings_.assetsFolder, ec))
        if (de.is_regular_file() && de.path().extension() != ".sig") names.push_back(de.path().filename().string());
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        // Names without a number get -1 and come first; equal numbers fall back to text order, so
        // the result does not depend on the order the directory gives.
        long long na = LeadingNumber(a), nb = LeadingNumber(b);
        return na != nb ? na < nb : a < b;
    });
    std::string out;
    for (const auto& n : names) out += (out.empty() ? "" : "#") + n;
    return out;
}

// A failed exchange loads the current count into n, so two requests at once cannot spend the same
// failure: with 2 left, three requests get two failures.
bool DevServer::TakeFailure() {
    int n = faults_.failNext.load();
    while (n > 0)
        if (faults_.failNext.compare_exchange_weak(n, n - 1)) return true;
    return false;
}

void DevServer::Begin(const httplib::Request& req) {
    std::lock_guard lock(mu_);
    BeginLocked(req);
}

// The caller holds mu_. The request's address is the key, so a second call for the same request
// adds nothing.
void DevServer::BeginLocked(const httplib::Request& req) {
    if (inFlight_.count(&req)) return;
    RequestRecord r;
    r.method = req.method;
    r.path = req.path;
    auto q = req.target.find('?');
    if (q != std::string::npos) r.query = req.target.substr(q + 1);
    if (req.get_header_value("Content-Type").find("application/x-www-form-urlencoded") != std::string::npos)
        r.form = ParseForm(req.body);
    r.range = req.get_header_value("Range");
    inFlight_[&req] = requests_.size();
    requests_.push_back(std::move(r));
}

void DevServer::Print(const RequestRecord& r) {
    std::FILE* out = log_;
    if (!out) return;
    std::string form;
    for (const auto& [k, v] : r.form) {
        // Secrets of login forms never reach the log: only their length.
        bool secret = k == "token" || k == "Product_Key" || k == "openid" || k == "openId";
        form += " " + k + "=" + (secret ? "(" + std::to_string(v.size()) + " chars)" : v);
    }
    std::fprintf(out, "devserver: %s %s%s%s%s%s -> %d\n", r.method.c_str(), r.path.c_str(), r.query.empty() ? "" : "?",
                 r.query.c_str(), form.c_str(), r.range.empty() ? "" : (" range " + r.range).c_str(), r.status);
    std::fflush(out);
}

void DevServer::Routes() {
    auto& s = *server_;
    s.set_keep_alive_timeout(2);  // Stop() waits for idle keep-alive connections

    // A request is recorded when its handler starts (its body is read by then), so a client
    // that has its answer always finds it in Requests(); the status follows once it is out.
    s.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        Sleep(faults_.delayMs.load());
        if (req.path.rfind("/_devserver/", 0) != 0 && TakeFailure()) {
            Begin(req);
            res.status = 500;
            res.set_content("injected failure", "text/plain");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });

    s.set_logger([this](const httplib::Request& req, const httplib::Response& res) {
        RequestRecord r;
        {
            std::lock_guard lock(mu_);
            auto it = inFlight_.find(&req);
            if (it == inFlight_.end() || it->second >= requests_.size()) {
                BeginLocked(req);
                it = inFlight_.find(&req);
            }
            requests_[it->second].status = res.status;
            r = requests_[it->second];
            inFlight_.erase(it);
        }
        Print(r);
    });

    // A form POST with one required field; the answer comes from the settings.
    auto form = [this](const char* field, auto answer) {
        return [this, field, answer](const httplib::Request& req, httplib::Response& res) {
            Begin(req);
            if (!req.has_param(field)) {
                res.status = 400;
                res.set_content(std::string("missing form field ") + field, "text/plain");
                return;
            }
            std::string text;
            {
                std::lock_guard lock(mu_);
                text = answer(settings_);
            }
            res.set_content(text, "text/plain; charset=utf-8");
        };
    };
    s.Post("/update.php", form("platformNum", [](const Settings& st) { return st.updateSwitch; }));
    s.Post("/dateCheck.php", form("timStamp", [](const Settings& st) { return st.dateCheck; }));
    s.Post("/assets.php", form("platformAssets", [this](const Settings& st) {
               return st.assetsBase.empty() ? BaseUrl() + st.assetsFolder : st.assetsBase;
           }));
    // The version list sits under the base address that assets.php names.
    auto versions = [this](const httplib::Request& req, httplib::Response& res) {
        Begin(req);
        res.set_content(VersionList(), "text/plain; charset=utf-8");
    };
    s.Get("/version.php", versions);
    s.Get("/" + settings_.assetsFolder + "/version.php", versions);

    auto page = [this](fs::path Settings::*which) {
        return [this, which](const httplib::Request& req, httplib::Response& res) {
            Begin(req);
            fs::path file;
            {
                std::lock_guard lock(mu_);
                file = settings_.root / (settings_.*which);
            }
            if (!fs::is_regular_file(file)) {
                res.status = 404;
                return;
            }
            res.set_content(vandra::engine::Files::ReadAll(file.string()).value_or(""), "text/plain; charset=utf-8");
        };
    };
    // The maker's login verification: the form's token is checked, the answer is text.
    auto login = [this](std::string Settings::*answer, const char* tokenField) {
        return [this, answer, tokenField](const httplib::Request& req, httplib::Response& res) {
            Begin(req);
            std::lock_guard lock(mu_);
            bool refused = settings_.loginRefuse || !req.has_param(tokenField) ||
                           (!settings_.loginToken.empty() && req.get_param_value(tokenField) != settings_.loginToken);
            if (refused) {
                res.status = 403;
                res.set_content(R"({"code":1,"msg":"login refused"})", "application/json; charset=utf-8");
                return;
            }
            res.set_content(settings_.*answer, "application/json; charset=utf-8");
        };
    };
    s.Post("/newQuick/login", login(&Settings::quickLoginAnswer, "token"));
    s.Post("/newPortal/login", login(&Settings::portalLoginAnswer, "token"));

    s.Get("/info/UserAgreement", page(&Settings::userAgreement));
    s.Get("/info/PrivacyAgreement", page(&Settings::privacyAgreement));

    s.Get("/" + settings_.assetsFolder + "/([^/]+)", [this](const httplib::Request& req, httplib::Response& res) {
        Begin(req);
        std::string name = req.matches[1];
        fs::path file = settings_.root / settings_.assetsFolder / name;
        std::error_code ec;
        if (!PlainName(name) || !fs::is_regular_file(file, ec)) {
            res.status = 404;
            return;
        }
        auto size = static_cast<int64_t>(fs::file_size(file, ec));
        bool ranged = !req.ranges.empty();
        if (ranged && faults_.refuseRange) {
            // The whole file, as a server that ignores Range sends it. The library slices
            // the body by the request's ranges after this handler, so forget them here
            // (the request object itself is not const; the handler only sees it so).
            res.status = 200;
            const_cast<httplib::Request&>(req).ranges.clear();
        } else if (ranged) {
            auto first = req.ranges.front().first;
            if (req.ranges.size() != 1 || first < 0 || first >= size) {
                res.status = 416;
                res.set_header("Content-Range", "bytes */" + std::to_string(size));
                return;
            }
        }
        auto in = std::make_shared<std::ifstream>(file, std::ios::binary);
        auto sent = std::make_shared<int64_t>(0);
        int64_t cut = faults_.cutAfter.load();
        res.set_content_provider(static_cast<size_t>(size), "application/octet-stream",
                                 [this, in, sent, cut](size_t offset, size_t length, httplib::DataSink& sink) {
                                     Sleep(faults_.delayMs.load());
                                     while (faults_.stall && !stopping_) Sleep(5);
                                     if (stopping_) return false;
                                     size_t n = std::min<size_t>(length, 256 * 1024);
                                     if (cut >= 0) {
                                         if (*sent >= cut) return false;  // drop the connection mid-body
                                         n = std::min<size_t>(n, static_cast<size_t>(cut - *sent));
                                     }
                                     std::vector<char> buf(n);
                                     in->seekg(static_cast<std::streamoff>(offset));
                                     in->read(buf.data(), static_cast<std::streamsize>(n));
                                     auto got = static_cast<size_t>(in->gcount());
                                     if (got == 0) return false;
                                     *sent += static_cast<int64_t>(got);
                                     return sink.write(buf.data(), got);
                                 });
    });

    s.Get("/_devserver/fault", [this](const httplib::Request& req, httplib::Response& res) {
        if (!control_) {
            res.status = 404;
            return;
        }
        auto num = [&](const char* k, long long def) {
            long long v = req.has_param(k) ? std::stoll(req.get_param_value(k)) : def;
            if (v < def && v < 0) throw std::invalid_argument(k);  // no negative counts or delays
            return v;
        };
        try {
            if (req.has_param("refuse_range")) faults_.refuseRange = num("refuse_range", 0) != 0;
            if (req.has_param("cut_after")) faults_.cutAfter = num("cut_after", -1);
            if (req.has_param("fail_next")) faults_.failNext = static_cast<int>(num("fail_next", 0));
            if (req.has_param("delay_ms")) faults_.delayMs = static_cast<int>(num("delay_ms", 0));
            if (req.has_param("stall")) faults_.stall = num("stall", 0) != 0;
        } catch (const std::exception&) {
            res.status = 400;
            res.set_content("whole numbers of 0 or more expected", "text/plain");
            return;
        }
        res.set_content("ok", "text/plain");
    });
}

}  // namespace devserver
