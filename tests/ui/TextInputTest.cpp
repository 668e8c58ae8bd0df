// Editing text inputs as a player does: keys, pointer, clipboard, password, submit, Tab and an
// input method's composition, driven by input scripts.
#include <string>
#include <vector>

#include "UiFixture.h"
#include "render/Canvas.h"
#include "render/Image.h"
#include "ui/GTextInput.h"
#include "ui/InputScript.h"
#include "ui/InputSimulator.h"
#include "ui/UIPainter.h"

using namespace vandra;

namespace {

const char* kForm = R"({
  "name": "Form",
  "components": [ { "name": "Main", "width": 400, "height": 400, "children": [
    { "name": "user", "kind": "input", "width": 300, "height": 40, "fontSize": 20, "singleLine": true },
    { "name": "pass", "kind": "input", "y": 50, "width": 300, "height": 40, "fontSize": 20, "singleLine": true,
      "password": true },
    { "name": "notes", "kind": "input", "y": 100, "width": 300, "height": 120, "fontSize": 20 },
    { "name": "fixed", "kind": "input", "y": 230, "width": 300, "height": 40, "editable": false },
    { "name": "centred", "kind": "input", "y": 280, "width": 300, "height": 40, "fontSize": 20, "align": "center",
      "singleLine": true }
  ] } ]
})";

class TextInputTest : public UiTest {
protected:
    TextInputTest() {
        AddPackage("Form", kForm);
        view = std::dynamic_pointer_cast<ui::GComponent>(ui::UIPackage::CreateObject("Form", "Main"));
        root().AddChild(view);
    }
    ui::GTextInput& Input(const char* name) { return *static_cast<ui::GTextInput*>(view->GetChild(name)); }
    // Focuses the input with `text` and plays input script lines (frame numbers ignored).
    ui::GTextInput& Edit(const char* name, const std::string& text, const std::string& lines) {
        ui::GTextInput& in = Input(name);
        in.SetText(text);
        root().SetFocus(&in);
        Play(lines);
        return in;
    }
    void Play(const std::string& lines) {
        ui::InputScript script = ui::InputScript::Parse(lines);
        for (const ui::InputAction& a : script.actions()) ui::InputScript::Run(a);
    }
    std::shared_ptr<ui::GComponent> view;
};

}  // namespace

TEST_F(TextInputTest, KeysMoveTheCaretSelectAndEditWholeCharacters) {
    struct Case {
        const char* text;
        const char* script;
        const char* after;
        int selStart, selEnd;  // the selection (or caret twice) afterwards
    } cases[] = {
        {"hello", "0 key Left\n0 key Left\n0 text X", "helXlo", 4, 4},
        {"hello", "0 key Home\n0 key Delete", "ello", 0, 0},
        {"hello", "0 key Home\n0 key Right\n0 key Shift+Right\n0 key Shift+Right\n0 key Backspace", "hlo", 1, 1},
        {"hello", "0 key Shift+Home\n0 text J", "J", 1, 1},
        {"hello", "0 key Left\n0 key Shift+Left\n0 key Shift+Left", "hello", 2, 4},
        {"hello", "0 key Shift+Left\n0 key Shift+Left\n0 key Left", "hello", 3, 3},  // collapses to its start
        {"hello", "0 key Home\n0 key Shift+End\n0 key Right", "hello", 5, 5},
        {"hello", "0 key Ctrl+A\n0 text new", "new", 3, 3},
        {"hello", "0 key Home\n0 key Left\n0 key Backspace", "hello", 0, 0},  // nothing before the start
        {"hello", "0 key End\n0 key Right\n0 key Delete", "hello", 5, 5},     // nor after the end
        {"h\xC3\xA9llo", "0 key Home\n0 key Right\n0 key Right\n0 key Backspace", "hllo", 1, 1},  // é: two bytes
        {"\xF0\x9F\x91\x8Dok", "0 key Home\n0 key Delete", "ok", 0, 0},                           // 👍: four bytes
        {"e\xCC\x81x", "0 key Home\n0 key Right", "e\xCC\x81x", 3, 3},  // e + combining accent move as one
    };
    for (auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.script);
        ui::GTextInput& in = Edit("user", c.text, c.script);
        EXPECT_EQ(in.text(), c.after);
        EXPECT_EQ(in.selectionStart(), c.selStart);
        EXPECT_EQ(in.selectionEnd(), c.selEnd);
    }

    // The limit counts what stays: typing over a selection may use its room.
    ui::GTextInput& in = Input("user");
    in.maxLength = 5;
    Edit("user", "hello", "0 key Left\n0 key Shift+Left\n0 key Shift+Left\n0 text XYZ");
    EXPECT_EQ(in.text(), "heXYo");
    in.maxLength = 0;

    // Changed fires for each edit, never for moves; nothing edits an input that is not editable.
    int changes = 0;
    in.On(ui::EventType::Changed, [&] { ++changes; });
    Edit("user", "abc", "0 key Left\n0 key Home\n0 key Shift+End\n0 key Backspace\n0 text z");
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(Edit("fixed", "same", "0 key Backspace\n0 text x\n0 key Ctrl+A\n0 key Ctrl+X").text(), "same");
}

