/*
 * Registers a small class and a table with the script host, then checks the two texts the host
 * generates from them: the readable reference and the list of gaps in it. Registration is a chain
 * in which Params and Doc describe the member added just before them, while Section takes in the
 * types registered after it. The order of the calls therefore decides which entry a text belongs
 * to and under which heading it appears.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "script/Bind.h"
#include "support/ScriptFixture.h"

namespace {

// Show takes a string, a script function and a boolean so that the printed signature has three
// different type names; the function appears as "function?".
struct Panel {
    bool shown = false;
    void Show(const std::string&, vandra::script::Function, bool) { shown = true; }
    int Width() const { return 3; }
};

// Matches a whole gap line, not a part of it, so the signature and both counts in an expected line
// have to agree exactly.
bool Has(const std::vector<std::string>& gaps, const std::string& line) {
    return std::find(gaps.begin(), gaps.end(), line) != gaps.end();
}

class ApiReferenceTest : public testsupport::ScriptFixture {};

TEST_F(ApiReferenceTest, TheReferenceNamesParametersAndGroupsBySection) {
    host.Section("Screens", "Panels and what they show.");
    host.Class<Panel>("Ui.Panel", "A panel.")
        .Constructor<>()
        .Doc("makes a hidden panel")
        .Method("Show", &Panel::Show)
        .Params("id, onClick, stopPropagation")
        .Doc("shows it")
        .ReadOnly("width", [](Panel& p) { return p.Width(); })
        .Doc("in pixels");
    host.Section("Helpers", "Small things.");
    host.Table("Util", "Helpers.")
        .Function("Twice", [](int n) { return n * 2; })
        .Params("n")
        .Doc("doubles n")
        .Function("Twice", [](int a, int b) { return (a + b) * 2; })
        .Params("a, b")
        .Doc("doubles the sum");
    std::string text = host.ApiReference();
    const char* lines[] = {"## Screens\n\nPanels and what they show.\n\n### Ui.Panel (class)\n\nA panel.\n\n",
                           "- `Ui.Panel.New() -> Panel`: makes a hidden panel\n",
                           "- `obj:Show(id: string, onClick: function?, stopPropagation: boolean)`: shows it\n",
                           "- `obj.width`: integer, read-only property: in pixels\n",
                           "## Helpers\n\nSmall things.\n\n### Util\n\nHelpers.\n\n",
                           "- `Util.Twice(n: integer) -> integer`: doubles n\n",
                           "- `Util.Twice(a: integer, b: integer) -> integer`: doubles the sum\n"};
    for (const char* line : lines) EXPECT_NE(text.find(line), std::string::npos) << line << "\n---\n" << text;
    EXPECT_LT(text.find("## Screens"), text.find("## Helpers"));  // in the order the sections were named
    // The streamed front() is evaluated only when the expectation fails, and then the list has at
    // least one entry.
    EXPECT_TRUE(host.ApiGaps().empty()) << host.ApiGaps().front();
}

TEST_F(ApiReferenceTest, GapsNameWhatIsUndescribedOrUnnamed) {
    // Registered without a description and before any Section call, so the class alone accounts
    // for two of the six gaps.
    host.Class<Panel>("Ui.Panel")
        .Method("Show", &Panel::Show)
        .Params("id, onClick")  // one name short
        .Doc("shows it")
        .ReadOnly("width", [](Panel& p) { return p.Width(); })
        .Property("shown", &Panel::shown)
        .Doc("whether Show ran");
    // An empty section text is not reported: the six gaps expected below do not include one for
    // it.
    host.Section("Helpers", "");
    host.Table("Util", "Helpers.")
        .Function("Twice", [](int n) { return n * 2; })
        .Doc("doubles n")
        .Function("Twice", [](int a, int b) { return a + b; })
        .Params("a, ")  // an empty name counts as none
        .Function("Zero", [] { return 0; })
        .Doc("needs no names");
    std::vector<std::string> gaps = host.ApiGaps();
    std::string all;
    for (auto& g : gaps) all += g + "\n";
    for (const char* line : {"Ui.Panel: no description", "Ui.Panel: in no section",
                             "Ui.Panel.Show(string, function?, boolean): 3 parameters, 2 names",
                             "Ui.Panel.width: no description", "Util.Twice(integer) -> integer: 1 parameters, 0 names",
                             "Util.Twice(integer, integer) -> integer: 2 parameters, 2 names"})
        EXPECT_TRUE(Has(gaps, line)) << line << "\n---\n" << all;
    EXPECT_EQ(gaps.size(), 6u) << all;  // the setter of a described property, Zero and Util itself are complete
    // What no section claims comes last, under its own heading.
    std::string text = host.ApiReference();
    EXPECT_LT(text.find("## Helpers"), text.find("## Other\n\n### Ui.Panel (class)"));
}

}  // namespace
