// The module loader: dlopen plus the entry-point emulation of a Windows module.
//
// Index:
//   Module      symbol lookups and resources
//   loading     load(), the search path
//   unloading   unload(), unload_all()

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cstring>

#include "sim/core/log.h"
#include "sim/modules/module.h"

#ifndef ORV_DEFAULT_MODULE_DIR
#define ORV_DEFAULT_MODULE_DIR ""
#endif

namespace sim {

// --- Module --------------------------------------------------------------------------------

void* Module::symbol(const char* name) const {
    // A module whose dlopen handle is null, or a null name, gives nullptr without calling dlsym.
    if (!dl || !name) return nullptr;
    void* address = dlsym(dl, name);
    // dlsym also searches what the module links against; only the module's own
    // exports count.
    return address && contains(address) ? address : nullptr;
}

// Asks dladdr which shared object holds the address, then compares that object with this module's
// link map; a failure in either lookup counts as not contained.
bool Module::contains(const void* address) const {
    if (!dl || !address) return false;
    Dl_info info{};
    if (!dladdr(address, &info) || !info.dli_fname) return false;
    link_map* map = nullptr;
    if (dlinfo(dl, RTLD_DI_LINKMAP, &map) != 0 || !map) return false;
    // Either the load base that dladdr reports equals the link map's l_addr, or the two file names
    // match exactly; one match is enough.
    return reinterpret_cast<std::uintptr_t>(info.dli_fbase) == map->l_addr ||
           (map->l_name && std::strcmp(map->l_name, info.dli_fname) == 0);
}

// Linear search that returns the first entry with the id, so a later duplicate id in the table is
// never found; with no resource table the answer is nullptr.
const DialogTemplate* Module::dialog(int id) const {
    if (!resources) return nullptr;
    for (int i = 0; i < resources->dialog_count; ++i)
        if (resources->dialogs[i].id == id) return &resources->dialogs[i];
    return nullptr;
}

// Same first-match search as dialog(), over the bitmap table.
const BitmapResource* Module::bitmap(int id) const {
    if (!resources) return nullptr;
    for (int i = 0; i < resources->bitmap_count; ++i)
        if (resources->bitmaps[i].id == id) return &resources->bitmaps[i];
    return nullptr;
}

// Returns the text pointer stored in the module's table itself, found by the same first-match
// search.
const char* Module::string(int id) const {
    if (!resources) return nullptr;
    for (int i = 0; i < resources->string_count; ++i)
        if (resources->strings[i].id == id) return resources->strings[i].text;
    return nullptr;
}

// --- loading ---------------------------------------------------------------------------------

ModuleLoader::ModuleLoader() {
    // An empty build directory adds nothing, so names are then found only in directories pushed
    // onto the search path later.
    if (std::strlen(ORV_DEFAULT_MODULE_DIR) > 0) search_path_.emplace_back(ORV_DEFAULT_MODULE_DIR);
}

// Every module still loaded gets its exit entry points run, newest first, before its library is
// closed.
ModuleLoader::~ModuleLoader() { unload_all(); }

namespace {

template <class F>
F lookup(const Module& module, const char* name) {
    // A missing export gives a null F; each entry point is optional and is checked before it is
    // called.
    return reinterpret_cast<F>(module.symbol(name));
}

}  // namespace

Module* ModuleLoader::load(const std::string& name_or_path, ModuleKind kind, bool allow_path) {
    namespace fs = std::filesystem;
    fs::path file;
    std::string name = name_or_path;
    // "lib/x", "x.so", "." and ".." count as paths; a bare "x" is looked up as DIR/x.so in each
    // search directory.
    const bool is_path = name_or_path.find_first_of("/\\") != std::string::npos ||
                         fs::path(name_or_path).extension() == ".so" || name_or_path == "." || name_or_path == "..";
    if (is_path && !allow_path) {
        log().warn("module \"" + name_or_path + "\" refused: a module is named, not given as a path");
        return nullptr;
    }
    if (name_or_path.empty()) {
        log().warn("module with an empty name refused");
        return nullptr;
    }
    if (is_path) {
        file = fs::absolute(name_or_path);
        // The module is named by the file's stem: "/opt/m/Foo.so" becomes "Foo", so a later
        // load("Foo") finds the same module.
        name = file.stem().string();
    } else {
        for (const fs::path& dir : search_path_) {
            fs::path candidate = dir / (name_or_path + ".so");
            if (fs::exists(candidate)) {
                file = fs::absolute(candidate);
                // The first search directory holding the file wins.
                break;
            }
        }
    }
    // A module already loaded under this name or absolute path is returned as it is: its kind
    // stays, and DllMain and InitModule do not run again.
    for (const auto& m : modules_)
        if (m->name == name || (!file.empty() && m->path == file)) return m.get();
    if (file.empty() || !fs::exists(file)) {
        log().warn("module \"" + name_or_path + "\" not found in the module path");
        return nullptr;
    }

    auto module = std::make_unique<Module>();
    module->name = name;
    module->path = file;
    module->kind = kind;
    module->thread = std::this_thread::get_id();
    module->instance = typed<HINSTANCE>(instances_.insert(std::make_unique<Module*>(module.get())));
    // Registered before dlopen: the module's static initialisation may already call the
    // host, and the host must be able to name the module then.
    Module* m = module.get();
    modules_.push_back(std::move(module));

    // RTLD_NOW makes an unresolved dependency fail here rather than at a later call; RTLD_LOCAL
    // keeps the module's symbols out of other modules' lookups.
    m->dl = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m->dl) {
        const char* err = dlerror();
        log().warn("module \"" + name_or_path + "\" cannot be loaded: " + (err ? err : "unknown error"));
        // Registration is undone in reverse order: the instance handle, then the entry that was
        // just pushed.
        instances_.erase(raw(m->instance));
        modules_.pop_back();
        return nullptr;
    }
    m->dll_main = lookup<DllMainFunc>(*m, "DllMain");
    m->init_module = lookup<InitModuleFunc>(*m, "InitModule");
    m->exit_module = lookup<ExitModuleFunc>(*m, "ExitModule");
    m->post_step = lookup<PostStepFunc>(*m, "opcPostStep");
    m->ovc_init = lookup<VesselInitFunc>(*m, "ovcInit");
    m->ovc_exit = lookup<VesselExitFunc>(*m, "ovcExit");
    if (auto resources = lookup<ModuleResourcesFunc>(*m, "ModuleResources")) m->resources = resources();

