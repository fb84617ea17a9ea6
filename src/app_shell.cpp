// Maps the application context onto the shell's own option records.
#include "startup.h"

#include "asset_provider.h"
#include "context/commands.h"

namespace vantry {

namespace {

std::optional<std::uint32_t> pixels(std::optional<double> logical) {
    if (!logical || *logical < 0) return std::nullopt;
    return static_cast<std::uint32_t>(*logical);
}

// Adapts an owned AssetProvider to the shell's asset interface, forwarding each call unchanged.
class ProviderSource final : public shell::AssetSource {
public:
    explicit ProviderSource(std::unique_ptr<assets::AssetProvider> provider) : provider_(std::move(provider)) {}
    void setup() const override { provider_->setup(); }
    std::optional<std::vector<std::uint8_t>> get(std::string_view path) const override { return provider_->get(path); }

private:
    std::unique_ptr<assets::AssetProvider> provider_;
};

} // namespace

// Copies each window definition field by field into the shell's records, keeping the config's
// window order.
shell::AppOptions shell_options(AppContext context) {
    shell::AppOptions options;
    options.identifier = context.config.identifier;
    for (const auto& d : context.config.windows) {
        shell::WindowOptions w;
        w.label = d.label;
        w.create = d.create;
        w.url = d.url.value;
        w.title = d.title;
        // Width and height are always set, while the min and max limits go through pixels and may
        // be absent.
        w.width = static_cast<std::uint32_t>(d.width);
        w.height = static_cast<std::uint32_t>(d.height);
        w.min_width = pixels(d.min_width);
        w.min_height = pixels(d.min_height);
        w.resizable = d.resizable;
        w.max_width = pixels(d.max_width);
        w.max_height = pixels(d.max_height);
        w.maximizable = d.maximizable;
        w.minimizable = d.minimizable;
        w.closable = d.closable;
        w.visible = d.visible;
        w.decorations = d.decorations;
        w.focus = d.focus;
        w.center = d.center;
        w.maximized = d.maximized;
        w.fullscreen = d.fullscreen;
        w.always_on_top = d.always_on_top;
        options.windows.push_back(std::move(w));
    }
    // Without an asset provider in the context, options.assets is left unset.
    if (context.asset_provider)
        options.assets = std::make_shared<ProviderSource>(std::make_unique<assets::AssetProvider>(*context.asset_provider));
    const auto& icon = context.default_window_icon;
    options.icon_width = icon.width;
    options.icon_height = icon.height;
    // The icon's RGBA bytes are copied into the options, which then own them.
    options.icon_rgba.assign(icon.rgba.begin(), icon.rgba.end());
    return options;
}

// Every call goes through the access tables before a plug-in answers it.
shell::CommandHandler command_handler(const AppContext& context) { return context::make_command_handler(context); }

} // namespace vantry
