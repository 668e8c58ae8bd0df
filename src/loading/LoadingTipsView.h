#pragma once
// The consent dialog of the loading screen: the user agreement and the privacy policy
// (fetched from the maker's web server and shown as plain text), accept, decline, and the
// quit confirmation.
#include <string>

#include "engine/Task.h"
#include "ui/GObject.h"

namespace vandra::loading {

class LoadingView;

class LoadingTipsView {
public:
    LoadingTipsView(ui::GObject* mainView, LoadingView* view);

    // Hides the text viewer, finds the elements and binds the clicks.
    void Start();
    // Shows the user agreement (0) or the privacy policy (1).
    void ShowAgreement(int type);
    engine::Task FetchAgreement(int type, std::string address);

    ui::GObject* mainView;
    LoadingView* view;
    ui::GObject* Gcom = nullptr;           // "n21", the consent panel
    ui::GObject* GcomTips = nullptr;       // "n20", the agreement text viewer
    ui::GObject* BtnTipsClose = nullptr;   // "n20"."n73"."n6"
    ui::GObject* BtnTipsClose1 = nullptr;  // "n20"."n75"
    ui::GObject* GcomTipsyonghu = nullptr;
    ui::GObject* GcomTipsyinsi = nullptr;
    ui::GObject* Txtyh = nullptr;
    ui::GObject* Txtyx = nullptr;
    ui::GObject* TxtTitle = nullptr;
    ui::GObject* GcomQuictTips = nullptr;  // "n22", the quit confirmation
};

}  // namespace vandra::loading
