/*
 * Hands the toolkit a factory that makes each loader shared-owned, as MyNewGLoader's
 * weak_from_this needs.
 */
#include "uibridge/MyLoaderExtension.h"

#include "ui/UIObjectFactory.h"
#include "uibridge/MyNewGLoader.h"

namespace vandra::uibridge {

void MyLoaderExtension::Start() {
    ui::UIObjectFactory::SetLoaderExtension([] { return std::make_shared<MyNewGLoader>(); });
}

}  // namespace vandra::uibridge
