/*
 * Creates UI objects by kind, with loaders taking a detour through a replaceable creator. That
 * creator is kept in state fetched from the current runtime, so it has to be set while a runtime
 * is current.
 */
#include "ui/UIObjectFactory.h"

#include "engine/Runtime.h"
#include "ui/GButton.h"
#include "ui/GGraph.h"
#include "ui/GList.h"
#include "ui/GProgressBar.h"
#include "ui/GRichTextField.h"
#include "ui/GTextInput.h"

namespace vandra::ui {

namespace {
struct FactoryState {
    UIObjectFactory::LoaderCreator loaderCreator;
};
FactoryState* State() {
    // Null without a current runtime; setting a creator then does nothing, and loaders are of the
    // built-in type.
    engine::Runtime* rt = engine::Runtime::Current();
    return rt ? &rt->Singleton<FactoryState>() : nullptr;
}
}  // namespace

void UIObjectFactory::SetLoaderExtension(LoaderCreator creator) {
    if (FactoryState* s = State()) s->loaderCreator = std::move(creator);
}

std::shared_ptr<GLoader> UIObjectFactory::NewLoader() {
    FactoryState* s = State();
    // Falls back to a plain GLoader when no creator is set or when it returns null.
    if (s && s->loaderCreator)
        if (auto loader = s->loaderCreator()) return loader;
    return std::make_shared<GLoader>();
}

GObjectPtr UIObjectFactory::NewObject(ObjectKind kind) {
    switch (kind) {
        case ObjectKind::Object: return std::make_shared<GObject>();
        case ObjectKind::Component: return std::make_shared<GComponent>();
        case ObjectKind::Button: return std::make_shared<GButton>();
        case ObjectKind::Label: return std::make_shared<GLabel>();
        case ObjectKind::TextField: return std::make_shared<GTextField>();
        case ObjectKind::RichTextField: return std::make_shared<GRichTextField>();
        case ObjectKind::TextInput: return std::make_shared<GTextInput>();
        case ObjectKind::ProgressBar: return std::make_shared<GProgressBar>();
        case ObjectKind::Slider: return std::make_shared<GSlider>();
        case ObjectKind::List: return std::make_shared<GList>();
        case ObjectKind::ComboBox: return std::make_shared<GComboBox>();
        case ObjectKind::Image: return std::make_shared<GImage>();
        // Goes through NewLoader so that the custom creator also applies to objects made by kind.
        case ObjectKind::Loader: return NewLoader();
        case ObjectKind::Graph: return std::make_shared<GGraph>();
        // The root isn't made here, so callers must be ready for null.
        case ObjectKind::Root: return nullptr;
    }
    return nullptr;
}

}  // namespace vandra::ui
