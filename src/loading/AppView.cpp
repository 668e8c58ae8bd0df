/*
 * Shows loading progress as an outlined percentage. Awake subscribes to the messages in
 * MessageList, and OnMessage passes each to its handler; of these, only progress changes anything.
 * UpdateProgress stores the text and marks it as new, and the next OnGUI turns it into the number
 * that is drawn from then on. Destroy ends the subscription.
 */
#include "loading/AppView.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "core/AppFacade.h"
#include "core/NotiConst.h"
#include "engine/Runtime.h"

namespace vandra::loading {

const std::vector<std::string> AppView::MessageList = {core::NotiConst::UPDATE_MESSAGE, core::NotiConst::UPDATE_EXTRACT,
                                                       core::NotiConst::UPDATE_DOWNLOAD,
                                                       core::NotiConst::UPDATE_PROGRESS};

namespace {

// The text of a message body: texts as they are, numbers as the scripts would print them.
std::string BodyText(const std::any& body) {
    // The pointer form of any_cast gives null unless the stored type matches exactly, so each
    // accepted type is tried in turn. Other types, and a null C string, give an empty text.
    if (auto* s = std::any_cast<std::string>(&body)) return *s;
    if (auto* c = std::any_cast<const char*>(&body)) return *c ? *c : "";
    if (auto* i = std::any_cast<int>(&body)) return std::to_string(*i);
    if (auto* l = std::any_cast<int64_t>(&body)) return std::to_string(*l);
    double d = 0;
    if (auto* f = std::any_cast<float>(&body))
        d = *f;
    else if (auto* v = std::any_cast<double>(&body))
        d = *v;
    else
        return "";
    char buf[64];
    // Whole values print without a decimal part, so 50.0 becomes "50" and passes DigitsOnly, while
    // 50.5 does not.
    std::snprintf(buf, sizeof buf, "%.15g", d);
    return buf;
}

bool DigitsOnly(const std::string& s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

void AppView::Awake() {
    framework::Facade& facade = core::AppFacade::Instance();
    // Removing first keeps the view from being registered twice for the same messages.
    facade.RemoveViewCommand(this, MessageList);
    facade.RegisterViewCommand(this, MessageList);
    registered_ = true;
}

void AppView::Start() {
    const engine::Screen& screen = runtime().GetScreen();
    // Sizes follow the screen height: at 1000 pixels the text starts at 850, the font is 40 and
    // the box 20 by 20.
    _posY = screen.height * 0.85f;
    _sizeH = screen.height * 0.04f;
    _fontSize = static_cast<int>(_sizeH);
    _textRect = engine::Rect{screen.width * 0.45f, _posY, _sizeH * 0.5f, _sizeH * 0.5f};
}

void AppView::OnMessage(const framework::Message& msg) {
    if (msg.name.empty()) return;
    if (msg.name == core::NotiConst::UPDATE_MESSAGE)
        UpdateMessage(msg.body);
    else if (msg.name == core::NotiConst::UPDATE_EXTRACT)
        UpdateExtract(msg.body);
    else if (msg.name == core::NotiConst::UPDATE_DOWNLOAD)
        UpdateDownload(msg.body);
    else if (msg.name == core::NotiConst::UPDATE_PROGRESS)
        UpdateProgress(msg.body);
}

void AppView::UpdateProgress(const std::any& data) {
    _noticeType = core::NotiConst::UPDATE_PROGRESS;
    message = BodyText(data);
    // Anything but plain digits counts as 0, including an empty text, a sign or a fraction such as
    // "50.5".
    if (!DigitsOnly(message)) message = "0";
}

void AppView::OnGUI() {
    // The text is parsed once per message; clearing the mark lets later draws reuse _process. "45"
    // gives 45 and a rate of 0.45.
    if (_noticeType && *_noticeType == core::NotiConst::UPDATE_PROGRESS) {
        int value = 0;
        // Digits too many for an int count as no number.
        auto [end, ec] = std::from_chars(message.data(), message.data() + message.size(), value);
        _process = ec == std::errc() ? value : 0;
        _rate = _process * 0.01f;
        _noticeType.reset();
    }
    MakeStroke(_textRect, std::to_string(_process) + "%", 2);
}

void AppView::MakeStroke(const engine::Rect& r, const std::string& txt, float w) {
    engine::Gui& gui = runtime().GetGui();
    gui.Label(r, " ");
    // The style does not wrap: the box is half the font's size, and the text overflows it on
    // one line rather than put "%" under the digits.
    const engine::Color black{0, 0, 0, 1};
    gui.Label({r.x, r.y - w, r.width, r.height}, txt, _fontSize, black, false);
    gui.Label({r.x, r.y + w, r.width, r.height}, txt, _fontSize, black, false);
    gui.Label({r.x - w, r.y, r.width, r.height}, txt, _fontSize, black, false);
    gui.Label({r.x + w, r.y, r.width, r.height}, txt, _fontSize, black, false);
    gui.Label(r, txt, _fontSize, engine::Color{1, 1, 1, 1}, false);
}

void AppView::Destroy() {
    // Destroy may be called directly and again through OnDestroy; the flag makes the second call
    // do nothing.
    if (!registered_) return;
    registered_ = false;
    core::AppFacade::Instance().RemoveViewCommand(this, MessageList);
}

void AppView::OnDestroy() { Destroy(); }

}  // namespace vandra::loading
