/*
 * Brings the device's resources up to date at start, as one chain of coroutines. CheckTask
 * compares package numbers, then UpdateSwitch asks the server whether updating is on. If it is,
 * VersionBase and UnpackAndList unpack the shipped archive and announce the newer versions; if
 * not, an iPhone copies the shipped folder and other platforms finish at once. Steps pass results
 * on through members such as isOldPackage, hasSDK, networkPath and versionLib, so their order
 * matters. Small files in the persistent folder carry the state from one start to the next.
 */
#include "update/VersionController.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "engine/archive/ArchiveVersion.h"
#include "engine/Files.h"
#include "engine/http/Http.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "update/DownloadController.h"
#include "update/FailureLog.h"
#include "update/UpdateText.h"
#include "paths/VersionConst.h"
#include "update/VersionEvent.h"
#include "update/VersionInfo.h"

namespace vandra::update {
namespace fs = std::filesystem;
using engine::PlatformKind;

namespace {

std::string Lower(std::string s) {
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char can hold for bytes above 127.
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

void RemoveTree(const std::string& path) {
    std::error_code ec;
    // With an error code remove_all does not throw, and a path that does not exist is no error, so
    // callers need not test for the folder first.
    fs::remove_all(path, ec);
    if (ec) engine::Log::Error("cannot remove " + path + ": " + ec.message());
}

void RemoveFile(const std::string& path) {
    std::error_code ec;
    // The result is ignored on purpose of the callers: a file that is already gone is the wanted
    // state.
    fs::remove(path, ec);
}

// An archive is deleted once its files, the version record last, are in place: a kill in
// between leaves an archive of a version already applied, which is never fetched again and
// so would stay for good. Archives of later versions are kept (a download to resume).
void RemoveAppliedArchives(const std::string& folder, int applied) {
    // If the folder cannot be opened, the error code makes the loop run zero times instead of
    // throwing.
    std::error_code ec;
    for (const auto& de : fs::directory_iterator(folder, ec)) {
        std::string name = de.path().filename().string();
        auto version = engine::archive::ArchiveVersion::OfName(name);
        // With version 12 applied, archives 11 and 12 go and 13 stays. Names that are not archive
        // names, and folders, are passed over.
        if (!version || std::stoi(*version) > applied || !de.is_regular_file(ec)) continue;
        std::error_code rec;
        if (fs::remove(de.path(), rec))
            engine::Log::Info("removed the archive " + name + " left behind (version " + std::to_string(applied) +
                              " is applied)");
    }
}

// Failures are logged and swallowed, so the check goes on without the file. The next start then
// finds the old or missing text and does the step concerned again.
void WriteText(const std::string& path, const std::string& text) {
    try {
        engine::Files::WriteAtomic(path, text);
    } catch (const std::exception& e) {
        engine::Log::Error(std::string("cannot write ") + path + ": " + e.what());
    }
}

}  // namespace

VersionController::~VersionController() {
    // The pointer is cleared only while it still names this object, so destroying an old
    // controller cannot unhook one that registered later. OnDestroy does the same; running both
    // does no harm.
    if (core::VersionFacts::live == this) core::VersionFacts::live = nullptr;
}

void VersionController::Awake() {
    mInst = this;
    signature_.Configure(runtime().GetSettings());
    const auto& settings = runtime().GetSettings();
    // Only "fast" changes the unpacker's budget; with other values it keeps its own. The setting
    // is in milliseconds and SetFrameBudget gets seconds, so 8 becomes 0.008.
    if (settings.Get("update.unpack_mode", "paced") == "fast")  // (an unknown value is said by the download queue)
        unpack_.SetFrameBudget(settings.GetDouble("update.frame_budget_ms", DownloadController::kDefaultFrameBudgetMs) /
                               1000.0);
    core::VersionFacts::live = this;
    if (runtime().GetPlatform().kind == PlatformKind::IPhone) {
        // An empty stamp or "9999" leaves timeStampString as it was. While that is empty, SdkCheck
        // takes the SDK as present without asking the server.
        std::string stamp = GetFileNumber_String(paths::VersionConst::InPackageTimeStampFile());
        if (!stamp.empty() && stamp != "9999") timeStampString = stamp;
    }
}

void VersionController::OnDestroy() {
    if (core::VersionFacts::live == this) core::VersionFacts::live = nullptr;
}

int VersionController::GetFileNumber(const std::string& path) {
    // A missing file and text that is not a number both give 0, so callers cannot tell them apart
    // from a stored 0.
    if (!engine::Files::IsFile(path)) return 0;
    return VersionInfo::ToNumber(UpdateText::ReadTrimmed(path));
}

std::string VersionController::GetFileNumber_String(const std::string& path) const {
    if (runtime().GetPlatform().kind == PlatformKind::Editor) return "9999";
    return UpdateText::ReadTrimmed(path);
}

int VersionController::GetVersionNumber() const { return GetFileNumber(paths::VersionConst::VersionNumberFilePath()); }

void VersionController::CheckUpdateResource() {
    if (started_) return;  // once per app start
    // Set before the coroutine starts, so a second call cannot run two checks over the same files.
    started_ = true;
    StartCoroutine(CheckTask());
}

// ------------------------------------------------------------------ requests and copies

namespace {

// "host:port" of an address, or the address itself when it has none.
std::string HostOf(const std::string& url) {
    size_t scheme = url.find("://");
    // Text without a scheme gives this fixed phrase, not the text itself.
    if (scheme == std::string::npos) return "(no server address)";
    size_t start = scheme + 3;
    size_t end = url.find_first_of("/?#", start);
    std::string host = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (size_t at = host.rfind('@'); at != std::string::npos) host = host.substr(at + 1);  // never a password
    return host;
}

// Why a request failed, for the log: the status or socket error and the server.
std::string Cause(const engine::http::HttpRequest& r, const std::string& url) {
    // The address is looked at before the request's own error, because an unset server yields an
    // address without a scheme, and naming the setting helps more than a socket error.
    if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) {
        if (paths::VersionConst::NetworkPath().empty()) return "build.update_server is not set";
        return "not an http address";
    }
    std::string why = r.Error().empty() ? "no answer" : r.Error();
    return why + ", host " + HostOf(url);
}

// The request's address for the log, without a password it may carry.
std::string Shown(const std::string& url) {
    size_t scheme = url.find("://");
    if (scheme == std::string::npos) return url;
    size_t end = url.find_first_of("/?#", scheme + 3);
    // The search for the at sign starts at the end of the host part and runs backwards, so one
    // inside the path or query is not taken for the end of a password.
    size_t at = url.rfind('@', end == std::string::npos ? std::string::npos : end);
    if (at == std::string::npos || at < scheme) return url;
    return url.substr(0, scheme + 3) + "***@" + url.substr(at + 1);
}

}  // namespace

// Common loop behind both LoadWWW forms. It has no limit on attempts: whoever awaits it stays
// suspended until the server answers successfully. Text parameters are taken by value because the
// coroutine outlives the call that made it.
engine::Task VersionController::Request(std::string url, bool post, std::string fieldName, std::string fieldValue,
                                        TextCallback callback) {
    auto& http = engine::http::Http::Of(runtime());
    // Update-server addresses are built from server answers: only http(s), never a local file.
    engine::http::HttpOptions opt;
    opt.allowLocal = false;
    FailureLog failures;
    const double started = runtime().GetTime().realtimeSinceStartup;
    // Kept outside the loop, like the start time, so the waiting notice counts from the first
    // attempt and appears once per call, not once per attempt.
    bool toldWaiting = false;
    std::string lastCause;
    for (;;) {
        // Each attempt makes a new request object; a finished one cannot be asked again here.
        auto r = post ? http.PostForm(url, {{fieldName, fieldValue}}, opt) : http.Get(url, opt);
        // Says once when the start-up is still waiting for the server after a few seconds.
        auto answered = [this, r, started, &toldWaiting, &lastCause, &url] {
            if (!toldWaiting && runtime().GetTime().realtimeSinceStartup - started >= kWaitingNoticeSeconds) {
                toldWaiting = true;
                // The cause comes from an earlier attempt, so it is left out when the very first
                // request is the one still hanging.
                engine::Log::Warning("still waiting for the update server at " + HostOf(url) + " after " +
                                     std::to_string(static_cast<int>(kWaitingNoticeSeconds)) + " s" +
                                     (lastCause.empty() ? "" : " (" + lastCause + ")"));
            }
            return r->IsDone();
        };
        // A named awaiter: GCC 12 destroys a temporary one with captures twice.
        engine::WaitUntil done{answered};
        co_await done;
        if (r->Ok()) {
            failures.Success();
            // The callback runs before the coroutine ends, so a caller that awaits LoadWWW finds
            // the variables filled by its callback ready on the next line.
            if (callback) callback(UpdateText::Trim(r->Body()));
            co_return;
        }
        lastCause = Cause(*r, url);
        // The request's own line, with the cause and the server; a repeat is counted, not logged.
        failures.Failure("路径无法加载 = " + Shown(url) + " (" + lastCause + ")");
        co_await engine::WaitSeconds{0.5};
    }
}

engine::Task VersionController::LoadWWW(std::string url, TextCallback callback) {
    return Request(std::move(url), false, {}, {}, std::move(callback));
}

engine::Task VersionController::LoadWWW(std::string url, std::string fieldName, std::string fieldValue,
                                        TextCallback callback) {
    return Request(std::move(url), true, std::move(fieldName), std::move(fieldValue), std::move(callback));
}

// A shipped file read through the engine's fetch; a failed fetch gives its (empty) body.
engine::Task VersionController::FetchText(std::string url, std::string* out) {
    // Unlike Request, this makes one attempt and does not forbid local addresses, since shipped
    // files may be read from inside the package. The pointer given as out must stay valid until
    // the task ends.
    auto r = engine::http::Http::Of(runtime()).Get(url);
    engine::WaitUntil fetched{[r] { return r->IsDone(); }};
    co_await fetched;
    if (!r->Ok()) engine::Log::Warning("cannot read shipped file " + url + ": " + r->Error());
    *out = r->Body();
}

// The way of copying depends on the platform: the editor copies nothing, Android reads the package
// through FetchText, and the others copy between files. Write errors are thrown, so each caller
// decides whether to try again.
engine::Task VersionController::LoadFile(std::string inFile, std::string outFile) {
    PlatformKind kind = runtime().GetPlatform().kind;
    if (kind == PlatformKind::Editor) co_return;
    if (kind == PlatformKind::Android) {
        std::string body;
        co_await FetchText(inFile, &body);
        engine::Files::WriteAtomic(outFile, body);  // a failure (a full disk) goes to the caller
        co_await engine::NextFrame{};
        co_return;
    }
    // A missing source is logged but not thrown. CopyShippedFile therefore takes it as done and
    // does not retry, and UnpackAndList tests for the copy itself afterwards.
    if (!engine::Files::IsFile(inFile)) {
        engine::Log::Error("shipped file missing: " + inFile);
        co_return;
    }
    RemoveFile(outFile);
    UpdateText::CopyAtomic(inFile, outFile);
}

// LoadFile, tried again every second while it fails (a full disk), one line per attempt.
engine::Task VersionController::CopyShippedFile(std::string inFile, std::string outFile) {
    FailureLog failures;
    for (;;) {
        // The text is carried out of the handler because C++ does not allow co_await inside a
        // catch block, so the pause has to come after it. The retry loops further down are built
        // the same way.
        std::string failure;
        try {
            co_await LoadFile(inFile, outFile);
            failures.Success();
            co_return;
        } catch (const std::exception& e) {
            failure = e.what();
        }
        failures.Failure("copy of " + inFile + " failed: " + failure + " (retrying every second)");
        co_await engine::WaitSeconds{1.0};
    }
}

std::vector<std::string> VersionController::GetDirectoryAllFile(const std::string& dir, const std::string& pattern) {
    std::vector<std::string> out;
    std::error_code ec;
    std::vector<fs::path> folders, files;
    // A folder that cannot be opened gives an empty list, not an exception.
    for (const auto& de : fs::directory_iterator(dir, ec)) {
        if (de.is_directory(ec))
            folders.push_back(de.path());
        else if (de.is_regular_file(ec))
            files.push_back(de.path());
    }
    // Directory order is unspecified, so both lists are sorted to give the same result on each
    // run. Files b and a beside a folder s holding c come out as s/c, a, b.
    std::sort(folders.begin(), folders.end());
    std::sort(files.begin(), files.end());
    for (const auto& f : folders) {
        auto sub = GetDirectoryAllFile(f.string(), pattern);
        out.insert(out.end(), sub.begin(), sub.end());
    }
    std::string suffix = pattern.empty() ? "" : "." + pattern;
    for (const auto& f : files) {
        std::string name = f.filename().string();
        // The length is tested first: for a name shorter than the suffix the subtraction would
        // wrap around and compare would throw.
        if (!suffix.empty() &&
            (name.size() < suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0))
            continue;
        out.push_back(f.string());
    }
    return out;
}

// Copies the tree file by file under outFile, which must end in a slash because the relative path
// is simply appended to it. Files already present are skipped, so the call can be repeated after a
// failure and continues where it stopped.
engine::Task VersionController::LoadDirectory(std::string inFile, std::string outFile) {
    std::vector<std::string> all;
    for (auto& f : GetDirectoryAllFile(inFile, "")) {
        std::string name = fs::path(f).filename().string();
        // The text is looked for anywhere in the name, not just at its end, so "a.meta.txt" is
        // left out too.
        if (name.find(".meta") != std::string::npos || name.find(".manifest") != std::string::npos) continue;
        all.push_back(std::move(f));
    }
    std::string in = inFile;
    std::replace(in.begin(), in.end(), '\\', '/');
    const size_t n = all.size();
    int copies = 0;
    for (size_t i = 0; i < n; ++i) {
        std::string src = all[i];
        std::replace(src.begin(), src.end(), '\\', '/');
        // Cuts the source folder off the path: with "/app/res" as the folder, "/app/res/lua/a.txt"
        // becomes "/lua/a.txt", and the loop below drops the leading slash. The min keeps substr
        // from throwing.
        std::string rel = src.substr(std::min(src.size(), in.size()));
        while (!rel.empty() && rel.front() == '/') rel.erase(0, 1);
        std::string dst = outFile + rel;
        engine::Files::CreateDirectories(engine::Files::Parent(dst));
        if (engine::Files::Exists(dst)) continue;
        // Gives a frame back before the 30th, 60th and later such copies, so the screen keeps
        // moving. Skipped files do not count.
        if (++copies >= 30) {
            copies = 0;
            co_await engine::NextFrame{};
        }
        UpdateText::CopyAtomic(src, dst);
        // The value is the index before this file: four files report 0, 0.25, 0.5 and 0.75. It
        // never reaches 1; the completion event marks the end.
        VersionEvent::Send(VersionEvent::UNPACC_PROGRESS, static_cast<float>(double(i) / double(n)));
    }
    VersionEvent::Send(VersionEvent::UNPACC_COMPLETION);
}

// ------------------------------------------------------------------ the check, step by step

engine::Task VersionController::CheckTask() {
    const std::string P = runtime().GetPlatform().persistentDataPath;
    // Writes that a kill cut short leave their temporary files: none survives a start.
    if (size_t n = engine::Files::RemoveLeftoverTemps(P))
        engine::Log::Info("removed " + std::to_string(n) + " unfinished temporary file(s) under " + P);
    PlatformKind kind = runtime().GetPlatform().kind;
    // Must be read before the new number is written below, since the comparison needs the number
    // of the package that ran last.
    int oldNumber = GetFileNumber(paths::VersionConst::OutPackageNumberFile());
    if (kind != PlatformKind::Editor) {
        int newNumber = 0;
        if (kind == PlatformKind::IPhone) {
            // On iPhone the package's files can be read directly; the other devices go through the
            // fetch, which also reaches into an Android package.
            newNumber = GetFileNumber(paths::VersionConst::InPackageNumberFile());
        } else {
            std::string text;
            co_await FetchText(paths::VersionConst::InPackageNumberFile(), &text);
            newNumber = VersionInfo::ToNumber(UpdateText::Trim(text));
        }
        // 0 stands for a first start or an unreadable record and counts as a new package even when
        // the package's own number is 0 as well.
        if (oldNumber == 0 || newNumber != oldNumber) {
            isOldPackage = true;
            engine::Files::CreateDirectories(P);
            WriteText(paths::VersionConst::OutPackageNumberFile(), std::to_string(newNumber));
        }
    }
    // The copies belong to the former package. They are removed so that the existence tests below
    // fetch them from the new one.
    if (isOldPackage) {
        RemoveFile(paths::VersionConst::OutPlatformNumberFile());
        RemoveFile(paths::VersionConst::OutVersionTypeFile());
    }
    if (!engine::Files::Exists(paths::VersionConst::OutPlatformNumberFile()))
        co_await CopyShippedFile(paths::VersionConst::InPlatformNumberFile(),
                                 paths::VersionConst::OutPlatformNumberFile());
    if (!engine::Files::Exists(paths::VersionConst::OutVersionTypeFile()))
        co_await CopyShippedFile(paths::VersionConst::InPackageVersionTypeFile(),
                                 paths::VersionConst::OutVersionTypeFile());
    // Has to finish before UpdateSwitch, which asks the server only when hasSDK is true. On other
    // platforms hasSDK keeps its initial true.
    if (kind == PlatformKind::IPhone) co_await SdkCheck();
    co_await UpdateSwitch();
}

engine::Task VersionController::SdkCheck() {
    if (timeStampString.empty()) {
        hasSDK = true;
        co_return;
    }
    std::string answer;
    co_await LoadWWW(paths::VersionConst::ToServerPath(paths::VersionConst::checkSdkInitUrl), "timStamp",
                     timeStampString, [&answer](const std::string& a) { answer = a; });
    // A stamp containing "sorn" in any case keeps hasSDK true, and the answer, compared without
    // case, sets sorn_isTishen instead: "OK" gives false, "no" gives true. UnpackAndList then
    // works with an empty version list.
    if (Lower(timeStampString).find("sorn") != std::string::npos) {
        hasSDK = true;
        sorn_isTishen = Lower(answer) != "ok";
    } else if (answer.empty()) {
        hasSDK = true;
    } else {
        // Here case counts: "OK" alone gives true, while an empty answer was already taken as true
        // above.
        hasSDK = answer == "OK";
    }
}

engine::Task VersionController::UpdateSwitch() {
    // Stays "0" when hasSDK is false, so no request is made and the update counts as switched off.
    std::string s = "0";
    if (hasSDK) {
        co_await LoadWWW(paths::VersionConst::ToServerPath(paths::VersionConst::UpdateAssets), "platformNum",
                         GetFileNumber_String(paths::VersionConst::OutPlatformNumberFile()),
                         [&s](const std::string& a) { s = a; });
    }
    // Only the exact answer "0" turns updating off; other text, an empty body included, turns it
    // on.
    isUpdate = s != "0";
    if (isUpdate) {
        co_await VersionBase();
    } else if (runtime().GetPlatform().kind == PlatformKind::IPhone) {
        co_await CopyShippedFolder();
    } else {
        VersionEvent::Send(VersionEvent::DOWNLOAD_COMPLETION);
    }
}

engine::Task VersionController::VersionBase() {
    // networkPath must be known before UnpackAndList, which builds the address of the version list
    // from it, as ParseVersionList does for each archive.
    co_await LoadWWW(paths::VersionConst::ToServerPath(paths::VersionConst::AssetsUrl), "platformAssets",
                     GetFileNumber_String(paths::VersionConst::OutPlatformNumberFile()),
                     [this](const std::string& a) { networkPath = a; });
    // Without removing the mark, UnpackAndList would take the new package's archive as already
    // unpacked and skip it.
    if (isOldPackage) {
        RemoveTree(paths::VersionConst::InUnpackDirectory());
        RemoveFile(paths::VersionConst::UnpackMarkPath());
    }
    co_await UnpackAndList();
}

engine::Task VersionController::UnpackAndList() {
    if (!engine::Files::Exists(paths::VersionConst::UnpackMarkPath())) {
        engine::Files::CreateDirectories(paths::VersionConst::InUnpackDirectory());
        // A full disk or a failed read is retried from where it stood. A malformed archive or
        // a name in the way stops the update here with a clear error; the copy goes (the
        // next start copies the shipped archive again).
        bool copied = false;
        FailureLog failures;
        for (;;) {
            std::string failure;
            bool retry = false;
            if (!copied || !engine::Files::IsFile(paths::VersionConst::OutUnpackFile())) {
                try {
                    co_await LoadFile(paths::VersionConst::InUnpackFile(), paths::VersionConst::OutUnpackFile());
                    copied = true;
                } catch (const std::exception& e) {
                    failure = std::string("copy of the shipped archive failed: ") + e.what();
                    retry = true;
                }
            }
            if (failure.empty() && !engine::Files::IsFile(paths::VersionConst::OutUnpackFile())) {
                // The editor copies nothing: it works on the project's own files.
                if (runtime().GetPlatform().kind == PlatformKind::Editor) {
                    engine::Log::Info("no shipped archive to unpack in the editor");
                    // Leaves the loop as if unpacking had succeeded, so the mark is written and
                    // the version list is still asked for.
                    break;
                }
                engine::Log::Error("the shipped archive " + paths::VersionConst::InUnpackFile() + " is missing");
                co_return;
            }
            if (failure.empty() && signature_.Required()) {
                // The shipped signature beside the shipped archive, checked before anything is unpacked.
                const std::string sigCopy = paths::VersionConst::OutUnpackFile() + ArchiveSignature::kSuffix;
                std::string check;
                try {
                    co_await LoadFile(paths::VersionConst::InUnpackFile() + ArchiveSignature::kSuffix, sigCopy);
                } catch (const std::exception& e) {
                    check = e.what();
                }
                auto signature = engine::Files::ReadAll(sigCopy);
                // LoadFile does not throw for a missing signature, so its absence shows only here.
                // Afterwards an empty check means that signature holds a value, which the
                // dereference below relies on.
                if (check.empty() && !signature)
                    check = "no signature " + paths::VersionConst::InUnpackFile() + ArchiveSignature::kSuffix;
                if (check.empty()) co_await signature_.Verify(paths::VersionConst::OutUnpackFile(), *signature, &check);
                RemoveFile(sigCopy);
                if (!check.empty()) {
                    RemoveFile(paths::VersionConst::OutUnpackFile());
                    engine::Log::Error("archive " + paths::VersionConst::InUnpackFile() +
                                       " refused, its signature is wrong or missing: " + check +
                                       "; nothing of it is unpacked");
                    co_return;
                }
            }
            if (failure.empty()) {
                try {
                    // The unpacker is told before it starts whether a signature was required.
                    unpack_.SetSigned(signature_.Required());
                    co_await unpack_.UnpackFolder(paths::VersionConst::OutUnpackFile(),
                                                  paths::VersionConst::InUnpackDirectory() + "/", false);
                    break;
                } catch (const std::exception& e) {
                    failure = "unpack of " + paths::VersionConst::OutUnpackFile() + " failed: " + e.what();
                    // CanGoAway separates errors worth waiting for from lasting ones; the latter
                    // fall into the branch below, which deletes the copy and ends the check.
                    retry = UtilityUnpack::CanGoAway(e);
                }
            }
            if (!retry) {
                RemoveFile(paths::VersionConst::OutUnpackFile());
                engine::Log::Error(failure);
                co_return;
            }
            failures.Failure(failure + " (retrying every second)");
            co_await engine::WaitSeconds{1.0};
        }
        failures.Success();
    }
    // Only the existence of this file is tested, not its text. It is written after unpacking has
    // returned, so a start cut short before this point unpacks again.
    WriteText(paths::VersionConst::UnpackMarkPath(), "2000");
    // Read after unpacking, which may have brought a new version file. It must reach versionLib
    // before the list is parsed, because AddVersionInfo drops versions that are not newer.
    const int applied = GetFileNumber(paths::VersionConst::VersionNumberFilePath());
    versionLib->SetVersionNumber(applied);
    RemoveAppliedArchives(runtime().GetPlatform().persistentDataPath, applied);
    if (sorn_isTishen) {
        // An empty list still sends the event, with nothing new to download, and the server is not
        // asked.
        ParseVersionList("");
        co_return;
    }
    std::string list;
    co_await LoadWWW(
        NetworkPath() + paths::VersionConst::VersionFile + "?version=&v=" + paths::VersionConst::CacheBuster(),
        [&list](const std::string& a) { list = a; });
    ParseVersionList(list);
}

// Entries are separated by "#" and have the form number_size, with optional further parts. With
// the device at 12, "12_300#13_500_a" keeps only the second: version 13, size 500, file name
// "13_500_a".
void VersionController::ParseVersionList(const std::string& text) {
    size_t start = 0;
    while (start <= text.size()) {
        size_t hash = text.find('#', start);
        std::string piece =
            UpdateText::Trim(text.substr(start, hash == std::string::npos ? std::string::npos : hash - start));
        // Going one past the end stops the loop after the last entry, which needs no "#" behind
        // it. Empty text gives one empty piece, which is skipped.
        start = hash == std::string::npos ? text.size() + 1 : hash + 1;
        if (piece.empty() || piece.find("php") != std::string::npos) continue;
        std::vector<std::string> parts;
        size_t p = 0;
        for (size_t u; (u = piece.find('_', p)) != std::string::npos; p = u + 1)
            parts.push_back(piece.substr(p, u - p));
        parts.push_back(piece.substr(p));
        if (parts.size() < 2) continue;
        // The entry becomes a file name on the device: only a plain name is taken.
        if (!UpdateText::IsPlainFileName(piece)) {
            engine::Log::Error("version list entry refused (not a plain file name): " + piece);
            continue;
        }
        // The constructor takes the size first, the reverse of the order in the entry. The whole
        // entry serves both as the file name and as the end of the download address.
        versionLib->AddVersionInfo(VersionInfo(parts[1], parts[0], NetworkPath() + piece, piece));
    }
    // Sorted before it is sent, because versions are applied oldest first.
    versionLib->SortVersionInfo();
    // The payload shares this library and is not a copy, so later changes to it are seen by
    // whoever received it.
    VersionEvent::Send(VersionEvent::VERSION_UPDATE, versionLib);
}

engine::Task VersionController::CopyShippedFolder() {
    int oldNumber = GetFileNumber(paths::VersionConst::OutPackageNumberFile());
    int newNumber = runtime().GetPlatform().kind == PlatformKind::IPhone
                        ? GetFileNumber(paths::VersionConst::InPackageNumberFile())
                        : 0;
    if (newNumber != oldNumber) {
        RemoveTree(paths::VersionConst::InUnpackDirectory());
        RemoveFile(paths::VersionConst::UnpackMarkPath());
        WriteText(paths::VersionConst::OutPackageNumberFile(), std::to_string(newNumber));
    }
    // When the mark is there, the folder was copied by an earlier start, and only the completion
    // event remains to be sent.
    if (!engine::Files::Exists(paths::VersionConst::UnpackMarkPath())) {
        engine::Files::CreateDirectories(paths::VersionConst::InUnpackDirectory());
        // A failed copy (a full disk) is tried again; files already copied are skipped.
        FailureLog failures;
        for (;;) {
            std::string failure;
            try {
                co_await LoadDirectory(paths::VersionConst::AppContentPath() + paths::VersionConst::UnpackFolder,
                                       paths::VersionConst::InUnpackDirectory() + "/");
                failures.Success();
                break;
            } catch (const std::exception& e) {
                failure = e.what();
            }
            failures.Failure("copy of the shipped resources failed: " + failure + " (retrying every second)");
            co_await engine::WaitSeconds{1.0};
        }
        // Written only once the whole folder is copied. A start killed midway finds no mark and
        // resumes, as LoadDirectory skips the files that exist.
        WriteText(paths::VersionConst::UnpackMarkPath(), "2000");
    }
    VersionEvent::Send(VersionEvent::DOWNLOAD_COMPLETION);
}

}  // namespace vandra::update