TEST_F(TextInputTest, LinesOfAMultiLineInputHaveTheirOwnHomeEndUpAndDown) {
    ui::GTextInput& in = Edit("notes", "first line\nsecond", "0 key Home");
    EXPECT_EQ(in.caretPosition(), 11);  // the start of "second"
    Play("0 key Up");
    EXPECT_EQ(in.caretPosition(), 0);
    Play("0 key End");
    EXPECT_EQ(in.caretPosition(), 10);  // before the line break
    Play("0 key Down");
    EXPECT_EQ(in.caretPosition(), 17);  // the shorter line ends first
    Play("0 key Shift+Return\n0 text third");
    EXPECT_EQ(in.text(), "first line\nsecond\nthird");
    // A single-line input keeps to one line: Up and Down go to its ends, pasted breaks are spaces.
    ui::GTextInput& user = Edit("user", "abc", "0 key Up");
    EXPECT_EQ(user.caretPosition(), 0);
    Play("0 key Down\n0 key Shift+Return");
    EXPECT_EQ(user.caretPosition(), 3);
    EXPECT_EQ(user.text(), "abc");
}

TEST_F(TextInputTest, CopyCutAndPasteGoThroughTheClipboardButNotOutOfAPassword) {
    ui::GTextInput& user = Edit("user", "hello world", "0 key Ctrl+A\n0 key Ctrl+C\n0 key End\n0 key Ctrl+V");
    EXPECT_EQ(root().ReadClipboard(), "hello world");
    EXPECT_EQ(user.text(), "hello worldhello world");
    Play("0 key Shift+Home\n0 key Ctrl+X");
    EXPECT_EQ(user.text(), "");
    EXPECT_EQ(root().ReadClipboard(), "hello worldhello world");

    // What comes in from outside is cleaned: control characters go, line breaks become spaces
    // in a single-line input and stay in a multi-line one; a paste is bounded.
    Edit("user", "", "0 clipboard x");
    root().WriteClipboard(
        "a\r\nb\tc\x01"
        "d\xFF");
    Play("0 key Ctrl+V");
    EXPECT_EQ(user.text(), "a b cd");
    ui::GTextInput& notes = Edit("notes", "", "0 key Ctrl+V");
    EXPECT_EQ(notes.text(), "a\nb cd");
    root().WriteClipboard(std::string(ui::GTextInput::kMaxPasteBytes + 100, 'z'));
    EXPECT_EQ(Edit("user", "", "0 key Ctrl+V").text().size(), ui::GTextInput::kMaxPasteBytes);

    // A password takes a paste, but copies and cuts nothing.
    root().WriteClipboard("kept");
    ui::GTextInput& pass = Edit("pass", "secret", "0 key Ctrl+A\n0 key Ctrl+C\n0 key Ctrl+X");
    EXPECT_EQ(root().ReadClipboard(), "kept");
    EXPECT_EQ(pass.text(), "secret");
}

TEST_F(TextInputTest, APasswordShowsBulletsAndEditsByCharacter) {
    ui::GTextInput& pass = Edit("pass",
                                "s\xC3\xA9"
                                "cret",
                                "0 key Left\n0 key Left\n0 key Backspace");
    EXPECT_EQ(pass.text(),
              "s\xC3\xA9"
              "cet");
    EXPECT_EQ(pass.DisplayText(), "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2");
    // Drawn, it is the bullets and nothing of the text.
    auto draw = [&](ui::GObject& o) {
        auto image = render::Image::Create(300, 40);
        render::Canvas c(*image);
        c.Translate(-o.x(), -o.y());
        ui::UIPainter::DrawObject(c, o);
        return image;
    };
    root().SetFocus(nullptr);
    auto shown = draw(pass);
    ui::GTextInput& user = Input("user");
    user.SetText(pass.DisplayText());
    auto bullets = draw(user);
    int differ = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 300; ++x) differ += shown->GetPixel(x, y).a != bullets->GetPixel(x, y).a;
    EXPECT_EQ(differ, 0);
}

