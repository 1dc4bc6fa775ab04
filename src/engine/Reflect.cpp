/*
 * Holds the type registry and the parts of field reading, writing and copying that need no
 * templates. readFields matches each JSON key to a FieldInfo and calls its read function, which
 * goes through a FieldCodec to helpers such as readInt or readSprite; a nested record comes back
 * into readFields. Bad data is reported by throwing SceneError, while ctx.location keeps the path
 * to the failing value.
 */
#include "engine/Reflect.h"

#include <climits>
#include <cstdio>

namespace engine {

// Built on the first call, so it is ready even for code that registers types during static
// initialisation.
TypeRegistry& TypeRegistry::global() {
  static TypeRegistry registry;
  return registry;
}

// types_ owns each TypeInfo on the heap, so the raw pointers in both maps stay valid as the vector
// grows. A second type under a used name takes over the lookup by name; the first is still found
// by its type.
const TypeInfo& TypeRegistry::add(std::unique_ptr<TypeInfo> info) {
  const TypeInfo* p = info.get();
  types_.push_back(std::move(info));
  byName_[p->name] = p;
  byType_[p->type] = p;
  return *p;
}

const TypeInfo* TypeRegistry::find(std::string_view name) const {
  auto it = byName_.find(name);
  return it == byName_.end() ? nullptr : it->second;
}

const TypeInfo* TypeRegistry::find(std::type_index type) const {
  auto it = byType_.find(type);
  return it == byType_.end() ? nullptr : it->second;
}

std::vector<const TypeInfo*> TypeRegistry::all() const {
  std::vector<const TypeInfo*> out;
  for (auto& t : types_) out.push_back(t.get());
  return out;
}

// Fields without a key in the object keep their current value.
void readFields(const TypeInfo& info, void* target, const Json& object, LoadContext& ctx,
                std::initializer_list<std::string_view> ignored) {
  if (!object.is_object()) throwFieldType("an object", object);
  for (auto it = object.begin(); it != object.end(); ++it) {
    const std::string& key = it.key();
    // duplicateOf gives the original name of a repeated key, so a repeated "_comment" is skipped
    // like the first one.
    const auto copied = duplicateOf(key);
    const std::string_view name = copied.empty() ? std::string_view(key) : copied;
    // "_comment" and the like; a field may start with '_' too ("_Do").
    if (!name.empty() && name[0] == '_' && !info.field(name)) continue;
    bool skip = false;
    for (auto ig : ignored) skip = skip || key == ig;
    if (skip) continue;
    if (const auto original = duplicateOf(key); !original.empty()) {
      ctx.location.push_back("field '" + std::string(original) + "'");
      throw SceneError("duplicate key");
    }
    ctx.location.push_back("field '" + key + "'");
    const FieldInfo* f = info.field(key);
    if (!f) throw SceneError("unknown field" + (info.name.empty() ? std::string() : " of " + info.name));
    f->read(target, it.value(), ctx);
    // Popped only after a successful read, with no guard object, so that a throw keeps the entry
    // for the error message.
    ctx.location.pop_back();
  }
}

Json writeFields(const TypeInfo& info, const void* source) {
  Json out = Json::object();
  for (const auto& f : info.fields) out[f.name] = f.write(source);
  return out;
}

// Both pointers must be objects of the type info describes; nothing checks it. The map must
// already hold every cloned object, or references keep pointing at the originals.
void copyFields(const TypeInfo& info, const void* from, void* to, const CloneMap& map) {
  for (const auto& f : info.fields) f.copy(from, to, map);
}

void throwFieldType(const char* expected, const Json& got) {
  throw SceneError(std::string("expected ") + expected + ", got " + quoteJson(got));
}

// 3.0 is refused as it is not stored as an integer; 2147483648 passes that check but fails the
// range.
int readInt(const Json& v) {
  if (!v.is_number_integer()) throwFieldType("an integer", v);
  long long i = 0;
  if (!fitsInteger(v, INT_MIN, INT_MAX, &i)) throwFieldType("a 32-bit integer", v);
  return static_cast<int>(i);
}

float readFloat(const Json& v) {
  if (!v.is_number()) throwFieldType("a number", v);
  float f = 0;
  if (!fitsFloat(v, &f)) throwFieldType("a number within float range", v);
  return f;
}

// out needs room for n floats. Callers pass the address of a first member (x or r), so the members
// must follow each other in array order.
void readFloats(const Json& v, float* out, int n, const char* expected) {
  if (!v.is_array() || static_cast<int>(v.size()) != n) throwFieldType(expected, v);
  for (int i = 0; i < n; ++i) {
    if (!v[i].is_number()) throwFieldType(expected, v);
    out[i] = readFloat(v[i]);
  }
}

void FieldCodec<Color>::read(const Json& v, Color& out, LoadContext&) {
  if (v.is_string()) {
    const std::string s = v.get<std::string>();
    unsigned r = 0, g = 0, b = 0, a = 255;
    // The length picks the form, since sscanf alone would ignore trailing text. "#ff8000" reads
    // 255, 128, 0 and leaves a at 255, giving about 1, 0.5, 0 and alpha 1.
    const bool ok = (s.size() == 7 && std::sscanf(s.c_str(), "#%02x%02x%02x", &r, &g, &b) == 3) ||
                    (s.size() == 9 && std::sscanf(s.c_str(), "#%02x%02x%02x%02x", &r, &g, &b, &a) == 4);
    if (!ok) throwFieldType("a colour \"#rrggbb\" or [r, g, b, a]", v);
    out = {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
    return;
  }
  // Three numbers mean an opaque colour. Any other shape falls through to the four-number read,
  // which rejects what does not fit.
  if (v.is_array() && v.size() == 3) {
    readFloats(v, &out.r, 3, "a colour [r, g, b, a]");
    out.a = 1;
    return;
  }
  readFloats(v, &out.r, 4, "a colour \"#rrggbb\" or [r, g, b, a]");
}

Json refToJson(const Node* node) { return node ? Json(node->path()) : Json(nullptr); }

template <class T, class Load>
static std::shared_ptr<T> readResource(const Json& v, const char* kind, Load load) {
  // Null and "" both mean no resource; a path that load cannot find is an error.
  if (v.is_null()) return nullptr;
  if (!v.is_string()) throwFieldType("a resource path", v);
  const std::string path = v.get<std::string>();
  if (path.empty()) return nullptr;
  auto r = load(path);
  if (!r) throw SceneError(std::string("missing ") + kind + " '" + path + "'");
  return r;
}

std::shared_ptr<Sprite> readSprite(const Json& v, LoadContext& ctx) {
  return readResource<Sprite>(v, "sprite", [&](const std::string& p) { return ctx.resources()->sprite(p); });
}
std::shared_ptr<SoundClip> readSound(const Json& v, LoadContext& ctx) {
  return readResource<SoundClip>(v, "sound", [&](const std::string& p) { return ctx.resources()->sound(p); });
}
std::shared_ptr<TextAsset> readText(const Json& v, LoadContext& ctx) {
  return readResource<TextAsset>(v, "text", [&](const std::string& p) { return ctx.resources()->text(p); });
}
std::shared_ptr<Texture> readTexture(const Json& v, LoadContext& ctx) {
  return readResource<Texture>(v, "texture", [&](const std::string& p) { return ctx.resources()->texture(p); });
}

}  // namespace engine
