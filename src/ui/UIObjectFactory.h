#pragma once
// Makes UI objects by kind. The loader class is replaceable: once a loader extension is set,
// every loader made from then on (from packages or by code through NewObject) is of that class.
#include <functional>
#include <memory>

#include "ui/GLoader.h"

namespace vandra::ui {

class UIObjectFactory {
public:
    using LoaderCreator = std::function<std::shared_ptr<GLoader>()>;
    // Per runtime: a new runtime starts with the toolkit's own loader.
    static void SetLoaderExtension(LoaderCreator creator);
    static std::shared_ptr<GLoader> NewLoader();
    static GObjectPtr NewObject(ObjectKind kind);
};

}  // namespace vandra::ui
