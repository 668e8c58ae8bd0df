// The engine's HTTP layer against the real devserver on loopback: polled requests, form
// POSTs, local and in-package addresses, and the blocking stream the downloads use.
#include <gtest/gtest.h>
#include <zip.h>

#include <string>

#include "DevServer.h"
#include "UpdateTestSupport.h"
#include "engine/http/Http.h"

using updatetest::Pattern;
using updatetest::TempDir;
using updatetest::WriteFile;

namespace {

struct HttpFixture : ::testing::Test {
    TempDir dir;
    std::unique_ptr<devserver::DevServer> server;
    // Declared after the server, so it is destroyed first, while the server still exists.
    vandra::engine::http::Http http;

    void SetUp() override {
        // The body is 1000000 bytes long whatever the name suggests; the lengths and ranges in the
        // stream tests are worked out from that size.
        WriteFile(dir / "root/versions/105_1000_a.upk", Pattern(1000000));
        devserver::Settings s;
        s.root = dir / "root";
        server = std::make_unique<devserver::DevServer>(s);
        server->SetLog(nullptr);
        server->Start();
    }

    // A loopback port that was just free and has nobody listening.
    static int ClosedPort() {
        // The braces matter: with Settings() this line would declare a function instead of a
        // server.
        devserver::DevServer other(devserver::Settings{});
        int port = other.Start();
        other.Stop();
        return port;
    }

    // Gives the request back even if it is still unfinished after 2000 rounds, about 40 seconds of
    // waiting, so callers check the result themselves.
    std::shared_ptr<vandra::engine::http::HttpRequest> Wait(std::shared_ptr<vandra::engine::http::HttpRequest> r) {
        // One frame's poll at a time; between them wait on the sockets, not on a clock.
        for (int i = 0; i < 2000 && !r->IsDone(); ++i) {
            http.Poll();
            if (!r->IsDone()) http.WaitForActivity(20);
        }
        return r;
    }

    // Reads to the end, waiting on the socket whenever nothing has arrived yet.
    static std::string ReadAll(vandra::engine::http::HttpStream& s, size_t chunk) {
        std::string out(chunk, '\0'), all;
        while (!s.AtEnd()) {
            size_t n = s.Read(out.data(), chunk);
            all.append(out.data(), n);
            // Zero bytes means nothing has arrived yet, not the end; only AtEnd() ends the loop.
            // Waiting for a single byte is enough to go on.
            if (n == 0) s.WaitFor(1, 1000);
        }
        return all;
    }
};

TEST_F(HttpFixture, PostsFormsAndGetsTextPolledPerFrame) {
    // The space and "&" in the value must survive form encoding, while the query must reach the
    // server unchanged, "+" included.
    auto r = http.PostForm(server->BaseUrl() + "update.php?version=&v=4.213471E+07", {{"platformNum", "3 & 4"}});
    EXPECT_FALSE(r->IsDone());  // completes only through Poll
    Wait(r);
    ASSERT_TRUE(r->Ok()) << r->Error();
    EXPECT_EQ(r->Body(), "1");
    auto reqs = server->Requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].form.at("platformNum"), "3 & 4");
    EXPECT_EQ(reqs[0].query, "version=&v=4.213471E+07");

    auto g = Wait(http.Get(server->BaseUrl() + "versions/version.php?version=&v=1"));
    EXPECT_EQ(g->Body(), "105_1000_a.upk");
}

TEST_F(HttpFixture, FailuresCarryTheirReason) {
    // Only the next request fails, so the empty form below gets the server's own answer, 400.
    server->GetFaults().failNext = 1;
    auto r = Wait(http.Get(server->BaseUrl() + "version.php"));
    EXPECT_FALSE(r->Ok());
    EXPECT_EQ(r->Status(), 500);
    EXPECT_EQ(r->Error(), "HTTP 500");

    auto missing = Wait(http.PostForm(server->BaseUrl() + "update.php", {}));
    EXPECT_EQ(missing->Status(), 400);

    // No HTTP answer exists here, so the test asks only for some error text, not a particular
    // wording.
    auto refused = Wait(http.Get("http://127.0.0.1:" + std::to_string(ClosedPort()) + "/version.php"));
    EXPECT_FALSE(refused->Ok());
    EXPECT_FALSE(refused->Error().empty());
}

