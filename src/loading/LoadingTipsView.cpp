/*
 * Wires the consent panel, the agreement viewer and the quit confirmation to their clicks. Start
 * looks up the elements the other methods use, so it has to run first. A click on an agreement
 * goes through ShowAgreement, which picks the text area and the address, to the FetchAgreement
 * coroutine, which fills in body and title and then reveals the viewer. Page changes and consent
 * go back to the owning LoadingView through its c1 and Accept.
 */
#include "loading/LoadingTipsView.h"

#include "engine/http/Http.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "loading/LoadingView.h"

namespace vandra::loading {

LoadingTipsView::LoadingTipsView(ui::GObject* mainView_, LoadingView* view_) : mainView(mainView_), view(view_) {}

void LoadingTipsView::Start() {
    LoadingView& v = *view;
    Gcom = v.GetFairyChild(mainView, "n21");
    GcomTips = v.GetFairyChild(mainView, "n20");
    v.SetFairyVisible(GcomTips, false);
    ui::GObject* tipsTitleBar = v.GetFairyChild(GcomTips, "n73");
    BtnTipsClose = v.GetFairyChild(tipsTitleBar, "n6");
    BtnTipsClose1 = v.GetFairyChild(GcomTips, "n75");
    GcomTipsyonghu = v.GetFairyChild(GcomTips, "yonghu");
    GcomTipsyinsi = v.GetFairyChild(GcomTips, "yinsi");
    Txtyh = v.GetFairyChild(GcomTipsyonghu, "n1");
    Txtyx = v.GetFairyChild(GcomTipsyinsi, "n1");
    TxtTitle = v.GetFairyChild(tipsTitleBar, "title");
    GcomQuictTips = v.GetFairyChild(mainView, "n22");

    // c1 is read when the click happens, not when it is bound, because LoadingView::EnterGame sets
    // it to null. page(2) opens the quit confirmation and page(1) leads back to the consent
    // dialog.
    auto page = [this](int index) {
        return [this, index] {
            if (view->c1) view->c1->SetSelectedIndex(index);
        };
    };
    v.SetFairyChildClick(Gcom, "n86", [this] { ShowAgreement(0); });
    v.SetFairyChildClick(Gcom, "n87", [this] { ShowAgreement(1); });
    v.SetFairyChildClick(v.GetFairyChild(Gcom, "n73"), "n6", page(2));
    v.SetFairyChildClick(Gcom, "n75", page(2));
    v.SetFairyChildClick(Gcom, "n81", [this] { view->Accept(); });
    auto closeTips = [this] { view->SetFairyVisible(GcomTips, false); };
    v.SetFairyClick(BtnTipsClose, closeTips);
    v.SetFairyClick(BtnTipsClose1, closeTips);
    v.SetFairyChildClick(GcomQuictTips, "n83", [this] {
        engine::Log::Info("退出游戏");
        view->runtime().RequestQuit();
    });
    v.SetFairyChildClick(GcomQuictTips, "n75", page(1));
    v.SetFairyChildClick(v.GetFairyChild(GcomQuictTips, "n73"), "n6", page(1));
}

void LoadingTipsView::ShowAgreement(int type) {
    view->SetFairyVisible(GcomTipsyonghu, type == 0);
    view->SetFairyVisible(GcomTipsyinsi, type == 1);
    // Trailing slashes go so that the joined path has just one: "host//" becomes
    // "host/info/UserAgreement".
    std::string base = view->runtime().GetSettings().Get("build.web_server", "");
    while (!base.empty() && base.back() == '/') base.pop_back();
    std::string address = base + (type == 1 ? "/info/PrivacyAgreement" : "/info/UserAgreement");
    view->StartCoroutine(FetchAgreement(type, address));
}

// The address is taken by value: the caller's string is gone while the coroutine still waits.
engine::Task LoadingTipsView::FetchAgreement(int type, std::string address) {
    engine::http::HttpOptions options;
    options.allowLocal = false;  // the pages come from the web server, nowhere else
    std::shared_ptr<engine::http::HttpRequest> request = engine::http::Http::Of(view->runtime()).Get(address, options);
    // The copy of the shared pointer keeps the request alive for as long as the wait polls it.
    auto done = [request] { return request->IsDone(); };
    co_await engine::WaitUntil{done};
    if (!view->mainView) co_return;  // the screen has gone meanwhile
    if (!request->Ok()) {
        engine::Log::Info("Post 信息请求失败： " + address);
        co_return;
    }
    // The page is shown as the text it is, never interpreted.
    if (type != 0) {
        view->SetFairyText(Txtyx, request->Body());
        view->SetFairyText(TxtTitle, "隐私政策");
    } else {
        view->SetFairyText(Txtyh, request->Body());
        view->SetFairyText(TxtTitle, "用户协议");
    }
    // Shown last, once the text is in place; a failed request leaves the viewer as it was.
    view->SetFairyVisible(GcomTips, true);
}

}  // namespace vandra::loading