    log().info("module loaded: " + m->name + " (" + m->path.string() + ")");
    // DllMain attach runs before InitModule; unload() runs the mirror order, ExitModule then
    // DllMain detach.
    if (m->dll_main) m->dll_main(m->instance, DLL_PROCESS_ATTACH, nullptr);
    if (m->init_module) m->init_module(m->instance);
    return m;
}

// --- unloading -------------------------------------------------------------------------------

void ModuleLoader::unload(Module* module) {
    auto it = std::find_if(modules_.begin(), modules_.end(), [&](const auto& m) { return m.get() == module; });
    if (it == modules_.end()) return;
    // An unload from a thread other than the loading one is refused, and the module stays loaded.
    if (!on_module_thread(module, "unloading a module")) return;
    // The hook runs before the exit entry points with false and after them with true; both calls
    // come before dlclose, so contains() still works on the module's code.
    if (unload_hook_) unload_hook_(module, false, unload_hook_context_);
    if (module->exit_module) module->exit_module(module->instance);
    if (module->dll_main) module->dll_main(module->instance, DLL_PROCESS_DETACH, nullptr);
    if (unload_hook_) unload_hook_(module, true, unload_hook_context_);
    if (module->dl) dlclose(module->dl);
    log().info("module unloaded: " + module->name);
    instances_.erase(raw(module->instance));
    // Searched again rather than reusing it: the hook and the module's callbacks ran in between
    // and may have changed modules_.
    modules_.erase(std::find_if(modules_.begin(), modules_.end(), [&](const auto& m) { return m.get() == module; }));
}

void ModuleLoader::unload_all() {
    while (!modules_.empty()) unload(modules_.back().get());
}

Module* ModuleLoader::find(HINSTANCE instance) const {
    Module** m = instances_.find(raw(instance));
    return m ? *m : nullptr;
}

Module* ModuleLoader::find(const std::string& name) const {
    for (const auto& m : modules_)
        if (m->name == name) return m.get();
    return nullptr;
}

bool foreign_thread_call(const Module& module, const char* call) {
    // Always returns false, so a thread check can report and refuse in one expression.
    log().violation(call, "called on another thread than the one that loaded " + module.name);
    return false;
}

// The first module whose code holds the address; host code gives nullptr.
Module* ModuleLoader::containing(const void* address) const {
    for (const auto& m : modules_)
        if (m->contains(address)) return m.get();
    return nullptr;
}

std::vector<Module*> ModuleLoader::modules() const {
    std::vector<Module*> out;
    for (const auto& m : modules_) out.push_back(m.get());
    return out;
}

std::vector<Module*> ModuleLoader::plugins() const {
    std::vector<Module*> out;
    plugins(out);
    return out;
}

// Clearing and refilling the caller's vector lets a caller that keeps one vector avoid a fresh
// allocation each call.
void ModuleLoader::plugins(std::vector<Module*>& out) const {
    out.clear();
    for (const auto& m : modules_)
        if (m->kind == ModuleKind::Plugin) out.push_back(m.get());
}

}  // namespace sim
