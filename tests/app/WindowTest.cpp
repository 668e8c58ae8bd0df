/*
 * Drives the app's window and screenshot output against a private X server and checks pixels,
 * input and exit codes. Some tests work in-process, with a Runtime, its FrameBuffer and a
 * FrameOutput or Window; others run the built vandra program and judge its exit code, output and
 * image files. In-process input is pushed onto SDL's event queue, taken in by BeforeFrame and
 * acted on by the following Tick; AfterFrame then brings the picture out. The UI tests set the
 * screen size before GRoot follows it, and add their widgets to that shared root.
 */
#include <fcntl.h>
#include <gtest/gtest.h>

#include "RunShell.h"
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <SDL.h>

#include "app/FrameOutput.h"
#include "ui/GGraph.h"
#include "ui/GRoot.h"
#include "ui/GTextInput.h"
#include "ui/ScrollPane.h"
#include "engine/Runtime.h"
#include "render/FrameBuffer.h"
#include "support/TempDir.h"

extern char** environ;

namespace {

// A private X server for the test. Xvfb picks a free display itself and writes its number
// to a pipe once it accepts clients (-displayfd), so nothing waits on a guess.
class Xvfb {
public:
    // Starts the server and blocks until it has reported its display number. On failure the
    // constructor simply returns with display_ still empty, which callers take as the signal to
    // skip.
    Xvfb() {
        std::string binary;
        // The loop doesn't stop at the first hit, so with both installed the copy in
        // /usr/local/bin wins.
        for (const char* dir : {"/usr/bin/", "/usr/local/bin/"})
            if (access((std::string(dir) + "Xvfb").c_str(), X_OK) == 0) binary = std::string(dir) + "Xvfb";
        if (binary.empty()) return;
        int fds[2];
        if (pipe(fds) != 0) return;
        std::string fd = std::to_string(fds[1]);
        // The child inherits the pipe's write end under the same descriptor number, so that number
        // can be passed as text. With -noreset the server keeps running when its last client
        // leaves, which matters for tests that open windows one after another.
        const char* argv[] = {binary.c_str(), "-displayfd", fd.c_str(), "-screen",  "0",
                              "1024x768x24",  "-nolisten",  "tcp",      "-noreset", nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child has no use for the read end; only the write end must survive into it.
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        int rc = posix_spawn(&pid_, binary.c_str(), &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        // The parent has to drop its own write end: otherwise the read loop below would never see
        // end of file if Xvfb died without writing a number.
        close(fds[1]);
        if (rc != 0) {
            // posix_spawn leaves the pid unspecified on failure, so it is set back to -1 to keep
            // the destructor from signalling an unrelated process.
            pid_ = -1;
            close(fds[0]);
            return;
        }
        // Collects digits up to the newline: "99\n" becomes the display ":99". If the server exits
        // first, read returns 0, the number stays empty and so does display_.
        std::string number;
        char ch;
        while (read(fds[0], &ch, 1) == 1 && ch != '\n') number += ch;
        close(fds[0]);
        if (!number.empty()) display_ = ":" + number;
    }
    // Ends the server and waits for it, so no zombie process is left behind for the rest of the
    // test run.
    ~Xvfb() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    // Empty when no server came up; otherwise a value that can go into DISPLAY as it is.
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

using apptest::RunCommand;

// Tests that open windows: each gets a private X server as its display, or is skipped when
// Xvfb is not there.
class WindowOnDisplay : public ::testing::Test {
protected:
    // GTEST_SKIP returns from here and keeps the test body from running, so a body can rely on
    // DISPLAY naming a live server.
    void SetUp() override {
        if (x.display().empty()) GTEST_SKIP() << "Xvfb is not available";
        setenv("DISPLAY", x.display().c_str(), 1);
    }
    // Runs after a skipped test too, where unsetting a variable that isn't set does no harm. It
    // keeps a later test from finding the address of a server that has gone.
    void TearDown() override { unsetenv("DISPLAY"); }
    // Built with the fixture, before SetUp, and destroyed after TearDown; googletest makes a new
    // fixture for each test, so windows never share a server between tests.
    Xvfb x;
};

// Fills an 80x48 frame with two halves, each 40 wide, and a text with both Latin and Chinese
// characters across the border, so a shifted, swapped or missing part shows up in a comparison.
void DrawTestPattern(vandra::render::FrameBuffer& fb) {
    fb.AddLayer(0, [](vandra::render::Canvas& c) {
        c.FillRect({0, 0, 40, 48}, {1, 0, 0, 1});
        c.FillRect({40, 0, 40, 48}, {0, 0.5f, 1, 1});
        c.DrawText("Vandra 开始", {2, 14, 76, 20}, {});
    });
}

}  // namespace

// Runs one frame by hand, from BeforeFrame to Finish, then loads the written file and compares it
// with the frame buffer. Scale 1 keeps both at 80x48; a channel may differ by up to 8 before a
// pixel counts as wrong.
TEST_F(WindowOnDisplay, AScreenshotOfARealWindowShowsTheFrame) {
    testsupport::TempDir dir;

    vandra::engine::Runtime runtime;
    runtime.GetScreen() = {80, 48};
    auto& fb = vandra::render::FrameBuffer::Of(runtime);
    DrawTestPattern(fb);
    {
        vandra::app::OutputOptions options;
        options.window = true;
        options.windowScale = 1;
        options.screenshot = dir / "window.png";
        vandra::app::FrameOutput output(runtime, options);
        ASSERT_TRUE(output.BeforeFrame());
        runtime.Tick(1.0 / 60);
        output.AfterFrame(1);
        EXPECT_TRUE(output.Finish(1));
    }

    auto shot = vandra::render::Image::Load(dir / "window.png");
    ASSERT_TRUE(shot);
    auto diff = vandra::render::Compare(*shot, fb.image(), 8);
    ASSERT_TRUE(diff.sameSize);
    EXPECT_EQ(diff.pixelsOver, 0) << "max channel difference " << diff.maxChannel;
}

// Each present brings over only what the frame buffer repainted, scaled to the window's own
// size rectangle by rectangle, and the window ends up showing what a whole upload shows.
TEST_F(WindowOnDisplay, PresentsOnlyWhatChangedAndAddsUpToAWholeUpload) {
    // Besides 1, the scales cover shrinking by a half, shrinking by an uneven factor and
    // enlarging, so rectangle edges also fall between window pixels.
    for (float scale : {1.f, 0.5f, 0.37f, 1.6f}) {
        SCOPED_TRACE(scale);
        vandra::engine::Runtime runtime;
        runtime.GetScreen() = {160, 120};
        auto& fb = vandra::render::FrameBuffer::Of(runtime);
        auto& root = vandra::ui::GRoot::inst();
        root.FollowScreen();
        auto bg = std::make_shared<vandra::ui::GGraph>();
        bg->shape = vandra::ui::GraphShape::Rect;
        bg->fillColor = {0.2f, 0.5f, 0.3f, 1};
        bg->SetSize(160, 120);
        root.AddChild(bg);
        auto stripe = std::make_shared<vandra::ui::GGraph>();
        stripe->shape = vandra::ui::GraphShape::Rect;
        stripe->fillColor = {1, 1, 1, 1};
        stripe->SetXY(0, 50);
        stripe->SetSize(160, 3);
        root.AddChild(stripe);
        auto ball = std::make_shared<vandra::ui::GGraph>();
        ball->shape = vandra::ui::GraphShape::Ellipse;
        ball->fillColor = {0.9f, 0.2f, 0.1f, 1};
        ball->SetSize(17, 17);
        root.AddChild(ball);

        // A square drawn by a layer of its own, with damage exactly where it changes: its edges
        // sit right on the repainted rectangles' borders.
        vandra::render::PixelRect square{100, 70, 9, 9};
        // The layer holds square by reference, so changing its position below moves what is drawn
        // without adding a new layer. square must therefore outlive the drawing.
        fb.AddLayer(500, [&](vandra::render::Canvas& c) {
            c.FillRect({float(square.x), float(square.y), float(square.width), float(square.height)}, {1, 1, 0, 1});
        });

        vandra::app::Window window(160, 120, "partial", scale);
        // The first frame fills the window completely; it is left out of the counts by reading the
        // stats only after the idle check's starting point.
        runtime.Tick(1.0 / 60);
        window.Present(fb);
        // Nothing drawn, nothing presented.
        auto before = window.stats();
        runtime.Tick(1.0 / 60);
        window.Present(fb);
        EXPECT_EQ(window.stats().presents, before.presents);
        // A moving ball uploads a little around it each frame.
        for (int i = 1; i <= 10; ++i) {
            // Fractional steps take the ball from (7.3, 23.1) to (73, 51), so its edges land
            // between pixels and it passes over the stripe at y 50.
            ball->SetXY(7.3f * i, 3.1f * i + 20);
            // Damage is reported before and after the move: the old place must be repainted to
            // erase the square, the new one to show it. Over ten frames x goes from 100 to 50, and
            // y from 70 to 75, since only odd i adds 1.
            fb.AddDamage(square);
            square.x -= 5, square.y += i % 2;
            fb.AddDamage(square);
            runtime.Tick(1.0 / 60);
            window.Present(fb);
        }
        auto after = window.stats();
        EXPECT_EQ(after.presents, before.presents + 10);
        double area = double(window.windowWidth()) * window.windowHeight();
        // The average upload per frame must stay under 15% of the window; at scale 1 that is 2880
        // of 19200 pixels. A present that sent the whole frame each time would fail here.
        EXPECT_LT(double(after.pixelsUploaded - before.pixelsUploaded) / 10, 0.15 * area);
        auto shown = window.ReadBack();

        // A new window has nothing from earlier frames, so its first present must bring over the
        // full picture. The tolerance of 0 below demands that ten partial updates leave exactly
        // the same pixels.
        vandra::app::Window whole(160, 120, "whole", scale);
        whole.Present(fb);
        auto expected = whole.ReadBack();
        ASSERT_TRUE(shown && expected);
        auto diff = vandra::render::Compare(*shown, *expected, 0);
        ASSERT_TRUE(diff.sameSize);
        EXPECT_EQ(diff.pixelsOver, 0) << "max channel difference " << diff.maxChannel;
        // Only at scale 1 does the window have the frame's own size, so only then can it be
        // compared with the frame buffer directly.
        if (scale == 1) {
            EXPECT_EQ(vandra::render::Compare(*shown, fb.image(), 0).pixelsOver, 0);
        }
    }
}

// Runs the same command once with a window and once without a display. Asking for two frames makes
// the program number the files, so w.png comes out as w-0002.png and w-0004.png.
TEST(Window, TheShellWritesScreenshotsInWindowAndHeadlessRunsAlike) {
    Xvfb x;
    if (x.display().empty()) GTEST_SKIP() << "Xvfb is not available";
    testsupport::TempDir dir;
    dir.Write("s.toml", "[device]\nscreen_width = 120\nscreen_height = 90\npersistent_folder = \"p\"\n");
    std::string vandra = std::string(VANDRA_BINARY_DIR) + "/src/app/vandra run --settings " + (dir / "s.toml") +
                         " --frames 4 --fast --screenshot-frame 2 --screenshot-frame 4 --screenshot ";
    auto windowed =
        RunCommand("DISPLAY=" + x.display() + " " + vandra + (dir / "w.png") + " --window --window-scale 1");
    ASSERT_EQ(windowed.code, 0) << windowed.output;
    EXPECT_NE(windowed.output.find("window 120x90"), std::string::npos) << windowed.output;
    auto headless = RunCommand("env -u DISPLAY " + vandra + (dir / "h.png"));
    ASSERT_EQ(headless.code, 0) << headless.output;
    for (const char* name : {"w-0002.png", "w-0004.png", "h-0002.png", "h-0004.png"}) {
        auto image = vandra::render::Image::Load(dir / name);
        ASSERT_TRUE(image) << name;
        EXPECT_EQ(image->width(), 120);
        EXPECT_EQ(image->height(), 90);
    }
    // Both files are known to load, because the loop above asserts it before they are dereferenced
    // here.
    auto diff = vandra::render::Compare(*vandra::render::Image::Load(dir / "w-0004.png"),
                                        *vandra::render::Image::Load(dir / "h-0004.png"), 8);
    EXPECT_EQ(diff.pixelsOver, 0);
}

// Separates two kinds of failure by exit code: 1 when a run could not deliver its screenshot or
// window, 2 when --screenshot-frame is given without --screenshot.
TEST(Window, ScreenshotProblemsAreReportedAndFailTheRun) {
    testsupport::TempDir dir;
    dir.Write("s.toml", "[device]\nscreen_width = 16\nscreen_height = 16\npersistent_folder = \"p\"\n");
    std::string vandra =
        std::string(VANDRA_BINARY_DIR) + "/src/app/vandra run --settings " + (dir / "s.toml") + " --frames 2 --fast ";
    // The folder "missing" is never created, so the file cannot be opened for writing.
    auto unwritable = RunCommand(vandra + "--screenshot " + (dir / "missing/shot.png"));
    EXPECT_EQ(unwritable.code, 1);
    EXPECT_NE(unwritable.output.find("cannot write screenshot " + (dir / "missing/shot.png")), std::string::npos)
        << unwritable.output;
    // The run lasts 2 frames, so frame 9 never comes; the run must report that instead of ending
    // as a success.
    auto unreached = RunCommand(vandra + "--screenshot " + (dir / "s.png") + " --screenshot-frame 9");
    EXPECT_NE(unreached.output.find("no screenshot of frame 9"), std::string::npos) << unreached.output;
    EXPECT_EQ(unreached.code, 1);
    EXPECT_EQ(RunCommand(vandra + "--screenshot-frame 1").code, 2);
    // Both variables are removed, since either one could otherwise point to the desktop of the
    // machine running the test.
    auto none = RunCommand("env -u DISPLAY -u WAYLAND_DISPLAY " + vandra + "--window");
    EXPECT_EQ(none.code, 1);
    EXPECT_NE(none.output.find("DISPLAY or WAYLAND_DISPLAY is not set"), std::string::npos) << none.output;
    auto dead = RunCommand("env -u WAYLAND_DISPLAY DISPLAY=:7391 " + vandra + "--window");
    EXPECT_EQ(dead.code, 1);
    EXPECT_NE(dead.output.find("the display cannot be reached (DISPLAY=:7391;"), std::string::npos) << dead.output;
}

// Queues two presses with releases, of which only the one at x 60 hits the button covering x 40 to
// 80, and an Escape key. One frame must handle them all, giving one click and not two.
TEST_F(WindowOnDisplay, MouseButtonsAndKeysReachTheUi) {
    vandra::engine::Runtime runtime;
    runtime.GetScreen() = {80, 48};
    auto& root = vandra::ui::GRoot::inst();
    root.FollowScreen();
    auto button = std::make_shared<vandra::ui::GGraph>();
    button->shape = vandra::ui::GraphShape::Rect;
    button->SetXY(40, 0);
    button->SetSize(40, 48);
    root.AddChild(button);
    int clicks = 0;
    button->On(vandra::ui::EventType::Click, [&] { ++clicks; });
    {
        vandra::app::OutputOptions options;
        options.window = true;
        options.windowScale = 1;
        vandra::app::FrameOutput output(runtime, options);
        auto push = [](Uint32 type, int px, int py) {
            SDL_Event e{};
            e.type = type;
            e.button.button = SDL_BUTTON_LEFT;
            e.button.x = px;
            e.button.y = py;
            SDL_PushEvent(&e);
        };
        push(SDL_MOUSEBUTTONDOWN, 60, 20);  // on the button
        push(SDL_MOUSEBUTTONUP, 60, 20);
        push(SDL_MOUSEBUTTONDOWN, 10, 20);  // beside it
        push(SDL_MOUSEBUTTONUP, 10, 20);
        SDL_Event key{};
        key.type = SDL_KEYDOWN;
        key.key.keysym.sym = SDLK_ESCAPE;
        SDL_PushEvent(&key);
        ASSERT_TRUE(output.BeforeFrame());
        runtime.Tick(1.0 / 60);
        EXPECT_EQ(clicks, 1);
        EXPECT_TRUE(runtime.GetInput().GetKeyDown(vandra::engine::KeyCode::Escape));
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
        EXPECT_FALSE(output.BeforeFrame());  // closing the window ends the run
    }
}

// Both wheel turns are queued before one frame, each after its own pointer move. Each must be
// applied where the pointer was at that moment: using the last position for both would give 0, and
// scrolling for both would give 120.
TEST_F(WindowOnDisplay, TheWheelScrollsWhatIsUnderThePointer) {
    vandra::engine::Runtime runtime;
    runtime.GetScreen() = {80, 48};
    auto& root = vandra::ui::GRoot::inst();
    root.FollowScreen();
    auto pane = std::make_shared<vandra::ui::GComponent>();
    pane->SetSize(40, 48);
    auto content = std::make_shared<vandra::ui::GGraph>();
    // The content is 200 high in a view of 48, which leaves 152 to scroll, so the expected 60 is
    // not cut off at the end.
    content->SetSize(40, 200);
    pane->AddChild(content);
    pane->EnsureScrollPane();
    root.AddChild(pane);
    {
        vandra::app::OutputOptions options;
        options.window = true;
        options.windowScale = 1;
        vandra::app::FrameOutput output(runtime, options);
        auto wheelAt = [](int px, int py, int notches) {
            SDL_Event move{};
            move.type = SDL_MOUSEMOTION;
            move.motion.x = px;
            move.motion.y = py;
            SDL_PushEvent(&move);
            SDL_Event wheel{};
            wheel.type = SDL_MOUSEWHEEL;
            wheel.wheel.y = notches;
            wheel.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
            SDL_PushEvent(&wheel);
        };
        wheelAt(10, 20, -1);  // over the pane: one notch down the content
        wheelAt(60, 20, -1);  // beside it: nothing
        ASSERT_TRUE(output.BeforeFrame());
        runtime.Tick(1.0 / 60);
        EXPECT_FLOAT_EQ(pane->scrollPane()->posY(), 60);
    }
}

// The right button gives a right click, not a click; a resized window becomes the screen, and
// the UI root and the frame follow it, drawn unscaled at the window's size.
TEST_F(WindowOnDisplay, TheRightButtonAndResizingReachTheUi) {
    vandra::engine::Runtime runtime;
    runtime.GetScreen() = {80, 48};
    auto& root = vandra::ui::GRoot::inst();
    root.FollowScreen();
    auto button = std::make_shared<vandra::ui::GGraph>();
    button->shape = vandra::ui::GraphShape::Rect;
    button->SetSize(40, 48);
    root.AddChild(button);
    int clicks = 0, rightClicks = 0;
    button->On(vandra::ui::EventType::Click, [&] { ++clicks; });
    button->On(vandra::ui::EventType::RightClick, [&] { ++rightClicks; });
    {
        vandra::app::OutputOptions options;
        options.window = true;
        options.windowScale = 1;
        vandra::app::FrameOutput output(runtime, options);
        // Press and release come at the same point inside the button, which together make one
        // right click.
        for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
            SDL_Event e{};
            e.type = type;
            e.button.button = SDL_BUTTON_RIGHT;
            e.button.x = 20;
            e.button.y = 20;
            SDL_PushEvent(&e);
        }
        ASSERT_TRUE(output.BeforeFrame());
        runtime.Tick(1.0 / 60);
        EXPECT_EQ(rightClicks, 1);
        EXPECT_EQ(clicks, 0);

        ASSERT_NE(output.window(), nullptr);
        output.window()->RequestSize(120, 64);
        // The request alone changes nothing the test can rely on; it is this BeforeFrame that
        // takes in the new size and passes it to the screen and the root. The width is asserted
        // first, because the later checks mean nothing if the server refused it.
        ASSERT_TRUE(output.BeforeFrame());
        ASSERT_EQ(output.window()->windowWidth(), 120) << "the X server did not take the new size";
        EXPECT_EQ(runtime.GetScreen().width, 120);
        EXPECT_EQ(runtime.GetScreen().height, 64);
        EXPECT_FLOAT_EQ(root.width(), 120);
        EXPECT_FLOAT_EQ(root.height(), 64);
        runtime.Tick(1.0 / 60);
        output.AfterFrame(2);
        auto& fb = vandra::render::FrameBuffer::Of(runtime);
        EXPECT_EQ(fb.image().width(), 120);
        auto shown = output.window()->ReadBack();
        ASSERT_TRUE(shown);
        EXPECT_EQ(vandra::render::Compare(*shown, fb.image(), 0).pixelsOver, 0);
    }
}

// Copy and paste in a window use the system's clipboard; an input method's composition shows
// in the focused input and its candidates go beside the caret.
TEST_F(WindowOnDisplay, TextInputUsesTheClipboardAndTheInputMethod) {
    vandra::engine::Runtime runtime;
    runtime.GetScreen() = {200, 60};
    auto& root = vandra::ui::GRoot::inst();
    root.FollowScreen();
    auto input = std::make_shared<vandra::ui::GTextInput>();
    input->SetXY(20, 10);
    input->SetSize(160, 40);
    input->singleLine = true;
    root.AddChild(input);
    {
        vandra::app::OutputOptions options;
        options.window = true;
        options.windowScale = 1;
        vandra::app::FrameOutput output(runtime, options);
        auto key = [](SDL_Keycode sym, Uint16 mod) {
            SDL_Event e{};
            e.type = SDL_KEYDOWN;
            e.key.keysym.sym = sym;
            e.key.keysym.mod = mod;
            SDL_PushEvent(&e);
        };
        // A failed ASSERT inside a lambda leaves only the lambda, so the test goes on to the
        // checks after the call.
        auto frame = [&] {
            ASSERT_TRUE(output.BeforeFrame());
            runtime.Tick(1.0 / 60);
            output.AfterFrame(1);
        };
        root.SetFocus(input.get());
        input->SetText("hello");
        // Select all has to be queued before copy, as the copy takes the selection. Both are
        // handled in order within the one frame.
        key(SDLK_a, KMOD_LCTRL);
        key(SDLK_c, KMOD_LCTRL);
        frame();
        // SDL hands over an allocated string that the caller must release with SDL_free.
        char* copied = SDL_GetClipboardText();
        EXPECT_STREQ(copied, "hello");
        SDL_free(copied);

        SDL_SetClipboardText("pasted");
        // End drops the selection left by Ctrl+A and puts the caret after "hello"; without it the
        // paste would replace the text and give just "pasted".
        key(SDLK_END, KMOD_NONE);
        key(SDLK_v, KMOD_LCTRL);
        frame();
        EXPECT_EQ(input->text(), "hellopasted");

        SDL_Event edit{};
        edit.type = SDL_TEXTEDITING;
        // The character takes three bytes plus the terminator, which fits SDL's fixed text array
        // in the event.
        std::strcpy(edit.edit.text, "\xE3\x81\xAB");  // に
        edit.edit.start = 1;
        SDL_PushEvent(&edit);
        frame();
        EXPECT_EQ(input->composition(), "\xE3\x81\xAB");
        // The candidates' place follows the caret: right of the text, inside the input.
        auto area = output.window()->textInputRect();
        // The input spans x 20 to 180 and y 10 to 50. The lower bound of 60 shows that the place
        // has moved with the text and does not stay at the input's left edge.
        EXPECT_GT(area.x, 60);
        EXPECT_LT(area.x, 180);
        EXPECT_GE(area.y, 10);
        EXPECT_GT(area.height, 10);

        // The committed character is appended to the text and the composition is cleared; what was
        // being composed must not end up in the text.
        SDL_Event commit{};
        commit.type = SDL_TEXTINPUT;
        std::strcpy(commit.text.text, "\xE6\x97\xA5");  // 日
        SDL_PushEvent(&commit);
        frame();
        EXPECT_EQ(input->text(), "hellopasted\xE6\x97\xA5");
        EXPECT_EQ(input->composition(), "");
    }
}

// Without numbering the path is used as given. With it, the frame number is padded to four digits
// before the extension, longer numbers such as 12345 are kept whole, and a name without an
// extension gets .png.
TEST(Window, NumberedScreenshotNames) {
    EXPECT_EQ(vandra::app::FrameOutput::ShotPath("out/shot.png", 7, false), "out/shot.png");
    EXPECT_EQ(vandra::app::FrameOutput::ShotPath("out/shot.png", 7, true), "out/shot-0007.png");
    EXPECT_EQ(vandra::app::FrameOutput::ShotPath("shot", 12345, true), "shot-12345.png");
}