TEST_F(TextInputTest, ReturnSubmitsAndTabMovesTheFocusOverInputsThatTakeIt) {
    ui::GTextInput& user = Input("user");
    std::vector<std::string> submitted;
    user.On(ui::EventType::Submit, [&](ui::EventContext& c) { submitted.push_back(c.dataText); });
    Edit("user", "ada", "0 key Return");
    EXPECT_EQ(submitted, std::vector<std::string>{"ada"});
    EXPECT_EQ(ui::NamedObjectEvent("onSubmit"), ui::EventType::Submit);  // scripts bind it by name

    // user -> pass -> notes -> centred (not "fixed", which cannot be edited) -> user; back again.
    std::vector<std::string> order;
    for (const char* name : {"user", "pass", "notes", "fixed", "centred"})
        Input(name).On(ui::EventType::FocusIn, [&order, name] { order.push_back(name); });
    Play("0 key Tab\n0 key Tab\n0 key Tab\n0 key Tab\n0 key Shift+Tab");
    EXPECT_EQ(order, (std::vector<std::string>{"pass", "notes", "centred", "user", "centred"}));
    // Tabbing in selects what the input holds, so typing replaces it.
    Play("0 key Tab\n0 text bob");
    EXPECT_EQ(user.text(), "bob");
    // A grayed input is passed over.
    Input("pass").SetGrayed(true);
    Play("0 key Tab");
    EXPECT_EQ(root().focus(), &Input("notes"));
}

TEST_F(TextInputTest, APressPlacesTheCaretWhereTheTextIsDrawnAndADragSelects) {
    ui::GTextInput& user = Edit("user", "abcdef", "");
    root().SetFocus(nullptr);
    // Just right of the third letter's middle: the caret goes after it.
    engine::Rect c2 = ui::UIPainter::InputCaretAt(user, 2), c3 = ui::UIPainter::InputCaretAt(user, 3);
    float x = (c2.x + c3.x) / 2 + 1;
    ui::InputSimulator::Click({x, 20});
    EXPECT_EQ(root().focus(), &user);
    EXPECT_EQ(user.caretPosition(), 3);
    EXPECT_EQ(user.selectionStart(), user.selectionEnd());
    // Past the end of the text: the end.
    Play("0 click 290,20");
    EXPECT_EQ(user.caretPosition(), 6);
    // A drag from before "b" to the end selects "bcdef".
    engine::Rect c1 = ui::UIPainter::InputCaretAt(user, 1);
    Play("0 drag " + std::to_string(c1.x + 1) + ",20 200,0 5");
    EXPECT_EQ(user.selectedText(), "bcdef");

    // Centred text: a press left of it is the start, not the middle.
    ui::GTextInput& centred = Edit("centred", "mid", "0 click 5,300");
    EXPECT_EQ(root().focus(), &centred);
    EXPECT_EQ(centred.caretPosition(), 0);
    EXPECT_GT(ui::UIPainter::CaretRect(centred).x, 100);  // drawn where the text starts
}

TEST_F(TextInputTest, ACompositionShowsAtTheCaretUntilItIsCommitted) {
    ui::GTextInput& user = Edit("user", "ab", "0 key Left");
    int changes = 0;
    user.On(ui::EventType::Changed, [&] { ++changes; });
    auto frame = [&] {
        auto image = render::Image::Create(300, 40);
        render::Canvas c(*image);
        ui::UIPainter::DrawObject(c, user);
        return image;
    };
    auto before = frame();
    Play("0 compose \xE3\x81\xAB\xE3\x81\xBB");  // にほ
    EXPECT_EQ(user.text(), "ab");
    EXPECT_EQ(user.DisplayText(),
              "a\xE3\x81\xAB\xE3\x81\xBB"
              "b");
    EXPECT_EQ(user.DisplayCaret(), 7);  // at the composition's end
    EXPECT_EQ(changes, 0);
    // Keys belong to the input method meanwhile.
    Play("0 key Backspace\n0 key Home");
    EXPECT_EQ(user.text(), "ab");
    auto composing = frame();
    int differ = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 300; ++x) differ += before->GetPixel(x, y).a != composing->GetPixel(x, y).a;
    EXPECT_GT(differ, 50);
    // Committed: the text holds it, the caret after it; an empty composition ends one too.
    Play("0 text \xE6\x97\xA5\xE6\x9C\xAC");  // 日本
    EXPECT_EQ(user.text(),
              "a\xE6\x97\xA5\xE6\x9C\xAC"
              "b");
    EXPECT_EQ(user.caretPosition(), 7);
    EXPECT_EQ(user.composition(), "");
    EXPECT_EQ(changes, 1);
    Play("0 compose x\n0 compose");
    EXPECT_EQ(user.DisplayText(), user.text());
    // In a password the composition shows as bullets too.
    ui::GTextInput& pass = Edit("pass", "", "0 compose ab");
    EXPECT_EQ(pass.DisplayText(), "\xE2\x80\xA2\xE2\x80\xA2");
}

TEST_F(TextInputTest, InputScriptsNameTheEditingKeysAndRefuseOthers) {
    for (const char* ok : {"0 key Shift+Left", "0 key Ctrl+Shift+End", "0 key Delete", "0 key Ctrl+V", "0 compose",
                           "0 clipboard two words"})
        EXPECT_NO_THROW(ui::InputScript::Parse(ok)) << ok;
    for (const char* bad : {"0 key Shift+", "0 key Ctrl+Nope", "0 key Alt+Left"})
        EXPECT_THROW(ui::InputScript::Parse(bad), std::invalid_argument) << bad;
}
