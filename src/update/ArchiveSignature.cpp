/*
 * Checks an archive in steps the caller drives: Fetch gets the detached signature, Verify checks
 * it against the file, and CheckVersion compares the version the archive carries. Configure must
 * run first, since it loads the key Verify uses. Both coroutines report through the caller's
 * strings, which must stay alive until the task ends.
 */
#include "update/ArchiveSignature.h"

#include <atomic>
#include <filesystem>
#include <thread>

#include "engine/archive/ArchiveVersion.h"
#include "engine/http/Http.h"
#include "engine/Settings.h"
#include "update/FailureLog.h"

namespace vandra::update {

void ArchiveSignature::Configure(const engine::Settings& settings) {
    std::string text = settings.Get(kSetting);
    required_ = !text.empty();
    key_.reset();
    keyError_.clear();
    if (!required_) return;
    try {
        key_ = std::make_shared<const engine::archive::Ed25519>(engine::archive::Ed25519::PublicKey(text));
    } catch (const std::exception& e) {
        // key_ stays null while required_ is already true, so Verify ends with this text for every
        // archive.
        keyError_ = std::string(kSetting) + " is " + e.what();
    }
}

engine::Task ArchiveSignature::Verify(std::string archive, std::string signature, std::string* failure) {
    if (!key_) {
        *failure = keyError_;
        co_return;
    }
    // The result is shared with the worker, which may outlive a task stopped mid-way.
    struct Job {
        std::atomic<bool> done{false};
        std::string failure;
    };
    auto job = std::make_shared<Job>();
    std::shared_ptr<const engine::archive::Ed25519> key = key_;
    auto work = [job, key, archive, signature] {
        // The text is written before done is set: the atomic store publishes it, so a task that
        // sees done as true can read failure without a lock.
        job->failure = key->VerifyFile(archive, signature);
        job->done = true;
    };
    // A small archive is checked at once (a millisecond or two); a large one on a worker.
    std::error_code ec;
    auto size = std::filesystem::file_size(archive, ec);
    // A file of exactly 1048576 bytes is still checked inline; one whose size cannot be read goes
    // to the worker.
    if (!ec && size <= kInlineBytes) {
        work();
    } else {
        try {
            std::thread(work).detach();
        } catch (const std::system_error&) {
            work();  // no thread to be had: check here
        }
    }
    // Already true after an inline check, so the task ends without a wait.
    if (job->done) {
        *failure = job->failure;
        co_return;
    }
    auto finished = [job] { return job->done.load(); };
    engine::WaitUntil checked{finished};
    co_await checked;
    *failure = job->failure;
}

std::string ArchiveSignature::CheckVersion(const std::string& archive, const std::string& version) {
    return engine::archive::ArchiveVersion::Check(archive, version);
}

engine::Task ArchiveSignature::Fetch(engine::http::Http& http, std::string url, std::string* signature,
                                     std::string* failure) {
    engine::http::HttpOptions opt;
    opt.allowLocal = false;
    opt.maxBody = 4096;
    FailureLog failures;
    for (;;) {
        auto r = http.Get(url, opt);
        auto answered = [r] { return r->IsDone(); };
        engine::WaitUntil done{answered};
        co_await done;
        if (r->Ok()) {
            failures.Success();
            *signature = r->Body();
            co_return;
        }
        // A status of 400 or more is a real answer and ends the fetch; any other failure is
        // retried without limit.
        if (r->Status() >= 400) {
            *failure = "no signature at " + url + " (HTTP " + std::to_string(r->Status()) + ")";
            co_return;
        }
        failures.Failure("signature " + url + " could not be fetched: " + r->Error() + " (retrying every 0.5 s)");
        co_await engine::WaitSeconds{0.5};
    }
}

}  // namespace vandra::update
