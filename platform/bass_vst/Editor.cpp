// X11 editors: suil loads the plug-in's UI into the given parent window. The
// UI's idle callback runs from a timer of the caller's (main) event loop.
#include "Editor.h"

#include <QTimer>
#include <lv2/ui/ui.h>
#include <suil/suil.h>

#include "Effect.h"
#include "Host.h"

namespace bassvst {

namespace {

// Idle period in milliseconds, so the UI's idle callback runs about 33 times a second on the
// caller's event loop.
constexpr int kIdleMs = 30;

// Returns the first of the plug-in's UIs that suil can embed into an X11 parent, and lets lilv
// write that UI's native type to *type; returns null when no UI qualifies.
const LilvUI *X11Ui(const Effect &e, const LilvNode **type) {
    LilvUIs *uis = lilv_plugin_get_uis(e.plugin);
    const LilvUI *found = nullptr;
    LILV_FOREACH (uis, i, uis) {
        const LilvUI *ui = lilv_uis_get(uis, i);
        if (lilv_ui_is_supported(ui, suil_ui_supported, e.world->x11Ui, type)) {
            found = ui;
            break;
        }
    }
    // The UIs collection stays with the plug-in's lifetime in the world.
    return found;
}

// Called by suil when the UI writes a port. Only plain float writes (protocol 0, four bytes) are
// taken, and they go through the Param that owns the port, so atom writes and ports without a
// Param are dropped.
void WriteFromUi(SuilController controller, uint32_t port, uint32_t size, uint32_t protocol, const void *buffer) {
    auto *e = static_cast<Effect *>(controller);
    if (protocol != 0 || size != sizeof(float)) return;
    if (Param *p = e->ParamOfPort(port)) p->SetPlain(*static_cast<const float *>(buffer));
}

// Lets the UI look up a port by its symbol; the answer is LV2UI_INVALID_PORT_INDEX when no
// parameter has that symbol.
uint32_t PortIndex(SuilController controller, const char *symbol) {
    auto *e = static_cast<Effect *>(controller);
    if (Param *p = e->ParamOfSymbol(symbol)) return p->port;
    return LV2UI_INVALID_PORT_INDEX;
}

}  // namespace

// The destructor stops the timer first, so no idle call can reach an instance being freed, then
// frees the instance before the host it was created with.
struct Editor::Impl {
    SuilHost *host = nullptr;
    SuilInstance *instance = nullptr;
    QTimer timer;
    ~Impl() {
        timer.stop();
        if (instance) suil_instance_free(instance);
        if (host) suil_host_free(host);
    }
};

Editor::Editor(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Editor::~Editor() = default;

bool Editor::Available(const Effect &effect) {
    const LilvNode *type = nullptr;
    return X11Ui(effect, &type) != nullptr;
}

// Builds a suil host with the effect as controller, then loads the UI with the parent window and
// the Host's URID map and unmap; returns null when there is no UI, no type or no instance.
std::unique_ptr<Editor> Editor::Open(Effect &e, uintptr_t parent) {
    const LilvNode *type = nullptr;
    const LilvUI *ui = X11Ui(e, &type);
    if (!ui || !type) return nullptr;
    Host &h = Host::Get();
    auto impl = std::make_unique<Impl>();
    impl->host = suil_host_new(WriteFromUi, PortIndex, nullptr, nullptr);
    LV2_Feature parentFeature{LV2_UI__parent, reinterpret_cast<void *>(parent)};
    LV2_Feature mapFeature{LV2_URID__map, h.UridMap()};
    LV2_Feature unmapFeature{LV2_URID__unmap, h.UridUnmap()};
    const LV2_Feature *features[] = {&parentFeature, &mapFeature, &unmapFeature, nullptr};
    // suil takes filesystem paths, so the bundle and binary file URIs are converted here and freed
    // right after instantiation.
    char *bundle = lilv_file_uri_parse(lilv_node_as_uri(lilv_ui_get_bundle_uri(ui)), nullptr);
    char *binary = lilv_file_uri_parse(lilv_node_as_uri(lilv_ui_get_binary_uri(ui)), nullptr);
    impl->instance = suil_instance_new(impl->host, &e, LV2_UI__X11UI, e.uri.c_str(),
                                       lilv_node_as_uri(lilv_ui_get_uri(ui)), lilv_node_as_uri(type), bundle,
                                       binary, features);
    lilv_free(bundle);
    lilv_free(binary);
    if (!impl->instance) return nullptr;
    // Sends every parameter's current value to the new UI so its controls match what the effect is
    // running with.
    for (auto &p : e.params) {
        float v = p->value.load();
        suil_instance_port_event(impl->instance, p->port, sizeof v, 0, &v);
    }
    // A UI without the idle interface gets no timer. The lambda captures raw pointers, which stay
    // valid because Impl owns both the timer and the instance.
    auto *idle = static_cast<const LV2UI_Idle_Interface *>(
        suil_instance_extension_data(impl->instance, LV2_UI__idleInterface));
    if (idle) {
        SuilInstance *instance = impl->instance;
        QObject::connect(&impl->timer, &QTimer::timeout,
                         [idle, instance] { idle->idle(suil_instance_get_handle(instance)); });
        impl->timer.start(kIdleMs);
    }
    return std::unique_ptr<Editor>(new Editor(std::move(impl)));
}

void Editor::PortChanged(uint32_t port, float value) {
    suil_instance_port_event(impl_->instance, port, sizeof value, 0, &value);
}

}  // namespace bassvst
