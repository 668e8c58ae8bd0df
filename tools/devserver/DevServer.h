#pragma once
// A local update server for development, tests and the demo. It answers the update
// scripts ("update.php", "assets.php", "version.php", "dateCheck.php"), serves the version
// archives with Range support, and the two agreement pages, all from one folder and a
// small settings file. It listens on loopback unless told otherwise and logs each request.
//
// Faults for tests can be switched on at any time, from the command line, through the
// API, or (with --control) through GET /_devserver/fault?...
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
struct Request;
}  // namespace httplib

namespace devserver {

struct Settings {
    std::filesystem::path root = ".";        // everything below is relative to it
    std::string updateSwitch = "1";          // answer of update.php; "0" = hot update off
    std::string assetsFolder = "versions";   // folder of the version archives, also its URL path
    std::string assetsBase;                  // answer of assets.php; default: this server + folder
    std::optional<std::string> versionList;  // answer of version.php; default: the archive names
    std::string dateCheck = "OK";            // answer of dateCheck.php
    std::filesystem::path userAgreement = "info/UserAgreement.txt";
    std::filesystem::path privacyAgreement = "info/PrivacyAgreement.txt";
    // Login verification ("/newQuick/login", "/newPortal/login"): the answer text, or a
    // refusal (403) when `loginRefuse` is set or a required token does not match.
    std::string quickLoginAnswer = R"({"code":0,"msg":"ok","channel":"quick"})";
    std::string portalLoginAnswer = R"({"code":0,"msg":"ok","channel":"portal"})";
    bool loginRefuse = false;
    std::string loginToken;  // when set, the form's "token" must be this

    // Reads a TOML settings file; relative paths are taken from the file's folder.
    static Settings Load(const std::filesystem::path& file);
};

struct Faults {
    std::atomic<bool> refuseRange{false};  // answer a range request with 200 and the whole file
    std::atomic<int64_t> cutAfter{-1};     // drop each archive transfer after this many bytes
    std::atomic<int> failNext{0};          // answer 500 to this many next requests
    std::atomic<int> delayMs{0};           // wait this long before each answer and chunk
    std::atomic<bool> stall{false};        // hold every archive body (headers sent) until cleared
};

struct RequestRecord {
    std::string method;
    std::string path;
    std::string query;
    std::map<std::string, std::string> form;
    std::string range;
    int status = 0;  // 0 while the answer is being sent
};

class DevServer {
public:
    explicit DevServer(Settings settings);
    ~DevServer();
    DevServer(const DevServer&) = delete;
    DevServer& operator=(const DevServer&) = delete;

    // Binds and starts serving on a background thread; port 0 picks a free port.
    // Returns the bound port; throws when the address cannot be bound.
    int Start(const std::string& host = "127.0.0.1", int port = 0);
    void Stop();

    int Port() const { return port_; }
    std::string BaseUrl() const;  // "http://HOST:PORT/"

    Faults& GetFaults() { return faults_; }
    void EnableControl(bool on) { control_ = on; }
    void SetLog(std::FILE* out) { log_ = out; }  // nullptr: no request log

    std::vector<RequestRecord> Requests() const;
    size_t CountRequests(const std::string& path) const;
    void ClearRequests();

    // Settings may be changed while serving (tests switch answers between runs).
    void SetUpdateSwitch(const std::string& s);
    void SetVersionList(std::optional<std::string> list);
    void SetDateCheck(const std::string& s);

    // The version list as version.php answers it.
    std::string VersionList() const;
    // Signed archives (a NAME.sig beside them) whose version entry does not read the version
    // of their name, one line each: the shell refuses them. Start logs these as warnings.
    std::vector<std::string> SignedArchiveProblems() const;

private:
    void Routes();
    bool TakeFailure();
    void Begin(const httplib::Request& req);
    void BeginLocked(const httplib::Request& req);
    void Print(const RequestRecord& r);

    Settings settings_;
    mutable std::mutex mu_;  // settings_ answers and the request log
    std::vector<RequestRecord> requests_;
    std::map<const void*, size_t> inFlight_;  // request being answered -> its record
    Faults faults_;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    std::string host_ = "127.0.0.1";
    int port_ = 0;
    std::atomic<bool> control_{false};
    std::atomic<bool> stopping_{false};
    std::FILE* log_ = stderr;
};

}  // namespace devserver
