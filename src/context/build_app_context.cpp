#include "app_context.h"

namespace vantry {

AppContext build_app_context(assets::FrontendAssets assets) {
    AppContext context;
    context.config.app_name = "Vantry";
    context.config.version = "0.1.0";
    context.config.identifier = "co.coravelco.vantry";

    WindowDefinition main;
    main.label = "main";
    main.url = "index.html";
    main.title = "Vantry by Coravel Co.";
    main.width = 1280;
    main.height = 820;
    main.min_width = 900;
    main.min_height = 600;
    main.resizable = true;
    context.config.windows.push_back(std::move(main));

    context.assets = std::make_unique<assets::AssetProvider>(assets);
    return context;
}

} // namespace vantry