TEST_F(HttpFixture, ReadsLocalFilesAndPackageEntries) {
    WriteFile(dir / "content/PackageNumber.txt", " 12\n");
    EXPECT_EQ(Wait(http.Get("file://" + (dir / "content/PackageNumber.txt").string()))->Body(), " 12\n");
    EXPECT_EQ(Wait(http.Get((dir / "content/PackageNumber.txt").string()))->Body(), " 12\n");
    EXPECT_FALSE(Wait(http.Get("file://" + (dir / "content/none.txt").string()))->Ok());

    // An Android package is a zip archive with the shipped files under assets/.
    std::string apk = (dir / "base.apk").string();
    int err = 0;
    zip_t* z = zip_open(apk.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    static const char text[] = "7";
    // Length 1 leaves out the terminating zero. The final 0 keeps libzip from freeing the buffer,
    // which must stay valid until zip_close writes the archive.
    zip_file_add(z, "assets/PackageNumber.txt", zip_source_buffer(z, text, 1, 0), ZIP_FL_OVERWRITE);
    ASSERT_EQ(zip_close(z), 0);

    auto jar = http.Get("jar:file://" + apk + "!/assets/PackageNumber.txt");
    EXPECT_FALSE(jar->IsDone());
    Wait(jar);
    ASSERT_TRUE(jar->Ok()) << jar->Error();
    EXPECT_EQ(jar->Body(), "7");
    vandra::engine::http::HttpOptions remoteOnly;
    // The same package entry was read just above, so the refusals come from this option and not
    // from a missing file.
    remoteOnly.allowLocal = false;
    EXPECT_FALSE(Wait(http.Get("file://" + apk, remoteOnly))->Ok());
    EXPECT_FALSE(Wait(http.Get("jar:file://" + apk + "!/assets/PackageNumber.txt", remoteOnly))->Ok());
    auto none = Wait(http.Get("jar:file://" + apk + "!/assets/none.txt"));
    EXPECT_FALSE(none->Ok());
    EXPECT_NE(none->Error().find("assets/none.txt"), std::string::npos);
}

TEST_F(HttpFixture, StreamReadsWholeAndRangedBodiesInFullChunks) {
    std::string url = server->BaseUrl() + "versions/105_1000_a.upk";
    auto s = http.OpenStream(url);
    EXPECT_EQ(s->Status(), 200);
    EXPECT_EQ(s->ContentLength(), 1000000);
    std::string chunk(262144, '\0');
    // Read takes only what has arrived, so without this wait the first chunk could come back
    // short.
    s->WaitFor(chunk.size(), 5000);
    EXPECT_EQ(s->Read(chunk.data(), chunk.size()), 262144u);  // at most one chunk, of what has arrived
    EXPECT_EQ(chunk, Pattern(262144));

    // Starting at byte 300000, the length covers the rest only: 1000000 - 300000 = 700000.
    auto r = http.OpenStream(url, 300000);
    EXPECT_EQ(r->Status(), 206);
    EXPECT_EQ(r->ContentLength(), 700000);
    EXPECT_EQ(ReadAll(*r, 262144), Pattern(1000000).substr(300000));
    EXPECT_TRUE(r->AtEnd());

    // The last byte is number 999999, so this offset has nothing to send. The stream still opens
    // and reports 416, and the header gives the full size.
    auto past = http.OpenStream(url, 1000000);
    EXPECT_EQ(past->Status(), 416);
    EXPECT_EQ(past->Header("Content-Range"), "bytes */1000000");
}

TEST_F(HttpFixture, StreamCutMidBodyGivesItsBytesThenFails) {
    server->GetFaults().cutAfter = 400000;
    auto s = http.OpenStream(server->BaseUrl() + "versions/105_1000_a.upk");
    // Declared outside the throwing block so that the bytes received before the failure can still
    // be compared. The loop has no exit of its own; only the exception ends it.
    std::string got, chunk(262144, '\0');
    EXPECT_THROW(
        {
            for (;;) {
                size_t n = s->Read(chunk.data(), chunk.size());
                got.append(chunk.data(), n);
                if (n == 0) s->WaitFor(1, 1000);
            }
        },
        vandra::engine::http::HttpError);
    EXPECT_EQ(got, Pattern(400000));
}

TEST_F(HttpFixture, SlowServersRunIntoTheTimeOuts) {
    server->GetFaults().delayMs = 600;
    // Each limit is 0.2 seconds against a delay of 0.6.
    vandra::engine::http::HttpOptions quick;
    quick.timeout = 0.2;
    quick.stallTimeout = 0.2;
    quick.connectTimeout = 0.2;
    auto r = Wait(http.Get(server->BaseUrl() + "version.php", quick));
    EXPECT_FALSE(r->Ok());
    // The first letter is left out so that "Timed out" and "timed out" both match.
    EXPECT_NE(r->Error().find("imed out"), std::string::npos) << r->Error();
    EXPECT_THROW(http.OpenStream(server->BaseUrl() + "versions/105_1000_a.upk", 0, quick),
                 vandra::engine::http::HttpError);
    server->GetFaults().delayMs = 0;
}

TEST_F(HttpFixture, StreamThatCannotConnectThrows) {
    // Unlike Get, which hands back a failed request, OpenStream reports a refused connection by
    // throwing.
    EXPECT_THROW(http.OpenStream("http://127.0.0.1:" + std::to_string(ClosedPort()) + "/x"),
                 vandra::engine::http::HttpError);
}

}  // namespace
