// The web requests of the UI facade: a stepwise task per request on the manager's object.
#include "engine/Log.h"
#include "engine/http/Http.h"
#include "ui/NTexture.h"
#include "ui/UIPackage.h"
#include "uibridge/PackageManager.h"

namespace vandra::uibridge {

void PackageManager::GetWebRequest_Text(const std::string& url, std::shared_ptr<engine::http::WWWForm> wwwForm,
                                        script::Function callFun, script::Function errorFun, int timeout) {
    StartCoroutine(CheckWebRequestText(url, wwwForm, std::move(callFun), std::move(errorFun), timeout, false));
}

void PackageManager::GetWebRequest_Image(const std::string& url, std::shared_ptr<engine::http::WWWForm> wwwForm,
                                         script::Function callFun, script::Function errorFun, int timeout) {
    StartCoroutine(CheckWebRequestText(url, wwwForm, std::move(callFun), std::move(errorFun), timeout, true));
}

engine::Task PackageManager::CheckWebRequestText(std::string url, std::shared_ptr<engine::http::WWWForm> wwwForm,
                                                 script::Function callFun, script::Function errorFun, int timeout,
                                                 bool isTexture2D) {
    engine::http::HttpOptions options;
    options.timeout = timeout > 0 ? timeout : 0;  // 0: no time limit
    options.allowLocal = false;                   // scripts reach the web, not the device's files
    engine::http::Http& http = engine::http::Http::Of(runtime());
    std::shared_ptr<engine::http::HttpRequest> request =
        wwwForm ? http.PostForm(url, wwwForm->fields(), options) : http.Get(url, options);
    auto done = [request] { return request->IsDone(); };
    co_await engine::WaitUntil{done};
    if (request->Error().empty()) {
        if (!callFun) co_return;
        if (!isTexture2D) {
            callFun.Run(request->Body());
            co_return;
        }
        const std::string& body = request->Body();
        // The address without its query, which may carry a session's keys.
        const std::string shown = url.substr(0, url.find('?'));
        Texture texture;
        std::string error = "no picture decoder";
        if (ui::UIPackage::decodeImage)
            texture = ui::UIPackage::decodeImage(std::vector<uint8_t>(body.begin(), body.end()), shown, &error);
        if (texture) {
            callFun.Run(texture);
            co_return;
        }
        // An answer that is no picture (or one too large to decode) is a failed request.
        engine::Log::Error("web image " + shown + ": " + error);
    }
    if (errorFun) errorFun.Run();
}

}  // namespace vandra::uibridge
