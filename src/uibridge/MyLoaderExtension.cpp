/*
 * Hands the toolkit a factory that builds a fresh MyNewGLoader on each call.
 */
#include "uibridge/MyLoaderExtension.h"

#include "ui/UIObjectFactory.h"
#include "uibridge/MyNewGLoader.h"

namespace shell {

void MyLoaderExtension::Start() {
    ui::UIObjectFactory::SetLoaderExtension([] { return std::make_shared<MyNewGLoader>(); });
}

}  // namespace shell
