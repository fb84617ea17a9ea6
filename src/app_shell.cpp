// Maps the application context onto the shell's own option records.
#include "startup.h"

namespace vantry {

namespace {

class ProviderSource final : public shell::AssetSource {
public:
    explicit ProviderSource(std::unique_ptr<assets::AssetProvider> provider) : provider_(std::move(provider)) {}
    void setup() const override { provider_->setup(); }
    std::optional<std::vector<std::uint8_t>> get(std::string_view path) const override { return provider_->get(path); }

private:
    std::unique_ptr<assets::AssetProvider> provider_;
};

} // namespace

shell::AppOptions shell_options(AppContext context) {
    shell::AppOptions options;
    options.identifier = context.config.identifier;
    for (const auto& d : context.config.windows) {
        shell::WindowOptions w;
        w.label = d.label;
        w.create = d.create;
        w.url = d.url;
        w.title = d.title;
        w.width = d.width;
        w.height = d.height;
        w.min_width = d.min_width;
        w.min_height = d.min_height;
        w.resizable = d.resizable;
        options.windows.push_back(std::move(w));
    }
    options.assets = std::make_shared<ProviderSource>(std::move(context.assets));
    return options;
}

// Until command access control is in place, no command is known.
shell::CommandHandler command_handler(const AppContext&) {
    return [](const shell::InvokeRequest& request) {
        return shell::InvokeResult{false, {}, "Command " + request.command + " not found"};
    };
}

} // namespace vantry
