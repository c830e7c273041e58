#include <dlfcn.h>

#include <string>

#include "internal/platform/yaml/parser_module.hpp"

namespace platform::yaml {

namespace {

ParserLoad Load() {
  ParserLoad out;
  auto failed = [&out](const char* reason) {
    out.err =
        Error(std::string("yaml: cannot load the YAML parser: ") + (reason ? reason : "unknown reason"));
    return out;
  };
  // A bare file name: the loader looks for it on the run path of the object
  // that asks. dlmopen into the program's own namespace is dlopen, but
  // sanitizer runtimes intercept dlopen itself, and the loader would then
  // search the run path of the runtime instead of this program's. The module
  // stays loaded for the life of the process.
  void* module = dlmopen(LM_ID_BASE, KS_YAML_PARSER_MODULE, RTLD_NOW | RTLD_LOCAL);
  if (!module) return failed(dlerror());
  void* entry = dlsym(module, "ks_yaml_parser_functions_v1");
  if (!entry) return failed(dlerror());
  out.functions = reinterpret_cast<decltype(&ks_yaml_parser_functions_v1)>(entry)();
  if (!out.functions) return failed("the module gave no functions");
  return out;
}

}  // namespace

const ParserLoad& LoadParserModule() {
  static const ParserLoad loaded = Load();
  return loaded;
}

}  // namespace platform::yaml
